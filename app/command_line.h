// Parameter look-up in the command-line arguments, one argument per line.
//
// Rules:
//  1. Only lines of the form name=value count; the name is the text before
//     the first "=" and compares without regard to case.
//  2. The first matching line wins; its value is everything after that
//     first "=". A missing parameter yields the empty string.
#pragma once

#include <QString>
#include <QStringList>

namespace varnex::app {

QString ParameterValue(const QStringList& lines, const QString& name);

// A command line split by the usual shell-like rules (blanks separate,
// double quotes group): the program and its arguments.
QStringList SplitCommandLine(const QString& command);

}  // namespace varnex::app
