#pragma once

#include "gdt/gdtfolder.h"
#include "gdt/gdtsettings.h"
#include "record/record.h"
#include "report/analysisreport.h"
#include "ui/practice/practicestate.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <set>

class PracticeHandover;

// The window's link to the practice system through a GDT folder: it
// watches the folder for requests and hands each on once; a request leaves
// the folder only once it is taken, its patient chosen. It holds the
// examination asked for until it is answered, writes the answer and its
// report, and keeps both the open request and an answer still waiting
// across a close, a crash and the next start on the folder.
class PracticeLink : public QObject
{
    Q_OBJECT

public:
    PracticeLink(const gdt::Settings &settings, QObject *parent);
    ~PracticeLink() override;

    const gdt::Folder &folder() const { return m_folder; }

    // Other settings from now on. Another folder or id brings that folder's
    // own open request and waiting answer, and this folder's stay kept for
    // its next link; the same folder keeps what is open and waiting.
    void relink(const gdt::Settings &settings);

    // The examination (6302) asked for and not answered yet.
    const std::optional<gdt::Incoming> &open() const { return m_open; }
    // An answer the folder has not taken yet.
    bool answerWaiting() const { return m_waiting.has_value(); }

    // A request handed on whose patient is chosen: it leaves the folder,
    // and a 6302 becomes the open request, replacing one still open.
    void taken(const gdt::Incoming &incoming);
    // A request a newer one replaced before it could be taken.
    void dropped(const gdt::Incoming &incoming);

    // In German, what closing the window now leaves for the next start on
    // the folder; empty where nothing is left.
    QString leftOnClose() const;

    enum class Sent {
        Written,
        // The practice system has not taken the last answer yet: this one
        // goes out as soon as it has (answerDelivered()), after a restart
        // too.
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
    // A request read and understood, handed on once while it stays as it is.
    void requested(const gdt::Incoming &incoming);
    // In German: a file that is no request, the folder gone, an answer that
    // cannot be written yet; each once.
    void refused(const QString &text);
    // An answer that waited went out under this name.
    void answerDelivered(const QString &fileName);
    void openChanged();
    // Another start of the program for this folder asked for the window.
    void called();

private:
    // Answers later starts of the program for the folder.
    void listen();
    void poll();
    // Reads the folder's kept state back; an open request comes as requested().
    void restore();
    void keep();
    void deliverWaiting();

    gdt::Settings m_settings;
    gdt::Folder m_folder;
    PracticeHandover *m_handover = nullptr;
    QTimer m_poll;
    std::optional<gdt::Incoming> m_open;
    // The open request's file as read, for the next start.
    std::optional<practicestate::OpenRequest> m_openFile;
    // A request read back at start: its file is gone, its bytes are here.
    std::optional<practicestate::OpenRequest> m_restored;
    // The answer waiting, and its file name.
    std::optional<QByteArray> m_waiting;
    QString m_waitingName;
    // Why the waiting answer could not be written, said once.
    QString m_waitingProblem;
    // Requests handed on, as they were then: each once, until it changes.
    std::set<QString> m_handed;
    // A folder problem said, until the folder is back.
    QString m_folderProblem;
    // A request handed on may run a dialog, in which the timer fires again.
    bool m_polling = false;
};

// The German words for a GDT problem, for the user.
QString germanProblem(const gdt::Problem &problem);
