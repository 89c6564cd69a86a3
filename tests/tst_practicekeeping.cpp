/*
 * Tests that the work the window holds for the practice system outlives the window. A second start
 * of the program runs as its own QProcess. It must hand its folder to the window already running
 * through the handover that PracticeHandover::serverName names for that folder. A start for
 * another folder opens a window of its own. The restart and stale-socket cases drop m_form and
 * call init again, then check what comes back. Settings pass through the real dialog, driven by
 * fillSettings, and are read back from QSettings by keptSettings.
 */
#include "gdt/gdtsettings.h"
#include "register/filesystem.h"
#include "support/practicetest.h"
#include "ui/practice/practicehandover.h"
#include "ui/practice/practicelink.h"
#include "ui/practice/practicesettingsdialog.h"

#include <QComboBox>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

// What the window owes the practice system outlives the window: a second
// start hands over to it, and what is open or waiting when it closes or
// crashes is there again at the next start on the folder.
class TestPracticeKeeping : public PracticeTest
{
    Q_OBJECT

private slots:
    void init() { PracticeTest::init(); }
    void secondStartHandsOver_data();
    void secondStartHandsOver();
    void startForAnotherFolderOpensItsOwnWindow();
    void nothingLostAcrossARestart_data();
    void nothingLostAcrossARestart();
    void closingCanBeCancelled();
    void waitingAnswerRetriedUntilTheFolderTakesIt_data();
    void waitingAnswerRetriedUntilTheFolderTakesIt();
    void settingsKeptAndFollowed();
    void sameFolderKeepsWhatIsOpen();
    void unusableSettingsRefused_data();
    void unusableSettingsRefused();

private:
    // Reads from a fresh QSettings under the same organization and application, so the result is
    // what reached storage and not what a dialog still shows.
    static gdt::Settings keptSettings()
    {
        return gdt::loadSettings(QSettings{QLatin1String(gdt::settingsOrganization),
                                           QLatin1String(gdt::settingsApplication)});
    }
    // Closes the window, or lets it vanish as in a crash, and starts anew.
    void restart(bool crash)
    {
        // A crash is imitated by destroying the form outright: no close box is asked, so whatever
        // survives must have been kept beforehand.
        if (crash) {
            m_form.reset();
        } else {
            // Answers the one box that closing raises with Yes, the "Trotzdem schließen" button
            // checked below.
            MessageBoxAnswerer answerer;
            answerer.answerWith(QMessageBox::Yes);
            QVERIFY(m_form->close());
            QCOMPARE(answerer.shown().size(), 1);
            QVERIFY2(answerer.texts().constFirst().contains(
                         QStringLiteral("beim nächsten Start mit diesem Ordner")),
                     qPrintable(answerer.texts().constFirst()));
            QCOMPARE(
                answerer.shown().constFirst().buttonTexts,
                (QStringList{QStringLiteral("Trotzdem schließen"), QStringLiteral("Abbrechen")}));
            m_form.reset();
        }
        // The analysis window lived inside the form just destroyed, so the pointer is cleared
        // before anything can reach through it.
        m_window = nullptr;
        // Runs the set-up again, giving the fresh m_form whose start the rest of the test
        // examines.
        init();
    }
    QProcess *startProgram(const QStringList &arguments)
    {
        // Parented to the test object so it is deleted with it; the forwarded error channel puts
        // the program's own complaints into the test log.
        auto *program = new QProcess(this);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(VELUMET_DISPLAY), arguments);
        return program;
    }
    // Fills the settings dialog as typed, then presses OK.
    void fillSettings(const gdt::Settings &values, const std::function<void(QDialog *)> &after)
    {
        // Queued before the action fires: triggering opens the dialog modally and does not return
        // until it closes, so the filling must already wait in the queue the dialog's loop runs.
        // With the form as context, the call is dropped if the form is gone.
        QTimer::singleShot(0, m_form.get(), [values, after] {
            auto *dialog =
                qobject_cast<PracticeSettingsDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const auto edit = [dialog](const char *name, const QString &text) {
                auto *line = dialog->findChild<QLineEdit *>(QLatin1String(name));
                QVERIFY(line);
                // Each edited field must also carry an accessible name.
                QCOMPARE(line->accessibleName().isEmpty(), false);
                line->setText(text);
            };
            edit("gdtFolder", values.folder);
            edit("gdtOurId", values.ourId);
            edit("gdtAnswerFolder", values.answerFolder);
            edit("gdtReportFolder", values.reportFolder);
            edit("gdtReportFolderAsSeen", values.reportFolderAsSeen);
            edit("gdtDeviceTag", values.defaultDeviceTag);
            // The combo index is the enum's value, so the right entry is picked only while the
            // items stand in the enum's order.
            dialog->findChild<QComboBox *>(QStringLiteral("gdtCharset"))
                ->setCurrentIndex(static_cast<int>(values.charset));
            dialog->findChild<QComboBox *>(QStringLiteral("gdtDecimal"))
                ->setCurrentIndex(static_cast<int>(values.decimal));
            dialog->accept();
            // Runs after accept but before the triggering call returns, so the caller sees whether
            // the dialog closed (settings taken) or stayed open (refused).
            after(dialog);
        });
        m_window->findChild<QAction *>(QStringLiteral("actGdtSettings"))->trigger();
    }
};

