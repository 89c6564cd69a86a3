#pragma once

#include <QString>

// velumet-register's --help above its options: the commands, the formats,
// the register it uses (%1, the default place) and the exit statuses.
namespace requesttext {

QString description();

} // namespace requesttext
