#pragma once

#include "analysis/reference.h"
#include "record/record.h"
#include "register/person.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

// What a run of velumet-register was asked to do.
struct Request
{
    enum class Command {
        Add,
        Change,
        List,
        History,
        Changes,
        Export,
        Import,
        Move,
        Remove,
        Backup,
        Check
    };

    Command command = Command::List;
    // Empty: the register in the user's data folder.
    QString registerPath;
    recordformat::Format format = recordformat::Format::Text;
    // The person the command is about.
    QString record;
    // add: the whole person; change: what was given, over what was there.
    std::optional<QString> newRecord;
    std::optional<analysis::Sex> sex;
    std::optional<registry::BirthDate> born;
    std::optional<double> heightCm;
    std::optional<QString> name;
    std::optional<QString> note;
    // history: what the vector is compared with.
    analysis::BivaReference reference =
        *analysis::builtInReference(analysis::defaultReferenceName());
    // import: the journal; backup: the copy.
    QString file;
    // remove, move: the one measurement, when given, and its port.
    std::optional<QDateTime> measurement;
    std::optional<int> port;
    // move: whose it is to be.
    QString to;
    // export --format fhir: a FHIR transaction instead of the register's
    // own JSON, of the measurements from since on where given, the record
    // number under fhirIdentifierSystem (empty: the register's own).
    bool fhir = false;
    std::optional<QDateTime> since;
    QString fhirIdentifierSystem;
};

// Answers --help and --version and refuses a wrong command line itself,
// returning the exit status then; otherwise what the run is to do.
std::variant<Request, int> parseRequest(const QStringList &arguments);
