/*
 * Drives the analysis window's person handling against a register file in the test's own folder.
 * Each test fills the register with addPerson, then reopens the window so it reads the register
 * afresh. It then acts through the person box, the person dialog or the measuring window, and
 * checks both the widgets and what the register holds on disk. Message boxes are caught by a
 * MessageBoxAnswerer made before the step that shows them, so their texts can be counted and read.
 * Some rows make the register unreadable or loosen its permissions, to check that the window
 * carries on and warns once.
 */
#include "support/analysisregistertest.h"

// The person in the analysis window: made on first use, chosen from the
// register by part of a record number or name, added and corrected through
// the person dialog, or none; and a register that cannot be opened.
class TestAnalysisPeople : public AnalysisRegisterTest
{
    Q_OBJECT

private slots:
    void madeOnFirstUse();
    void personNarrowedByTyping();
    void newPersonWithATakenRecordNumber();
    void editPerson();
    void birthDateKnownInPart_data();
    void birthDateKnownInPart();
    void noPersonKeepsNothing();
    void registerThatCannotBeOpened_data();
    void registerThatCannotBeOpened();
    void warningsToldOnce_data();
    void warningsToldOnce();
};

// Uses a Form1 of its own rather than the fixture's m_form, so the check starts from a form that
// has only been given the register path.
void TestAnalysisPeople::madeOnFirstUse()
{
    // Neither the window nor a register before the user asks for them.
    Form1 form;
    form.setRegisterPath(registerPath());
    QVERIFY(!form.findChild<AnalysisWindow *>());
    // A measurement arriving does not make the window, yet the report action is already usable
    // without it.
    Form1Access::receive(form, frameFor(manAt500));
    QVERIFY(!form.findChild<AnalysisWindow *>());
    QVERIFY(form.findChild<QAction *>(QStringLiteral("actSaveReport"))->isEnabled());
    // Only triggering the analysis action makes the window, which must then pick up the frame
    // received above.
    form.findChild<QAction *>(QStringLiteral("actAnalysis"))->trigger();
    auto *window = form.findChild<AnalysisWindow *>();
    QVERIFY(window);
    // It shows the measurement that was on display before it was made.
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->accessibleName() == QStringLiteral("Notes"))
            QVERIFY(!label->text().contains(QStringLiteral("No measurement on display")));
    }
    // Making the window and showing a measurement still leave the register file uncreated.
    QVERIFY(!QFile::exists(registerPath()));
}

void TestAnalysisPeople::personNarrowedByTyping()
{
    addPerson(QStringLiteral("1001"), QStringLiteral("Muster, Erika"));
    addPerson(QStringLiteral("2002"), QStringLiteral("Beispiel, Hans"));
    addPerson(QStringLiteral("3003"));
    reopen();
    // The box holds "No person" first and then one entry per person, so three people give a count
    // of 4.
    QCOMPARE(personBox()->itemText(0), QStringLiteral("No person"));
    QCOMPARE(personBox()->count(), 4);
    QCompleter *completer = personBox()->completer();
    // Each prefix matches anywhere in an entry and regardless of case: "must" finds the name in
    // 1001's entry and "03" the end of 3003. Each of the three prefixes occurs in exactly one
    // entry, hence a completion count of 1.
    for (const auto &[typed, found] :
         {std::pair{QStringLiteral("must"), QStringLiteral("1001 – Muster, Erika")},
          std::pair{QStringLiteral("200"), QStringLiteral("2002 – Beispiel, Hans")},
          std::pair{QStringLiteral("03"), QStringLiteral("3003")}}) {
        completer->setCompletionPrefix(typed);
        QCOMPARE(completer->completionCount(), 1);
        QCOMPARE(completer->currentCompletion(), found);
    }
}

void TestAnalysisPeople::newPersonWithATakenRecordNumber()
{
    addPerson(QStringLiteral("1001"));
    reopen();
    MessageBoxAnswerer boxes;
    // The callback runs while the dialog is still open after the refusal; rejecting it ends the
    // attempt, since the dialog would otherwise stay up.
    personDialog(QStringLiteral("New person…"),
                 {QStringLiteral("1001"), QStringLiteral("Someone, Else"), QStringLiteral("Male"),
                  QDate(1980, 2, 3), QStringLiteral("180")},
                 [](PersonDialog *dialog) {
                     // Refused, with everything typed still there.
                     QVERIFY(dialog->isVisible());
                     dialog->reject();
                 });
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().contains(QStringLiteral("Die Nummer 1001 ist bereits vergeben")),
             qPrintable(boxes.texts().first()));
    // A second Register opened on the same file sees only 1001. open yields nothing on success, so
    // the check negates it.
    registry::Register people;
    QVERIFY(!people.open(registerPath()));
    QCOMPARE(std::get<std::vector<registry::PersonSummary>>(people.people()).size(),
             std::size_t(1));
    QCOMPARE(personBox()->currentIndex(), 0);

    personDialog(QStringLiteral("New person…"),
                 {QStringLiteral("1002"), QStringLiteral("Someone, Else"), QStringLiteral("Male"),
                  QDate(1980, 2, 3), QStringLiteral("180")});
    // The count stays at the one box from the refused attempt, so adding 1002 raised no message.
    QCOMPARE(boxes.texts().size(), 1);
    // Added and chosen.
    QCOMPARE(personBox()->currentText(), QStringLiteral("1002 – Someone, Else"));
    QCOMPARE(named<QComboBox>(QStringLiteral("Sex"))->currentText(), QStringLiteral("Male"));
    QCOMPARE(field(QStringLiteral("Height"))->text(), QStringLiteral("180"));
    // people is still open from above and reads the newly added person straight from the file.
    const auto added = people.person(QStringLiteral("1002"));
    QCOMPARE(std::get<registry::Person>(added).born, QDate(1980, 2, 3));
}

