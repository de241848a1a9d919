// CreateDemoDatabase: fills a directory with a small, realistic database
// built through the engine's own API, for trying out the maintenance tools.
//
// The tables (DemoTables() lists them in creation order):
//  1. customers: 200 records; AutoInc primary key, strings, date, currency,
//     Boolean, a unique case-insensitive index on Email, a descending index
//     on Since, and a Notes memo in the text index.
//  2. orders: 3000 records; integer primary key, an index on CustNo and a
//     zlib-compressed Invoice BLOB in every third record.
//  3. payroll: 25 records, encrypted with the password kDemoPassword.
//  4. archive: defined with an index, no records.
//  5. damaged: 20 records, damaged on disk after it was closed (see
//     demo_damage.h): a broken record checksum, a wrong record count in the
//     header and a primary-index entry that points at the wrong record.
//
// Rules:
//  1. The content is the same at every run (fixed seed); only the header
//     time stamps differ.
//  2. When any of the tables already exists nothing is written and 13060
//     names the first one found. A missing directory is created (one level).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnex {

inline constexpr const char* kDemoPassword = "secret";
inline constexpr const char* kDemoCustomersTable = "customers";
inline constexpr const char* kDemoOrdersTable = "orders";
inline constexpr const char* kDemoPayrollTable = "payroll";
inline constexpr const char* kDemoArchiveTable = "archive";
inline constexpr const char* kDemoDamagedTable = "damaged";

inline constexpr int32_t kDemoCustomerCount = 200;
inline constexpr int32_t kDemoOrderCount = 3000;
inline constexpr int32_t kDemoPayrollCount = 25;
inline constexpr int32_t kDemoDamagedCount = 20;

// The demo table names in creation order.
const std::vector<std::string>& DemoTables();

// Builds the demo database in `directory` (a path, with or without a
// trailing '/').
void CreateDemoDatabase(const std::string& directory);

}  // namespace varnex