// The practice system starts the program for every request: a start for a
// folder the window watches ends at once with 0, opening nothing, and the
// window looks at the folder.
void TestPracticeKeeping::secondStartHandsOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("staleSocket");
    // The second row names the same folder only after resolving "..", "gdt" and ".", so the window
    // must compare folders by where they lead, not by spelling.
    QTest::newRow("the same folder") << QStringList{QStringLiteral("--gdt"), folder()} << false;
    QTest::newRow("the same folder by another path")
        << QStringList{QStringLiteral("--gdt"), folder() + QStringLiteral("/../gdt/.")} << false;
    QTest::newRow("the folder of the settings") << QStringList{QStringLiteral("--gdt")} << false;
    QTest::newRow("over a socket a crashed window left")
        << QStringList{QStringLiteral("--gdt"), folder()} << true;
}

void TestPracticeKeeping::secondStartHandsOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, staleSocket);
    // Leaves a socket file with nobody behind it in the temporary directory, then starts a new
    // window over it, which must still take handovers.
    if (staleSocket) {
        m_form.reset();
        // What a window killed leaves: the socket's file, nobody behind it.
        writeFileBytes(QDir(QDir::tempPath()).filePath(PracticeHandover::serverName(folder())), "");
        init();
    }
    QSettings settings{QLatin1String(gdt::settingsOrganization),
                       QLatin1String(gdt::settingsApplication)};
    gdt::Settings values;
    values.folder = folder();
    // Saved and synced before the second start, so the separate process can find the folder for
    // the row that gives no path.
    gdt::saveSettings(settings, values);
    settings.sync();

    auto *link = m_form->findChild<PracticeLink *>();
    QVERIFY(link);
    QSignalSpy called(link, &PracticeLink::called);
    // Put into the folder before the second start; the file being gone later shows the window took
    // it.
    writeFileBytes(inFolder("VELUEDV1.GDT"), request("6302", "1001"));
    QProcess *second = startProgram(arguments);
    // The window answers from its event loop, which must run meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // Exactly one call per second start: none lost and none doubled.
    QCOMPARE(called.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(inFolder("VELUEDV1.GDT")), 5000);
    // No window was known for this request yet, so it is looked up before the patient box is read.
    m_window = m_form->findChild<AnalysisWindow *>();
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
}

