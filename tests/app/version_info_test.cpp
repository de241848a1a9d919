// The version block: layout round trip, the program's own block and the
// query rules of TVersionInfo.
#include <QTest>

#include "app/own_version_block.h"
#include "app/version_block.h"
#include "app/version_block_writer.h"
#include "app/version_info.h"

using varnex::app::BuildVersionBlock;
using varnex::app::MaintenanceVersionContents;
using varnex::app::TVersionBlock;
using varnex::app::TVersionBlockContents;
using varnex::app::TVersionInfo;
using varnex::app::TVersionResource;

namespace {

// Builds the block from `contents` once and captures the bytes by value, so every read goes to the
// same block. The error number is 0, as with the program's own block, which reports nothing.
// Reports are collected only when `reports` is given; otherwise they are dropped.
TVersionInfo ReaderOf(const TVersionBlockContents& contents, QStringList* reports = nullptr) {
  const auto block = BuildVersionBlock(contents);
  return TVersionInfo([block] { return TVersionResource{block, 0}; },
                      [reports](const QString& text) {
                        // The null check lets callers that don't look at reports pass nothing.
                        if (reports != nullptr) reports->push_back(text);
                      });
}

}  // namespace

class TVersionInfoTest : public QObject {
  Q_OBJECT

 private slots:
  void OwnBlockGivesTheProgramsStrings() {
    QStringList reports;
    // The default source is the block compiled into the program.
    TVersionInfo own(varnex::app::ReadOwnVersionResource,
                     [&](const QString& text) { reports.push_back(text); });
    // The translation is the language and the code page, each as four hex digits. The string
    // queries below read the table named by it.
    QCOMPARE(own.Translation(), QString("040904E4"));
    // Index 0 is not a string-table key. It gives the language name of the translation, as the
    // French and neutral cases below also show.
    QCOMPARE(own.Query(0), QString("English (United States)"));
    QCOMPARE(own.Query(TVersionInfo::kFileVersionIndex), QString("4.09"));
    QCOMPARE(own.Query(8), QString("Tavik VARNEX Maintenance 4"));
    QCOMPARE(own.Query(9), QString("4.09"));
    QCOMPARE(own.Query(6), QString());  // no "LegalTrademarks" entry
    // The fixed part holds the version as numbers: "4.09" has 4 in the first word and 9 in the
    // second.
    const auto fixed = own.FixedFileVersion();
    QVERIFY(fixed.has_value());
    QCOMPARE((*fixed)[0], uint16_t{4});
    QCOMPARE((*fixed)[1], uint16_t{9});
    // A good block makes the reader report nothing.
    QVERIFY(reports.isEmpty());
    const auto compiled = varnex::app::OwnVersionBlock();
    const auto rebuilt = BuildVersionBlock(MaintenanceVersionContents());
    // The bytes compiled into the program must equal what the writer builds today from the
    // maintenance contents, so the two can't drift apart.
    QVERIFY(std::equal(compiled.begin(), compiled.end(), rebuilt.begin(), rebuilt.end()));
  }

  void StringsAreCutTo254AndEmptyValuesReadEmpty() {
    TVersionBlockContents c;
    // One value longer than the cut, one empty and one a single character, to test the cut and the
    // smallest value lengths.
    c.string_tables.push_back(
        {0x0407, 0x04B0, {{"FileVersion", std::string(300, 'v')}, {"Comments", ""},
                          {"CompanyName", "X"}}});
    c.translations.push_back({0x0407, 0x04B0});
    TVersionInfo info = ReaderOf(c);
    QCOMPARE(info.Translation(), QString("040704B0"));
    // Values are cut at 254 characters, so the 300 'v's read back as 254.
    QCOMPARE(info.Query(3), QString(254, 'v'));
    QCOMPARE(info.Query(10), QString());   // value length 1: only the zero
    QCOMPARE(info.Query(1), QString("X"));  // value length 2
  }

