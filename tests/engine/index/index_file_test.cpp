// The index file on disk: a new file's layout, trees through the buffer
// cache across close and reopen, header errors, index definitions,
// EmptyFile and the text-indexing parameter chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/file/file_registry.h"
#include "engine/index/free_chain.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tree.h"
#include "engine/index/text_parameters.h"
#include "support/temp_dir.h"
#include "test_index_owner.h"
#include "tree_checker.h"

namespace varnex {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TTestIndexOwner;

// Field type codes the fixture passes to AddField.
constexpr uint8_t kString = 1;
constexpr uint8_t kInteger = 6;
constexpr uint8_t kBlob = 3;

class IndexFileTest : public ::testing::Test {
 protected:
  // Fields are numbered 1..6 in the order added, and the definitions and damaged bytes below use
  // those numbers; for example, 4 is the memo Notes and 5 is Edge.
  IndexFileTest() {
    owner_.AddField("Name", kString, 0, 11);      // key part 12
    owner_.AddField("Qty", kInteger, 0, 4);       // key part 5
    owner_.AddField("Picture", kBlob, 0, 8);      // not allowed in a key
    owner_.AddField("Notes", kBlob, 22, 8);       // memo: text-indexable
    owner_.AddField("Edge", kString, 0, 336);     // key part 337 = (1024 - 13) / 3
    owner_.AddField("Over", kString, 0, 337);     // one byte more
    path_ = dir_.File("orders.idx");
  }

  // Every file shares registry_ and owner_, so a reopened file sees the same field list and
  // settings as the file that wrote it.
  std::unique_ptr<TIndexFile> NewFile() {
    auto file = std::make_unique<TIndexFile>(registry_, owner_);
    file->SetFileName(path_);
    return file;
  }
  std::unique_ptr<TIndexFile> Created() {
    auto file = NewFile();
    file->Create();
    return file;
  }
  std::unique_ptr<TIndexFile> Reopened() {
    auto file = NewFile();
    file->Open();
    return file;
  }
  // Follows the same order as the fixture's close, but leaves the file open: dirty pages first,
  // then the header and the descriptors.
  static void Flush(TIndexFile& file) {
    file.FlushDirty();
    file.WriteHeader(false);
    file.WriteDescriptors(false);
  }
  static TIndexDescriptor Secondary(const std::string& name, std::initializer_list<int16_t> fields,
                                    bool unique = false, uint8_t compression = 0) {
    TIndexDescriptor d;
    d.name = name;
    d.unique = unique;
    d.compression = compression;
    int i = 0;
    for (int16_t f : fields) d.field_numbers[i++] = f;
    return d;
  }
  // Fails if the action returns normally; otherwise the engine error must carry the expected code
  // and name the table "orders".
  void ExpectError(uint16_t code, const std::function<void()>& action, const char* what) {
    try {
      action();
      ADD_FAILURE() << what << ": no error";
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), code) << what << ": " << e.what();
      EXPECT_EQ(e.ErrorTableName(), "orders") << what;
    }
  }

  testing::TTempDir dir_;
  TFileRegistry registry_;
  TTestIndexOwner owner_;
  std::string path_;
};

