// The optimize index dialog on real tables: the pseudo-row, the details,
// a preselected index, double click and OK without a highlighted row.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/select_optimize_index_dlg.h"
#include "app_test_support.h"
#include "varnex/varnex_table.h"

using varnex::app::TSelectOptimizeIndexDlg;
using varnex::testing::TModalAnswerer;

namespace {

// Members are built in declaration order, so dir exists before the constructor body uses its path,
// and it is destroyed last, after the table and dialog. The constructor creates "items" from the
// given definition, or IndexedDefinition by default, and points the table at it.
struct TDialogCase {
  varnex::testing::TTempDir dir;
  varnex::TVARNEXTable table;
  TSelectOptimizeIndexDlg dialog;

  explicit TDialogCase(const varnex::TTableDefinition& def = varnex::testing::IndexedDefinition()) {
    varnex::testing::CreateTestTable(dir.path(), "items", def);
    table.SetDatabaseName(dir.path());
    table.SetTableName("items.dat");
  }
  // Returns the list texts in display order, the pseudo-row included.
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < dialog.AvailableIndexesListBox()->count(); ++i) {
      rows.push_back(dialog.AvailableIndexesListBox()->item(i)->text());
    }
    return rows;
  }
  // Looks up a detail edit by object name; if that name changes, findChild returns null and the
  // ->text() call dereferences it.
  QString Detail(const char* name) const {
    return dialog.findChild<QLineEdit*>(QLatin1String(name))->text();
  }
  // The order is fields, descending, case-insensitive, unique, which is the order the expected
  // lists in the tests follow.
  QStringList Details() const {
    return {Detail("KeyFieldsEdit"), Detail("KeyDescendingEdit"),
            Detail("KeyCaseInsensitiveEdit"), Detail("KeyUniqueEdit")};
  }
  // Sets the current row and also clicks it, so the details are refreshed through the mouse path
  // as well.
  void Highlight(int row) {
    auto* list = dialog.AvailableIndexesListBox();
    list->setCurrentRow(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }
};

}  // namespace

class TOptimizeDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void PrimaryIndexRowAndDetails() {
    TDialogCase c;
    c.dialog.PrepareIndexList(c.table);
    // Row 0 is the pseudo-row, and the secondary indexes follow it. The test pins the exact value
    // the pseudo-row stores under kMarkerRole.
    QCOMPARE(c.Rows(), (QStringList{"Primary Index", "ByName", "ByCode"}));
    QCOMPARE(c.dialog.AvailableIndexesListBox()
                 ->item(0)
                 ->data(TSelectOptimizeIndexDlg::kMarkerRole)
                 .toInt(),
             2147483647);
    QCOMPARE(c.dialog.AvailableIndexesListBox()->currentRow(), 0);
    c.dialog.show();
    QCOMPARE(c.Detail("KeyFieldsEdit"), QString("Id"));
    QCOMPARE(c.Detail("KeyUniqueEdit"), QString("Yes"));
    // Row 2, ByCode, shows Code, descending Yes, case-insensitive No, unique Yes.
    c.Highlight(2);
    QCOMPARE(c.Details(), (QStringList{"Code", "Yes", "No", "Yes"}));
    c.Highlight(1);
    QCOMPARE(c.Details(), (QStringList{"Name", "No", "Yes", "No"}));
    c.dialog.findChild<QPushButton*>("OKBtn")->click();
    QCOMPARE(c.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(c.dialog.SelectedIndexName(), QString("ByName"));

    // Prepared again, row 0 answers the empty name.
    c.dialog.PrepareIndexList(c.table);
    QCOMPARE(c.dialog.SelectedIndexName(), QString());
    c.dialog.show();
    c.dialog.accept();
    QCOMPARE(c.dialog.SelectedIndexName(), QString());
  }

  // With no primary index in the definition, the primary row's key fields read "RecordID".
  void DefaultPrimaryIndexOnTheRecordNumber() {
    varnex::TTableDefinition def;
    def.AddIntegerField("Id").AddStringField("Name", 10).AddIndex("ByName", {"Name"});
    TDialogCase c(def);
    c.dialog.PrepareIndexList(c.table);
    QCOMPARE(c.Rows(), (QStringList{"Primary Index", "ByName"}));
    c.dialog.show();
    QCOMPARE(c.Detail("KeyFieldsEdit"), QString("RecordID"));
  }

  void PreselectedSecondaryIndex() {
    TDialogCase c;
    // "bycode" in lower case still selects row 2, "ByCode", so the preselection matches names
    // without regard to case.
    c.table.SetIndexName("bycode");
    c.dialog.PrepareIndexList(c.table);
    QCOMPARE(c.dialog.AvailableIndexesListBox()->currentRow(), 2);
    c.dialog.show();
    QCOMPARE(c.Details(), (QStringList{"Code", "Yes", "No", "Yes"}));
  }

  // A double click accepts and closes the dialog with that row's name, and no OK press is needed.
  void DoubleClickChoosesTheRow() {
    TDialogCase c;
    c.dialog.PrepareIndexList(c.table);
    c.dialog.show();
    auto* list = c.dialog.AvailableIndexesListBox();
    const QPoint at = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(c.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!c.dialog.isVisible());
    QCOMPARE(c.dialog.SelectedIndexName(), QString("ByCode"));
  }

  void OkWithoutAHighlightedRowIsRefused() {
    TDialogCase c;
    c.dialog.PrepareIndexList(c.table);
    c.dialog.show();
    // With no current row, OK shows a message and leaves the dialog open; only Cancel closes it,
    // as Rejected.
    c.dialog.AvailableIndexesListBox()->setCurrentRow(-1);
    TModalAnswerer answers;
    c.dialog.findChild<QPushButton*>("OKBtn")->click();
    QCOMPARE(answers.Texts(), QStringList{"You must select an index first"});
    QVERIFY(c.dialog.isVisible());
    c.dialog.findChild<QPushButton*>("CancelBtn")->click();
    QVERIFY(!c.dialog.isVisible());
    QCOMPARE(c.dialog.result(), int(QDialog::Rejected));
  }
};

// QTEST_MAIN creates the application that the dialogs and the answerer need.
QTEST_MAIN(TOptimizeDialogTest)
#include "optimize_dialog_test.moc"
