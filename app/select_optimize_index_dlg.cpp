// The optimize index dialog: list preparation, details of the highlighted
// index and the close check.
#include "select_optimize_index_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "window_metrics.h"
#include "window_sizes.h"
#include "varnex/varnex_table.h"

namespace varnex::app {
namespace {

// Captions of the row-0 pseudo-entry. FormCloseQuery compares the row text against them when it
// decides on an empty index name.
const QString kPrimaryIndexText = QStringLiteral("Primary Index");
const QString kNaturalOrderText = QStringLiteral("Natural Order");

// Builds a read-only field that takes no focus and paints its base in the button colour, so it
// reads as a display rather than an input.
QLineEdit* DetailBox(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setBackgroundRole(QPalette::Button);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  edit->setPalette(palette);
  return edit;
}

QString YesNo(bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); }

}  // namespace

TSelectOptimizeIndexDlg::TSelectOptimizeIndexDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SelectOptimizeIndexDlg"));
  setWindowTitle(QStringLiteral("Select index for table optimization"));
  setModal(true);

  auto* group1 = new QGroupBox(QStringLiteral("Available Indexes"), this);
  group1->setObjectName(QStringLiteral("GroupBox1"));
  available_indexes_list_box_ = new QListWidget(group1);
  available_indexes_list_box_->setObjectName(QStringLiteral("AvailableIndexesListBox"));
  available_indexes_list_box_->setUniformItemSizes(true);
  (new QVBoxLayout(group1))->addWidget(available_indexes_list_box_);

  auto* group2 = new QGroupBox(QStringLiteral("Index Details"), this);
  group2->setObjectName(QStringLiteral("GroupBox2"));
  auto* details = new QGridLayout(group2);
  key_fields_edit_ = DetailBox(group2, "KeyFieldsEdit");
  key_descending_edit_ = DetailBox(group2, "KeyDescendingEdit");
  key_case_insensitive_edit_ = DetailBox(group2, "KeyCaseInsensitiveEdit");
  key_unique_edit_ = DetailBox(group2, "KeyUniqueEdit");
  // Each caption sits in the grid row above its field: pair n takes rows 2n and 2n+1, so "Unique"
  // (n = 3) uses rows 6 and 7. The labels are named Label1 to Label4.
  const std::pair<const char*, QLineEdit*> rows[] = {
      {"Fields", key_fields_edit_},
      {"Descending", key_descending_edit_},
      {"Case-Insensitive", key_case_insensitive_edit_},
      {"Unique", key_unique_edit_}};
  int row = 0;
  for (const auto& [caption, edit] : rows) {
    auto* label = new QLabel(QLatin1String(caption), group2);
    label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
    label->setBuddy(edit);
    details->addWidget(label, 2 * row, 0);
    details->addWidget(edit, 2 * row + 1, 0);
    ++row;
  }

  ok_btn_ = new QPushButton(QStringLiteral("&Select"), this);
  ok_btn_->setObjectName(QStringLiteral("OKBtn"));
  ok_btn_->setDefault(true);
  cancel_btn_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_btn_->setObjectName(QStringLiteral("CancelBtn"));

  auto* groups = new QHBoxLayout;
  groups->addWidget(group1, 1);
  groups->addWidget(group2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_btn_);
  buttons->addWidget(cancel_btn_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addLayout(buttons);

  // accept ends in done(Accepted), so the OK button goes through FormCloseQuery before the dialog
  // closes.
  connect(ok_btn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
  // currentRowChanged covers keyboard moves and setCurrentRow. itemClicked refreshes the details
  // when the row that is already current is clicked again.
  connect(available_indexes_list_box_, &QListWidget::currentRowChanged, this,
          &TSelectOptimizeIndexDlg::AvailableIndexesListBoxClick);
  connect(available_indexes_list_box_, &QListWidget::itemClicked, this,
          &TSelectOptimizeIndexDlg::AvailableIndexesListBoxClick);
  connect(available_indexes_list_box_, &QListWidget::itemDoubleClicked, this,
          &TSelectOptimizeIndexDlg::AvailableIndexesListBoxDblClick);
  ApplyDesignSize(*this, kOptimizeDialogWidth, kOptimizeDialogHeight);
}

// table_ is kept for DefinitionOfRow, so the table must outlive the dialog's use. Clearing
// selected_index_name_ drops any earlier result.
void TSelectOptimizeIndexDlg::PrepareIndexList(TVARNEXTable& table) {
  table_ = &table;
  selected_index_name_.clear();
  available_indexes_list_box_->clear();
  std::vector<std::string> names;
  table.GetIndexNames(names);
  const auto& defs = table.IndexDefs();
  // Row 0 reads "Primary Index" only when the first definition is primary and has key fields. An
  // empty definition list gives "Natural Order".
  const bool primary = !defs.empty() && defs.front().options.primary &&
                       !defs.front().fields.empty();
  auto* first = new QListWidgetItem(primary ? kPrimaryIndexText : kNaturalOrderText);
  // The marker lets FormCloseQuery tell the pseudo-entry apart from a real index that happens to
  // carry the same caption text.
  first->setData(kMarkerRole, kPrimaryRowMarker);
  available_indexes_list_box_->addItem(first);
  for (const auto& name : names) {
    available_indexes_list_box_->addItem(QString::fromStdString(name));
  }
  // Rows of 18 design pixels, taller when the font needs it.
  const int row_height = std::max(ScaledPixels(*this, kIndexRowHeight),
                                  available_indexes_list_box_->fontMetrics().height() + 2);
  // A width of 0 in the size hint leaves the width to the list; only the row height is fixed.
  for (int i = 0; i < available_indexes_list_box_->count(); ++i) {
    available_indexes_list_box_->item(i)->setSizeHint(QSize(0, row_height));
  }
  const QString index_name = QString::fromStdString(table.IndexName());
  // An empty current index name highlights row 0. Otherwise the search starts at -1 from row 1, so
  // the pseudo-entry is never matched by name, and the first case-insensitive match wins.
  int highlight = index_name.isEmpty() ? 0 : -1;
  for (int i = 1; highlight < 0 && i < available_indexes_list_box_->count(); ++i) {
    if (available_indexes_list_box_->item(i)->text().compare(index_name, Qt::CaseInsensitive) ==
        0) {
      highlight = i;
    }
  }
  // When nothing matched, setCurrentRow(-1) leaves no current row and the selection is cleared, so
  // OK is refused until the user picks a row.
  available_indexes_list_box_->setCurrentRow(highlight);
  if (highlight < 0) available_indexes_list_box_->clearSelection();
}

void TSelectOptimizeIndexDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, for example restoring a minimised window. Only
  // a show requested by the program refreshes the details and focus.
  if (!event->spontaneous()) FormShow();
}