TEST_F(IndexFileTest, NewFileIsHeaderAndDescriptorsOnly) {
  {
    auto file = Created();
    file->Close();
  }
  // 25088 is a 512-byte header plus 32 descriptor slots of 768 bytes; a new file has no pages yet.
  EXPECT_EQ(std::filesystem::file_size(path_), 25088u);
  const Bytes image = testing::ReadWholeFile(path_);
  // Byte 8 is the version, 6 here; the open-error test treats 5 as an older version and 7 as
  // unknown.
  EXPECT_EQ(image[8], 6);
  // The next page at offset 29 is 1, and all 32 root pointers are zero, at 4 bytes each from
  // offset 34.
  EXPECT_EQ(DecodeFixed32(image.data() + 29), 1u);  // next page
  for (int slot = 0; slot < 32; ++slot) EXPECT_EQ(DecodeFixed32(image.data() + 34 + 4 * slot), 0u);
  // Default slot 0: record identifier key of 5 bytes, unique.
  const uint8_t* primary = image.data() + 512;
  // Descriptor offsets used throughout the tests: key length at 61, unique flag at 128,
  // compression at 129, field count at 130, field numbers from 259 in 2-byte steps, and the
  // no-counts flag at 515.
  EXPECT_EQ(DecodeFixed16(primary + 61), 5);
  EXPECT_EQ(primary[128], 1);
  EXPECT_EQ(DecodeInt16(primary + 259), -1);
  // Default slot 31: "Sys Text", 68 bytes, full compression, no counts.
  const uint8_t* text = image.data() + 512 + 31 * 768;
  EXPECT_EQ(DecodeText(text, 60), "Sys Text");
  EXPECT_EQ(DecodeFixed16(text + 61), 68);
  EXPECT_EQ(text[129], 3);
  EXPECT_EQ(text[515], 1);

  auto file = Reopened();
  // A new file starts with a change count of 1 and has no pages, so its last unit number is 0.
  EXPECT_EQ(file->Header().change_count, 1);
  EXPECT_EQ(file->LastUnitNumber(), 0);
  EXPECT_EQ(file->Descriptor(31), DefaultTextDescriptor());
  EXPECT_NO_THROW(file->VerifyHeader());
}

// The descriptor block is written with cleared slots left as zero bytes
// instead of encoded: both must give the same bytes.
TEST_F(IndexFileTest, ClearedDescriptorSlotsAreZeroBytes) {
  // The buffer is pre-filled with 0xAB so the check proves the encoder writes all 768 bytes of a
  // default descriptor as zero.
  std::vector<uint8_t> encoded(768, 0xAB);
  EncodeIndexDescriptor(TIndexDescriptor{}, encoded.data());
  EXPECT_EQ(encoded, std::vector<uint8_t>(768, 0));
  {
    auto file = Created();
    file->Close();
  }
  const Bytes image = testing::ReadWholeFile(path_);
  for (int slot = 1; slot < 31; ++slot) {
    const auto begin = image.begin() + 512 + 768 * slot;
    EXPECT_TRUE(std::all_of(begin, begin + 768, [](uint8_t b) { return b == 0; })) << "slot " << slot;
  }
}

TEST_F(IndexFileTest, TreesSurviveEvictionCloseAndReopenPlainAndEncrypted) {
  for (bool encrypted : {false, true}) {
    // The same workload runs unencrypted and then encrypted; the tree read back must be identical
    // in both runs.
    owner_.encrypted = encrypted;
    owner_.settings.max_table_index_buffer_size = 4 * 1024;  // a 4-page cache
    std::multimap<Bytes, uint32_t> model;
    {
      auto file = Created();
      // Non-unique over Name and Qty, so a key is 12 + 5 + 4 = 21 bytes.
      const int slot = file->AddSecondaryIndex(Secondary("ByName", {1, 2}, false, 3));
      TByteKeyComparator comparator;
      TIndexTree tree(*file, slot, comparator);
      std::mt19937 rng(11);
      for (uint32_t i = 1; i <= 3000; ++i) {
        // Lead byte 1, at most 10 letters from 'a'..'d', and the insert number big-endian in the
        // last four bytes, so every key is distinct.
        Bytes key(21, 0);
        key[0] = 1;
        for (int j = 1; j < 1 + static_cast<int>(rng() % 11); ++j) key[j] = static_cast<uint8_t>('a' + rng() % 4);
        EncodeBigEndian32(key.data() + 17, i);
        tree.Insert(key.data(), i);
        model.emplace(key, i);
        // Every third insert also deletes a random entry from both the tree and the multimap,
        // whose order is the byte order the comparator uses, so the final tree must match the
        // model entry for entry.
        if (i % 3 == 0) {
          auto it = model.begin();
          std::advance(it, rng() % model.size());
          tree.Delete(it->first.data());
          model.erase(it);
        }
      }
      EXPECT_LE(file->CacheCount(), 8);
      Flush(*file);
      file->Close();
    }
    const Bytes image = testing::ReadWholeFile(path_);
    // When encrypted, the version byte is stored XORed with a constant, and the reopen below still
    // has to read it.
    EXPECT_EQ(image[8], encrypted ? (6 ^ 0x5A) : 6);
    auto file = Reopened();
    TByteKeyComparator comparator;
    const auto report = testing::CheckIndexTree(*file, 1, comparator);
    ASSERT_TRUE(report.Ok()) << report.Text();
    const auto free_chain = testing::CheckFreeChain(*file);
    // The coverage check across the tree and free-chain reports must find nothing.
    EXPECT_TRUE(testing::CheckPageCoverage(*file, {&report, &free_chain}).empty());
    ASSERT_EQ(report.entries.size(), model.size());
    size_t i = 0;
    for (const auto& [key, record] : model) {
      ASSERT_EQ(report.entries[i].first, key);
      ASSERT_EQ(report.entries[i].second, record);
      ++i;
    }
    EXPECT_NO_THROW(file->VerifyHeader());
    file->Close();
  }
}

