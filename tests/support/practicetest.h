#pragma once

#include "analysisregistertest.h"
#include "gdtbytes.h"

#include <QAction>
#include <QLabel>

// The window linked to a practice system as it starts us: requests appear
// in the folder, the analysis window comes up with the patient, the user
// measures and sends with Ctrl+G. What the link keeps for the next start
// lives in the test's own folder, gone with each test function.
class PracticeTest : public AnalysisRegisterTest
{
protected:
    void init()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QVERIFY(QDir().mkpath(folder()));
        m_form = std::make_unique<Form1>();
        m_form->setRegisterPath(registerPath());
        gdt::Settings settings;
        settings.folder = folder();
        m_form->linkPractice(settings);
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QVERIFY(sendAction());
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("gdt")); }
    QString inFolder(const QString &name) const { return QDir(folder()).filePath(name); }
    QAction *sendAction() const
    {
        return m_form->findChild<QAction *>(QStringLiteral("actSendToPractice"));
    }
    QString practiceLine() const
    {
        return named<QLabel>(QStringLiteral("Practice software"))->text();
    }
    // A request of the practice system EDV1 for patient number with weight.
    static QByteArray request(const QByteArray &type, const QByteArray &number,
                              const QByteArray &weight = "82,5")
    {
        GdtLines lines;
        for (const auto &[id, content] : gdtPatient()) {
            if (id == 3000)
                lines.push_back({id, number});
            else if (id == 3623)
                lines.push_back({id, weight});
            else
                lines.push_back({id, content});
        }
        return gdtRecord(type, lines);
    }
    // Waits for the window to take a request: it deletes what it took.
    void arrive(const QString &name, const QByteArray &bytes)
    {
        writeFileBytes(inFolder(name), bytes);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(inFolder(name)), 5000);
        m_window = m_form->findChild<AnalysisWindow *>();
        QVERIFY(m_window);
    }
    void measureWithBox()
    {
        box::Behaviour fast;
        fast.fast = true;
        const box::SimulatedBox device(fast);
        const int before = history()->rowCount();
        Form1Access::close(*m_form);
        Form1Access::start(*m_form, QString::number(device.port()));
        QTRY_COMPARE_WITH_TIMEOUT(history()->rowCount(), before + 1, 5000);
        Form1Access::close(*m_form);
    }
    // The patient number the answer in the folder is for; empty for none.
    QByteArray answeredPatient(const QString &name = QStringLiteral("EDV1VELU.GDT")) const
    {
        const std::optional<GdtLines> answer = gdtSplit(fileBytes(inFolder(name)));
        if (!answer)
            return QByteArray();
        for (const auto &[id, content] : *answer) {
            if (id == 3000)
                return content;
        }
        return QByteArray();
    }
};