void TestPracticeKeeping::startForAnotherFolderOpensItsOwnWindow()
{
    // A folder no window watches yet, with a register of its own for the second program.
    const QString other = m_dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    QProcess *second = startProgram({QStringLiteral("--gdt"), other, QStringLiteral("--register"),
                                     m_dir.filePath(QStringLiteral("other.sqlite"))});
    QVERIFY(second->waitForStarted());
    // Still running after a second and a half: this start did not hand over and end but stayed up
    // with its own window.
    QVERIFY(!second->waitForFinished(1500));
    // It watches its own folder: a third start for it hands over to it.
    QProcess *third = startProgram({QStringLiteral("--gdt"), other});
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 0);
    // Exit 0 for the third start while the second still runs shows the handover went to the second
    // program's window.
    QCOMPARE(second->state(), QProcess::Running);
    // Nothing else closes the second program, so it is killed and reaped here.
    second->kill();
    QVERIFY(second->waitForFinished());
}

void TestPracticeKeeping::nothingLostAcrossARestart_data()
{
    QTest::addColumn<bool>("answerWaiting");
    QTest::addColumn<bool>("crash");
    QTest::newRow("an open request, closed") << false << false;
    QTest::newRow("an open request, crashed") << false << true;
    QTest::newRow("an answer waiting, closed") << true << false;
    QTest::newRow("an answer waiting, crashed") << true << true;
}

void TestPracticeKeeping::nothingLostAcrossARestart()
{
    QFETCH(bool, answerWaiting);
    QFETCH(bool, crash);
    const QByteArray earlier = gdtRecord("6310", {{3000, "0999"}});
    // An earlier answer already holds the answer's place, so the new answer has to wait; sending
    // then greys out the action.
    if (answerWaiting)
        writeFileBytes(inFolder("EDV1VELU.GDT"), earlier);
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    if (answerWaiting) {
        measureWithBox();
        QTRY_VERIFY(sendAction()->isEnabled());
        sendAction()->trigger();
        QVERIFY(!sendAction()->isEnabled());
    }
    // Kept where the user alone may read it: it names a patient.
    QDirIterator kept(m_dir.filePath(QStringLiteral("data")), {QStringLiteral("*.json")},
                      QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(kept.hasNext());
    QVERIFY(!filesystem::readableByOthers(kept.next()));
    restart(crash);
    // Nothing was written into the folder for it meanwhile.
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), answerWaiting ? 2 : 0);
    if (answerWaiting) {
        // Gives the new window 800 ms to try; the earlier answer must still be the same bytes, so
        // the waiting one did not overwrite it.
        QTest::qWait(800);
        QCOMPARE(fileBytes(inFolder("EDV1VELU.GDT")), earlier);
        // Removing the earlier answer frees the place, and the kept answer for 1001 must then
        // arrive with no new click.
        QVERIFY(QFile::remove(inFolder("EDV1VELU.GDT")));
        QTRY_COMPARE_WITH_TIMEOUT(answeredPatient(), QByteArray("1001"), 5000);
        return;
    }
    // The request open again: its patient on display, answered as before.
    QTRY_VERIFY_WITH_TIMEOUT((m_window = m_form->findChild<AnalysisWindow *>()), 5000);
    QTRY_COMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    // The weight shows 82.5 again, so more came back than the patient number.
    QCOMPARE(field(QStringLiteral("Weight"))->text(), QStringLiteral("82.5"));
    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    sendAction()->trigger();
    QCOMPARE(answeredPatient(), QByteArray("1001"));
    // Answered, it is not open at the start after.
    m_form.reset();
    QVERIFY(QFile::remove(inFolder("EDV1VELU.GDT")));
    init();
    // Waits for a window that must not appear, since a QTRY would pass at once.
    QTest::qWait(800);
    QVERIFY(!m_form->findChild<AnalysisWindow *>());
}

void TestPracticeKeeping::closingCanBeCancelled()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    MessageBoxAnswerer answerer;
    // With no answer chosen for the answerer, the box ends so that closing is refused: close
    // returns false and both windows stay shown.
    QVERIFY(!m_form->close());
    QCOMPARE(answerer.shown().size(), 1);
    QVERIFY2(answerer.texts().constFirst().contains(
                 QStringLiteral("Eine Anforderung der Praxissoftware (Patient 1001) ist noch "
                                "offen. Sie wird beim nächsten Start mit diesem Ordner wieder "
                                "geöffnet.")),
             qPrintable(answerer.texts().constFirst()));
    QVERIFY(m_form->isVisible());
    QVERIFY(m_window->isVisible());
}