TEST_F(IndexFileTest, ExclusiveCacheFollowsTheFileUpToItsCeiling) {
  owner_.settings.max_table_index_buffer_size = 4 * 1024;  // a 4-page cache when shared
  struct TCase {
    bool exclusive;
    bool key_inserts;       // NoteKeyInserts was called
    int32_t ceiling;        // exclusive_index_buffer_size
    bool holds_every_page;  // no page is read back from disk
    int32_t most;           // largest cache, in pages
  };
  // Only an exclusive file told of key inserts lets its cache grow past the shared bound of 8
  // pages. A 32 KiB ceiling caps it at 36 pages; a 1 MiB ceiling holds every page, so nothing is
  // read back from disk.
  const TCase cases[] = {
      {false, true, 1 << 20, false, 8},
      {true, false, 1 << 20, false, 8},
      {true, true, 32 * 1024, false, 32 + 4},
      {true, true, 1 << 20, true, 1024},
  };
  for (const TCase& c : cases) {
    // Each case starts from a fresh file, so the page counts and statistics belong to that case
    // alone.
    std::filesystem::remove(path_);
    owner_.settings.exclusive_index_buffer_size = c.ceiling;
    auto file = NewFile();
    file->SetExclusive(c.exclusive);
    file->Create();
    if (c.key_inserts) file->NoteKeyInserts();
    const int slot = file->AddSecondaryIndex(Secondary("ByName", {1, 2}));
    TByteKeyComparator comparator;
    TIndexTree tree(*file, slot, comparator);
    std::mt19937 rng(5);
    for (uint32_t i = 1; i <= 4000; ++i) {
      Bytes key(file->Descriptor(slot).key_length, 0);
      key[0] = 1;
      // Eleven random letters make names that rarely repeat, and the insert number written after
      // them keeps every key distinct.
      for (int j = 1; j < 12; ++j) key[j] = static_cast<uint8_t>('a' + rng() % 26);
      EncodeBigEndian32(key.data() + 13, i);
      tree.Insert(key.data(), i);
    }
    // Pages allocated by the tree; the cache counts below are measured against this figure.
    const int32_t pages = file->LastUnitNumber();
    ASSERT_GT(pages, 40) << "the tree must outgrow the smaller caches";
    EXPECT_LE(file->CacheCount(), c.most) << c.exclusive << " " << c.ceiling;
    const bool grows = c.exclusive && c.key_inserts;
    // A growing cache must exceed 30 pages; the other cases only need to hold some pages.
    EXPECT_GT(file->CacheCount(), grows ? 30 : 0) << c.exclusive << c.key_inserts << " " << c.ceiling;
    // There are zero disk reads exactly when the whole tree fits in the cache.
    EXPECT_EQ(file->Statistics().disk_reads == 0, c.holds_every_page) << c.exclusive << " " << c.ceiling;
    if (c.holds_every_page) {
      EXPECT_EQ(file->CacheCount(), pages);
    }
    EXPECT_TRUE(file->CheckCache().empty()) << file->CheckCache();
    Flush(*file);
    file->Close();
    // Reopening from disk proves that the write-backs forced by eviction under every cache size
    // were complete.
    auto reopened = Reopened();
    const auto report = testing::CheckIndexTree(*reopened, slot, comparator);
    EXPECT_TRUE(report.Ok()) << report.Text();
    EXPECT_EQ(report.entries.size(), 4000u);
    reopened->Close();
  }
}

