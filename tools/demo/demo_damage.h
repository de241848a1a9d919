// DamageDemoTable: the deliberate damage of the demo table "damaged",
// written into its closed files so that verify has something to report.
//
// The three faults (records numbered from 1):
//  1. Broken checksum: the first byte of the RecordHash of physical record
//     kDamagedChecksumRecord is inverted.
//  2. Wrong record count: the data header's record count is raised by
//     kDamagedCountSurplus.
//  3. Misdirected index entry: the primary-index leaf entry of physical
//     record kDamagedIndexRecord points at kDamagedIndexTarget instead.
//
// Rules:
//  1. The table must be closed, unencrypted, and its primary index one root
//     leaf page without key compression (true for the small demo table);
//     anything else raises 8961 (header corrupt) and changes nothing more.
//  2. Offsets come from the headers as they are on disk: record n at
//     512 + 768 x field count + (n - 1) x record size; index page n at
//     25088 + (n - 1) x page size.
#pragma once

#include <cstdint>
#include <string>

namespace varnex::demo {

inline constexpr int32_t kDamagedChecksumRecord = 5;
inline constexpr int32_t kDamagedCountSurplus = 3;
inline constexpr int32_t kDamagedIndexRecord = 12;
inline constexpr int32_t kDamagedIndexTarget = 13;

// `base` is the directory path plus the table name, without extension;
// `data_ext` and `index_ext` the file extensions (with their dot).
void DamageDemoTable(const std::string& base, const std::string& table,
                     const std::string& data_ext, const std::string& index_ext);

}  // namespace varnex::demo
