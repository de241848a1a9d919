// The demo database: built once per case in a fresh directory, then opened
// with the engine: contents, options, the deliberate damage as verify and
// repair see it, determinism and the refusal to overwrite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "demo/demo_damage.h"
#include "demo/demo_database.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using testing::ReadWholeFile;
using testing::TTempDir;
using TLog = std::vector<std::string>;

// The tail after the first marker found, in list order, becomes "<time>", so log lines compare
// equal across runs; lines without either marker pass through unchanged.
std::string MaskTime(const std::string& line) {
  for (const char* marker : {"started at ", "completed at "}) {
    const size_t at = line.find(marker);
    if (at != std::string::npos) return line.substr(0, at) + marker + "<time>";
  }
  return line;
}

class DemoDatabaseTest : public ::testing::Test {
 protected:
  // Every test starts from a freshly built demo database in its own directory.
  void SetUp() override { CreateDemoDatabase(dir_.path()); }
  // TearDown runs before dir_ is destroyed, so the directory is closed before its files are
  // removed.
  void TearDown() override { CloseSession(); }

  // Opens the session and directory on the first call only; later calls return the same directory
  // and ignore with_password.
  TDataDirectory& Directory(bool with_password = true) {
    if (session_ == nullptr) {
      session_ = &Engine().CreateSession();
      if (with_password) session_->AddPassword(kDemoPassword);
      directory_ = &session_->OpenDirectory("demo", dir_.path());
    }
    return *directory_;
  }
  // Does nothing if no session was opened.
  void CloseSession() {
    if (session_ == nullptr) return;
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
    session_ = nullptr;
  }

  // Returned as a unique_ptr so a test can hold several open tables at once.
  std::unique_ptr<TDataCursor> Open(const std::string& table) {
    auto cursor = std::make_unique<TDataCursor>(Directory());
    cursor->SetTableName(table);
    cursor->SetExclusive(true);
    cursor->OpenCursor();
    return cursor;
  }

  struct TRun {
    bool result = false;
    TLog log;
  };
  // verify = true runs verification and false runs repair, with each log line passed through
  // MaskTime into run.log.
  TRun VerifyRepair(const std::string& table, bool verify) {
    TRun run;
    TDataCursor cursor(Directory());
    cursor.SetTableName(table);
    cursor.SetExclusive(true);
    cursor.SetLogHandler(
        [&run](TDataCursor&, const std::string& line) { run.log.push_back(MaskTime(line)); });
    run.result = cursor.VerifyRepair(verify, false, false, false, true);
    return run;
  }

  TTempDir dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
};

TEST_F(DemoDatabaseTest, TablesHoldTheirRecordsAndOptions) {
  EXPECT_EQ(Directory().ListTables(), (std::vector<std::string>{"archive", "customers", "damaged",
                                                                "orders", "payroll"}));
  // Each row gives a table's record count, which both counts must equal, and its numbers of
  // secondary indexes and blob fields; archive has no records.
  const struct {
    const char* table;
    int32_t records;
    int32_t secondary_indexes;
    int32_t blob_fields;
  } cases[] = {{kDemoCustomersTable, kDemoCustomerCount, 3, 1},
               {kDemoOrdersTable, kDemoOrderCount, 2, 1},
               {kDemoPayrollTable, kDemoPayrollCount, 1, 0},
               {kDemoArchiveTable, 0, 1, 1}};
  for (const auto& c : cases) {
    auto cursor = Open(c.table);
    EXPECT_EQ(cursor->RecordCount(), c.records) << c.table;
    EXPECT_EQ(cursor->PhysicalRecordCount(), c.records) << c.table;
    EXPECT_EQ(cursor->SecondaryIndexCount(), c.secondary_indexes) << c.table;
    EXPECT_EQ(cursor->BlobFieldCount(), c.blob_fields) << c.table;
  }
  // Only payroll is encrypted; the invoices are stored compressed.
  const auto payroll = ReadWholeFile(dir_.File("payroll.dat"));
  // The encryption flag sits at kHdrEncrypted in the data file header: 1 for payroll, 0 for
  // orders.
  EXPECT_EQ(payroll[data::kHdrEncrypted], 1);
  EXPECT_EQ(ReadWholeFile(dir_.File("orders.dat"))[data::kHdrEncrypted], 0);
  auto orders = Open(kDemoOrdersTable);
  EXPECT_EQ(orders->FieldByName("Invoice")->compression, 6);
  auto record = orders->ReadPhysicalRecord(3);
  const std::vector<uint8_t> invoice =
      orders->ReadBlobValue(orders->FieldByName("Invoice")->number, record.Bytes());
  // Compares the first 24 bytes, exactly the length of the expected text.
  EXPECT_EQ(std::string(invoice.begin(), invoice.begin() + 24), "Invoice for order 100003");
}

TEST_F(DemoDatabaseTest, EmailIndexIsUniqueWithoutRegardToCase) {
  auto cursor = Open(kDemoCustomersTable);
  auto first = cursor->ReadPhysicalRecord(1);
  bool is_null = true;
  // One byte more than the field's physical size, and zero-filled, so the string built from
  // raw.data() is terminated even if the value fills the field.
  std::vector<uint8_t> raw(cursor->FieldByName("Email")->physical_size + 1);
  cursor->GetFieldValue(cursor->FieldByName("Email")->number, first.Bytes(), is_null, raw.data());
  ASSERT_FALSE(is_null);
  std::string email(reinterpret_cast<const char*>(raw.data()));
  first.Release();
  // Upper-casing makes case the only difference from record 1, so the case-insensitive unique
  // index must refuse the insert with VARNEX_KEYVIOL.
  for (char& c : email) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TRecordImage image = cursor->NewRecord();
  image.SetString("LastName", "Copy").SetString("Email", email);
  try {
    cursor->InsertRecord(image);
    ADD_FAILURE() << "a duplicate email in other case was accepted";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_KEYVIOL);
  }
  // The refused insert added nothing.
  EXPECT_EQ(cursor->RecordCount(), kDemoCustomerCount);
}