TEST_F(IndexFileTest, DamagedHeadersRaiseTheirErrorsAtOpen) {
  {
    auto file = Created();
    file->AddSecondaryIndex(Secondary("ByName", {1}));
    Flush(*file);
    file->Close();
  }
  const Bytes good = testing::ReadWholeFile(path_);
  struct TCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    uint16_t code;
  };
  // Byte 9 is part of the signature, and byte 33 is the secondary count, where 31 is more than the
  // 30 allowed. 100 bytes is shorter than the 512-byte header, and 3000 bytes stops inside the
  // descriptor block.
  const std::vector<TCase> cases = {
      {"older version", [](Bytes& b) { b[8] = 5; }, VARNEX_OLDVERSION},
      {"unknown version", [](Bytes& b) { b[8] = 7; }, VARNEX_BADSIGNATURE},
      {"foreign signature", [](Bytes& b) { b[9] ^= 1; }, VARNEX_BADSIGNATURE},
      {"31 secondary indexes", [](Bytes& b) { b[33] = 31; }, VARNEX_HEADERCORRUPT},
      {"shorter than a header", [](Bytes& b) { b.resize(100); }, VARNEX_BADSIGNATURE},
      {"descriptor block cut", [](Bytes& b) { b.resize(3000); }, VARNEX_HEADERCORRUPT},
  };
  for (const TCase& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    testing::WriteWholeFile(path_, bad);
    auto file = NewFile();
    ExpectError(c.code, [&] { file->Open(); }, c.what);
    // A failed Open must leave the file closed.
    EXPECT_FALSE(file->IsOpen()) << c.what;
  }
}

TEST_F(IndexFileTest, RandomlyDamagedFilesOnlyRaiseEngineErrors) {
  {
    auto file = Created();
    const int slot = file->AddSecondaryIndex(Secondary("ByQty", {2}, true, 1));
    TByteKeyComparator comparator;
    TIndexTree tree(*file, slot, comparator);
    // Multiplication wraps modulo 2^32, so the values do not rise with i: i = 1 gives 2654435761,
    // but i = 2 gives 1013904226.
    for (uint32_t i = 0; i < 800; ++i) {
      Bytes key(5, 1);
      EncodeBigEndian32(key.data() + 1, i * 2654435761u);
      tree.Insert(key.data(), i + 1);
    }
    Flush(*file);
    file->Close();
  }
  const Bytes good = testing::ReadWholeFile(path_);
  std::mt19937 rng(5);
  int failures = 0;
  for (int round = 0; round < 150; ++round) {
    Bytes bad = good;
    for (int n = 0; n < 4; ++n) {
      // Damage the header, the used descriptors or the pages.
      const size_t region = rng() % 3;
      // Region 0 is the 512-byte header, region 1 covers the descriptors of slots 0 and 1, and
      // region 2 is the pages after offset 25088.
      const size_t at = region == 0 ? rng() % 512 : region == 1 ? 512 + rng() % (2 * 768) : 25088 + rng() % (bad.size() - 25088);
      bad[at] = static_cast<uint8_t>(rng());
    }
    testing::WriteWholeFile(path_, bad);
    // An engine error is counted; any other exception escapes and fails the test.
    try {
      auto file = Reopened();
      file->VerifyHeader();
      TByteKeyComparator comparator;
      TIndexTree tree(*file, 1, comparator);
      // Bounded: a damaged sibling link may form a cycle.
      int steps = 0;
      for (TIndexPosition at = tree.First(); at.Valid() && steps < 5000; at = tree.Next(at), ++steps) tree.RecordAt(at);
      (void)testing::CheckIndexTree(*file, 1, comparator);
    } catch (const EVARNEXEngineError&) {
      ++failures;
    }
  }
  // At least one of the 150 damaged images must be detected.
  EXPECT_GT(failures, 0);
}