// An answer the folder cannot take for a while is kept and tried again
// until it can, not dropped with the first failure.
void TestPracticeKeeping::waitingAnswerRetriedUntilTheFolderTakesIt_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("the folder made read-only") << true;
    QTest::newRow("the folder gone for a while") << false;
}

void TestPracticeKeeping::waitingAnswerRetriedUntilTheFolderTakesIt()
{
    QFETCH(bool, readOnly);
    const QByteArray earlier = gdtRecord("6310", {{3000, "0999"}});
    writeFileBytes(inFolder("EDV1VELU.GDT"), earlier);
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    sendAction()->trigger();

    MessageBoxAnswerer answerer;
    const QString away = m_dir.filePath(QStringLiteral("away"));
    // Kept to restore the folder after the probe and after the wait.
    const QFile::Permissions writable = QFile(folder()).permissions();
    if (readOnly) {
        // The owner may only read and list the folder, so creating a file in it should fail.
        QVERIFY(QFile(folder()).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        // Some accounts write regardless of the permission bits; a successful probe restores the
        // bits and skips the row.
        QFile probe(inFolder("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QVERIFY(QFile(folder()).setPermissions(writable));
            QSKIP("this account writes into read-only folders");
        }
    } else
        QVERIFY(QDir().rename(folder(), away));
    QTRY_VERIFY_WITH_TIMEOUT(
        answerer.texts().join(u'\n').contains(QStringLiteral("sie wird weiter versucht")), 5000);
    // 1.2 s more keep the folder unusable while further tries fail; they must neither drop the
    // answer nor tell the user again.
    QTest::qWait(1200);
    if (readOnly)
        QVERIFY(QFile(folder()).setPermissions(writable));
    else
        QVERIFY(QDir().rename(away, folder()));
    QVERIFY(QFile::remove(inFolder("EDV1VELU.GDT")));
    QTRY_COMPARE_WITH_TIMEOUT(answeredPatient(), QByteArray("1001"), 5000);
    QTRY_VERIFY(practiceLine().contains(QStringLiteral("ist an die Praxissoftware gegangen")));
    const int retriesSaid =
        static_cast<int>(answerer.texts().filter(QStringLiteral("weiter versucht")).size());
    // One message for the whole outage, however many tries failed in it.
    QCOMPARE(retriesSaid, 1);
}

// Kept with the program's settings, shown again as kept, and a new folder
// followed at once.
void TestPracticeKeeping::settingsKeptAndFollowed()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6311", "1001"));
    const QString other = m_dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    gdt::Settings values;
    values.folder = other;
    values.ourId = QStringLiteral("BIA2");
    values.answerFolder = m_dir.path();
    values.charset = gdt::CharsetChoice::Windows1252;
    values.decimal = gdt::DecimalSeparator::Point;
    values.reportFolder = m_dir.path();
    values.reportFolderAsSeen = QStringLiteral("P:\\Berichte");
    values.defaultDeviceTag = QStringLiteral("BIA01");
    // Valid settings close the dialog once accepted.
    fillSettings(values, [](QDialog *dialog) { QVERIFY(!dialog->isVisible()); });

    const gdt::Settings kept = keptSettings();
    QCOMPARE(kept.folder, values.folder);
    QCOMPARE(kept.ourId, values.ourId);
    QCOMPARE(kept.answerFolder, values.answerFolder);
    QCOMPARE(kept.charset, values.charset);
    QCOMPARE(kept.decimal, values.decimal);
    QCOMPARE(kept.reportFolder, values.reportFolder);
    QCOMPARE(kept.reportFolderAsSeen, values.reportFolderAsSeen);
    QCOMPARE(kept.defaultDeviceTag, values.defaultDeviceTag);

    // Shown again as kept: OK at once keeps the same.
    fillSettings(kept, [](QDialog *) {});
    QCOMPARE(keptSettings().reportFolderAsSeen, values.reportFolderAsSeen);

    // The window watches the new folder under the new id, and no longer the old.
    const QByteArray old = request("6302", "1002");
    writeFileBytes(inFolder("VELUEDV1.GDT"), old);
    GdtLines forBia2 = gdtPatient();
    // Addresses a patient record to the new id: field 8315 gets BIA2, field 3000 the patient 1003
    // that the box then shows.
    for (auto &[id, content] : forBia2) {
        if (id == 8315)
            content = "BIA2";
        else if (id == 3000)
            content = "1003";
    }
    writeFileBytes(QDir(other).filePath(QStringLiteral("BIA2EDV1.GDT")),
                   gdtRecord("6302", forBia2));
    // Only after the new folder's file is taken is the old file checked, so the window had as long
    // to take that one too.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QDir(other).filePath(QStringLiteral("BIA2EDV1.GDT"))),
                             5000);
    QTRY_COMPARE(personBox()->currentData().toString(), QStringLiteral("1003"));
    QCOMPARE(fileBytes(inFolder("VELUEDV1.GDT")), old);
}

