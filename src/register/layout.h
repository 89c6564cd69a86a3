#pragma once

#include "register/register.h"

#include <vector>

// The register file's layouts, and the judgement of a file before SQLite
// is let near it.
namespace registry::layout {

// 'VELU' in the SQLite header's application id: a database of ours, not
// merely one of the same layout.
inline constexpr quint32 applicationId = 0x56454C55;

// The statements that make layout i + 1 from layout i. A step once
// released never changes: a register of it is upgraded by the steps after.
const std::vector<std::vector<const char *>> &steps();

// Why the existing file at path must not be opened as a register (no
// regular file, no SQLite database, another program's, a newer layout);
// nothing when it may be, an empty file included.
std::optional<Problem> judgeFile(const QString &path);

Problem newerLayout(const QString &path, quint32 version);
Problem notOurs(const QString &path, const QString &why);

} // namespace registry::layout
