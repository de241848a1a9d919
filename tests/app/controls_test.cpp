// The pieces around the windows: parameter look-up, command splitting,
// volume kinds, gauge text and the list controls on a real directory.
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "app/command_line.h"
#include "app/directory_list_box.h"
#include "app/drive_combo_box.h"
#include "app/file_list_box.h"
#include "app/gauge.h"
#include "app/glyphs.h"
#include "app/input_output_error.h"
#include "app_test_support.h"

using namespace varnex::app;

// Each private slot is one Qt Test case; a slot ending in _data fills rows that the slot of the
// same name reads back with QFETCH, once per row.
class TControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void ParameterLookUp_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("missing") << QStringList{"pwd=x"} << "dbname" << "";
    // Names match without regard to case and the first matching line wins, so DBNAME=/first is
    // found before dbname=/second.
    QTest::newRow("first wins, any case")
        << QStringList{"DBNAME=/first", "dbname=/second"} << "dbname" << "/first";
    // Only the first = splits name from value: pwd=a=b yields a=b.
    QTest::newRow("value keeps later equals") << QStringList{"pwd=a=b"} << "pwd" << "a=b";
    // A line with no = is skipped rather than read as an empty value, so the later dbname=/x is
    // found.
    QTest::newRow("no equals ignored") << QStringList{"dbname", "dbname=/x"} << "dbname" << "/x";
    // pwd1 does not match pwd by prefix; the search goes on to pwd=zero.
    QTest::newRow("name must match whole") << QStringList{"pwd1=one", "pwd=zero"} << "pwd"
                                           << "zero";
    // An empty value still counts as found, so restart= stops the search before restart=late.
    QTest::newRow("empty value") << QStringList{"restart=", "restart=late"} << "restart" << "";
  }
  void ParameterLookUp() {
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(ParameterValue(lines, name), value);
  }

  void CommandLineSplitting() {
    // Quotes group b c into one argument and are not kept in it.
    QCOMPARE(SplitCommandLine("prog a \"b c\" d"), (QStringList{"prog", "a", "b c", "d"}));
    QCOMPARE(SplitCommandLine("  "), QStringList{});
  }

  void VolumeKinds_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<int>("kind");
    QTest::newRow("tmpfs") << "tmpfs" << "tmpfs" << false << int(TDriveType::kRamDisk);
    // A zram device counts as a RAM disk even though its file system is ext4, so the device name
    // is checked as well as the type.
    QTest::newRow("zram") << "ext4" << "/dev/zram0" << false << int(TDriveType::kRamDisk);
    // The removable flag is set here yet kCdRom is expected, so the iso9660 type decides before
    // the flag.
    QTest::newRow("iso") << "iso9660" << "/dev/sr0" << true << int(TDriveType::kCdRom);
    QTest::newRow("nfs") << "nfs4" << "server:/export" << false << int(TDriveType::kNetwork);
    QTest::newRow("cifs") << "cifs" << "//host/share" << false << int(TDriveType::kNetwork);
    QTest::newRow("usb stick") << "vfat" << "/dev/sdb1" << true << int(TDriveType::kRemovable);
    QTest::newRow("disk") << "ext4" << "/dev/sda1" << false << int(TDriveType::kFixed);
  }
  void VolumeKinds() {
    QFETCH(QString, type);
    QFETCH(QString, device);
    QFETCH(bool, removable);
    QFETCH(int, kind);
    QCOMPARE(int(ClassifyVolume(type, device, removable)), kind);
  }

  void EveryGlyphIsCompiledIn() {
    for (const char* name :
         {kGlyphExecutable, kGlyphClosedFolder, kGlyphUnknown, kGlyphOpenFolder,
          kGlyphCurrentFolder, kGlyphFloppy, kGlyphHard, kGlyphNetwork, kGlyphCdRom, kGlyphRam,
          kGlyphKnownFile, kWindowPicture}) {
      // The glyph name is the failure message, so a failing run tells which image did not load.
      QVERIFY2(!LoadGlyph(name).isNull(), name);
    }
  }

  void GaugeText() {
    TGauge gauge;
    // A maximum of zero must give 0% rather than a division by zero.
    gauge.SetMaxValue(0);
    QCOMPARE(gauge.Text(), QString("0%"));
    gauge.SetMaxValue(3);
    // 1 of 3 is 33.3 percent, shown as 33%.
    gauge.SetProgress(1);
    QCOMPARE(gauge.Text(), QString("33%"));
    // AddProgress adds to the current progress: 1 + 2 = 3 of 3 gives 100%.
    gauge.AddProgress(2);
    QCOMPARE(gauge.Text(), QString("100%"));
  }

  void FileListShowsMatchingPlainFiles() {
    varnex::testing::TTempDir dir;
    for (const char* name : {"b.dat", "A.DAT", "c.idx", "notes.txt"}) {
      std::ofstream(dir.File(name)) << "x";
    }
    QDir(QString::fromStdString(dir.path())).mkdir("sub.dat");
    TVARNEXFileListBox list;
    list.SetMask("*.dat");
    list.SetDirectory(QString::fromStdString(dir.path()));
    // Only the two plain .dat files are listed: A.DAT fits *.dat regardless of case, while c.idx,
    // notes.txt and the sub.dat directory are left out.
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.item(0)->text(), QString("A.DAT"));
    QCOMPARE(list.item(1)->text(), QString("b.dat"));
    QVERIFY(list.item(0)->icon().isNull());
  }

  void DirectoryListChangesAndRefuses() {
    // SetDirectory changes the process's current directory, so the guard puts it back for the
    // tests that follow.
    varnex::testing::TCurrentDirectoryGuard keep;
    varnex::testing::TTempDir dir;
    const QString root = QDir(QString::fromStdString(dir.path())).canonicalPath();
    QDir(root).mkdir("child");
    TVARNEXDirectoryListBox list;
    QSignalSpy changes(&list, &TVARNEXDirectoryListBox::DirectoryChanged);
    list.SetDirectory(root);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(QDir::currentPath(), root);
    list.SetDirectory(root);  // the same directory: nothing happens
    QCOMPARE(changes.count(), 1);
    // The last row is the subdirectory, one level deeper than the current.
    QCOMPARE(list.item(list.count() - 1)->data(TVARNEXDirectoryListBox::kPathRole).toString(),
             root + "/child");
    // A missing directory raises EInOutError and leaves the list's directory and the signal count
    // as they were.
    QVERIFY_THROWS_EXCEPTION(EInOutError, list.SetDirectory(root + "/missing"));
    QCOMPARE(list.Directory(), root);
    QCOMPARE(changes.count(), 1);
  }
};

// The moc include below is needed because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TControlsTest)
#include "controls_test.moc"
