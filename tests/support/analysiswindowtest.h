#pragma once

#include "decoder/mdlDecodeEncode.h"
#include "filedialoganswerer.h"
#include "form1access.h"
#include "frame.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/graphs/bivagraph.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What the user typed, as text; an empty text is an input left out.
struct Typed
{
    QString sex;
    QString age;
    QString height;
    QString weight;
};
Q_DECLARE_METATYPE(Typed)

// The analysis window as a user drives it beside the measuring window: the
// subject typed in, measurements arriving, Start and Clear, the report. Each
// test function starts with both windows new, in English.
class AnalysisWindowTest : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase() { QLocale::setDefault(english); }

    // Made in the locale set then, as the program makes it in the user's.
    void init()
    {
        m_form = std::make_unique<Form1>();
        // Never the user's own register.
        m_form->setRegisterPath(registerPath());
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTest::keyClick(m_form.get(), Qt::Key_B, Qt::ControlModifier);
        m_window = m_form->findChild<AnalysisWindow *>();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        m_form.reset();
        m_window = nullptr;
        QLocale::setDefault(english);
        // A report left from the row before would make the dialog ask to replace it.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

protected:
    inline static const QLocale english{QLocale::English, QLocale::UnitedStates};
    inline static const QLocale german{QLocale::German, QLocale::Germany};
    // R 500.0 and Xc 60.0, in tenths as the box sends them.
    inline static const box::Values manAt500{5000, 600, 4321, -12};

    template <typename T> T *named(const QString &name) const
    {
        for (T *widget : m_window->findChildren<T *>()) {
            if (widget->accessibleName() == name)
                return widget;
        }
        return nullptr;
    }
    QLineEdit *field(const QString &name) const { return named<QLineEdit>(name); }
    BivaGraph *graph() const { return m_window->findChild<BivaGraph *>(); }
    // The measuring window's, which the analysis window shares.
    QAction *reportAction() const
    {
        return m_form->findChild<QAction *>(QStringLiteral("actSaveReport"));
    }
    QString registerPath() const { return m_dir.filePath(QStringLiteral("register.sqlite")); }

    // As the user types it, the sex chosen from its list with the keyboard.
    void type(const Typed &typed)
    {
        auto *sex = named<QComboBox>(QStringLiteral("Sex"));
        if (!typed.sex.isEmpty()) {
            // From the top of the closed list downwards.
            sex->setFocus();
            QTest::keyClick(sex, Qt::Key_Home);
            for (int i = 0; i < sex->count() && sex->currentText() != typed.sex; ++i)
                QTest::keyClick(sex, Qt::Key_Down);
        }
        QCOMPARE(sex->currentText(), typed.sex);
        const std::pair<const char *, QString> inputs[] = {
            {"Age", typed.age}, {"Height", typed.height}, {"Weight", typed.weight}};
        for (const auto &[name, text] : inputs) {
            QLineEdit *input = field(QLatin1String(name));
            input->clear();
            QTest::keyClicks(input, text);
            QCOMPARE(input->text(), text);
        }
    }

    // A measurement as it arrives after Start.
    void measure(const box::Values &values)
    {
        Form1Access::emptyBuffer(*m_form);
        Form1Access::receive(*m_form, frameFor(values));
    }

    // Ctrl+P, and the dialog answered with path.
    void saveReport(const QString &path, std::function<void()> whileAsked = {})
    {
        const FileDialogAnswerer dialog(path, std::move(whileAsked));
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(dialog.suggested().size(), 1);
        m_suggested = dialog.suggested().first();
    }

    static QString frameFor(const box::Values &values)
    {
        return QString::fromLatin1(
            box::measurementFrame(box::valueRecord(values), mdlDecodeEncode::decodingKey()));
    }

    static QString pdfToText(const QString &pdf, const QStringList &options = {})
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), options + QStringList{pdf, QStringLiteral("-")});
        if (!process.waitForFinished(20000) || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    std::unique_ptr<Form1> m_form;
    AnalysisWindow *m_window = nullptr;
    QTemporaryDir m_dir;
    // What the last report's dialog offered.
    QString m_suggested;
};
