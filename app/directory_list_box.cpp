// The directory tree list: rows per path level, the current directory and
// its subdirectories; entering a directory also makes it the process's
// current directory.
#include "directory_list_box.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "error_box.h"
#include "glyphs.h"
#include "input_output_error.h"

namespace varnex::app {
namespace {

// A row at tree level 3 gets 6 leading blanks.
constexpr int kIndentPerLevel = 2;  // blanks per tree level

// Creates a row owned by the list and stores the full path under kPathRole. Activation therefore
// enters that path, not the indented text.
QListWidgetItem* AddRow(QListWidget* list, const QString& text, const QString& path,
                        int level, const char* glyph) {
  auto* row = new QListWidgetItem(QString(level * kIndentPerLevel, ' ') + text, list);
  row->setData(TVARNEXDirectoryListBox::kPathRole, path);
  row->setIcon(LoadGlyph(glyph));
  return row;
}

}  // namespace

TVARNEXDirectoryListBox::TVARNEXDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  // Cleaning keeps directory_ comparable with the cleaned paths that SetDirectory computes, so the
  // equality shortcut there works from the start.
  directory_ = QDir::cleanPath(QDir::currentPath());
  Rebuild();
  connect(this, &QListWidget::itemActivated, this, &TVARNEXDirectoryListBox::RowActivated);
}

void TVARNEXDirectoryListBox::SetDirectory(const QString& directory) {
  // A relative argument is resolved against the shown directory, not the process's, and then
  // cleaned. "..", "sub/" and absolute forms of the same place therefore all compare equal.
  const QString wanted = QDir::cleanPath(QDir(directory_).absoluteFilePath(directory));
  if (wanted == directory_) return;
  if (!QDir::setCurrent(wanted)) {
    // The cause is inferred after the failure: an existing directory is reported as EACCES and
    // anything else as ENOENT.
    const int os_error = QFileInfo(wanted).isDir() ? EACCES : ENOENT;
    throw EInOutError("I/O error " + std::to_string(os_error) + ": cannot enter directory '" +
                          wanted.toStdString() + "': " + std::strerror(os_error),
                      os_error);
  }
  // Assigned only after the process directory changed, so a throw leaves the state and rows as
  // they were.
  directory_ = wanted;
  Rebuild();
  emit DirectoryChanged(directory_);
}

void TVARNEXDirectoryListBox::Rebuild() {
  clear();
  // "/a/b" gives ["a","b"]. The root "/" gives no levels, so its own row is the current one.
  QStringList levels = directory_.split('/', Qt::SkipEmptyParts);
  QString path = QStringLiteral("/");
  const bool at_root = levels.isEmpty();
  AddRow(this, QStringLiteral("/"), path, 0, at_root ? kGlyphCurrentFolder : kGlyphOpenFolder);
  int level = 1;
  // For "/a/b" the rows are "/" (level 0), "a" (1) and "b" (2, current). The loop leaves level at
  // 3, the depth used for the subdirectory rows.
  for (qsizetype i = 0; i < levels.size(); ++i, ++level) {
    path = QDir::cleanPath(path + '/' + levels[i]);
    const bool current = i + 1 == levels.size();
    auto* row = AddRow(this, levels[i], path, level,
                       current ? kGlyphCurrentFolder : kGlyphOpenFolder);
    if (current) setCurrentItem(row);
  }
  // At the root no loop row exists, so the root row is made current here.
  if (at_root) setCurrentRow(0);
  const QDir dir(directory_);
  for (const QString& name :
       dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    AddRow(this, name, QDir::cleanPath(directory_ + '/' + name), level, kGlyphClosedFolder);
  }
}

void TVARNEXDirectoryListBox::RowActivated(QListWidgetItem* row) {
  if (row == nullptr) return;
  // Runs from a signal, so the error is shown rather than passed on; the rows stay as they were.
  try {
    SetDirectory(row->data(kPathRole).toString());
  } catch (const std::exception& error) {
    ShowExceptionBox(this, error);
  }
}

}  // namespace varnex::app
