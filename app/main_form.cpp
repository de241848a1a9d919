// TForm1: controls, start-up from the command line, window toggles, the
// directory change and the close sequence. The batch runner is in
// main_form_batch.cpp.
#include "main_form.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <QProcess>
#include <QShowEvent>
#include <exception>

#include "command_line.h"
#include "error_box.h"
#include "glyphs.h"
#include "messages_form.h"
#include "path_form.h"
#include "select_optimize_index_dlg.h"
#include "version_info.h"
#include "window_metrics.h"
#include "window_sizes.h"
#include "varnex/table_batch.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "varnex/varnex_table.h"

namespace varnex::app {
namespace {

// Appended to the window title in the picture's tooltip.
constexpr char kAuthorCredit[] = " - maintenance utility by the Tavik VARNEX team";
// Read in this order into passwords_. A missing parameter leaves an empty string, which is still
// passed to AddPassword.
const QString kPasswordParameters[5] = {"pwd", "pwd1", "pwd2", "pwd3", "pwd4"};

// Spacing of the controls, in design pixels (scaled with the font).
constexpr int kMargin = 8;
// Minimum button width in design pixels, scaled by ScaledPixels.
constexpr int kButtonWidth = 80;
// The picture's minimum side, used unscaled.
constexpr int kImageSize = 83;
// Raw pixels around and between the gauges and below the upper area.
constexpr int kGaugeGap = 2;

// Activation and every password call go to the engine's default session.
TVARNEXSession& DefaultSession() { return TVARNEXEngine::Instance().DefaultSession(); }

}  // namespace

// Controls are built before FormCreate, which fills the table list; the form owns the table
// component.
TForm1::TForm1(QStringList arguments, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)),
      utilities_table_(std::make_unique<TVARNEXTable>()) {
  setObjectName(QStringLiteral("Form1"));
  BuildControls();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  const int margin = ScaledPixels(*this, kMargin);

  auto* buttons = new QVBoxLayout;
  // Each button is named after its caption, parented to the form and stacked in call order.
  auto button = [this, buttons](const char* name) {
    auto* b = new QPushButton(QLatin1String(name), this);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(ScaledPixels(*this, kButtonWidth));
    buttons->addWidget(b);
    return b;
  };
  verify_ = button("Verify");
  optimize_ = button("Optimize");
  repair_ = button("Repair");
  // Stretch keeps the buttons at the top of their column.
  buttons->addStretch(1);

  image1_ = new QLabel(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setMinimumSize(kImageSize, kImageSize);
  image1_->setAlignment(Qt::AlignCenter);
  image1_->setAttribute(Qt::WA_TranslucentBackground);
  image1_->setPixmap(LoadGlyph(kWindowPicture));

  auto* top = new QHBoxLayout;
  top->addLayout(buttons);
  top->addStretch(1);
  top->addWidget(image1_, 0, Qt::AlignTop);

  // Starts unchecked, so the index rebuild happens only when the user asks for it.
  exclusive_check_box_ = new QCheckBox(QStringLiteral("Force Index Rebuild (Repair)"), this);
  exclusive_check_box_->setObjectName(QStringLiteral("ExclusiveCheckBox"));
  exclusive_check_box_->setChecked(false);
  keep_backup_check_box_ = new QCheckBox(QStringLiteral("Keep a backup"), this);
  keep_backup_check_box_->setObjectName(QStringLiteral("KeepBackupCheckBox"));
  // Backups are on by default.
  keep_backup_check_box_->setChecked(true);
  keep_backup_check_box_->setToolTip(
      QStringLiteral("Keep a copy of the table's files before Repair changes them"));

  // Middle elision keeps both the start of the path and the last folder visible.
  directory_label_ = new TElidedLabel(Qt::ElideMiddle, this);
  directory_label_->setObjectName(QStringLiteral("DirectoryLabel"));
  directory_label_->setToolTip(QStringLiteral("Database directory"));

  available_tables_list_box_ = new TVARNEXFileListBox(this);
  available_tables_list_box_->setObjectName(QStringLiteral("AvailableTablesListBox"));
  // Several tables can be chosen for one batch; only "*.dat" files are listed.
  available_tables_list_box_->SetMultiSelect(true);
  available_tables_list_box_->SetMask(QStringLiteral("*.dat"));
  // The label's mnemonic moves focus to the table list.
  directory_label_->setBuddy(available_tables_list_box_);

  auto* upper = new QVBoxLayout;
  // The bottom margin is the raw gauge gap, so the gauge bar sits close to the list.
  upper->setContentsMargins(margin, margin, margin, kGaugeGap);
  upper->addLayout(top);
  upper->addWidget(exclusive_check_box_);
  upper->addWidget(keep_backup_check_box_);
  upper->addWidget(directory_label_);
  // Stretch 1 gives the table list the spare height.
  upper->addWidget(available_tables_list_box_, 1);

  panel1_ = new QWidget(this);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  // At least kGaugeBarHeight, and tall enough for one text line plus the gaps and 4 pixels; a
  // 16-pixel line with gap 2 gives 24.
  panel1_->setFixedHeight(
      std::max(kGaugeBarHeight, fontMetrics().height() + 2 * kGaugeGap + 4));
  auto* bar = new QHBoxLayout(panel1_);
  bar->setContentsMargins(kGaugeGap, kGaugeGap, kGaugeGap, kGaugeGap);
  bar->setSpacing(kGaugeGap);
  progress_gauge_ = new TGauge(panel1_);
  progress_gauge_->setObjectName(QStringLiteral("ProgressGauge"));
  progress_gauge_->setToolTip(QStringLiteral("Table Progress"));
  // The per-table gauge counts in percent; the total gauge keeps its default range here.
  progress_gauge_->SetMaxValue(100);
  table_gauge_ = new TGauge(panel1_);
  table_gauge_->setObjectName(QStringLiteral("TableGauge"));
  table_gauge_->setToolTip(QStringLiteral("Total Progress"));
  bar->addWidget(progress_gauge_);
  bar->addWidget(table_gauge_);

  status_panel_ = new TStatusPanel(this);
  status_panel_->setObjectName(QStringLiteral("StatusPanel"));
  status_panel_->setToolTip(QStringLiteral("Click here for more detailed information"));
  // The default width shows the final texts whole.
  status_panel_->SetReservedTexts({QLatin1String(kVerifiedText), QLatin1String(kRepairedText),
                                   QLatin1String(kOptimizedText)});

  auto* layout = new QVBoxLayout(this);
  // No margins or spacing, so the gauge bar and status panel run edge to edge.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(upper, 1);
  layout->addWidget(panel1_);
  layout->addWidget(status_panel_);

  // Hidden holder of the raw arguments, one per line, filled in FormShow.
  my_args_ = new QPlainTextEdit(this);
  my_args_->setObjectName(QStringLiteral("MyArgs"));
  my_args_->setLineWrapMode(QPlainTextEdit::NoWrap);
  my_args_->setVisible(false);

  popup_menu_ = new QMenu(this);
  popup_menu_->setObjectName(QStringLiteral("PopupMenu"));
  // These entries toggle the messages window and the directory window.
  message_form_ = popup_menu_->addAction(QStringLiteral("Messages"));
  message_form_->setObjectName(QStringLiteral("MessageForm"));
  directory_selector_ = popup_menu_->addAction(QStringLiteral("Directory Selector"));
  directory_selector_->setObjectName(QStringLiteral("DirectorySelector"));

  // The refresh key re-reads the table list while keeping the selection.
  auto* refresh = new QShortcut(QKeySequence::Refresh, this);
  refresh->setObjectName(QStringLiteral("RefreshShortcut"));

  connect(verify_, &QPushButton::clicked, this, &TForm1::VerifyClick);
  connect(optimize_, &QPushButton::clicked, this, &TForm1::OptimizeClick);
  connect(repair_, &QPushButton::clicked, this, &TForm1::RepairClick);
  connect(status_panel_, &TStatusPanel::Clicked, this, &TForm1::StatusPanelClick);
  connect(message_form_, &QAction::triggered, this, &TForm1::MessageFormClick);
  connect(directory_selector_, &QAction::triggered, this, &TForm1::DirectorySelectorClick);
  connect(refresh, &QShortcut::activated, this, &TForm1::RefreshTables);

  // Applied last, once every control exists.
  ApplyDesignSize(*this, kMainFormWidth, kMainFormHeight);
}

void TForm1::SetWindows(TSelectOptimizeIndexDlg* optimize_dialog, TMessagesForm* messages_form,
                        TPathForm* path_form) {
  optimize_dialog_ = optimize_dialog;
  messages_form_ = messages_form;
  path_form_ = path_form;
  // The Closed signals only set the hidden flags, so the next toggle click shows the window again.
  connect(messages_form, &TMessagesForm::Closed, this, [this] { messages_hidden_ = true; });
  connect(path_form, &TPathForm::Closed, this, [this] { selector_hidden_ = true; });
  // Directory changes made in the path window reach the table list, label and component through
  // DirectoryListChange.
  connect(path_form, &TPathForm::DirectoryChanged, this, &TForm1::DirectoryListChange);
}

void TForm1::FormCreate() {
  // Remembered so FormClose can return the process to it, since entering directories changes the
  // process's current directory.
  start_directory_ = QDir::currentPath();
  // Both companion windows count as hidden until first shown.
  selector_hidden_ = true;
  messages_hidden_ = true;
  available_tables_list_box_->SetDirectory(start_directory_);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs FormShow once, on the first show the program itself requests; window-system shows such as
  // restores are skipped.
  if (!event->spontaneous() && !shown_once_) {
    shown_once_ = true;
    FormShow();
  }
}

void TForm1::FormShow() {
  required_table_version_ = QString::fromLatin1(kRequiredTableVersion);
  setWindowTitle(QStringLiteral("Tavik VARNEX Maintenance (For Table Version ") +
                 required_table_version_ + ")");
  FitCaption(*this);
  image1_->setToolTip(windowTitle() + QLatin1String(kAuthorCredit));
  {
    // Lives only for this one query.
    TVersionInfo version_info;
    status_panel_->setText(QStringLiteral("Version: ") +
                           version_info.Query(TVersionInfo::kFileVersionIndex));
  }
  my_args_->clear();
  // Kept one argument per line, the format ParameterValue reads.
  my_args_->setPlainText(arguments_.join('\n'));
  const QStringList lines = arguments_;
  // An argument "PWD2=x" fills passwords_[2] with "x", since the name compares without regard to
  // case.
  for (int i = 0; i < 5; ++i) passwords_[i] = ParameterValue(lines, kPasswordParameters[i]);
  database_sub_path_ = ParameterValue(lines, QStringLiteral("dbname"));
  restart_command_ = ParameterValue(lines, QStringLiteral("restart"));

  try {
    // dbname is appended with no separator: start "/data" and dbname "/shop" give "/data/shop"; an
    // empty dbname gives the start directory.
    EnterDatabaseDirectory(start_directory_ + database_sub_path_);
  } catch (const std::exception& error) {
    // A "dbname" that cannot be entered: say so, then go on in the start
    // directory so that the window is fully set up.
    ShowExceptionBox(this, error);
    try {
      // If even the start directory fails, FormShow returns early and the session is not
      // activated.
      EnterDatabaseDirectory(start_directory_);
    } catch (const std::exception& second) {
      ShowExceptionBox(this, second);
      return;
    }
  }
  try {
    TVARNEXSession& session = DefaultSession();
    // The session is activated first. Every slot is then passed in order, empty ones too, and a
    // throw skips the remaining passwords.
    session.SetActive(true);
    for (const QString& password : passwords_) session.AddPassword(password.toStdString());
  } catch (const std::exception& error) {
    ShowExceptionBox(this, error);
  }
}

void TForm1::EnterDatabaseDirectory(const QString& directory) {
  // The component gets the directory first, even when no path window is linked.
  utilities_table_->SetDatabaseName(directory.toStdString());
  // Without a path window, the table list and label are not updated here.
  if (path_form_ == nullptr) return;
  TVARNEXDirectoryListBox* list = path_form_->DirectoryList();
  const QString before = list->Directory();
  // May throw EInOutError to the caller. A real change emits DirectoryChanged, which reaches
  // DirectoryListChange through the connection made in SetWindows.
  list->SetDirectory(directory);
  // An unchanged directory fires no change; the table list and the
  // component must still look at it.
  if (list->Directory() == before) DirectoryListChange(list->Directory());
}

void TForm1::DirectoryListChange(const QString& directory) {
  available_tables_list_box_->SetDirectory(directory);
  // Only the label shows native separators; the list and component get the path as given.
  directory_label_->setText(QDir::toNativeSeparators(directory));
  try {
    // Runs as a slot, so errors from the component are shown here.
    utilities_table_->SetDatabaseName(directory.toStdString());
  } catch (const std::exception& error) {
    ShowExceptionBox(this, error);
  }
}

void TForm1::ShowMessages(bool activate) {
  if (messages_form_ != nullptr) messages_form_->ShowRestored(activate);
  // Set even when no messages window is linked.
  messages_hidden_ = false;
}

void TForm1::StatusPanelClick() {
  if (messages_form_ == nullptr) return;
  // A minimised messages window is brought back, not closed.
  if (messages_hidden_ || messages_form_->isMinimized()) {
    // Shown and activated.
    ShowMessages(true);
  } else {
    messages_form_->close();
    // Set here as well as by the Closed signal, so the next click shows the window again.
    messages_hidden_ = true;
  }
}

void TForm1::DirectorySelectorClick() {
  if (path_form_ == nullptr) return;
  if (selector_hidden_ || path_form_->isMinimized()) {
    // Clears only the minimised bit, keeping e.g. a maximised state, before showing, raising and
    // focusing.
    path_form_->setWindowState(path_form_->windowState() & ~Qt::WindowMinimized);
    path_form_->show();
    path_form_->raise();
    path_form_->activateWindow();
    selector_hidden_ = false;
  } else {
    path_form_->close();
    selector_hidden_ = true;
  }
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  // Opens at the cursor without blocking.
  popup_menu_->popup(event->globalPos());
  event->accept();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing while a table is processed would pull the table component away
  // from the running operation: the batch is stopped after the current
  // table instead, and the window closes then.
  if (busy_) {
    event->ignore();
    // After a Yes, further close requests are ignored without asking again.
    if (close_after_run_) return;
    const auto answer = QMessageBox::question(
        this, windowTitle(),
        QStringLiteral("A table is being processed. Stop after the current table and close?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Answering No leaves both flags unset, so a later close asks again.
    if (answer == QMessageBox::Yes) {
      stop_requested_ = true;
      close_after_run_ = true;
    }
    return;
  }
  // FormClose runs before accepting; the companion windows are hidden rather than closed.
  FormClose();
  event->accept();
  if (messages_form_ != nullptr) messages_form_->hide();
  if (path_form_ != nullptr) path_form_->hide();
  emit Closed();
}

void TForm1::FormClose() {
  try {
    // One try covers both calls, so a throw from RemoveAllPasswords leaves the table active.
    DefaultSession().RemoveAllPasswords();
    utilities_table_->SetActive(false);
  } catch (const std::exception& error) {
    ShowExceptionBox(this, error);
  }
  // Restored even when the calls above failed; the result is not checked.
  QDir::setCurrent(start_directory_);
  if (!restart_command_.isEmpty()) {
    // Split by shell-like rules: "app --x \"a b\"" starts app with "--x" and "a b", detached from
    // this process.
    QStringList parts = SplitCommandLine(restart_command_);
    if (!parts.isEmpty()) {
      const QString program = parts.takeFirst();
      QProcess::startDetached(program, parts);
    }
  }
}

void TForm1::RefreshTables() {
  // Nothing is re-read while busy_ is set.
  if (busy_) return;
  QStringList selected;
  // Saved by row text, since Update recreates every row.
  for (const QListWidgetItem* row : available_tables_list_box_->selectedItems()) {
    selected.push_back(row->text());
  }
  available_tables_list_box_->Update();
  for (int i = 0; i < available_tables_list_box_->count(); ++i) {
    QListWidgetItem* row = available_tables_list_box_->item(i);
    // Rows that vanished drop out; new rows start unselected.
    row->setSelected(selected.contains(row->text()));
  }
}

void TForm1::SetControlsEnabled(bool enabled) {
  // The status panel and the popup menu stay usable while these are disabled.
  for (QWidget* control : std::initializer_list<QWidget*>{
           verify_, optimize_, repair_, exclusive_check_box_, keep_backup_check_box_,
           available_tables_list_box_}) {
    control->setEnabled(enabled);
  }
}

void TForm1::AddMessage(const QString& line) {
  // Dropped when no messages window is linked.
  if (messages_form_ != nullptr) messages_form_->AddLine(line);
}

}  // namespace varnex::app
