#pragma once

#include <QString>

// The paragraphs of velumet-measure --help that differ between systems:
// which device a port number means, what ends a series and with which
// status, and who may read a new output file. Each paragraph is whole lines
// without the last line break.
namespace platformhelp {

QString ports();
QString stopping();
// The exit status of a series stopped before its count, as a line of the
// list of statuses.
QString stoppedStatus();
// Who may read a new --output FILE: a sentence of that option's text.
QString newOutputFile();

} // namespace platformhelp
