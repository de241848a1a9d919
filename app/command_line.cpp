// Parameter look-up and command splitting (rules in command_line.h).
#include "command_line.h"

#include <QProcess>

namespace varnex::app {

// Lines without "=" are skipped, and the first match wins, so a repeated parameter keeps its
// earliest value.
QString ParameterValue(const QStringList& lines, const QString& name) {
  for (const QString& line : lines) {
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    // Only the first "=" splits the line: "Pwd=a=b" looked up as "pwd" yields "a=b".
    if (line.left(equals).compare(name, Qt::CaseInsensitive) == 0) return line.mid(equals + 1);
  }
  return {};
}

QStringList SplitCommandLine(const QString& command) { return QProcess::splitCommand(command); }

}  // namespace varnex::app