  void TranslationPicksTheStringTable() {
    // Two tables; the first translation entry names the second one.
    TVersionBlockContents c;
    // This table comes first in the block but is not named by the first translation, so its value
    // must never be read.
    c.string_tables.push_back({0x0409, 0x04E4, {{"FileVersion", "wrong"}}});
    c.string_tables.push_back({0x040C, 0x04E4, {{"FileVersion", "5.01"}}});
    // Only the first translation entry picks the table; the second entry, naming the English
    // table, is ignored.
    c.translations = {{0x040C, 0x04E4}, {0x0409, 0x04E4}};
    TVersionInfo info = ReaderOf(c);
    QCOMPARE(info.Translation(), QString("040C04E4"));
    QCOMPARE(info.Query(3), QString("5.01"));
    QCOMPARE(info.Query(0), QString("French (France)"));
  }

  void MissingTranslationReadsZero() {
    TVersionBlockContents c;
    c.string_tables.push_back({0x0409, 0x04E4, {{"FileVersion", "4.09"}}});
    TVersionInfo info = ReaderOf(c);
    // Without a translation list the translation reads as all zeros. No table matches, so strings
    // read empty and index 0 gives the neutral language.
    QCOMPARE(info.Translation(), QString("00000000"));
    QCOMPARE(info.Query(3), QString());
    QCOMPARE(info.Query(0), QString("Language Neutral"));
  }

  void IndexOutsideTheTableLeavesTheStringAlone() {
    TVersionInfo info = ReaderOf(MaintenanceVersionContents());
    for (int index : {-1, 11, 100}) {
      QString value = "kept";
      // Indexes below 0 or past the last used index (10 above) leave the caller's string untouched
      // instead of clearing it.
      info.Query(index, value);
      QCOMPARE(value, QString("kept"));
    }
  }

  void MissingBlockIsReportedWithTheErrorNumber() {
    QStringList reports;
    // An empty block with a nonzero error number is a failed load. The reader reports it once,
    // while it is being built, with the number appended.
    TVersionInfo info([] { return TVersionResource{{}, 1813}; },
                      [&](const QString& text) { reports.push_back(text); });
    QCOMPARE(reports, QStringList{"GetFileVersionInfoSize error #:1813"});
    // After a failed load, string queries read empty and there is no fixed version.
    QCOMPARE(info.Query(3), QString());
    QVERIFY(!info.FixedFileVersion().has_value());
  }

  void DamagedBlocksNeverReadOutside() {
    const auto good = BuildVersionBlock(MaintenanceVersionContents());
    // Every truncation and a few overwritten length fields: queries answer
    // or fail, never read past the block (checked under the sanitizers).
    for (size_t size = 0; size < good.size(); size += 3) {
      // Each prefix of the good block is tried, from empty upward in steps of three bytes. Only
      // that the queries stay inside the bytes is checked, not what they return.
      TVersionBlock block(std::vector<uint8_t>(good.begin(), good.begin() + size));
      (void)block.Query("\\StringFileInfo\\040904E4\\FileVersion");
      (void)block.Query("\\VarFileInfo\\Translation");
    }
    // Every seventh byte pair is set to 0xFFFF, which hits length fields among others. The bound
    // keeps `at + 1` inside the block.
    for (size_t at = 0; at + 1 < good.size(); at += 7) {
      auto bad = good;
      bad[at] = 0xFF;
      bad[at + 1] = 0xFF;
      TVersionBlock block(bad);
      (void)block.Query("\\StringFileInfo\\040904E4\\FileVersion");
    }
    TVersionBlock whole(good);
    // Path lookup ignores case: the all-lowercase path still finds the value.
    QVERIFY(whole.Query("\\stringfileinfo\\040904e4\\fileversion").has_value());
    // A key missing from an existing table gives no value at all, not an empty one.
    QVERIFY(!whole.Query("\\StringFileInfo\\040904E4\\NoSuchKey").has_value());
  }
};

// Creates the application and runs each private slot as a test.
QTEST_MAIN(TVersionInfoTest)
#include "version_info_test.moc"
