#include "common/version.h"
#include "decoder/mdlDecodeEncode.h"
#include "frame.h"
#include "register/register.h"
#include "support/filedialoganswerer.h"
#include "support/form1access.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/people/personpanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// The window with a value field's context menu open, as the context-menu
// key opens it: the menu is a window of its own, drawn over the window's
// picture where it lies, on a canvas large enough for both.
QImage withContextMenu(Form1 &form)
{
    QWidget *field = form.findChild<QLineEdit *>(QStringLiteral("txtR"));
    field->setFocus();
    const QPoint at = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, field->mapToGlobal(at));
    QApplication::sendEvent(field, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return QImage();
    const QRect window(form.mapToGlobal(QPoint(0, 0)), form.size());
    const QRect canvas = window.united(menu->geometry());
    QImage image(canvas.size() * form.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(form.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(window.topLeft() - canvas.topLeft(), form.grab());
    painter.drawPixmap(menu->pos() - canvas.topLeft(), menu->grab());
    painter.end();
    menu->close();
    return image;
}

QString frame(const box::Values &values)
{
    return QString::fromLatin1(
        box::measurementFrame(box::valueRecord(values), mdlDecodeEncode::decodingKey()));
}

template <typename T> T *byAccessibleName(QWidget &window, const QString &name)
{
    for (T *widget : window.findChildren<T *>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}

// A woman of the register with four visits over the last twelve weeks.
bool registerWithHistory(const QString &path)
{
    registry::Register people;
    if (people.open(path))
        return false;
    registry::Person person;
    person.record = QStringLiteral("1001");
    person.name = QStringLiteral("Muster, Erika");
    person.born = QDate(1961, 5, 20);
    person.heightCm = 164;
    if (people.addPerson(person))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    const struct
    {
        int daysAgo;
        double resistance;
        double reactance;
        double weight;
    } visits[] = {{84, 598.0, 52.0, 61.0},
                  {56, 590.0, 54.5, 60.2},
                  {35, 579.0, 56.0, 59.5},
                  {14, 571.0, 58.5, 58.9}};
    for (const auto &earlier : visits) {
        registry::Visit visit;
        visit.time = now.addDays(-earlier.daysAgo);
        visit.port = 3;
        visit.values = {
            earlier.resistance, earlier.reactance, 251.7, 268.3,
            std::round(std::atan(earlier.reactance / earlier.resistance) * 1800.0 / M_PI) / 10.0};
        visit.weightKg = earlier.weight;
        visit.heightCm = 164;
        visit.version = QString(velumet::version);
        if (people.addVisit(person, visit))
            return false;
    }
    return true;
}

// The analysis window of a woman of the register measured again at her
// fifth visit, and the report of it with its follow-up.
bool analysisShots(Form1 &form, const QString &picture, const QString &report,
                   const QString &registerPath)
{
    if (!registerWithHistory(registerPath))
        return false;
    form.setRegisterPath(registerPath);
    form.findChild<QAction *>(QStringLiteral("actAnalysis"))->trigger();
    auto *window = form.findChild<AnalysisWindow *>();
    if (!window || !window->findChild<PersonPanel *>()->choose(QStringLiteral("1001")))
        return false;
    byAccessibleName<QLineEdit>(*window, QStringLiteral("Weight"))->setText(QStringLiteral("58.4"));
    // As Start does before the measurement.
    Form1Access::emptyBuffer(form);
    Form1Access::receive(form, frame(box::Values{5640, 602, 2517, 2683}));
    // Kept once the event loop has turned.
    QCoreApplication::processEvents();
    window->resize(1200, 900);
    window->show();
    QCoreApplication::processEvents();
    if (!window->grab().save(picture, "PNG"))
        return false;
    // The dialog would take a relative name from the folder it opens in.
    const FileDialogAnswerer dialog(QFileInfo(report).absoluteFilePath());
    form.findChild<QAction *>(QStringLiteral("actSaveReport"))->trigger();
    return QFileInfo::exists(report);
}

} // namespace

// Renders the window as a user sees it after one measurement, for the
// README: the port typed, a frame from the simulated box received; with
// MENU.png also with a value field's context menu open; with ANALYSIS.png
// and REPORT.pdf the analysis window and its report.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 && args.size() != 3 && args.size() != 5) {
        std::fputs("usage: velumet-windowshot OUT.png [MENU.png [ANALYSIS.png REPORT.pdf]]\n",
                   stderr);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Form1 form;
    form.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("3"));
    // The port the measurements came in on, as Start would have set it.
    Form1Access::comm(form).setCommPort(3);
    Form1Access::receive(form, frame(box::Values{5234, 612, 2517, 2683}));
    form.show();
    if (!form.grab().save(args.at(1), "PNG")) {
        std::fprintf(stderr, "velumet-windowshot: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    if (args.size() >= 3 && !withContextMenu(form).save(args.at(2), "PNG")) {
        std::fprintf(stderr, "velumet-windowshot: cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    const QTemporaryDir registerDir;
    if (args.size() == 5 &&
        !analysisShots(form, args.at(3), args.at(4),
                       registerDir.filePath(QStringLiteral("register.sqlite")))) {
        std::fprintf(stderr, "velumet-windowshot: cannot write %s or %s\n", qPrintable(args.at(3)),
                     qPrintable(args.at(4)));
        return 1;
    }
    return 0;
}
