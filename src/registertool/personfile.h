#pragma once

#include "analysis/reference.h"
#include "record/record.h"
#include "register/register.h"

#include <QByteArray>

#include <vector>

// What the register holds on one person, written out: the trail of their
// corrections, and everything at once for a request for access.
namespace personfile {

// The trail in format: a header for CSV, then a line per correction.
QByteArray corrections(recordformat::Format format,
                       const std::vector<registry::Correction> &corrections);

// One JSON object, its keys in this order: "person" (record, name, sex,
// born, height, note), "measurements" (each as history --format json writes
// it), "corrections" (as changes --format json writes them) and "exported"
// (the time of the export).
QByteArray exported(const registry::Person &person, const std::vector<registry::Visit> &visits,
                    const std::vector<registry::Correction> &corrections,
                    const analysis::BivaReference &reference, const QDateTime &now);

} // namespace personfile