TEST_F(DemoDatabaseTest, OnlyTheDamagedTableFailsVerifyAndRepairMendsIt) {
  // Every table but the damaged one verifies clean, logging only its start and finish lines.
  for (const std::string& table : DemoTables()) {
    if (table == kDemoDamagedTable) continue;
    const TRun run = VerifyRepair(table, true);
    EXPECT_TRUE(run.result) << table;
    EXPECT_EQ(run.log, (TLog{"Verification of table " + table + " started at <time>",
                             "Verification of table " + table + " completed at <time>"}));
  }
  const std::string checksum =
      "Checksum for logical record # " + std::to_string(demo::kDamagedChecksumRecord) +
      " (logical record ID of " + std::to_string(demo::kDamagedChecksumRecord) +
      ") is invalid and the data is most likely corrupted";
  // The reported count is the real count plus the surplus.
  const std::string count = "Invalid total record count of " +
                            std::to_string(kDemoDamagedCount + demo::kDamagedCountSurplus);
  const TRun verify = VerifyRepair(kDemoDamagedTable, true);
  EXPECT_FALSE(verify.result);
  EXPECT_EQ(verify.log, (TLog{"Verification of table damaged started at <time>", checksum,
                              "Indexes do not match record data and are invalid", count,
                              "Verification of table damaged completed at <time>"}));
  const TRun repair = VerifyRepair(kDemoDamagedTable, false);
  // Repair returns false although its log shows every error fixed; the verify that follows passes.
  EXPECT_FALSE(repair.result);
  EXPECT_EQ(repair.log,
            (TLog{"Repair of table damaged started at <time>",
                  "Backup of table damaged kept in damaged.dat.rbk, damaged.idx.rbk",
                  checksum + ", error fixed",
                  "Indexes do not match record data and are invalid, starting to fix indexes",
                  "Invalid indexes fixed", count + ", error fixed",
                  "Repair of table damaged completed at <time>"}));
  EXPECT_TRUE(VerifyRepair(kDemoDamagedTable, true).result);
}

TEST_F(DemoDatabaseTest, PayrollNeedsThePassword) {
  // Must be the session's first Directory call, or the session would already carry the password.
  auto cursor = std::make_unique<TDataCursor>(Directory(/*with_password=*/false));
  cursor->SetTableName(kDemoPayrollTable);
  try {
    cursor->OpenCursor();
    ADD_FAILURE() << "payroll opened without its password";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_NOTSUFFTABLERIGHTS);
  }
  // A refused open leaves the cursor inactive.
  EXPECT_FALSE(cursor->Active());
}

TEST_F(DemoDatabaseTest, SameContentAtEveryRun) {
  TTempDir again;
  // The second copy is built from a path with a trailing slash, into a separate directory.
  CreateDemoDatabase(again.path() + "/");
  for (const std::string& table : DemoTables()) {
    for (const char* ext : {".dat", ".idx", ".blb"}) {
      auto first = ReadWholeFile(dir_.File(table + ext));
      auto second = ReadWholeFile(again.File(table + ext));
      ASSERT_EQ(first.size(), second.size()) << table << ext;
      // Skipping empty files also avoids starting the comparison past the end of an empty .dat
      // file.
      if (first.empty()) continue;
      // The data header carries the time of the last update.
      const size_t from = std::string(ext) == ".dat" ? data::kDataHeaderSize : 0;
      EXPECT_TRUE(std::equal(first.begin() + static_cast<std::ptrdiff_t>(from), first.end(),
                             second.begin() + static_cast<std::ptrdiff_t>(from)))
          << table << ext;
    }
  }
}

// Pre-creates a table named "damaged" with its own definition, so CreateDemoDatabase finds it
// already there.
TEST(DemoDatabaseRefusalTest, ExistingTableStopsBeforeAnythingIsWritten) {
  TTempDir dir;
  {
    TDataSession& session = Engine().CreateSession();
    TDataDirectory& directory = session.OpenDirectory("demo", dir.path());
    {
      TTableDefinition def;
      def.AddIntegerField("Mine");
      TDataCursor cursor(directory);
      cursor.SetTableName("damaged");
      cursor.CreateTable(def);
      cursor.CloseCursor();
    }
    session.CloseDirectory(directory);
    Engine().FreeSession(session);
  }
  const auto before = ReadWholeFile(dir.File("damaged.dat"));
  try {
    CreateDemoDatabase(dir.path());
    ADD_FAILURE() << "an existing table was overwritten";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_TABLEEXISTS);
    EXPECT_NE(std::string(e.what()).find("'damaged'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadWholeFile(dir.File("damaged.dat")), before);
  // ReadWholeFile returns an empty vector for a missing file, so this shows no customers data was
  // written.
  EXPECT_TRUE(ReadWholeFile(dir.File("customers.dat")).empty());
}

TEST(DemoDatabaseRefusalTest, MissingDirectoryIsCreated) {
  TTempDir parent;
  const std::string path = parent.File("fresh");
  // The missing "fresh" directory is created before the tables are written.
  CreateDemoDatabase(path);
  EXPECT_FALSE(ReadWholeFile(path + "/orders.dat").empty());
}

}  // namespace
}  // namespace varnex