void TestAnalysisPeople::editPerson()
{
    addPerson(QStringLiteral("1001"), QStringLiteral("Muster, Erika"));
    reopen();
    choose(QStringLiteral("1001"));
    // One measurement is kept first, so the history has a row whose owner must survive the change
    // of record number.
    Form1Access::receive(*m_form, frameFor(manAt500));
    QTRY_COMPARE(history()->rowCount(), 1);
    personDialog(QStringLiteral("Edit person…"),
                 {QStringLiteral("1001-A"), QStringLiteral("Muster-Lang, Erika"),
                  QStringLiteral("Male"), QDate(1990, 1, 1), QStringLiteral("170")});
    registry::Register people;
    QVERIFY(!people.open(registerPath()));
    const auto changed = people.person(QStringLiteral("1001-A"));
    QVERIFY(std::holds_alternative<registry::Person>(changed));
    const registry::Person &person = std::get<registry::Person>(changed);
    QCOMPARE(person.name, QStringLiteral("Muster-Lang, Erika"));
    QCOMPARE(person.sex, analysis::Sex::Male);
    QCOMPARE(person.born, QDate(1990, 1, 1));
    // The measurements stay the person's, and the window follows the change.
    QCOMPARE(std::get<std::vector<registry::Visit>>(people.visits(person)).size(), std::size_t(1));
    QCOMPARE(history()->rowCount(), 1);
    QCOMPARE(personBox()->currentText(), QStringLiteral("1001-A – Muster-Lang, Erika"));
    // The age is recomputed from the edited birth date with the same ageOn the window uses, so the
    // expected value holds on any day.
    QCOMPARE(field(QStringLiteral("Age"))->text(),
             QString::number(registry::ageOn(QDate(1990, 1, 1), QDate::currentDate())));
}

void TestAnalysisPeople::birthDateKnownInPart_data()
{
    // born is the ISO form the person starts with and kept the ISO form handed back on accept. For
    // example, "1980-03-15" with "Month and year only" drops the day to "1980-03", while "1980"
    // made a whole date becomes 1980-01-01.
    QTest::addColumn<QString>("born");
    // The choice of how much is known; empty for none.
    QTest::addColumn<QString>("known");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a year, saved unchanged") << "1980" << QString() << "1980";
    QTest::newRow("a month, saved unchanged") << "1980-03" << QString() << "1980-03";
    QTest::newRow("a whole date, saved unchanged") << "1980-03-15" << QString() << "1980-03-15";
    QTest::newRow("a whole date, its day unknown") << "1980-03-15"
                                                   << "Month and year only"
                                                   << "1980-03";
    QTest::newRow("a month, its month unknown") << "1980-03"
                                                << "Year only"
                                                << "1980";
    QTest::newRow("a year, made a whole date") << "1980"
                                               << "Day, month and year"
                                               << "1980-01-01";
}

// Opened and saved as it is, a person keeps a date of birth known only to
// the year or month: the dialog never makes up a day.
void TestAnalysisPeople::birthDateKnownInPart()
{
    QFETCH(QString, born);
    QFETCH(QString, known);
    QFETCH(QString, kept);
    registry::Person person;
    person.record = QStringLiteral("1001");
    // fromIso is dereferenced without a check, so each row's born must be a form it accepts.
    person.born = *registry::BirthDate::fromIso(born);
    std::optional<registry::Person> handed;
    // The callback stands in for a register: it records the person the dialog hands over and
    // answers with an empty string.
    PersonDialog dialog(nullptr, person, [&handed](registry::Person &typed) {
        handed = typed;
        return QString();
    });
    auto *edit = dialog.findChild<QDateEdit *>();
    QVERIFY(edit);
    // The edit shows the partial date as BirthDate itself renders it in the dialog's locale, so a
    // year alone is not padded with a day.
    QCOMPARE(edit->text(), person.born.shown(dialog.locale()));
    if (!known.isEmpty()) {
        QComboBox *choice = nullptr;
        // The choice box is found by its accessible name rather than by position among the
        // dialog's combo boxes.
        for (QComboBox *box : dialog.findChildren<QComboBox *>()) {
            if (box->accessibleName() == QStringLiteral("Date of birth known"))
                choice = box;
        }
        QVERIFY(choice);
        choice->setCurrentIndex(choice->findText(known));
        // findText gives -1 for a text not in the box, which this catches instead of silently
        // leaving the default choice.
        QVERIFY(choice->currentIndex() >= 0);
    }
    dialog.accept();
    QVERIFY(handed);
    QCOMPARE(handed->born.iso(), kept);
}

