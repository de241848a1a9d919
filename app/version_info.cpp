// TVersionInfo: translation, language name and the string and fixed
// queries over the program's version block.
#include "version_info.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QtEndian>
#include <array>

#include "language_name.h"
#include "own_version_block.h"
#include "version_format.h"

namespace varnex::app {
namespace {

// Index 0 has no key; Query answers it with the language name. Indexes 1 to 10 map to the string
// names in this order.
constexpr std::array<const char*, 11> kQueryKeys = {
    nullptr,          "CompanyName",      "FileDescription", "FileVersion",
    "InternalName",   "LegalCopyright",   "LegalTrademarks", "OriginalFilename",
    "ProductName",    "ProductVersion",   "Comments"};

// ERROR_RESOURCE_TYPE_NOT_FOUND: the file carries no version resource.
constexpr uint32_t kNoVersionResourceError = 1813;

}  // namespace

TVersionResource ReadOwnVersionResource() {
  const auto block = OwnVersionBlock();
  TVersionResource resource;
  resource.block.assign(block.begin(), block.end());
  // An empty block is the failure mark; os_error carries the reason.
  if (resource.block.empty()) resource.os_error = kNoVersionResourceError;
  return resource;
}

TVersionInfo::TVersionInfo(TVersionSource source, TVersionErrorReport report) {
  file_name_ = QCoreApplication::applicationFilePath();
  // source is called twice: the first result feeds the string queries, the second the
  // fixed-version query. Only a failure of the second call is reported.
  TVersionResource first = source();
  if (!first.block.empty()) {
    string_block_ = TVersionBlock(std::move(first.block));
    uint32_t translation = 0;
    auto entry = string_block_.Query(std::string("\\") + kVarFileInfoKey + "\\" + kTranslationKey);
    if (entry && entry->bytes.size() >= kTranslationEntrySize) {
      const uint16_t language = qFromLittleEndian<quint16>(entry->bytes.data());
      const uint16_t code_page = qFromLittleEndian<quint16>(entry->bytes.data() + 2);
      // The first translation entry is packed with the language in the high 16 bits and the code
      // page in the low 16. With no entry, translation stays 0.
      translation = (static_cast<uint32_t>(language) << 16) | code_page;
    }
    // Formatted as eight zero-padded upper-case hex digits to match the StringFileInfo child
    // names. Language 0x0409 with code page 0x04E4 gives "040904E4"; with no entry the result is
    // "00000000".
    translation_ = QStringLiteral("%1").arg(translation, 8, 16, QLatin1Char('0')).toUpper();
    language_name_ = varnex::app::LanguageName(static_cast<uint16_t>(translation >> 16));
  }
  TVersionResource second = source();
  if (second.block.empty()) {
    const QString text = QStringLiteral("GetFileVersionInfoSize error #:%1").arg(second.os_error);
    // A given report callback replaces the message box.
    if (report) {
      report(text);
    } else {
      QMessageBox::warning(nullptr, QCoreApplication::applicationName(), text);
    }
    // fixed_block_ stays empty, so FixedFileVersion returns no value.
    return;
  }
  fixed_block_ = TVersionBlock(std::move(second.block));
}

QString TVersionInfo::StringValue(const char* key) const {
  if (string_block_.Empty()) return {};
  // Looks up "\StringFileInfo\<translation>\<key>" in the string block.
  auto value = string_block_.Query("\\" + std::string(kStringFileInfoKey) + "\\" +
                                   translation_.toStdString() + "\\" + key);
  // A value length of 0 or 1 leaves no characters before the zero, so the result is an empty
  // string.
  if (!value || value->value_length <= 1) return {};
  // Takes the stored length minus the zero, capped by the bytes actually present.
  size_t length = std::min<size_t>(value->value_length - 1u, value->bytes.size());
  // The stored text ends at its zero even when the length says otherwise.
  for (size_t i = 0; i < length; ++i) {
    if (value->bytes[i] == 0) {
      length = i;
      break;
    }
  }
  // The result is capped at kMaxVersionStringLength characters, and the bytes are read as Latin-1.
  length = std::min(length, kMaxVersionStringLength);
  return QString::fromLatin1(reinterpret_cast<const char*>(value->bytes.data()),
                             static_cast<qsizetype>(length));
}

void TVersionInfo::Query(int index, QString& value) const {
  // An out-of-range index leaves value unchanged.
  if (index < 0 || index >= static_cast<int>(kQueryKeys.size())) return;
  if (index == 0) {
    value = language_name_;
    return;
  }
  value = StringValue(kQueryKeys[static_cast<size_t>(index)]);
}

QString TVersionInfo::Query(int index) const {
  QString value;
  Query(index, value);
  return value;
}

std::optional<std::array<uint16_t, 4>> TVersionInfo::FixedFileVersion() const {
  // "\" returns the root's value, the fixed information. Its size and signature are checked before
  // any field is read.
  auto root = fixed_block_.Query("\\");
  if (!root || root->bytes.size() < kFixedInfoSize ||
      qFromLittleEndian<quint32>(root->bytes.data() + kFixedSignatureOffset) !=
          kFixedInfoSignature) {
    return std::nullopt;
  }
  const uint32_t ms = qFromLittleEndian<quint32>(root->bytes.data() + kFixedFileVersionMsOffset);
  const uint32_t ls = qFromLittleEndian<quint32>(root->bytes.data() + kFixedFileVersionLsOffset);
  // ms holds version parts one and two, ls parts three and four, with the high half first in each.
  return std::array<uint16_t, 4>{static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms),
                                 static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls)};
}

}  // namespace varnex::app
