/*
 * Builds the demo database through the engine's own objects. A session holding the demo password
 * opens the directory, and each table is defined with a TTableDefinition and filled record by
 * record through a TDataCursor. The directory is closed before the damaged table is patched on
 * disk. One TDemoRandom is passed through the table builders in a fixed order, so the content
 * depends on that order and on how many draws each builder makes. TDemoSession ties the session
 * and directory to a scope, while its explicit Close lets write-back errors reach the caller.
 */
#include "demo/demo_database.h"

#include <cstdint>
#include <span>
#include <utility>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/table_definition.h"
#include "engine/cursor/data_cursor.h"
#include "demo/demo_content.h"
#include "demo/demo_damage.h"
#include "demo/demo_random.h"
#include "engine/platform/file_system.h"

namespace varnex {

namespace {

using demo::TDemoRandom;

constexpr const char* kDemoDirectoryName = "Demo";
constexpr uint8_t kInvoiceCompression = 6;
constexpr int32_t kInvoiceEveryNth = 3;
constexpr int32_t kFirstYear = 2015;
constexpr int32_t kYearSpan = 10;
constexpr int32_t kMonths = 12;
constexpr int32_t kSafeDays = 28;

// A session of its own with the demo directory open; both go on every path.
class TDemoSession {
 public:
  // If adding the password or opening the directory fails, the new session is freed before the
  // error is rethrown, because the destructor does not run for a constructor that throws.
  explicit TDemoSession(const std::string& path) : session_(&Engine().CreateSession()) {
    try {
      session_->AddPassword(kDemoPassword);
      directory_ = &session_->OpenDirectory(kDemoDirectoryName, path);
    } catch (...) {
      Engine().FreeSession(*session_);
      throw;
    }
  }
  // The normal end: tables are written back here, and failures raised.
  void Close() {
    // Clearing session_ first makes Close take effect once; any later call, including the one from
    // the destructor, returns at once.
    TDataSession* session = std::exchange(session_, nullptr);
    if (session == nullptr) return;
    TDataDirectory* directory = std::exchange(directory_, nullptr);
    try {
      // The session is freed whether or not closing the directory throws, and the close error is
      // then rethrown.
      if (directory != nullptr) session->CloseDirectory(*directory);
    } catch (...) {
      Engine().FreeSession(*session);
      throw;
    }
    Engine().FreeSession(*session);
  }
  // On an error path: the error being raised is the one that counts.
  ~TDemoSession() {
    try {
      // Errors are swallowed here so that a failure during unwinding cannot replace the error
      // already being raised.
      Close();
    } catch (...) {
    }
  }
  TDemoSession(const TDemoSession&) = delete;
  TDemoSession& operator=(const TDemoSession&) = delete;

  // Valid only until Close, which clears directory_.
  TDataDirectory& Directory() const { return *directory_; }

