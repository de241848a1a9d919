// Verify and Repair batches end to end: the version check between two
// processed tables, a forced index rebuild, a table held by another process
// and the log lines kept across batches.
#include <QTest>
#include <fstream>

#include "components/varnex_table.h"
#include "locking_child.h"
#include "window_fixture.h"

using varnex::testing::TLockingChild;
using varnex::testing::TModalAnswerer;
using varnex::testing::TWindowFixture;

namespace {
// The record count field of the data file header.
constexpr std::streamoff kRecordCountOffset = 41;
}  // namespace

class TVerifyRepairTest : public QObject {
  Q_OBJECT

 private slots:
  void SecondOfThreeOfAnotherVersion() {
    TWindowFixture f;
    for (const char* name : {"a", "b", "c"}) f.MakeTable(name);
    varnex::testing::SetVersionByte(f.File("b.dat"), varnex::testing::kOlderVersionCode);
    f.Start();
    f.Select({"a.dat", "b.dat", "c.dat"});
    TModalAnswerer answers;
    f.Click("Verify");
    QCOMPARE(answers.Texts(), QStringList{"Table must be in Version 4.00 Format"});
    QCOMPARE(f.TableGauge()->MaxValue(), 3);
    QCOMPARE(f.TableGauge()->Progress(), 3);
    QCOMPARE(f.TableGauge()->Text(), QString("100%"));
    QCOMPARE(f.Status(), QString("The selected tables were successfully verified"));
    QVERIFY(f.Form().isEnabled());
  }

  void RepairWithForcedIndexRebuild() {
    TWindowFixture f;
    f.MakeTable("a");
    f.Start();
    f.Select({"a.dat"});
    f.Control<QCheckBox>("ExclusiveCheckBox")->setChecked(true);
    TModalAnswerer answers;
    f.Click("Repair");
    QVERIFY2(answers.Texts().isEmpty(), qPrintable(answers.Texts().join('|')));
    QCOMPARE(f.Status(), QString("The selected tables were successfully repaired"));
    QCOMPARE(f.TableGauge()->Progress(), 1);
  }

  void TableHeldByAnotherProcess() {
    TWindowFixture f;
    for (const char* name : {"a", "b", "c"}) f.MakeTable(name);
    f.Start();
    f.Select({"a.dat", "b.dat", "c.dat"});
    TLockingChild child(f.File("b.dat"));
    QVERIFY(child.Locked());
    TModalAnswerer answers;
    f.Click("Verify");
    QCOMPARE(answers.Texts().size(), 1);
    QVERIFY2(answers.Texts()[0].startsWith("VARNEX Engine Error # "),
             qPrintable(answers.Texts()[0]));
    QCOMPARE(f.TableGauge()->Progress(), 2);  // a, then b's clean-up; c never started
    QCOMPARE(f.Status(), QString());
    QVERIFY(f.Form().isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void SecondBatchKeepsTheFirstBatchsLines() {
    TWindowFixture f;
    f.MakeTable("a");
    {
      // A record count of 7 in a table without records: verify reports it.
      std::fstream data(f.File("a.dat"), std::ios::in | std::ios::out | std::ios::binary);
      data.seekp(kRecordCountOffset);
      data.put(7);
    }
    f.Start();
    f.Select({"a.dat"});
    TModalAnswerer answers;
    f.Click("Verify");
    const QStringList first = f.MessageLines();
    QVERIFY(!first.isEmpty());
    for (const QString& line : first) QVERIFY(line.endsWith("..."));
    f.Select({"a.dat"});
    f.Click("Verify");  // verify changes nothing: the same findings again
    QCOMPARE(f.MessageLines(), first + first);
    QVERIFY(answers.Texts().isEmpty());
  }
};

QTEST_MAIN(TVerifyRepairTest)
#include "verify_repair_test.moc"