// Settings that keep the folder and id change how the open request is
// answered, not the request taken: a weight corrected in the window stays.
void TestPracticeKeeping::sameFolderKeepsWhatIsOpen()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    // Written in the current locale's form so the field reads 82.4 whatever the default locale is.
    field(QStringLiteral("Weight"))->setText(QLocale().toString(82.4));
    gdt::Settings values;
    values.folder = folder();
    values.decimal = gdt::DecimalSeparator::Point;
    fillSettings(values, [](QDialog *dialog) { QVERIFY(!dialog->isVisible()); });
    QTest::qWait(600);
    QVERIFY(sendAction()->isEnabled());
    sendAction()->trigger();
    // Field 3623 must hold the corrected 82.4 written with a point: the separator change took
    // effect and the correction stayed.
    const std::optional<GdtLines> answer = gdtSplit(fileBytes(inFolder("EDV1VELU.GDT")));
    QVERIFY(answer);
    QByteArray weight;
    for (const auto &[id, content] : *answer) {
        if (id == 3623)
            weight = content;
    }
    QCOMPARE(weight, QByteArray("82.4"));
}

void TestPracticeKeeping::unusableSettingsRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("ourId");
    QTest::newRow("no exchange folder") << QString() << QStringLiteral("VELU");
    QTest::newRow("an exchange folder that is not there")
        << QStringLiteral("/nowhere/gdt") << QStringLiteral("VELU");
    QTest::newRow("an id that cannot name a file") << QStringLiteral(".") << QStringLiteral("V E");
}

void TestPracticeKeeping::unusableSettingsRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, ourId);
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6311", "1001"));
    gdt::Settings values;
    // The "." row stands for the real exchange folder, so only the id with a space is wrong there.
    values.folder = folder == u"." ? this->folder() : folder;
    values.ourId = ourId;
    MessageBoxAnswerer answerer;
    // Runs right after OK while the refused dialog is still shown, with the refusal box already
    // counted.
    fillSettings(values, [&answerer](QDialog *dialog) {
        // Still open, after saying why.
        QVERIFY(dialog->isVisible());
        QCOMPARE(answerer.shown().size(), 1);
        QVERIFY2(answerer.texts().constFirst().startsWith(
                     QStringLiteral("Diese GDT-Einstellungen können nicht verwendet werden")),
                 qPrintable(answerer.texts().constFirst()));
        dialog->reject();
    });
    // Refused settings are not stored: the kept folder stays empty.
    QVERIFY(keptSettings().folder.isEmpty());
}

QTEST_MAIN(TestPracticeKeeping)
#include "tst_practicekeeping.moc"