 private:
  TDataSession* session_;
  TDataDirectory* directory_ = nullptr;
};

std::span<const uint8_t> BytesOf(const std::string& text) {
  // The span views the string's own storage, so the string must outlive its use. A temporary
  // passed straight into SetBlob lives until the end of that full expression.
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void SetSomeDate(TRecordImage& image, std::string_view field, TDemoRandom& random) {
  // Days stop at 28, which every month has, so each drawn year, month and day form a real date;
  // years run from 2015 to 2024.
  image.SetDate(field, kFirstYear + random.Below(kYearSpan), 1 + random.Below(kMonths),
                1 + random.Below(kSafeDays));
}

double Cents(TDemoRandom& random, int32_t max_cents) {
  // Below(max_cents) gives whole cents, so amounts have at most two decimals; for example, 123456
  // becomes 1234.56.
  return static_cast<double>(random.Below(max_cents)) / 100.0;
}

void CreateCustomers(TDataDirectory& directory, TDemoRandom& random) {
  TTableDefinition def;
  def.AddAutoIncField("CustNo")
      .AddStringField("FirstName", 30)
      .AddStringField("LastName", 30, TFieldOptions{.required = true})
      .AddStringField("Email", 60)
      .AddStringField("City", 30)
      .AddStringField("Country", 30)
      .AddDateField("Since")
      .AddCurrencyField("CreditLimit")
      .AddBooleanField("Active")
      .AddMemoField("Notes")
      .SetPrimaryIndex("Primary", {"CustNo"})
      .AddIndex("ByEmail", {"Email"}, TIndexOptions{.unique = true, .case_insensitive = true})
      .AddIndex("NewestFirst", {"Since"}, TIndexOptions{.descending = true})
      .AddIndex("ByName", {"LastName", "FirstName"}, TIndexOptions{.case_insensitive = true})
      .SetTextIndexFields({"Notes"})
      .SetDescription("Customers of the demo database");
  TDataCursor cursor(directory);
  cursor.SetTableName(kDemoCustomersTable);
  cursor.CreateTable(def);
  for (int32_t n = 1; n <= kDemoCustomerCount; ++n) {
    const demo::TDemoPerson person = demo::DemoPerson(random);
    TRecordImage image = cursor.NewRecord();
    image.SetString("FirstName", person.first)
        .SetString("LastName", person.last)
        .SetString("Email", demo::DemoEmail(person, n))
        .SetString("City", person.city)
        .SetString("Country", person.country)
        .SetDouble("CreditLimit", static_cast<double>(1000 * (1 + random.Below(50))))
        .SetBool("Active", random.Chance(85));
    SetSomeDate(image, "Since", random);
    const std::string note = demo::DemoCustomerNote(random);
    // Customers without a note leave Notes unset instead of storing an empty memo.
    if (!note.empty()) image.SetBlob("Notes", BytesOf(note));
    cursor.InsertRecord(image);
  }
  cursor.CloseCursor();
}

void CreateOrders(TDataDirectory& directory, TDemoRandom& random) {
  TTableDefinition def;
  def.AddIntegerField("OrderNo")
      .AddIntegerField("CustNo", TFieldOptions{.required = true})
      .AddDateField("OrderDate")
      .AddStringField("Product", 30)
      .AddSmallIntField("Quantity", TFieldOptions{.min_value = "1"})
      .AddCurrencyField("Amount")
      .AddBooleanField("Shipped")
      .AddBlobField("Invoice", kInvoiceCompression)
      .SetPrimaryIndex("Primary", {"OrderNo"})
      .AddIndex("ByCustomer", {"CustNo"})
      .AddIndex("ByDate", {"OrderDate"})
      .SetDescription("Orders of the demo customers");
  TDataCursor cursor(directory);
  cursor.SetTableName(kDemoOrdersTable);
  cursor.CreateTable(def);
  for (int32_t n = 1; n <= kDemoOrderCount; ++n) {
    // Order numbers run from 100001 to 103000, one for each pass of the loop.
    const int32_t order_no = 100000 + n;
    TRecordImage image = cursor.NewRecord();
    image.SetInt32("OrderNo", order_no)
        .SetInt32("CustNo", 1 + random.Below(kDemoCustomerCount))
        .SetString("Product", demo::DemoProduct(random))
        .SetInt16("Quantity", static_cast<int16_t>(1 + random.Below(20)))
        .SetDouble("Amount", Cents(random, 500000))
        .SetBool("Shipped", random.Chance(70));
    SetSomeDate(image, "OrderDate", random);
    // Records 3, 6, 9 and so on get an invoice, 1000 in all. Only these records consume the draws
    // made by DemoInvoice.
    if (n % kInvoiceEveryNth == 0) {
      image.SetBlob("Invoice", BytesOf(demo::DemoInvoice(random, order_no)));
    }
    cursor.InsertRecord(image);
  }
  cursor.CloseCursor();
}

void CreatePayroll(TDataDirectory& directory, TDemoRandom& random) {
  TTableDefinition def;
  def.AddIntegerField("EmpNo")
      .AddStringField("Name", 40)
      .AddStringField("JobTitle", 30)
      .AddDateField("HireDate")
      .AddCurrencyField("Salary")
      .SetPrimaryIndex("Primary", {"EmpNo"})
      .AddIndex("BySalary", {"Salary"}, TIndexOptions{.descending = true})
      .SetPassword(kDemoPassword)
      .SetDescription("Salaries (encrypted)");
  TDataCursor cursor(directory);
  cursor.SetTableName(kDemoPayrollTable);
  cursor.CreateTable(def);
  for (int32_t n = 1; n <= kDemoPayrollCount; ++n) {
    const demo::TDemoPerson person = demo::DemoPerson(random);
    TRecordImage image = cursor.NewRecord();
    image.SetInt32("EmpNo", n)
        .SetString("Name", person.first + " " + person.last)
        .SetString("JobTitle", demo::DemoJobTitle(random))
        .SetDouble("Salary", 2500.0 + Cents(random, 600000));
    SetSomeDate(image, "HireDate", random);
    cursor.InsertRecord(image);
  }
  cursor.CloseCursor();
}

void CreateArchive(TDataDirectory& directory) {
  TTableDefinition def;
  def.AddIntegerField("OrderNo")
      .AddDateField("ArchivedOn")
      .AddMemoField("Reason")
      .SetPrimaryIndex("Primary", {"OrderNo"})
      .AddIndex("ByDate", {"ArchivedOn"})
      .SetDescription("Archived orders (empty)");
  TDataCursor cursor(directory);
  cursor.SetTableName(kDemoArchiveTable);
  // The archive draws no random numbers, so it does not shift the values of the damaged table
  // built after it.
  cursor.CreateTable(def);
  cursor.CloseCursor();
}

void CreateDamaged(TDataDirectory& directory, TDemoRandom& random) {
  TTableDefinition def;
  def.AddIntegerField("Id")
      .AddStringField("Item", 30)
      .AddIntegerField("Stock")
      .SetPrimaryIndex("Primary", {"Id"})
      .AddIndex("ByItem", {"Item"})
      .SetDescription("Damaged on purpose, for verify and repair");
  TDataCursor cursor(directory);
  cursor.SetTableName(kDemoDamagedTable);
  cursor.CreateTable(def);
  for (int32_t n = 1; n <= kDemoDamagedCount; ++n) {
    TRecordImage image = cursor.NewRecord();
    // Ids run from 1 to 20, which covers records 5, 12 and 13, the ones DamageDemoTable targets.
    image.SetInt32("Id", n).SetString("Item", demo::DemoProduct(random)).SetInt32(
        "Stock", random.Below(500));
    cursor.InsertRecord(image);
  }
  cursor.CloseCursor();
}

void EnsureDirectory(const std::string& path) {
  platform::TFileSystem& fs = platform::FileSystem();
  const platform::TFileAttributes attributes = fs.GetAttributes(path);
  // Any existing entry at the path is accepted without checking what kind it is.
  if (attributes.exists) return;
  if (!fs.CreateDirectory(path)) RaiseEngineError(VARNEX_WRITEERR, TErrorContext{.database = path});
}

}  // namespace

const std::vector<std::string>& DemoTables() {
  // This order is both the creation order and the order of the existence check in
  // CreateDemoDatabase.
  static const std::vector<std::string> tables = {kDemoCustomersTable, kDemoOrdersTable,
                                                  kDemoPayrollTable, kDemoArchiveTable,
                                                  kDemoDamagedTable};
  return tables;
}

void CreateDemoDatabase(const std::string& directory) {
  EnsureDirectory(directory);
  std::string damaged_base;
  {
    TDemoSession demo_session(directory);
    TDataDirectory& dir = demo_session.Directory();
    // Every table is checked before any is created, so an existing table stops the run with
    // nothing written, and the error names the first one found in DemoTables order.
    for (const std::string& table : DemoTables()) {
      if (dir.TableExists(table)) {
        RaiseEngineError(VARNEX_TABLEEXISTS, TErrorContext{.table = table, .database = dir.Path()});
      }
    }
    TDemoRandom random;
    CreateCustomers(dir, random);
    CreateOrders(dir, random);
    CreatePayroll(dir, random);
    CreateArchive(dir);
    CreateDamaged(dir, random);
    // The path is taken now because Directory() is no longer valid after Close.
    damaged_base = dir.Path() + kDemoDamagedTable;
    // The explicit Close lets write-back failures propagate, which the destructor would swallow.
    demo_session.Close();
  }
  // Every file is closed now: damage the last table on disk.
  demo::DamageDemoTable(damaged_base, kDemoDamagedTable, Engine().TableDataExtension(),
                        Engine().TableIndexExtension());
}

}  // namespace varnex
