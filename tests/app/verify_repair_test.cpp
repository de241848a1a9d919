// Verify and Repair batches end to end: the version check between two
// processed tables, a forced index rebuild, a table held by another process
// and the log lines kept across batches.
#include <QTest>
#include <fstream>

#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "varnex/varnex_table.h"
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
    QCOMPARE(answers.InformativeTexts(), QStringList{"Table: b.dat"});  // names the table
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

  void KeepBackupReachesTheTableBeforeRepair_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
  }
  void KeepBackupReachesTheTableBeforeRepair() {
    QFETCH(bool, keep);
    TWindowFixture f;
    f.MakeTable("a");
    f.Start();
    auto* box = f.Control<QCheckBox>("KeepBackupCheckBox");
    QCOMPARE(box->text(), QString("Keep a backup"));
    QVERIFY(box->isChecked());  // on by default
    box->setChecked(keep);
    // The component starts from the opposite state, so only the check box
    // can have set it.
    f.Form().UtilitiesTable().SetKeepBackup(!keep);
    f.Select({"a.dat"});
    TModalAnswerer answers;
    f.Click("Verify");
    QCOMPARE(f.Form().UtilitiesTable().KeepBackup(), !keep);  // Verify leaves it alone
    f.Click("Repair");
    QCOMPARE(f.Form().UtilitiesTable().KeepBackup(), keep);
    QVERIFY2(answers.Texts().isEmpty(), qPrintable(answers.Texts().join('|')));
  }

  void CloseDuringRunStopsAfterTheCurrentTable_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("stop and close") << true;
    QTest::newRow("keep running") << false;
  }
  void CloseDuringRunStopsAfterTheCurrentTable() {
    QFETCH(bool, confirm);
    TWindowFixture f;
    for (const char* name : {"a", "b", "c"}) f.MakeTable(name);
    f.Start();
    f.Select({"a.dat", "b.dat", "c.dat"});
    TModalAnswerer answers;
    answers.AnswerWith(confirm ? QMessageBox::Yes : QMessageBox::No);
    // Once the first table is under way, the user closes the window.
    bool closed = false;
    bool status_enabled = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
      if (closed || !f.Form().Busy() || f.Control<QPushButton>("Verify")->isEnabled()) return;
      closed = true;
      status_enabled = f.Control<QWidget>("StatusPanel")->isEnabled();
      f.Form().close();
    });
    watcher.start(0);
    f.Click("Verify");
    QVERIFY(closed);
    QVERIFY(status_enabled);  // readable while busy
    QCOMPARE(answers.Texts().size(), 1);
    QVERIFY2(answers.Texts()[0].contains("Stop after the current table"),
             qPrintable(answers.Texts()[0]));
    if (confirm) {
      QCOMPARE(f.TableGauge()->Progress(), 1);
      QVERIFY(!f.Form().isVisible());
      QVERIFY(varnex::TVARNEXEngine::Instance().DefaultSession().Passwords().empty());
    } else {
      QCOMPARE(f.TableGauge()->Progress(), 3);
      QVERIFY(f.Form().isVisible());
      QCOMPARE(f.Status(), QString("The selected tables were successfully verified"));
    }
    QVERIFY(f.Control<QPushButton>("Verify")->isEnabled());
  }
};

QTEST_MAIN(TVerifyRepairTest)
#include "verify_repair_test.moc"
