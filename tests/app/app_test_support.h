// Helpers for the desktop utility's tests: tables made through the engine in
// a temporary directory, a guard for the process's current directory, and an
// answerer that closes modal boxes so that no test waits for a person.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/table_definition.h"
#include "support/temp_dir.h"

namespace varnex::testing {

// Offset of the format version byte in every table file header.
inline constexpr std::streamoff kVersionByteOffset = 8;
inline constexpr char kOlderVersionCode = 5;  // "3.00"

// Id (primary index), Name (secondary "ByName", case-insensitive) and
// Code (secondary "ByCode", descending and unique).
inline TTableDefinition IndexedDefinition() {
  TTableDefinition def;
  def.AddIntegerField("Id")
      .AddStringField("Name", 20)
      .AddIntegerField("Code")
      .SetPrimaryIndex("Primary", {"Id"})
      .AddIndex("ByName", {"Name"}, TIndexOptions{.case_insensitive = true})
      .AddIndex("ByCode", {"Code"}, TIndexOptions{.unique = true, .descending = true});
  return def;
}

// Creates the table in `directory` and closes everything again.
inline void CreateTestTable(const std::string& directory, const std::string& name,
                            const TTableDefinition& def = IndexedDefinition()) {
  TDataSession& session = Engine().CreateSession();
  if (def.Encrypted()) session.AddPassword(def.Password());
  TDataDirectory& dir = session.OpenDirectory("AppTest", directory);
  dir.CloseTable(dir.CreateTable(name, def));
  session.CloseDirectory(dir);
  Engine().FreeSession(session);
}

inline void SetVersionByte(const std::string& data_file, char code) {
  std::fstream file(data_file, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(kVersionByteOffset);
  file.put(code);
}

// Restores the process's current directory when it goes.
class TCurrentDirectoryGuard {
 public:
  TCurrentDirectoryGuard() : saved_(QDir::currentPath()) {}
  ~TCurrentDirectoryGuard() { QDir::setCurrent(saved_); }
  TCurrentDirectoryGuard(const TCurrentDirectoryGuard&) = delete;
  TCurrentDirectoryGuard& operator=(const TCurrentDirectoryGuard&) = delete;

 private:
  QString saved_;
};

// Watches for modal windows while it lives. Message boxes are recorded and
// answered with the chosen button (OK unless AnswerWith says otherwise); any
// other modal dialog goes to the dialog handler (rejected when there is
// none).
class TModalAnswerer : public QObject {
 public:
  using TDialogHandler = std::function<void(QDialog&)>;

  explicit TModalAnswerer(TDialogHandler handler = {}) : handler_(std::move(handler)) {
    connect(&timer_, &QTimer::timeout, this, &TModalAnswerer::Answer);
    timer_.start(kPollMilliseconds);
  }

  void AnswerWith(QMessageBox::StandardButton button) { answer_ = button; }
  const QStringList& Texts() const { return texts_; }
  const QStringList& InformativeTexts() const { return informative_texts_; }
  int DialogCount() const { return dialogs_; }

 private:
  static constexpr int kPollMilliseconds = 10;

  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      texts_.push_back(box->text());
      informative_texts_.push_back(box->informativeText());
      if (QAbstractButton* button = box->button(answer_)) {
        button->click();
      } else {
        box->done(answer_);
      }
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      ++dialogs_;
      if (handler_) {
        handler_(*dialog);
      } else {
        dialog->reject();
      }
    }
  }

  QTimer timer_;
  TDialogHandler handler_;
  QMessageBox::StandardButton answer_ = QMessageBox::Ok;
  QStringList texts_;
  QStringList informative_texts_;
  int dialogs_ = 0;
};

}  // namespace varnex::testing
