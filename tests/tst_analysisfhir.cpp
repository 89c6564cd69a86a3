/*
 * Tests the analysis window's FHIR export in an English and a German locale. Each run rebuilds the
 * window in that locale, chooses a person with umlauts and takes two weights through the box. It
 * then triggers the export into a file the answered dialog names, and checks that file's
 * permissions and the external checker's verdict. Finally it reads the register back and matches
 * the bundle's patient name and each weight entry against it; without the checker's runtime the
 * test is skipped.
 */
#include "record/record.h"
#include "support/analysisregistertest.h"
#include "support/fhircheck.h"
#include "support/filedialoganswerer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// "Export FHIR…" in the analysis window: the person chosen and every
// measurement of theirs, in a file the user picks.
class TestAnalysisFhir : public AnalysisRegisterTest
{
    Q_OBJECT

private slots:
    void exportedAsTheRegisterKeepsThem_data();
    void exportedAsTheRegisterKeepsThem();

private:
    QAction *exportAction() const
    {
        return m_window->findChild<QAction *>(QStringLiteral("actExportFhir"));
    }
};

void TestAnalysisFhir::exportedAsTheRegisterKeepsThem_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("weight");
    QTest::newRow("en_US") << english << "58.5";
    QTest::newRow("de_DE") << german << "58,5";
}

// Two measurements through the box, kept for a person with umlauts: the
// file passes the checker, is the user's alone, and names each kept
// measurement by the UUID the register keeps for it, its weight written
// with '.' in every locale.
void TestAnalysisFhir::exportedAsTheRegisterKeepsThem()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, weight);
    if (fhircheck::nodeMissing())
        QSKIP(fhircheck::whyNoNode());
    // The person is added between cleanup and init, so the window rebuilt in the new default
    // locale finds them in the register.
    cleanup();
    QLocale::setDefault(locale);
    addPerson(QStringLiteral("1001"), QStringLiteral("Müller, Jürgen"));
    init();
    QVERIFY(exportAction());
    // With nobody chosen there is nothing to export, so the action stays disabled until choose()
    // picks a person.
    QVERIFY(!exportAction()->isEnabled());
    choose(QStringLiteral("1001"));
    QVERIFY(exportAction()->isEnabled());
    measureThroughBox(weight);
    measureThroughBox(weight);

    const QString path = m_dir.filePath(QStringLiteral("export.json"));
    {
        // The answerer lives only in this scope, so it is gone before the file is inspected; one
        // suggestion means the dialog was asked once.
        const FileDialogAnswerer dialog(path);
        exportAction()->trigger();
        QCOMPARE(dialog.suggested().size(), 1);
    }
    // Masking out every bit but group and other read must leave no permission, so only the owner
    // can read the export.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther),
             QFileDevice::Permissions());
    const fhircheck::Result checked = fhircheck::check(path);
    QVERIFY2(checked.status == 0, qPrintable(checked.output));

    registry::Register people;
    // Open signals success with a false value, hence the negation.
    QVERIFY(!people.open(registerPath()));
    const registry::Person person =
        std::get<registry::Person>(people.person(QStringLiteral("1001")));
    const auto visits = std::get<std::vector<registry::Visit>>(people.visits(person));
    QCOMPARE(visits.size(), std::size_t(2));
    const QJsonObject bundle = QJsonDocument::fromJson(fileBytes(path)).object();
    const QJsonArray entries = bundle.value(QStringLiteral("entry")).toArray();
    QCOMPARE(entries.at(0)
                 .toObject()
                 .value(QStringLiteral("resource"))
                 .toObject()
                 .value(QStringLiteral("name"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("text"))
                 .toString(),
             QStringLiteral("Müller, Jürgen"));
    int weights = 0;
    for (const QJsonValue &entry : entries) {
        const QJsonObject resource = entry.toObject().value(QStringLiteral("resource")).toObject();
        const QString identifier = resource.value(QStringLiteral("identifier"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("value"))
                                       .toString();
        // Only entries whose identifier carries this suffix are weight measurements; the patient
        // entry and any other resource are skipped.
        if (!identifier.endsWith(QStringLiteral("/29463-7")))
            continue;
        ++weights;
        // The register's UUID of the measurement, and its weight.
        const bool ofAVisit = std::any_of(visits.begin(), visits.end(), [&](const auto &visit) {
            // A match means the identifier starts with a visit's UUID in its brace-less form.
            return identifier.startsWith(visit.uuid.toString(QUuid::WithoutBraces));
        });
        QVERIFY2(ofAVisit, qPrintable(identifier));
        // Both rows expect 58.5, because the JSON number does not depend on the locale that typed
        // "58,5".
        QCOMPARE(resource.value(QStringLiteral("valueQuantity"))
                     .toObject()
                     .value(QStringLiteral("value"))
                     .toDouble(),
                 58.5);
    }
    QCOMPARE(weights, 2);
}

QTEST_MAIN(TestAnalysisFhir)
#include "tst_analysisfhir.moc"
