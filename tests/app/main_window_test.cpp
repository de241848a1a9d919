// The main window without running a maintenance routine: start-up and the
// command line, the window toggles, empty selections, the version check and
// a cancelled optimize dialog.
#include <QTest>
#include <fstream>

#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "varnex/varnex_table.h"
#include "window_fixture.h"

using varnex::testing::TModalAnswerer;
using varnex::testing::TWindowFixture;

// Each slot builds its own TWindowFixture, so every test starts with fresh tables, a fresh start
// directory and a fresh window. The strings passed to Start are the command-line words.
class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The tables are made as "orders" then "customer", yet "customer.dat" is item 0, so the list is
  // not in creation order.
  void StartUpShowsCaptionVersionAndTables() {
    TWindowFixture f;
    f.MakeTable("orders");
    f.MakeTable("customer");
    f.Start();
    QCOMPARE(f.Form().windowTitle(),
             QString("Tavik VARNEX Maintenance (For Table Version 4.00)"));
    // Right after start-up the status shows the version. Later tests compare against this same
    // text to show that a batch left the status untouched.
    QCOMPARE(f.Status(), QString("Version: 4.09"));
    // The design size is the least the window may have.
    QVERIFY(f.Form().width() >= 187 && f.Form().height() >= 323);
    // Checking the minimum size as well as the current size shows the user cannot shrink the
    // window below its design size.
    QVERIFY(f.Form().minimumWidth() >= 187 && f.Form().minimumHeight() >= 323);
    QCOMPARE(f.Tables()->count(), 2);
    QCOMPARE(f.Tables()->item(0)->text(), QString("customer.dat"));
    // Extended selection is what lets the later tests select several rows, as Select with two or
    // three names does.
    QCOMPARE(f.Tables()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!f.Control<QCheckBox>("ExclusiveCheckBox")->isChecked());
    QCOMPARE(f.Control<QCheckBox>("ExclusiveCheckBox")->text(),
             QString("Force Index Rebuild (Repair)"));
    // "dbname" missing: the start directory is the database directory.
    QCOMPARE(QString::fromStdString(f.Form().UtilitiesTable().DatabaseName()), f.Root());
    QVERIFY(varnex::TVARNEXEngine::Instance().DefaultSession().Active());
    // Both secondary windows start hidden, and the toggle test below relies on that.
    QVERIFY(f.Messages().isHidden());
    QVERIFY(f.Path().isHidden());
  }

  // Keyword names match without regard to case. Only the first dbname counts. Both pwd and PWD3
  // add a password, in command-line order. "stray" is skipped, and a repeated pwd= is not added.
  void FirstDbnameWinsAndPasswordsReachTheSession() {
    TWindowFixture f;
    QDir(f.Root()).mkdir("first");
    QDir(f.Root()).mkdir("second");
    // Only "first" gets a table, so a count of 1 proves the list reads /first and not /second or
    // the root.
    varnex::testing::CreateTestTable(f.File("first"), "only");
    f.Start({"DBNAME=/first", "dbname=/second", "pwd=alpha", "PWD3=gamma", "stray",
             "pwd=ignored"});
    // The sub-path is kept as written, while the selector directory and the database name are the
    // root joined with it.
    QCOMPARE(f.Form().DatabaseSubPath(), QString("/first"));
    QCOMPARE(f.Path().DirectoryList()->Directory(), f.Root() + "/first");
    QCOMPARE(QString::fromStdString(f.Form().UtilitiesTable().DatabaseName()),
             f.Root() + "/first");
    QCOMPARE(f.Tables()->count(), 1);
    auto& session = varnex::TVARNEXEngine::Instance().DefaultSession();
    QCOMPARE(session.Passwords(), (std::vector<std::string>{"alpha", "gamma"}));
    // Closing the form clears the session passwords and moves the current directory back to the
    // start directory.
    f.Form().close();
    QVERIFY(session.Passwords().empty());
    QCOMPARE(QDir::currentPath(), f.Root());  // the start directory again
  }

  void MissingDbnameDirectoryIsReportedAndStartUpGoesOn() {
    TWindowFixture f;
    f.MakeTable("orders");
    // The answerer is created before Start so that it catches the message shown during start-up.
    TModalAnswerer answers;
    f.Start({"dbname=/nowhere"});
    QCOMPARE(answers.Texts().size(), 1);
    QVERIFY2(answers.Texts()[0].contains("nowhere"), qPrintable(answers.Texts()[0]));
    // After the failed dbname, everything falls back to the root: directory, database name, table
    // list, status and an active session.
    QCOMPARE(f.Path().DirectoryList()->Directory(), f.Root());
    QCOMPARE(QString::fromStdString(f.Form().UtilitiesTable().DatabaseName()), f.Root());
    QCOMPARE(f.Tables()->count(), 1);
    QCOMPARE(f.Status(), QString("Version: 4.09"));
    QVERIFY(varnex::TVARNEXEngine::Instance().DefaultSession().Active());
  }

  void TogglesShowAndHideTheSecondaryWindows() {
    TWindowFixture f;
    f.Start();
    QVERIFY(f.Form().MessagesHidden());
    f.Form().StatusPanelClick();
    QVERIFY(f.Messages().isVisible());
    QVERIFY(!f.Form().MessagesHidden());
    f.Form().MessageFormClick();
    QVERIFY(f.Messages().isHidden());
    // Closed with its own close box: the next click shows it again at once.
    f.Form().StatusPanelClick();
    // Closing through the window itself must set MessagesHidden back to true. Without that, the
    // real mouse click below would hide an already closed window instead of showing it.
    f.Messages().close();
    QVERIFY(f.Form().MessagesHidden());
    // A real click on StatusPanel must take the same path as calling StatusPanelClick directly.
    QTest::mouseClick(f.Control<QWidget>("StatusPanel"), Qt::LeftButton);
    QVERIFY(f.Messages().isVisible());

    f.Form().DirectorySelectorClick();
    QVERIFY(f.Path().isVisible());
    f.Path().close();
    QVERIFY(f.Form().SelectorHidden());
    f.Form().DirectorySelectorClick();
    QVERIFY(f.Path().isVisible());
    QCOMPARE(f.Form().PopupMenu()->actions().size(), 2);
  }

  // Moving the directory selector reloads the table list and sets the database name to the new
  // directory.
  void DirectorySelectorMovesTheTableList() {
    TWindowFixture f;
    f.MakeTable("orders");
    QDir(f.Root()).mkdir("empty");
    f.Start();
    QCOMPARE(f.Tables()->count(), 1);
    f.Path().DirectoryList()->SetDirectory(f.Root() + "/empty");
    QCOMPARE(f.Tables()->count(), 0);
    QCOMPARE(QString::fromStdString(f.Form().UtilitiesTable().DatabaseName()),
             f.Root() + "/empty");
    // A batch over the empty list does nothing.
    f.Click("Verify");
    // A batch over no rows sets no gauge maximum and writes no status.
    QCOMPARE(f.TableGauge()->MaxValue(), 0);
    QCOMPARE(f.Status(), QString("Version: 4.09"));
  }

  // For each button, the messages window is shown, but the gauge stays at 0/0 and the status keeps
  // the version text.
  void NoRowSelected() {
    TWindowFixture f;
    f.MakeTable("orders");
    f.Start();
    for (const char* button : {"Verify", "Repair", "Optimize"}) {
      f.Click(button);
      QVERIFY(f.Messages().isVisible());
      QCOMPARE(f.TableGauge()->MaxValue(), 0);
      QCOMPARE(f.TableGauge()->Progress(), 0);
      QCOMPARE(f.Status(), QString("Version: 4.09"));
    }
  }

  // Each row gives the button to click and the status text expected once the batch ends.
  void OtherVersionIsAnsweredAndSkipped_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("final_text");
    QTest::newRow("verify") << "Verify" << "The selected tables were successfully verified";
    QTest::newRow("repair") << "Repair" << "The selected tables were successfully repaired";
  }
  // Both tables are of the older version. Each gets one message, the gauge still counts both as
  // done, and the batch ends with the success text. After the batch the form is re-enabled, the
  // cursor override is removed, no log lines were written, and the OnVerifyLog and
  // OnRepairProgress handlers are unset.
  void OtherVersionIsAnsweredAndSkipped() {
    QFETCH(QString, button);
    QFETCH(QString, final_text);
    TWindowFixture f;
    f.MakeTable("old1");
    f.MakeTable("old2");
    varnex::testing::SetVersionByte(f.File("old1.dat"), varnex::testing::kOlderVersionCode);
    varnex::testing::SetVersionByte(f.File("old2.dat"), varnex::testing::kOlderVersionCode);
    f.Start();
    f.Select({"old1.dat", "old2.dat"});
    TModalAnswerer answers;
    f.Click(qPrintable(button));
    QCOMPARE(answers.Texts(), QStringList(2, "Table must be in Version 4.00 Format"));
    QCOMPARE(f.TableGauge()->MaxValue(), 2);
    QCOMPARE(f.TableGauge()->Progress(), 2);
    QCOMPARE(f.Status(), final_text);
    QVERIFY(f.Form().isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(f.MessageLines().isEmpty());
    QVERIFY(!f.Form().UtilitiesTable().OnVerifyLog);
    QVERIFY(!f.Form().UtilitiesTable().OnRepairProgress);
  }

  // The file is removed after Start, so it is still listed. The engine error stops the batch with
  // progress 1, so "later.dat" is never reached and the status is left empty. The form and cursor
  // are restored on this error path too.
  void MissingTableFileEndsTheBatchAfterCleanUp() {
    TWindowFixture f;
    f.MakeTable("gone");
    f.MakeTable("later");
    f.Start();
    f.Select({"gone.dat", "later.dat"});
    QFile::remove(f.Root() + "/gone.dat");
    TModalAnswerer answers;
    f.Click("Verify");
    QCOMPARE(answers.Texts().size(), 1);
    QVERIFY2(answers.Texts()[0].startsWith("VARNEX Engine Error # "),
             qPrintable(answers.Texts()[0]));
    QCOMPARE(f.TableGauge()->Progress(), 1);  // "later.dat" was not processed
    QCOMPARE(f.Status(), QString());
    QVERIFY(f.Form().isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void OptimizeCancelledEndsTheBatchSilently() {
    TWindowFixture f;
    f.MakeTable("a");
    f.MakeTable("b");
    f.Start();
    f.Select({"a.dat", "b.dat"});
    QString caption;
    // The callback runs on the modal dialog and presses its CancelBtn, recording the caption
    // first.
    TModalAnswerer answers([&](QDialog& dialog) {
      caption = dialog.windowTitle();
      dialog.findChild<QPushButton*>("CancelBtn")->click();
    });
    f.Click("Optimize");
    QCOMPARE(answers.DialogCount(), 1);
    QCOMPARE(caption, QString("Select Index for a.dat"));
    // The gauge is sized for both tables, but cancelling the first dialog leaves progress at 0 and
    // ends the batch without a second dialog.
    QCOMPARE(f.TableGauge()->MaxValue(), 2);
    QCOMPARE(f.TableGauge()->Progress(), 0);
    QCOMPARE(f.Status(), QString("Version: 4.09"));
    QVERIFY(f.Form().isEnabled());
  }

  // The handlers are called directly, without the engine. The Verify and Repair progress texts are
  // " <Action> table <name> - <text>...", with the gauge showing the percentage. OptimizeProgress
  // at 95 writes only the status, and at 100 adds an "Optimized table <name>..." line. The log
  // handlers append their text with "...".
  void ProgressAndLogHandlersWriteTheirTexts() {
    TWindowFixture f;
    f.Start();
    auto& form = f.Form();
    auto& table = form.UtilitiesTable();
    table.SetTableName("orders.dat");
    auto* gauge = f.Control<varnex::app::TGauge>("ProgressGauge");
    form.VerifyProgress(table, "Checking records", 40);
    QCOMPARE(f.Status(), QString(" Verifying table orders.dat - Checking records..."));
    QCOMPARE(gauge->Progress(), 40);
    form.RepairProgress(table, "Rebuilding indexes", 55);
    QCOMPARE(f.Status(), QString(" Repairing table orders.dat - Rebuilding indexes..."));
    QCOMPARE(gauge->Text(), QString("55%"));
    form.OptimizeProgress(table, 95);
    QCOMPARE(f.Status(), QString(" Optimizing table orders.dat..."));
    QVERIFY(f.MessageLines().isEmpty());
    form.OptimizeProgress(table, 100);
    form.VerifyLog(table, "Record 3 is damaged");
    form.RepairLog(table, "Record 3 is damaged, error fixed");
    QCOMPARE(f.MessageLines(), (QStringList{"Optimized table orders.dat...",
                                            "Record 3 is damaged...",
                                            "Record 3 is damaged, error fixed..."}));
  }

  // The marker path contains a space, so the quoted restart command also tests the quoting. The
  // command runs only after close, and QTRY waits up to 10 s because it may finish later.
  void RestartCommandStartsAfterClose() {
    TWindowFixture f;
    const QString marker = f.Root() + "/restarted mark";
    f.Start({"restart=touch \"" + marker + "\""});
    QVERIFY(!QFile::exists(marker));
    f.Form().close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
  }
};

// QTEST_MAIN creates the application and runs each private slot in turn.
QTEST_MAIN(TMainWindowTest)
#include "main_window_test.moc"
