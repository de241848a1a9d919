// TVersionInfo: reads the program's own version block once and answers the
// eleven indexed queries (0 language name, 1 "CompanyName" ... 10 "Comments").
//
// Invariants:
//  1. The translation is the first "\VarFileInfo\Translation" entry written
//     as 8 upper-case hexadecimal digits (language, then code page); it is
//     "00000000" when the entry is missing or shorter than 4 bytes.
//  2. A string query returns the value without its terminating zero, at most
//     254 characters, and the empty string when the value length (which
//     counts the zero) is 1 or less.
//  3. An index outside 0..10 leaves the caller's string unchanged.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "version_block.h"

namespace varnex::app {

// What the reader gets from the program file: the block, or an empty block
// and the operating-system error number that explains it.
struct TVersionResource {
  std::vector<uint8_t> block;
  uint32_t os_error = 0;
};

using TVersionSource = std::function<TVersionResource()>;
using TVersionErrorReport = std::function<void(const QString&)>;

// The block compiled into this program.
TVersionResource ReadOwnVersionResource();

class TVersionInfo {
 public:
  // Reads the block twice (string block, fixed block), as the program file
  // reader does; a missing block is reported through `report` (a message box
  // when none is given).
  explicit TVersionInfo(TVersionSource source = ReadOwnVersionResource,
                        TVersionErrorReport report = {});

  // Stores the answer for `index` in `value`; other indexes leave it as is.
  void Query(int index, QString& value) const;
  QString Query(int index) const;

  const QString& FileName() const { return file_name_; }
  const QString& Translation() const { return translation_; }
  const QString& LanguageName() const { return language_name_; }
  // The fixed information's file version (major, minor, release, build).
  std::optional<std::array<uint16_t, 4>> FixedFileVersion() const;

  static constexpr int kFileVersionIndex = 3;

 private:
  QString StringValue(const char* key) const;

  QString file_name_;
  TVersionBlock string_block_;
  QString translation_ = QStringLiteral("00000000");
  QString language_name_;
  TVersionBlock fixed_block_;
};

}  // namespace varnex::app
