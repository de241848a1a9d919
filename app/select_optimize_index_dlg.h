// TSelectOptimizeIndexDlg: asks which index a table is to be optimized by.
//
// Invariants:
//  1. Row 0 is always the pseudo-entry "Primary Index" (the table's first
//     index definition is a primary index with key fields) or "Natural
//     Order" (every other case), carrying kPrimaryRowMarker as its data.
//  2. The other rows are the table's named index definitions in definition
//     order.
//  3. After the dialog ends with OK, SelectedIndexName() is "" for row 0 and
//     the highlighted row's text otherwise; OK without a highlighted row is
//     refused with "You must select an index first".
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <cstdint>

namespace varnex {
class TVARNEXTable;
struct TIndexDef;
}  // namespace varnex

namespace varnex::app {

class TSelectOptimizeIndexDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int32_t kPrimaryRowMarker = 2147483647;
  static constexpr int kMarkerRole = Qt::UserRole;

  explicit TSelectOptimizeIndexDlg(QWidget* parent = nullptr);

  // Fills the list from the table's index definitions (which may open the
  // table for shared reading and raise an engine error).
  void PrepareIndexList(TVARNEXTable& table);
  const QString& SelectedIndexName() const { return selected_index_name_; }

  QListWidget* AvailableIndexesListBox() const { return available_indexes_list_box_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void AvailableIndexesListBoxClick();
  void AvailableIndexesListBoxDblClick();
  // False keeps the dialog open.
  bool FormCloseQuery(int result);
  const TIndexDef* DefinitionOfRow(int row) const;
  void ClearDetails();

  TVARNEXTable* table_ = nullptr;
  QString selected_index_name_;
  QListWidget* available_indexes_list_box_;
  QLineEdit* key_fields_edit_;
  QLineEdit* key_descending_edit_;
  QLineEdit* key_case_insensitive_edit_;
  QLineEdit* key_unique_edit_;
  QPushButton* ok_btn_;
  QPushButton* cancel_btn_;
};

}  // namespace varnex::app