TEST_F(IndexFileTest, HeaderCheckRejectsInconsistentDescriptorsAndReferences) {
  struct TCase {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // Points at descriptor slot s inside the image.
  auto slot = [](Bytes& b, int s) { return b.data() + 512 + 768 * s; };
  // The file has no pages, so a free page of 9 at header offset 25 and a root of 2 for slot 1 at
  // 34 + 4 both point past its end. The gap case sets the third field number while the second
  // stays empty.
  const std::vector<TCase> cases = {
      {"free page past the end", [](Bytes& b) { EncodeFixed32(b.data() + 25, 9); }},
      {"root past the end", [](Bytes& b) { EncodeFixed32(b.data() + 34 + 4, 2); }},
      {"named primary", [&](Bytes& b) { EncodeText(slot(b, 0), 60, "Main"); }},
      {"non-unique primary", [&](Bytes& b) { slot(b, 0)[128] = 0; }},
      {"secondary name starts with a digit", [&](Bytes& b) { EncodeText(slot(b, 1), 60, "1st"); }},
      {"duplicate secondary name", [&](Bytes& b) { EncodeText(slot(b, 2), 60, " byname "); }},
      {"no key fields", [&](Bytes& b) { slot(b, 1)[130] = 0; }},
      {"gap in the field list", [&](Bytes& b) { EncodeInt16(slot(b, 1) + 259 + 4, 2); }},
      {"BLOB key field", [&](Bytes& b) { EncodeInt16(slot(b, 1) + 259, 3); }},
      {"unknown key field", [&](Bytes& b) { EncodeInt16(slot(b, 1) + 259, 40); }},
      {"key length not from the fields", [&](Bytes& b) { EncodeFixed16(slot(b, 1) + 61, 30); }},
      {"text index renamed", [&](Bytes& b) { EncodeText(slot(b, 31), 60, "Text"); }},
      {"text index over an integer", [&](Bytes& b) { EncodeInt16(slot(b, 31) + 259, 2); }},
      {"text index with counts", [&](Bytes& b) { slot(b, 31)[515] = 0; }},
  };
  {
    auto file = Created();
    file->AddSecondaryIndex(Secondary("ByName", {1}));
    file->AddSecondaryIndex(Secondary("ByQty", {2}, true));
    Flush(*file);
    file->Close();
  }
  const Bytes good = testing::ReadWholeFile(path_);
  for (const TCase& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    testing::WriteWholeFile(path_, bad);
    auto file = Reopened();
    ExpectError(VARNEX_HEADERCORRUPT, [&] { file->VerifyHeader(); }, c.what);
    // RepairHeader in verify mode with no log must also report the header as unsound.
    EXPECT_FALSE(file->RepairHeader(nullptr, true)) << c.what;
    file->Close();
  }
  // A text index over a memo field is fine.
  Bytes memo = good;
  // Points the text index at field 4, the memo Notes, as its single key field, which verify
  // accepts.
  EncodeInt16(memo.data() + 512 + 768 * 31 + 259, 4);
  memo[512 + 768 * 31 + 130] = 1;
  testing::WriteWholeFile(path_, memo);
  auto file = Reopened();
  EXPECT_NO_THROW(file->VerifyHeader());
}

TEST_F(IndexFileTest, IndexDefinitionsAndTheirErrors) {
  auto file = Created();
  // The key field part may be exactly (page size - 13) div 3 bytes.
  const int edge = file->AddSecondaryIndex(Secondary("Edge", {5}));
  // Edge's key part of 337 is exactly the limit, and the 4-byte tail of a non-unique index brings
  // it to 341.
  EXPECT_EQ(file->Descriptor(edge).key_length, 337 + 4);
  const int unique = file->AddSecondaryIndex(Secondary("NameQty", {1, 2}, true));
  // Unique keys carry no tail, so the key is 12 + 5 = 17 bytes.
  EXPECT_EQ(file->Descriptor(unique).key_length, 17);
  struct TCase {
    const char* what;
    TIndexDescriptor descriptor;
    uint16_t code;
  };
  // Over's part of 338 is one byte past the limit, and "   " counts as an empty name. " edge"
  // collides with Edge, so names match regardless of case and a leading space.
  const std::vector<TCase> cases = {
      {"one byte over the page limit", Secondary("Over", {6}), VARNEX_INVALIDKEY},
      {"empty name", Secondary("   ", {1}), VARNEX_INDEXNAMEREQUIRED},
      {"invalid name", Secondary("9lives", {1}), VARNEX_INVALIDINDEXNAME},
      {"existing name", Secondary(" edge", {1}), VARNEX_INDEXEXISTS},
      {"BLOB field", Secondary("Pic", {3}), VARNEX_SEARCHCOLREQD},
      {"unknown field", Secondary("Ghost", {12}), VARNEX_INVALIDIDXDESC},
  };
  for (const TCase& c : cases) ExpectError(c.code, [&] { file->AddSecondaryIndex(c.descriptor); }, c.what);
  // Each rejected definition leaves the count at the two indexes added above.
  EXPECT_EQ(file->SecondaryCount(), 2);

  // Fills the slots up to 30 secondary indexes, the limit that the next add breaks.
  for (int i = file->SecondaryCount(); i < 30; ++i) file->AddSecondaryIndex(Secondary("I" + std::to_string(i), {2}));
  ExpectError(VARNEX_INDEXLIMIT, [&] { file->AddSecondaryIndex(Secondary("Extra", {2})); }, "31st index");

  // Deleting shifts later slots (and their roots) down.
  file->SetRootPage(3, 0);
  file->SetRootPage(4, 0);
  // Slot 1 held Edge; NameQty moves down into it and the count falls to 29, so slot 30 no longer
  // exists.
  EXPECT_TRUE(file->DeleteIndex(1));
  EXPECT_EQ(file->SecondaryCount(), 29);
  EXPECT_EQ(file->Descriptor(1).name, "NameQty");
  EXPECT_EQ(file->FindIndex("nameqty"), 1);
  EXPECT_FALSE(file->FindIndex("Edge").has_value());
  EXPECT_FALSE(file->DeleteIndex(30));

  // An empty name over field 1, unique, gives a 12-byte key: Name's part with no tail.
  TIndexDescriptor primary = Secondary("", {1}, true);
  file->DefinePrimaryIndex(primary);
  EXPECT_EQ(file->Descriptor(0).key_length, 12);
  ExpectError(VARNEX_PRIMARYKEYREDEFINE, [&] { file->DefinePrimaryIndex(primary); }, "second primary");
  // Deleting slot 0 restores the default primary, and after that a primary can be defined again.
  EXPECT_TRUE(file->DeleteIndex(0));
  EXPECT_EQ(file->Descriptor(0), DefaultPrimaryDescriptor());
  file->DefinePrimaryIndex(primary);

  Flush(*file);
  file->Close();
  // After reopening, the 29 secondaries and the redefined primary must have reached disk through
  // Flush.
  auto again = Reopened();
  EXPECT_EQ(again->SecondaryCount(), 29);
  EXPECT_EQ(again->Descriptor(0).key_length, 12);
  EXPECT_NO_THROW(again->VerifyHeader());
}

TEST_F(IndexFileTest, EmptyFileDropsPagesAndKeepsDescriptors) {
  auto file = Created();
  const int slot = file->AddSecondaryIndex(Secondary("ByQty", {2}, true));
  TByteKeyComparator comparator;
  TIndexTree tree(*file, slot, comparator);
  for (uint32_t i = 0; i < 500; ++i) {
    Bytes key(5, 1);
    EncodeBigEndian32(key.data() + 1, i);
    tree.Insert(key.data(), i + 1);
  }
  // A single stop word creates a parameter chain, so EmptyFile also has parameter pages to drop.
  WriteTextParameters(*file, TStoredTextParameters{{"THE"}, {}, {}});
  Flush(*file);
  EXPECT_GT(std::filesystem::file_size(path_), 25088u);
  // EmptyFile drops every page but keeps the descriptors, so after the flush the file is back to
  // the header plus the descriptor block.
  file->EmptyFile();
  Flush(*file);
  EXPECT_EQ(std::filesystem::file_size(path_), 25088u);
  EXPECT_EQ(file->RootPage(slot), 0u);
  EXPECT_EQ(file->FirstParamPage(31), 0u);
  EXPECT_EQ(file->NextPageNumber(), 1u);
  EXPECT_EQ(file->Descriptor(slot).name, "ByQty");
  // The index is usable again from page 1.
  Bytes key(5, 1);
  // The tree object from before still works, and its first insert takes page 1 as its root.
  tree.Insert(key.data(), 1);
  EXPECT_EQ(file->RootPage(slot), 1u);
}

TEST_F(IndexFileTest, TextParametersRoundTripAcrossPagesAndRejectBrokenChains) {
  owner_.page_size = 64;  // 51 bytes per parameter page
  auto file = Created();
  // A new file has no parameter chain, so there is nothing to read.
  EXPECT_FALSE(ReadTextParameters(*file).has_value());
  TStoredTextParameters p;
  // Words of 3, 6, ..., 36 letters plus one of 51 letters spread the set over more than five
  // pages.
  for (int i = 0; i < 12; ++i) p.stop_words.push_back(std::string(static_cast<size_t>(3 + i * 3), static_cast<char>('A' + i)));
  p.stop_words.push_back(std::string(51, 'Z'));  // a word that fills a whole page
  for (int i = 0; i < 32; ++i) {
    p.space_chars[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    p.include_chars[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
  }
  WriteTextParameters(*file, p);
  const uint32_t pages = file->LastUnitNumber();
  EXPECT_GT(pages, 5u);
  Flush(*file);
  file->Close();
  file = Reopened();
  ASSERT_EQ(ReadTextParameters(*file), p);
  const auto chain = testing::CheckParameterChain(*file);
  EXPECT_TRUE(chain.Ok()) << chain.Text();

  // Rewriting a shorter set reuses the chain in place.
  TStoredTextParameters shorter = p;
  shorter.stop_words.resize(2);
  WriteTextParameters(*file, shorter);
  // The page count is unchanged: the shorter set fits in the existing chain without allocating.
  EXPECT_EQ(file->LastUnitNumber(), pages);
  EXPECT_EQ(ReadTextParameters(*file), shorter);

  // A 52-byte word cannot fit in one 51-byte page, so the write is refused.
  ExpectError(VARNEX_INDEXCORRUPT, [&] {
    WriteTextParameters(*file, TStoredTextParameters{{std::string(52, 'x')}, {}, {}});
  }, "stop word larger than a page");

  // A negative count, and a chain that runs into an index page.
  {
    // Sets the count at the start of the first parameter page to -1; the pin is released at the
    // end of the block, before the read.
    TPinnedPage first(*file, 31, file->FirstParamPage(31));
    EncodeInt32(first->ParameterBytes(), -1);
    first->SetModified(true);
  }
  ExpectError(VARNEX_INDEXCORRUPT, [&] { ReadTextParameters(*file); }, "negative count");
  // Rewriting with p replaces the bad count before the next damage is applied.
  WriteTextParameters(*file, p);
  // Allocates a page for slot 0, marks it as a root leaf, and then links it as the next page of
  // the parameter chain.
  const uint32_t index_page = AllocatePage(*file, 0);
  {
    TPinnedPage leaf(*file, 0, index_page);
    leaf->SetKind(TPageKind::kRootLeaf);
    TPinnedPage first(*file, 31, file->FirstParamPage(31));
    first->SetNext(index_page);
  }
  ExpectError(VARNEX_INDEXCORRUPT, [&] { ReadTextParameters(*file); }, "chain into an index page");
}

}  // namespace
}  // namespace varnex
