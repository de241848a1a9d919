/*
 * Checks creating a table in a directory. Each validation case applies one change to a small valid
 * definition and tries it under an existing name and a new name. Both names must give the same
 * error, so every definition check runs before the existence check, and no files are left behind.
 * The checks run in a fixed order, and when two faults are present the earlier check decides the
 * code. Other tests cover the field and table names an error carries, the header a new table gets,
 * and encrypted tables that open only when the session holds the password.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core_test_support.h"
#include "varnex/error_codes.h"
#include "engine/core/table_limits.h"

namespace varnex::testing {
namespace {

namespace fs = std::filesystem;

using CreateTableTest = TCoreTest;

// One validation case: a label shown through SCOPED_TRACE, a change made to a fresh copy of
// Valid(), and the engine error code CreateTable must raise.
struct TCreateCase {
  const char* what;
  std::function<void(TTableDefinition&)> change;
  uint16_t code;
};

// The baseline every case starts from: two fields and no index. Each change adds to it or replaces
// it, so the expected check is the one that fails.
TTableDefinition Valid() {
  TTableDefinition def;
  def.AddIntegerField("Id").AddStringField("Name", 10);
  return def;
}

// Builds a field description without the typed Add...Field helpers, so a case can set a field
// number, type code, compression or computed flag those helpers would not produce. The "number
// twice" case passes 2, the number of Valid()'s second field.
data::TFieldDef RawField(uint16_t number, const char* name, TFieldType type, uint16_t size = 0) {
  data::TFieldDef d;
  d.number = number;
  d.name = name;
  d.type = TypeCode(type);
  d.size = size;
  return d;
}

TEST_F(CreateTableTest, ValidationChecksAndTheirErrors) {
  // The numbered comments in the list give the order of the checks. The last group pairs two
  // faults and expects the code of the earlier check. The existence check (7) is tested after the
  // loop.
  const std::vector<TCreateCase> cases = {
      // 1. password
      {"blank password", [](auto& d) { d.SetPassword("   "); }, VARNEX_INVALIDPASSWORD},
      {"password too long", [](auto& d) { d.SetPassword(std::string(129, 'p')); },
       VARNEX_INVALIDPASSWORD},
      // 2. locale
      {"unknown locale", [](auto& d) { d.SetLocale(0x7FFF1234); }, VARNEX_CANNOTLOADLDDRV},
      // 3. field count
      {"no fields", [](auto& d) { d = TTableDefinition(); }, VARNEX_FLDLIMIT},
      {"1025 fields",
       [](auto& d) {
         // Starting from an empty definition keeps Valid()'s two fields out of the count, so
         // exactly 1025 fields are present.
         d = TTableDefinition();
         for (int i = 0; i < 1025; ++i) d.AddSmallIntField("F" + std::to_string(i));
       },
       VARNEX_FLDLIMIT},
      // 4. page size and index count
      {"page 1016", [](auto& d) { d.SetIndexPageSize(1016); }, VARNEX_INDEXLIMIT},
      {"page 16385 rounds to 16392", [](auto& d) { d.SetIndexPageSize(16385); },
       VARNEX_INDEXLIMIT},
      {"31 secondary indexes",
       [](auto& d) {
         // All 31 indexes use the valid Id field, so only their number can fail the check.
         for (int i = 0; i < 31; ++i) d.AddIndex("I" + std::to_string(i), {"Id"});
       },
       VARNEX_INDEXLIMIT},
      // 5. BLOB block size
      {"block 56", [](auto& d) { d.SetBlobBlockSize(56); }, VARNEX_BLOBLIMIT},
      {"block 65537", [](auto& d) { d.SetBlobBlockSize(65537); }, VARNEX_BLOBLIMIT},
      // 6. fields
      {"empty name", [](auto& d) { d.AddIntegerField("  "); }, VARNEX_INVALIDFIELDNAME},
      {"RecordID", [](auto& d) { d.AddIntegerField("recordid"); }, VARNEX_INVALIDFIELDNAME},
      {"RecordHash", [](auto& d) { d.AddIntegerField("RECORDHASH"); }, VARNEX_INVALIDFIELDNAME},
      {"digit first", [](auto& d) { d.AddIntegerField("1st"); }, VARNEX_INVALIDFIELDNAME},
      {"duplicate name", [](auto& d) { d.AddIntegerField(" name "); }, VARNEX_INVALIDFIELDNAME},
      {"number twice",
       [](auto& d) { d.AddRawField(RawField(2, "Other", TFieldType::kInteger)); },
       VARNEX_INVALIDFLDTYPE},
      {"type 0", [](auto& d) { d.AddRawField(RawField(3, "Other", TFieldType::kUnknown)); },
       VARNEX_INVALIDFLDTYPE},
      {"string size 0", [](auto& d) { d.AddStringField("S", 0); }, VARNEX_INVALIDFLDTYPE},
      {"string size 513", [](auto& d) { d.AddStringField("S", 513); }, VARNEX_INVALIDFLDTYPE},
      {"wide size 257", [](auto& d) { d.AddWideStringField("S", 257); }, VARNEX_INVALIDFLDTYPE},
      {"bytes size 0", [](auto& d) { d.AddBytesField("B", 0); }, VARNEX_INVALIDFLDTYPE},
      {"compressed integer",
       [](auto& d) {
         // Compression on an integer field is rejected as an invalid field type, not silently
         // dropped.
         auto f = RawField(3, "C", TFieldType::kInteger);
         f.compression = 5;
         d.AddRawField(f);
       },
       VARNEX_INVALIDFLDTYPE},
      {"compression 10", [](auto& d) { d.AddBlobField("B", 10); }, VARNEX_INVALIDFLDTYPE},
      {"computed",
       [](auto& d) {
         // A computed flag on an ordinary integer field is likewise rejected as an invalid field
         // type.
         auto f = RawField(3, "C", TFieldType::kInteger);
         f.computed = true;
         d.AddRawField(f);
       },
       VARNEX_INVALIDFLDTYPE},
      {"bad default", [](auto& d) { d.AddIntegerField("N", {.default_value = "abc"}); },
       VARNEX_INVALIDVCHKSTRUCT},
      {"bad minimum", [](auto& d) { d.AddDateField("D", {.min_value = "2020-13-01"}); },
       VARNEX_INVALIDVCHKSTRUCT},
      {"bad maximum", [](auto& d) { d.AddBooleanField("B", {.max_value = "maybe"}); },
       VARNEX_INVALIDVCHKSTRUCT},
      {"index on no field", [](auto& d) { d.AddIndex("ByX", {"X"}); }, VARNEX_INVALIDIDXDESC},
      // the order: the earlier check wins
      {"password before locale",
       [](auto& d) {
         // An empty password is also invalid. The unknown locale would fail too, but the password
         // check runs first.
         d.SetPassword("");
         d.SetLocale(0x7FFF1234);
       },
       VARNEX_INVALIDPASSWORD},
      {"locale before fields",
       [](auto& d) {
         // Emptying the definition also breaks the field count, but the locale check comes before
         // it.
         d = TTableDefinition();
         d.SetLocale(0x7FFF1234);
       },
       VARNEX_CANNOTLOADLDDRV},
      {"fields before page size",
       [](auto& d) {
         // A page size of 100 is also invalid, but the field-count check runs first.
         d = TTableDefinition();
         d.SetIndexPageSize(100);
       },
       VARNEX_FLDLIMIT},
      {"page size before block size",
       [](auto& d) {
         // A block size of 1 would fail the BLOB check, but the page-size check is earlier.
         d.SetIndexPageSize(100);
         d.SetBlobBlockSize(1);
       },
       VARNEX_INDEXLIMIT},
      {"block size before field names",
       [](auto& d) {
         // "RecordID" is a reserved field name, but the block-size check fires before field names
         // are checked.
         d.SetBlobBlockSize(1);
         d.AddIntegerField("RecordID");
       },
       VARNEX_BLOBLIMIT},
      {"field checks before existence",
       [](auto& d) { d.AddIntegerField("Id"); }, VARNEX_INVALIDFIELDNAME},
  };
  // Creates "exists" on disk so every case is also tried against an existing table. Because
  // validation runs first, that name must give the case's code, not TABLEEXISTS.
  MakeTable("exists", Valid());
  TDataDirectory& dir = OpenDir();
  for (const TCreateCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTableDefinition def = Valid();
    c.change(def);
    EXPECT_EQ(ErrorCodeOfCall([&] { dir.CreateTable("exists", def); }), c.code);
    EXPECT_EQ(ErrorCodeOfCall([&] { dir.CreateTable("fresh", def); }), c.code);
    // A failed create must not leave a data file or an index file under the new name.
    EXPECT_FALSE(fs::exists(dir_.File("fresh.dat")));
    EXPECT_FALSE(fs::exists(dir_.File("fresh.idx")));
  }
  // 7. an existing table, unless replacing is asked for
  EXPECT_EQ(ErrorCodeOfCall([&] { dir.CreateTable("exists", Valid()); }), VARNEX_TABLEEXISTS);
  // The data extension is stripped from the name, so "exists.dat" is the same table.
  EXPECT_EQ(ErrorCodeOfCall([&] { dir.CreateTable("exists.dat", Valid()); }),
            VARNEX_TABLEEXISTS);
  // With replace_existing the old table is overwritten. A field count of 3 comes from
  // SmallDefinition, not from Valid()'s 2 fields.
  TDataTable& t = dir.CreateTable("exists", SmallDefinition(), {.replace_existing = true});
  EXPECT_EQ(t.DataFile().FieldCount(), 3);
  dir.CloseTable(t);
  Session().CloseDirectory(dir);
}

// A string size of 600 is over the string limit. Besides the code, the error names the field and
// the table it came from.
TEST_F(CreateTableTest, ErrorsNameTheFieldAndTheTable) {
  TDataDirectory& dir = OpenDir();
  TTableDefinition def = Valid();
  def.AddStringField("Bad", 600);
  try {
    dir.CreateTable("named", def);
    // Reached only when CreateTable returns without raising.
    FAIL();
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_INVALIDFLDTYPE);
    EXPECT_EQ(e.ErrorFieldName(), "Bad");
    EXPECT_EQ(e.ErrorTableName(), "named");
  }
  Session().CloseDirectory(dir);
}

// Creates a table using most field kinds and options, then reads the header values back from the
// open table and again after a plain reopen.
TEST_F(CreateTableTest, TheNewTableIsOpenExclusivelyWithItsDefinition) {
  TDataDirectory& dir = OpenDir();
  TTableDefinition def;
  // The blanks around "  Name  " are trimmed: field 2 is stored as "Name".
  def.AddAutoIncField("Id")
      .AddStringField("  Name  ", 30, {.default_value = "none", .required = true})
      .AddBcdField("Price", 2)
      .AddIntegerField("Qty", {.min_value = "0", .max_value = "100"})
      .AddGuidField("Key")
      .AddMemoField("Notes", 6)
      .SetPrimaryIndex("Primary", {"Id"})
      .AddIndex("ByName", {"Name", "Qty"},
                TIndexOptions{.unique = true, .descending_fields = {"Qty"},
                              .compression = TCompressionKind::kFull})
      .SetTextIndexFields({"Name", "Notes"})
      .SetIndexPageSize(2050)
      .SetDescription("stock")
      .SetUserVersion(2, 7)
      .SetLastAutoIncValue(41);
  // A table just created comes back open exclusively, with one open counted.
  TDataTable& t = dir.CreateTable("stock", def);
  EXPECT_TRUE(t.Exclusive());
  EXPECT_EQ(t.OpenCount(), 1);
  const data::TDataFile& data = t.DataFile();
  EXPECT_EQ(data.FieldCount(), 6);
  EXPECT_EQ(data.FieldDef(2)->name, "Name");
  EXPECT_EQ(data.FieldDef(2)->offset, 25 + 4 + 1);
  // Fields are numbered from 1 in the order they were added, so field 3 is Price and keeps its 2
  // decimals.
  EXPECT_EQ(data.FieldDef(3)->decimals, 2);
  // Field 4 is Qty, an integer field, which stores a size of 0.
  EXPECT_EQ(data.FieldDef(4)->size, 0);
  // A page size of 2050 rounds up to 2056, the next multiple of 8.
  EXPECT_EQ(data.IndexPageSize(), 2056);
  EXPECT_EQ(data.Description(), "stock");
  EXPECT_EQ(data.UserMajorVersion(), 2);
  EXPECT_EQ(data.LastAutoIncValue(), 41);
  // Descriptor 0 is the primary index and descriptor 1 the only secondary one.
  EXPECT_EQ(t.IndexFile().SecondaryCount(), 1);
  const TIndexDescriptor& by_name = t.IndexFile().Descriptor(1);
  EXPECT_EQ(by_name.name, "ByName");
  EXPECT_TRUE(by_name.unique);
  // Qty is field 4 and the second key of ByName. Only it is marked descending, as
  // descending_fields names.
  EXPECT_EQ(by_name.field_numbers[1], 4);
  EXPECT_EQ(by_name.field_descending[1], 1);
  EXPECT_EQ(by_name.field_descending[0], 0);
  // Descriptor 31 holds the text index fields. Its second entry is Notes, field 6.
  EXPECT_EQ(t.IndexFile().Descriptor(31).field_numbers[1], 6);
  // An explicit primary index replaces the default one in slot 0.
  EXPECT_FALSE(IsDefaultPrimary(t.IndexFile().Descriptor(0)));
  dir.CloseTable(t);
  // The files pass the header checks of a plain open.
  TDataTable& u = dir.OpenTable("stock", false);
  u.DataFile().VerifyHeader();
  u.IndexFile().VerifyHeader();
  u.BlobFile()->VerifyHeader();
  dir.CloseTable(u);
  Session().CloseDirectory(dir);
}

// The table's password must be in the session that creates or opens the table. A second session is
// refused until it gets the password, either directly or from the OnPassword callback during an
// open.
TEST_F(CreateTableTest, EncryptedTableNeedsTheSessionPassword) {
  Session().AddPassword("secret");
  TTableDefinition def = SmallDefinition();
  // The blanks are trimmed, so the stored password matches the "secret" the session holds.
  def.SetPassword("  secret ");
  MakeTable("vault", def);

  TDataDirectory& dir = OpenDir();
  TDataTable& t = dir.OpenTable("vault", false);
  EXPECT_TRUE(t.Encrypted());
  EXPECT_EQ(t.Password().Password(), "secret");
  // The secondary count reads correctly only if the encrypted index descriptors were decrypted
  // with the right password.
  EXPECT_EQ(t.IndexFile().SecondaryCount(), 1);  // the descriptors decrypt
  dir.CloseTable(t);
  Session().CloseDirectory(dir);

  // A new session starts with no passwords, so the open below is refused.
  TDataSession& other = Engine().CreateSession();
  TDataDirectory& d2 = other.OpenDirectory("x", dir_.path());
  EXPECT_EQ(ErrorCodeOfCall([&] { d2.OpenTable("vault", false); }), VARNEX_NOTSUFFTABLERIGHTS);
  other.AddPassword("wrong");
  EXPECT_EQ(ErrorCodeOfCall([&] { d2.OpenTable("vault", false); }), VARNEX_NOTSUFFTABLERIGHTS);
  int asked = 0;
  // The callback runs when the open finds no matching password. It adds the right password and
  // returns true, so the open is retried.
  other.SetOnPassword([&] {
    ++asked;
    other.AddPassword("secret");
    return true;
  });
  TDataTable& u = d2.OpenTable("vault", true);
  // One call is enough because the retry succeeds with the added password.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(u.IndexFile().SecondaryCount(), 1);
  d2.CloseTable(u);
  other.CloseDirectory(d2);
  Engine().FreeSession(other);

  // A password the session does not know cannot create a table.
  TDataDirectory& d3 = OpenDir();
  TTableDefinition unknown = SmallDefinition();
  unknown.SetPassword("never added");
  // CreateTable checks the definition's password against the session's passwords and fails before
  // writing any file.
  EXPECT_EQ(ErrorCodeOfCall([&] { d3.CreateTable("locked", unknown); }),
            VARNEX_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(fs::exists(dir_.File("locked.dat")));
  Session().CloseDirectory(d3);
}

}  // namespace
}  // namespace varnex::testing
