// Optimize batches on real tables: a table held by another process (before
// and after its index was chosen), a cancelled dialog, the "Optimized table"
// lines and their accumulation over batches.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "app/password_dialog.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "varnex/varnex_table.h"

#include "locking_child.h"
#include "window_fixture.h"

using varnex::testing::TLockingChild;
using varnex::testing::TModalAnswerer;
using varnex::testing::TWindowFixture;

namespace {

// Accepts the optimize dialog with its preselected row, or cancels it at
// the given 1-based call.
TModalAnswerer::TDialogHandler AcceptUntil(int cancel_at, int* calls) {
  // calls is raised before the comparison, so the first dialog is call 1 and a cancel_at of 0
  // never matches: every dialog is accepted.
  return [cancel_at, calls](QDialog& dialog) {
    ++*calls;
    if (*calls == cancel_at) {
      dialog.reject();
    } else {
      dialog.accept();
    }
  };
}

}  // namespace

class TEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void TableLockedBeforeTheDialogEndsTheBatchWithoutCleanUp() {
    TWindowFixture f;
    for (const char* name : {"a", "b", "c"}) f.MakeTable(name);
    f.Start();
    f.Select({"a.dat", "b.dat", "c.dat"});
    // Another process locks b.dat before the batch starts; Locked is checked first so the test
    // cannot pass without the lock.
    TLockingChild child(f.File("b.dat"));
    QVERIFY(child.Locked());
    int calls = 0;
    TModalAnswerer answers(AcceptUntil(0, &calls));
    f.Click("Optimize");
    // The dialog could not read b's indexes: the error leaves before the
    // table was started, so the gauge does not advance for it.
    QCOMPARE(calls, 1);
    // Exactly one message box, carrying the engine error, and the batch stops there.
    QCOMPARE(answers.Texts().size(), 1);
    QVERIFY2(answers.Texts()[0].startsWith("VARNEX Engine Error # "),
             qPrintable(answers.Texts()[0]));
    QCOMPARE(f.TableGauge()->Progress(), 1);
    // No c.dbk means c was never optimized: after the error the batch does not go on to the next
    // table.
    QVERIFY(!QFile::exists(f.Root() + "/c.dbk"));
    // The form is enabled again even though the batch ended on an error.
    QVERIFY(f.Form().isEnabled());
  }

  void TableLockedDuringTheBatchIsCleanedUpThenReported() {
    TWindowFixture f;
    for (const char* name : {"a", "b", "c"}) f.MakeTable(name);
    f.Start();
    f.Select({"a.dat", "b.dat", "c.dat"});
    // Declared before the answerer, whose handler captures it by reference, so the lock made
    // inside the handler outlives that handler.
    std::unique_ptr<TLockingChild> child;
    int calls = 0;
    TModalAnswerer answers([&](QDialog& dialog) {
      // Another program takes b after its index was chosen.
      if (++calls == 2) child = std::make_unique<TLockingChild>(f.File("b.dat"));
      dialog.accept();
    });
    f.Click("Optimize");
    QVERIFY(child != nullptr && child->Locked());
    QCOMPARE(calls, 2);
    QCOMPARE(answers.Texts().size(), 1);
    QVERIFY2(answers.Texts()[0].startsWith("VARNEX Engine Error # "),
             qPrintable(answers.Texts()[0]));
    QCOMPARE(f.TableGauge()->Progress(), 2);  // a, then b's clean-up; c never started
    QVERIFY(!QFile::exists(f.Root() + "/c.dbk"));
    // The batch leaves no status text, no override cursor and no progress handler on the utilities
    // table.
    QCOMPARE(f.Status(), QString());
    QVERIFY(f.Form().isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!f.Form().UtilitiesTable().OnOptimizeProgress);
  }

  void OptimizeCancelledOnTheSecondOfThree() {
    TWindowFixture f;
    for (const char* name : {"a", "b", "c"}) f.MakeTable(name);
    f.Start();
    f.Select({"a.dat", "b.dat", "c.dat"});
    int calls = 0;
    TModalAnswerer answers(AcceptUntil(2, &calls));
    f.Click("Optimize");
    QCOMPARE(calls, 2);
    // Only a was optimized; cancelling b's dialog ends the batch, so c is never reached.
    QVERIFY(QFile::exists(f.Root() + "/a.dbk"));
    QVERIFY(!QFile::exists(f.Root() + "/b.dbk"));
    QVERIFY(!QFile::exists(f.Root() + "/c.dbk"));
    QCOMPARE(f.TableGauge()->Progress(), 1);
    // The maximum stays at the three selected tables although only one finished.
    QCOMPARE(f.TableGauge()->MaxValue(), 3);
    QCOMPARE(f.Status(), QString());  // cleared after a, no final text
    QCOMPARE(f.MessageLines(), QStringList{"Optimized table a.dat..."});
  }

  void OneOptimizedLinePerTableAndLinesAccumulate() {
    TWindowFixture f;
    for (const char* name : {"a", "b"}) f.MakeTable(name);
    f.Start();
    f.Select({"a.dat", "b.dat"});
    int calls = 0;
    TModalAnswerer answers(AcceptUntil(0, &calls));
    f.Click("Optimize");
    const QStringList once{"Optimized table a.dat...", "Optimized table b.dat..."};
    QCOMPARE(f.MessageLines(), once);
    QCOMPARE(f.Status(), QString("The selected tables were successfully optimized"));
    f.Select({"a.dat", "b.dat"});
    f.Click("Optimize");
    // A second batch appends its lines to those of the first instead of replacing them.
    QCOMPARE(f.MessageLines(), once + once);
    QVERIFY(answers.Texts().isEmpty());
  }

  void PasswordsFromTheCommandLineOrTheDialog_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("typed");
    // With pwd2 on the command line nothing is typed, so no prompt is expected at all.
    QTest::newRow("pwd2 given") << QStringList{"pwd2=secret"} << QStringList{};
    QTest::newRow("asked for") << QStringList{} << QStringList{"secret"};
    // A wrong guess is followed by a second prompt that says the password was wrong.
    QTest::newRow("wrong, then right") << QStringList{} << QStringList{"guess", "secret"};
  }
  void PasswordsFromTheCommandLineOrTheDialog() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, typed);
    varnex::app::InstallPasswordDialog();
    TWindowFixture f;
    auto def = varnex::testing::IndexedDefinition();
    // The table is created with the password secret, so opening it needs that password.
    def.SetPassword("secret");
    varnex::testing::CreateTestTable(f.Root().toStdString(), "locked", def);
    f.Start(arguments);
    f.Select({"locked.dat"});
    struct TPrompt {
      QString title;
      QString prompt;
      bool says_wrong;
    };
    QList<TPrompt> prompts;
    TModalAnswerer answers([&](QDialog& dialog) {
      // Only the password dialog gets text typed; the optimize dialog is just accepted.
      if (auto* input = qobject_cast<varnex::app::TPasswordDialog*>(&dialog)) {
        prompts.push_back({input->windowTitle(), input->PromptLabel()->text(),
                           !input->WrongPasswordLabel()->isHidden()});
        // QStringList::value gives an empty string past the end, so a prompt beyond the typed
        // answers enters an empty password instead of failing.
        input->PasswordEdit()->setText(typed.value(prompts.size() - 1));
      }
      dialog.accept();
    });
    f.Click("Optimize");
    QVERIFY2(answers.Texts().isEmpty(), qPrintable(answers.Texts().join('|')));
    // One prompt per typed answer: none when pwd2 was given, two for the wrong-then-right row.
    QCOMPARE(prompts.size(), typed.size());
    for (int i = 0; i < prompts.size(); ++i) {
      QCOMPARE(prompts[i].title, QString("Enter password"));
      QCOMPARE(prompts[i].prompt, QString("Password for table locked.dat:"));
      // Only a prompt that follows a wrong answer says so.
      QCOMPARE(prompts[i].says_wrong, i > 0);
    }
    QCOMPARE(f.MessageLines(), QStringList{"Optimized table locked.dat..."});
    // Whichever way it came, the accepted password ends up in the default session's password list.
    const auto& passwords = varnex::TVARNEXEngine::Instance().DefaultSession().Passwords();
    QVERIFY(std::find(passwords.begin(), passwords.end(), "secret") != passwords.end());
  }
};

QTEST_MAIN(TEndToEndTest)
#include "end_to_end_test.moc"
