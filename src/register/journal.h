#pragma once

#include "register/visit.h"

#include <QByteArray>
#include <QString>

#include <variant>
#include <vector>

namespace registry {

// What a velumet-measure CSV journal holds, as visits: its measurements
// that gave values, with the weight and height where its records carry an
// analysis; and how many of its records failed.
struct Journal
{
    std::vector<Visit> visits;
    // For each visit: its line in the file, and the sex and age its record
    // was analysed with, where it carries an analysis.
    std::vector<int> lines;
    std::vector<std::optional<analysis::Sex>> sexes;
    std::vector<std::optional<int>> ages;
    int failed = 0;
};

// Reads a journal of either kind (with or without the analysis's columns).
// Anything else, a line that is no record of ours included, gives the
// reason instead.
std::variant<Journal, QString> readJournal(const QByteArray &bytes);

// Why the journal was written for someone other than person: the first line
// whose sex is not theirs, or whose age is not theirs at that record's
// time. Empty when every analysed record is theirs.
QString journalMismatch(const Journal &journal, const Person &person);

} // namespace registry
