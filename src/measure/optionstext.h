#pragma once

#include <QString>

// velumet-measure's --help above its options: what a run does, its
// formats, the analysis, the link to practice software and the exit
// statuses, with what differs between systems filled in.
namespace optionstext {

QString description();

} // namespace optionstext
