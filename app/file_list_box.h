// TVARNEXFileListBox: lists the entries of one directory that match a mask.
//
// Invariants:
//  1. Rows are the bare file names, sorted by name; directories are listed
//     only when ShowDirectories is on (then first, as "[name]").
//  2. The mask compares without regard to case ("*.dat" lists "A.DAT").
//  3. With ShowGlyphs off (the default) rows carry no icon; with it on a
//     row shows VARNEX_EXECUTABLE, VARNEX_CLOSEDFOLDER or VARNEX_UNKNOWN.
//  4. Setting Directory or Mask rebuilds the rows and clears the selection.
#pragma once

#include <QListWidget>
#include <QString>

namespace varnex::app {

class TVARNEXFileListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TVARNEXFileListBox(QWidget* parent = nullptr);

  const QString& Directory() const { return directory_; }
  void SetDirectory(const QString& directory);
  const QString& Mask() const { return mask_; }
  void SetMask(const QString& mask);
  bool ShowGlyphs() const { return show_glyphs_; }
  void SetShowGlyphs(bool on);
  bool ShowDirectories() const { return show_directories_; }
  void SetShowDirectories(bool on);
  bool MultiSelect() const;
  void SetMultiSelect(bool on);

  // Re-reads the directory.
  void Update();

 private:
  QString directory_;
  QString mask_ = QStringLiteral("*.*");
  bool show_glyphs_ = false;
  bool show_directories_ = false;
};

}  // namespace varnex::app
