// Window layout at several font sizes: every window at least its design size,
// no button, check box or label narrower than its text, the status line
// whole at the default size, and window titles exactly the captions.
#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QTest>

#include "app/elided_label.h"
#include "app/password_dialog.h"
#include "varnex/varnex_table.h"
#include "window_fixture.h"

using varnex::testing::TWindowFixture;

namespace {

// Sets the application font for the life of the object.
class TFontGuard {
 public:
  explicit TFontGuard(int point_size) : saved_(QApplication::font()) {
    QFont font = saved_;
    font.setPointSize(point_size);
    QApplication::setFont(font);
  }
  ~TFontGuard() { QApplication::setFont(saved_); }
  TFontGuard(const TFontGuard&) = delete;
  TFontGuard& operator=(const TFontGuard&) = delete;

 private:
  QFont saved_;
};

// Names of the controls of `window` that are smaller than their text needs.
QStringList ClippedControls(QWidget& window) {
  QStringList clipped;
  auto check = [&](QWidget* control, QSize needed) {
    if (!control->isVisible()) return;
    if (control->width() < needed.width() || control->height() < needed.height()) {
      clipped.push_back(QStringLiteral("%1 in %2: %3x%4 < %5x%6")
                            .arg(control->objectName(), window.objectName())
                            .arg(control->width())
                            .arg(control->height())
                            .arg(needed.width())
                            .arg(needed.height()));
    }
  };
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    check(button, button->sizeHint());
  }
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (qobject_cast<varnex::app::TElidedLabel*>(label) != nullptr) continue;
    if (label->pixmap().isNull()) check(label, label->minimumSizeHint());
  }
  return clipped;
}

}  // namespace

class TWindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void NothingClippedAtAnyFontSize_data() {
    QTest::addColumn<int>("point_size");
    for (int size : {9, 12, 14}) QTest::addRow("%d pt", size) << size;
  }
  void NothingClippedAtAnyFontSize() {
    QFETCH(int, point_size);
    TFontGuard font(point_size);
    TWindowFixture f;
    f.MakeTable("customers");
    f.Start();
    f.Form().StatusPanelClick();
    f.Form().DirectorySelectorClick();
    auto& dialog = f.OptimizeDialog();
    f.Form().UtilitiesTable().SetTableName("customers.dat");
    dialog.PrepareIndexList(f.Form().UtilitiesTable());
    dialog.show();
    varnex::app::TPasswordDialog password("customers.dat", true);
    password.show();
    QApplication::processEvents();

    const std::pair<QWidget*, QSize> windows[] = {
        {&f.Form(), {187, 323}},
        {&f.Messages(), {312, 213}},
        {&f.Path(), {262, 288}},
        {&dialog, {361, 290}},
        {&password, {0, 0}}};
    for (const auto& [window, design] : windows) {
      QVERIFY2(window->width() >= design.width() && window->height() >= design.height(),
               qPrintable(window->objectName()));
      // Resizable, and never smaller than the design size.
      QVERIFY(window->minimumSize() != window->maximumSize());
      QVERIFY(window->minimumWidth() >= design.width());
      const QStringList clipped = ClippedControls(*window);
      QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
    }
    // The final texts fit the status line at the default size.
    auto* status = f.Control<varnex::app::TStatusPanel>("StatusPanel");
    for (const char* text : {varnex::app::kVerifiedText, varnex::app::kRepairedText,
                             varnex::app::kOptimizedText, "Version: 4.09"}) {
      status->setText(QLatin1String(text));
      QVERIFY2(!status->Elided(), text);
    }
    dialog.hide();
  }

  void NarrowStatusLineElidesOnlyThePainting() {
    TWindowFixture f;
    f.Start();
    auto* status = f.Control<varnex::app::TStatusPanel>("StatusPanel");
    const QString long_text =
        " Repairing table a_table_with_a_long_name.dat - Rebuilding the index ByCustomerName...";
    status->setText(long_text);
    f.Form().resize(f.Form().minimumSize());
    QApplication::processEvents();
    QVERIFY(status->Elided());
    QCOMPARE(status->text(), long_text);
    // Wide enough again: whole.
    f.Form().resize(status->fontMetrics().horizontalAdvance(long_text) * 2, f.Form().height());
    QApplication::processEvents();
    QVERIFY(!status->Elided());
  }

  void TitlesAreExactlyTheCaptions() {
    TWindowFixture f;
    f.Start();
    QCOMPARE(f.Form().windowTitle(),
             QString("Tavik VARNEX Maintenance (For Table Version 4.00)"));
    QCOMPARE(f.Messages().windowTitle(), QString("Messages"));
    QCOMPARE(f.Path().windowTitle(), QString("Select Database Manually"));
    QCOMPARE(f.OptimizeDialog().windowTitle(), QString("Select index for table optimization"));
    // No display name is set: the window system would append it to every
    // title. Without one, the display name follows the application name.
    const QString saved = QCoreApplication::applicationName();
    varnex::app::SetUpApplication();
    QCoreApplication::setApplicationName("probe");
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("probe"));
    QCoreApplication::setApplicationName(saved);
  }

  void DirectoryIsShownAndF5RefreshesTheList() {
    TWindowFixture f;
    f.MakeTable("a");
    f.Start();
    auto* directory = f.Control<varnex::app::TElidedLabel>("DirectoryLabel");
    QCOMPARE(directory->text(), QDir::toNativeSeparators(f.Root()));
    f.Select({"a.dat"});
    f.MakeTable("b");
    QCOMPARE(f.Tables()->count(), 1);
    f.Form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.Form()));
    QTest::keyClick(f.Tables(), Qt::Key_F5);
    QCOMPARE(f.Tables()->count(), 2);
    // The selection survives the refresh.
    QVERIFY(f.Tables()->item(0)->isSelected());
    QVERIFY(!f.Tables()->item(1)->isSelected());
  }
};

QTEST_MAIN(TWindowLayoutTest)
#include "window_layout_test.moc"
