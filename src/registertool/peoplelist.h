#pragma once

#include "record/record.h"
#include "register/register.h"

#include <QByteArray>

// The people of a register as `velumet-register list` writes them: record,
// name, sex, born, height, measurements and last, in the formats of the
// records.
namespace peoplelist {

// The CSV header line, CRLF included; empty for the other formats.
QByteArray header(recordformat::Format format);
QByteArray line(recordformat::Format format, const registry::PersonSummary &summary);

} // namespace peoplelist
