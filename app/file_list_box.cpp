// The file list: re-read on every change of directory, mask or display.
#include "file_list_box.h"

#include <QDir>
#include <QFileInfo>

#include "glyphs.h"

namespace varnex::app {

TVARNEXFileListBox::TVARNEXFileListBox(QWidget* parent) : QListWidget(parent) {
  // No rows are read until a setter or Update runs.
  directory_ = QDir::currentPath();
}

void TVARNEXFileListBox::SetDirectory(const QString& directory) {
  // Each setter re-reads at once, so setting several properties reads the directory once per call.
  directory_ = directory;
  Update();
}

void TVARNEXFileListBox::SetMask(const QString& mask) {
  mask_ = mask;
  Update();
}

void TVARNEXFileListBox::SetShowGlyphs(bool on) {
  show_glyphs_ = on;
  Update();
}

void TVARNEXFileListBox::SetShowDirectories(bool on) {
  show_directories_ = on;
  Update();
}

bool TVARNEXFileListBox::MultiSelect() const {
  // Extended selection allows shift and control clicks.
  return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TVARNEXFileListBox::SetMultiSelect(bool on) {
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                      : QAbstractItemView::SingleSelection);
}

void TVARNEXFileListBox::Update() {
  // clear() drops the selection with the rows; RefreshTables in the main form restores it by name.
  clear();
  QDir dir(directory_);
  // Several masks are separated by ";", e.g. "*.dat;*.idx". An empty mask gives no filters, and
  // then every file is listed.
  const QStringList masks = mask_.split(';', Qt::SkipEmptyParts);
  const auto sorting = QDir::Name | QDir::IgnoreCase;
  // Listed before the name filters are set, so the mask never hides directories.
  if (show_directories_) {
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, sorting)) {
      auto* row = new QListWidgetItem(QStringLiteral("[%1]").arg(info.fileName()), this);
      if (show_glyphs_) row->setIcon(LoadGlyph(kGlyphClosedFolder));
    }
  }
  // Without QDir::CaseSensitive in the filter, the match ignores case.
  dir.setNameFilters(masks);
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files, sorting)) {
    auto* row = new QListWidgetItem(info.fileName(), this);  // owned by the list
    if (show_glyphs_) {
      // A file with the executable bit gets the executable glyph; every other file gets the
      // unknown glyph.
      row->setIcon(LoadGlyph(info.isExecutable() ? kGlyphExecutable : kGlyphUnknown));
    }
  }
}

}  // namespace varnex::app