void TestAnalysisPeople::noPersonKeepsNothing()
{
    addPerson(QStringLiteral("1001"));
    reopen();
    // The register's bytes are compared whole afterwards, so any write at all while no person is
    // chosen would show.
    const QByteArray before = fileBytes(registerPath());
    type({QStringLiteral("Female"), QStringLiteral("65"), QStringLiteral("164"),
          QStringLiteral("58")});
    measure(manAt500);
    // A short wait lets anything queued by the measurement run before the register is read.
    QTest::qWait(50);
    QCOMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(0));
    QCOMPARE(history()->rowCount(), 0);
    // Choosing a person and then none again brings back what was typed.
    choose(QStringLiteral("1001"));
    personBox()->setCurrentIndex(0);
    QCOMPARE(field(QStringLiteral("Age"))->text(), QStringLiteral("65"));
    QVERIFY(named<QComboBox>(QStringLiteral("Sex"))->isEnabled());
    QCOMPARE(fileBytes(registerPath()), before);
}

void TestAnalysisPeople::registerThatCannotBeOpened_data()
{
    QTest::addColumn<QByteArray>("content");
    // A plain text file, and a file that starts with the SQLite header text but is otherwise
    // mostly zeros; neither is a register this program can open.
    QTest::newRow("text file") << QByteArray("Name;Geburtsdatum\nMuster;1961-05-20\n");
    QByteArray foreign(100, '\0');
    foreign.replace(0, 16, "SQLite format 3");
    foreign[16] = 0x10;
    QTest::newRow("not our database") << foreign;
}

void TestAnalysisPeople::registerThatCannotBeOpened()
{
    QFETCH(QByteArray, content);
    // The file is written before reopen so the window meets it on opening, and exactly one box
    // must report the failure.
    writeFileBytes(registerPath(), content);
    MessageBoxAnswerer boxes;
    reopen();
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().startsWith(QStringLiteral("Das Register konnte nicht geöffnet "
                                                             "werden!")),
             qPrintable(boxes.texts().first()));
    // The window goes on without a register, and the file is left alone.
    QCOMPARE(personBox()->count(), 1);
    QVERIFY(!button(QStringLiteral("New person…"))->isEnabled());
    type({QStringLiteral("Male"), QStringLiteral("45"), QStringLiteral("180"),
          QStringLiteral("80")});
    measure(manAt500);
    // BMI is still worked out from the typed values with no register behind the window.
    QVERIFY(!field(QStringLiteral("BMI"))->text().isEmpty());
    QCOMPARE(fileBytes(registerPath()), content);
    // No side files appear beside the register, so the folder still holds only register.sqlite.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"register.sqlite"});
}

void TestAnalysisPeople::warningsToldOnce_data()
{
    // The register's log is there while another program holds it open.
    QTest::addColumn<bool>("logToo");
    QTest::newRow("register readable by others") << false;
    QTest::newRow("register and its log readable by others") << true;
}

// What the user should know of the register opened is said once, in
// German with the register's own detail, and the register is used all the
// same.
void TestAnalysisPeople::warningsToldOnce()
{
    QFETCH(bool, logToo);
    addPerson(QStringLiteral("1001"));
    registry::Register other;
    QStringList files{registerPath()};
    // other stays open for the rest of the test, which keeps the -wal file in place while the
    // window reopens.
    if (logToo) {
        QVERIFY(!other.open(registerPath()));
        files << registerPath() + QStringLiteral("-wal");
    }
    for (const QString &file : files)
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
    MessageBoxAnswerer boxes;
    reopen();
    QCOMPARE(boxes.texts().size(), 1);
    const QString told = boxes.texts().first();
    QVERIFY2(told.startsWith(QStringLiteral("Bitte beachten Sie zum Register:")), qPrintable(told));
    for (const QString &file : files)
        QVERIFY2(told.contains(QStringLiteral("chmod 600 '%1'").arg(file)), qPrintable(told));
    // One "chmod 600" line per loosened file and no more, so each file is named exactly once.
    QCOMPARE(told.count(QStringLiteral("chmod 600")), files.size());
    // Not again when the window is opened again, nor when a measurement is kept.
    m_window->close();
    m_form->findChild<QAction *>(QStringLiteral("actAnalysis"))->trigger();
    QVERIFY(m_window->isVisible());
    choose(QStringLiteral("1001"));
    Form1Access::receive(*m_form, frameFor(manAt500));
    QTRY_COMPARE(history()->rowCount(), 1);
    QCOMPARE(boxes.texts().size(), 1);
}

QTEST_MAIN(TestAnalysisPeople)
#include "tst_analysispeople.moc"
