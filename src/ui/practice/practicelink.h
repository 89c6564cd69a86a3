#pragma once

#include "gdt/gdtfolder.h"
#include "gdt/gdtsettings.h"
#include "record/record.h"
#include "report/analysisreport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <set>

// The window's link to the practice system through a GDT folder: it
// watches the folder for requests, deletes each one it understood, as the
// receiver does, and hands it on; it holds the examination asked for until
// it is answered, and writes the answer and its report.
class PracticeLink : public QObject
{
    Q_OBJECT

public:
    PracticeLink(const gdt::Settings &settings, QObject *parent);

    const gdt::Folder &folder() const { return m_folder; }

    // The examination (6302) asked for and not answered yet.
    const std::optional<gdt::Incoming> &open() const { return m_open; }
    void setOpen(const gdt::Incoming &incoming);

    enum class Sent {
        Written,
        // The practice system has not taken the last answer yet: this one
        // goes out as soon as it has (answerDelivered()).
        Waiting,
        Failed,
    };
    // Writes the report into the settings' report folder and answers the
    // open request with record, whose kept values the report shows too; the
    // open request is closed unless it Failed, which says why in German in
    // why. An answer that went out without naming its report says why there
    // too.
    Sent send(const Record &record, const analysisreport::Content &content, QString *why);

signals:
    // A request read, understood and deleted from the folder.
    void requested(const gdt::Incoming &incoming);
    // In German: a file that is no request, or the folder gone; each once.
    void refused(const QString &text);
    // An answer that waited went out under this name.
    void answerDelivered(const QString &fileName);
    void openChanged();

private:
    void poll();

    gdt::Settings m_settings;
    gdt::Folder m_folder;
    QTimer m_poll;
    std::optional<gdt::Incoming> m_open;
    // The answer waiting for the one before, and its name.
    std::optional<QByteArray> m_waiting;
    QString m_waitingName;
    // Requests taken that could not be deleted, as they were then.
    std::set<QString> m_undeleted;
    // A folder problem said, until the folder is back.
    QString m_folderProblem;
    // A request handed on may run a dialog, in which the timer fires again.
    bool m_polling = false;
};

// The German words for a GDT problem, for the user.
QString germanProblem(const gdt::Problem &problem);
