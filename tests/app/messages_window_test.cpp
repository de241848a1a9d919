// The messages window: every line readable whatever its length and order,
// the log copied and saved line for line, and the window brought back from
// minimised by the toggle and by a batch.
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include "window_fixture.h"

using varnex::testing::TTempDir;
using varnex::testing::TWindowFixture;

namespace {

// The lines of a short session, with a long line between short ones: the
// row sizes must not follow the last line added.
QStringList SampleLines() {
  return {QStringLiteral("Optimized table a.dat..."),
          QString(200, QLatin1Char('x')) + QStringLiteral(" end of the long line..."),
          QStringLiteral("Grüße, ütf-8 line..."), QStringLiteral("Optimized table b.dat...")};
}

}  // namespace

class TMessagesWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryLineIsFullyVisible() {
    TWindowFixture f;
    f.Start();
    f.Form().StatusPanelClick();
    for (const QString& line : SampleLines()) f.Messages().AddLine(line);
    QApplication::processEvents();
    QListWidget* list = f.Messages().RepairLogListBox();
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i) {
      const QString text = list->item(i)->text();
      const int width = metrics.horizontalAdvance(text);
      widest = std::max(widest, width);
      // The row is as wide as its text.
      QVERIFY2(list->visualItemRect(list->item(i)).width() >= width, qPrintable(text));
    }
    // Scrolled fully right, the end of the longest line is in view.
    QScrollBar* bar = list->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(bar->maximum() + list->viewport()->width() >= widest);
    QCOMPARE(list->textElideMode(), Qt::ElideNone);
  }

  void CopyCopyAllAndSaveGiveExactlyTheLines() {
    TWindowFixture f;
    f.Start();
    for (const QString& line : SampleLines()) f.Messages().AddLine(line);
    const QString all = SampleLines().join('\n') + '\n';

    f.Messages().CopyAll();
    QCOMPARE(QGuiApplication::clipboard()->text(), all);

    QListWidget* list = f.Messages().RepairLogListBox();
    list->item(3)->setSelected(true);
    list->item(1)->setSelected(true);
    const QString selected = SampleLines()[1] + '\n' + SampleLines()[3] + '\n';
    f.Messages().CopySelected();
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
    // The Copy key copies every selected line, not just the current one.
    QGuiApplication::clipboard()->clear();
    f.Form().StatusPanelClick();
    QVERIFY(QTest::qWaitForWindowActive(&f.Messages()));
    list->setCurrentRow(3, QItemSelectionModel::NoUpdate);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);

    TTempDir dir;
    const QString file_name = QString::fromStdString(dir.path()) + "/log.txt";
    QString error;
    QVERIFY2(f.Messages().SaveLog(file_name, &error), qPrintable(error));
    QFile file(file_name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), all.toUtf8());
    // A file that cannot be written is reported, not silently skipped.
    QVERIFY(!f.Messages().SaveLog(QString::fromStdString(dir.path()) + "/no/such/log.txt",
                                  &error));
    QVERIFY2(error.contains("no/such/log.txt"), qPrintable(error));

    f.Messages().Clear();
    QVERIFY(f.Messages().Lines().isEmpty());
  }

  void ContextMenuOffersTheLogActions() {
    TWindowFixture f;
    f.Start();
    QStringList captions;
    for (const QAction* action : f.Messages().RepairLogListBox()->actions()) {
      if (!action->isSeparator()) captions.push_back(action->text());
    }
    QCOMPARE(captions, (QStringList{"&Copy", "Copy &All", "&Save Log...", "C&lear"}));
    QCOMPARE(f.Messages().RepairLogListBox()->contextMenuPolicy(), Qt::ActionsContextMenu);
  }

  void MinimisedWindowIsRestoredByToggleAndBatch() {
    TWindowFixture f;
    f.Start();
    f.Form().StatusPanelClick();
    QVERIFY(f.Messages().isVisible());
    // The toggle brings a minimised window back instead of closing it.
    f.Messages().showMinimized();
    QVERIFY(f.Messages().isMinimized());
    f.Form().StatusPanelClick();
    QVERIFY(f.Messages().isVisible());
    QVERIFY(!f.Messages().isMinimized());
    QVERIFY(!f.Form().MessagesHidden());
    // So does a batch, even one over no table.
    f.Messages().showMinimized();
    f.Click("Verify");
    QVERIFY(f.Messages().isVisible());
    QVERIFY(!f.Messages().isMinimized());
  }
};

QTEST_MAIN(TMessagesWindowTest)
#include "messages_window_test.moc"
