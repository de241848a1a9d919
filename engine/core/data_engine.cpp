// The engine object, its settings and its session list.
#include "engine/core/data_engine.h"

#include <algorithm>
#include <array>

#include "engine/base/short_string.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/file/engine_file.h"

namespace varnex {
namespace {

// Indexed by the table's version byte. kCurrentTableVersion 6 maps to "4.00".
constexpr std::array<const char*, 7> kVersionNames = {"1.00", "1.02", "1.04", "1.08",
                                                      "2.00", "3.00", "4.00"};

}  // namespace

// The digest is computed from the default signature. The requested large-file flag is seeded from
// the settings, so the first Startup sees no change.
TDataEngine::TDataEngine() : locales_(std::make_unique<TLocaleList>()) {
  SetEngineSignature(settings_.signature);
  large_file_support_ = settings_.large_file_support;
}

TDataEngine::~TDataEngine() {
  platform::TCriticalSectionGuard guard(session_lock_);
  sessions_.clear();
}

void TDataEngine::SetEngineSignature(std::string_view signature) {
  // The digest is taken from the stored, cut text, so it always matches EngineSignature().
  settings_.signature = ToShortString(signature);
  signature_digest_ = Md5Digest(std::string_view(settings_.signature));
}

void TDataEngine::SetTableDataExtension(std::string_view ext) {
  settings_.table_data_extension = ToShortString(ext);
}
void TDataEngine::SetTableIndexExtension(std::string_view ext) {
  settings_.table_index_extension = ToShortString(ext);
}
void TDataEngine::SetTableBlobExtension(std::string_view ext) {
  settings_.table_blob_extension = ToShortString(ext);
}

bool TDataEngine::Startup() {
  // Refusal happens only when the requested regime differs from the one in force and a directory
  // is open. Otherwise the regime is applied and the bitmap size reset.
  if (large_file_support_ != settings_.large_file_support && AnyDirectoryOpen()) return false;
  settings_.large_file_support = large_file_support_;
  record_bitmap_size_ = kDefaultRecordBitmapSize;
  return true;
}

std::string TDataEngine::VersionName(uint8_t version) {
  // Any byte of 7 or more yields "".
  return version < kVersionNames.size() ? kVersionNames[version] : "";
}

bool TDataEngine::FindLocale(std::string_view display_name, uint32_t& locale_id) const {
  const TDataLocale* locale = locales_->FindByName(display_name);
  if (locale == nullptr) return false;
  locale_id = locale->LocaleId();
  return true;
}

bool TDataEngine::IsValidLocale(uint32_t locale_id) const {
  // Locale 0 is accepted without a lookup in the locale list.
  return locale_id == 0 || locales_->IsValidLocale(locale_id);
}

void TDataEngine::GetCollationTable(uint32_t locale_id, TCollationTable& table) const {
  locales_->GetCollationTable(locale_id, table);
}

TFileRegistry& TDataEngine::FileRegistry() const { return DefaultFileRegistry(); }

TDataSession& TDataEngine::CreateSession() {
  // The session is built before the lock is taken; only the list change happens under it.
  std::unique_ptr<TDataSession> session(new TDataSession(*this));
  platform::TCriticalSectionGuard guard(session_lock_);
  sessions_.push_back(std::move(session));
  return *sessions_.back();
}

void TDataEngine::FreeSession(TDataSession& session) {
  std::unique_ptr<TDataSession> doomed;
  platform::TCriticalSectionGuard guard(session_lock_);
  auto it = std::find_if(sessions_.begin(), sessions_.end(),
                         [&](const auto& s) { return s.get() == &session; });
  // A session not in the list is left alone.
  if (it == sessions_.end()) return;
  doomed = std::move(*it);
  sessions_.erase(it);
  // The explicit reset destroys the session while the session lock is still held.
  doomed.reset();
}

size_t TDataEngine::SessionCount() const {
  platform::TCriticalSectionGuard guard(session_lock_);
  return sessions_.size();
}

bool TDataEngine::AnyDirectoryOpen() const {
  platform::TCriticalSectionGuard guard(session_lock_);
  return std::any_of(sessions_.begin(), sessions_.end(),
                     [](const auto& s) { return s->DirectoryCount() > 0; });
}

TDataEngine& Engine() {
  // The registry is made first so that it is destroyed after the engine,
  // whose sessions still close table files on the way out.
  static TFileRegistry& registry = DefaultFileRegistry();
  (void)registry;
  static TDataEngine engine;
  // At first use the new engine has no sessions, so AnyDirectoryOpen is false and this Startup
  // cannot be refused.
  static const bool started = engine.Startup();
  (void)started;
  return engine;
}

}  // namespace varnex
