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
    int failed = 0;
};

// Reads a journal of either kind (with or without the analysis's columns).
// Anything else, a line that is no record of ours included, gives the
// reason instead.
std::variant<Journal, QString> readJournal(const QByteArray &bytes);

} // namespace registry