void TSelectOptimizeIndexDlg::FormShow() {
  AvailableIndexesListBoxClick();
  available_indexes_list_box_->setFocus();
}

// Returns null when there is no table, the row is negative, there are no definitions or no
// definition has the row's name. The caller then clears the details.
const TIndexDef* TSelectOptimizeIndexDlg::DefinitionOfRow(int row) const {
  if (table_ == nullptr || row < 0) return nullptr;
  const auto& defs = table_->IndexDefs();
  if (defs.empty()) return nullptr;
  // Row 0 stands for the first definition; the named rows are matched by
  // name, so an unnamed definition never shifts the pairing.
  if (row == 0) return &defs.front();
  const QListWidgetItem* item = available_indexes_list_box_->item(row);
  if (item == nullptr) return nullptr;
  const std::string name = item->text().toStdString();
  for (const auto& def : defs) {
    // Unnamed definitions are skipped, so an item with empty text never pairs with one of them.
    if (!def.name.empty() && def.name == name) return &def;
  }
  return nullptr;
}

void TSelectOptimizeIndexDlg::ClearDetails() {
  key_fields_edit_->clear();
  key_descending_edit_->clear();
  key_case_insensitive_edit_->clear();
  key_unique_edit_->clear();
}

// Fills the four detail fields from the current row's definition, and empties them when the row
// has none.
void TSelectOptimizeIndexDlg::AvailableIndexesListBoxClick() {
  const TIndexDef* def = DefinitionOfRow(available_indexes_list_box_->currentRow());
  if (def == nullptr) {
    ClearDetails();
    return;
  }
  key_fields_edit_->setText(QString::fromStdString(def->fields));
  key_descending_edit_->setText(YesNo(def->options.descending));
  key_case_insensitive_edit_->setText(YesNo(def->options.case_insensitive));
  key_unique_edit_->setText(YesNo(def->options.unique));
}

// A double click goes through accept, so it passes the same close check as OK.
void TSelectOptimizeIndexDlg::AvailableIndexesListBoxDblClick() { accept(); }

bool TSelectOptimizeIndexDlg::FormCloseQuery(int result) {
  // Cancel, Escape and any other non-accept result close without checks.
  if (result != QDialog::Accepted) return true;
  const int row = available_indexes_list_box_->currentRow();
  const QListWidgetItem* item = row >= 0 ? available_indexes_list_box_->item(row) : nullptr;
  // A current row that is not selected, as after clearSelection in PrepareIndexList, counts as no
  // choice.
  if (item == nullptr || !item->isSelected()) {
    QMessageBox::critical(this, windowTitle(), QStringLiteral("You must select an index first"));
    return false;
  }
  // An empty name requires row 0 plus a matching caption plus the marker. Any other row's text is
  // taken as the index name.
  if (row == 0 && (item->text() == kPrimaryIndexText || item->text() == kNaturalOrderText) &&
      item->data(kMarkerRole).toInt() == kPrimaryRowMarker) {
    selected_index_name_.clear();
  } else {
    selected_index_name_ = item->text();
  }
  return true;
}

// Every way of ending the dialog passes here. When the check fails, done returns early and the
// dialog stays open.
void TSelectOptimizeIndexDlg::done(int result) {
  if (!FormCloseQuery(result)) return;
  QDialog::done(result);
}

}  // namespace varnex::app
