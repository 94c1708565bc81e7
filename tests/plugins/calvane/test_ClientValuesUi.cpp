// What the desktop client takes of the values a clerk types and how it words the database's refusals
// (offscreen, German and English, on the example organisation; SQLite and PostgreSQL): an amount beyond
// the range of an amount is refused on every money column, naming it, and nothing is stored; a save while
// another connection holds the database is told at once and kept for a later save; a missing write right
// names the table in the clerk's language; a name pasted with tabs and line breaks is stored on one line;
// a new fixed booking shows its lists' entries.
#include "host/data/AccessScope.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DatabaseRefusal.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/UserAccess.h"
#include "host/ui/FormErrors.h"
#include "host/ui/PluginFormTabs.h"

#include "host/apps/HostProgram.h"

#include "CalvaneGridUi.h"
#include "ExampleClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

constexpr TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};

class ClientValuesUiTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ClientValuesUi"); }
  void SetUp() override {
    const QString language = QLatin1String(GetParam());
    StartExampleClient(language,
                       language == u"de" ? QStringLiteral("examples/organisation/de/organisation.qvxml")
                                         : QStringLiteral("examples/organisation/organisation.qvxml"),
                       QSize(1200, 760));
  }
  void TearDown() override { StopExampleClient(); }
  bool German() const { return FLanguage == u"de"; }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(German() ? ADe : AEn); }
  QStringList Rows(const QString& ATable, const QStringList& AFields) { return TableRows(FSession->Database(), ATable, AFields); }
  void Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    sql.Execute();
  }
  QString LastShown() const { return FMessages->Shown().isEmpty() ? QString() : FMessages->Shown().last(); }
  // A picture of the last message as the client's message box shows it.
  void SaveLastShown(const QString& AName) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("nwmclient"), LastShown(), QMessageBox::Ok, FWindow.get());
    box.show();
    QApplication::processEvents();
    SaveScreenshot(&box, AName + u'_' + FLanguage);
  }

  // Types AText into the cell of ARow and confirms it with Enter, as a clerk does.
  static void Confirm(TQVGridView* AGrid, int ARow, const QString& AField, const QString& AText) {
    const QModelIndex cell = AGrid->model()->index(ARow, Column(AGrid, AField));
    AGrid->setFocus();
    AGrid->setCurrentIndex(cell);
    AGrid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(AGrid->OpenCellEditor());
    ASSERT_NE(editor, nullptr) << AField.toStdString();
    editor->selectAll();
    QTest::keyClicks(editor, AText);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  static void Click(TQVGridView* AGrid, TQVGridView::TNavigatorButton AButton) {
    QTest::mouseClick(AGrid->NavigatorButton(AButton), Qt::LeftButton);
    QApplication::processEvents();
  }
  // The grid of AForm over ATable (a form may show several).
  static TQVGridView* GridOver(QWidget* AForm, const QString& ATable) {
    for (TQVGridView* grid : AForm->findChildren<TQVGridView*>())
      if (grid->RecordSet() && grid->RecordSet()->SchemaName().compare(ATable, Qt::CaseInsensitive) == 0) return grid;
    return nullptr;
  }
  TfrmPluginCalvaneFixedCalcRec* OpenFixedBookings() {
    return ChooseForm<TfrmPluginCalvaneFixedCalcRec>(*FWindow, T("Vertrieb", "Sales"), T("Fix-Buchungen", "Fixed bookings"),
                                                     QStringLiteral("frmPluginCalvaneFixedCalcRec"));
  }
};

// Each money column of the forms, typed into as a clerk types: an amount beyond 999,999,999,999.99 either
// side of zero, or one with more digits than a number keeps, is refused with the column's caption and the
// text as typed; the row stays as stored. The largest amount is stored as typed.
TEST_P(ClientValuesUiTest, AmountsBeyondTheRangeAreRefusedOnEveryMoneyColumn) {
  Insert("nwmgc_payoutsettings", {{"priority", 1}, {"descr", "Provision"}, {"payoutmode", 0}, {"payoutamount", 10}});
  const struct {
    const char* Menu[2];
    const char* Entry[2];
    const char* Table;
    const char* Field;
  } columns[] = {
      {{"Vertrieb", "Sales"}, {"Fix-Buchungen", "Fixed bookings"}, "nwmgc_fixedcalcrecords", "amount"},
      {{"Konfiguration", "Configuration"}, {"Auszahlungen", "Payouts"}, "nwmgc_payoutsettings", "payoutamount"},
      {{"Konfiguration", "Configuration"}, {"Auszahlungen", "Payouts"}, "nwmgc_payoutsettings", "payoutmax"},
  };
  const QString range = T("außerhalb des Bereichs eines Betrags", "beyond the range of an amount");
  const QString digits = T("mehr Ziffern, als eine Zahl genau fasst", "more digits than a number holds exactly");
  const struct {
    QString Typed;
    QString Refusal;
  } typed[] = {
      {T("999999999999999,99", "999999999999999.99"), range},
      {QStringLiteral("-99999999999999"), range},
      {QStringLiteral("1000000000000"), range},
      {T("-1.000.000.000.000,00", "-1,000,000,000,000.00"), range},
      {T("0,12345678901234567", "0.12345678901234567"), digits},
  };
  const int language = German() ? 0 : 1;
  for (const auto& column : columns) {
    SCOPED_TRACE(column.Field);
    QWidget* form = ChooseMenuEntry(*FWindow, QString::fromUtf8(column.Menu[language]), QString::fromUtf8(column.Entry[language]));
    ASSERT_NE(form, nullptr);
    TQVGridView* grid = GridOver(form, QLatin1String(column.Table));
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 0);
    const QString field = QLatin1String(column.Field);
    const QString caption = grid->model()->headerData(Column(grid, field), Qt::Horizontal).toString();
    EXPECT_NE(caption, field) << "the column's caption, not its name";
    const QStringList stored = Rows(QLatin1String(column.Table), {"id", field});
    for (const auto& [text, refusal] : typed) {
      SCOPED_TRACE(text.toStdString());
      const qsizetype shown = FMessages->Shown().size();
      FMessages->Expect(refusal);
      ASSERT_NO_FATAL_FAILURE(Confirm(grid, 0, field, text));
      QApplication::processEvents();  // the refusal, shown once the commit is over
      ASSERT_GT(FMessages->Shown().size(), shown) << "refused";
      EXPECT_TRUE(LastShown().startsWith(caption + QStringLiteral(": ")) && LastShown().contains(text) && LastShown().contains(refusal))
          << LastShown().toStdString();
      EXPECT_EQ(Rows(QLatin1String(column.Table), {"id", field}), stored);
      if (refusal == range) SaveLastShown(QStringLiteral("ClientAmountRefused_") + field);
      // The text stays in its editor for correcting; Esc drops it.
      if (QWidget* editor = grid->OpenCellEditor()) {
        EXPECT_EQ(qobject_cast<QLineEdit*>(editor) ? qobject_cast<QLineEdit*>(editor)->text() : QString(), text);
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
      }
      if (grid->RecordSet()->State() != rsBrowse) grid->RecordSet()->Cancel();
    }
    SaveLastShown(QStringLiteral("ClientAmountDigitsRefused_") + field);
    // The largest amount, stored as typed.
    const qsizetype shown = FMessages->Shown().size();
    ASSERT_NO_FATAL_FAILURE(Confirm(grid, 0, field, T("-999.999.999.999,99", "-999,999,999,999.99")));
    Click(grid, TQVGridView::nbPost);
    EXPECT_EQ(FMessages->Shown().size(), shown) << LastShown().toStdString();
    TClientSQL sql(FSession->Database(), QLatin1String(column.Table), csaSelect);
    sql.AddField(field);
    sql.Filters().AddFilter(QStringLiteral("id"), stored.first().section(u' ', 0, 0).toLongLong());
    sql.Execute();
    ASSERT_EQ(sql.Rows().size(), 1);
    EXPECT_EQ(sql.Rows().first().first().toDouble(), -999999999999.99);
    EXPECT_TRUE(FWindow->Forms().Close(FWindow->findChild<QTabWidget*>()->indexOf(form)));
  }
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
}

// The same rule for every door into a float column: a record set of every table refuses a number
// beyond the range (and one that is no number) naming the table and the column, and takes the range's
// ends.
TEST_P(ClientValuesUiTest, EveryFloatColumnOfEveryTableHoldsAnAmountInRange) {
  if (German()) GTEST_SKIP() << "the record sets speak no language";
  int checked = 0;
  for (const TCatalogueSchema* schema : FSession->Database().Catalogue().Schemas()) {
    if (schema->Kind != TCatalogueSchema::skTable || !schema->HasKey()) continue;
    QStringList floats;
    for (const TCatalogueField& field : schema->Fields)
      if (field.Type == TDbType::Float && !field.IsGenerated()) floats << field.Name;
    if (floats.isEmpty()) continue;
    SCOPED_TRACE(schema->Name.toStdString());
    TQVRecordSet rows(FSession->Database(), schema->Name);
    rows.Open();
    rows.Append();
    for (const QString& field : floats) {
      for (const double beyond : {1e12, -1e12, 1e15, -99999999999999.0}) {
        try {
          rows.SetValue(field, beyond);
          ADD_FAILURE() << field.toStdString() << " took " << beyond;
        } catch (const EDatabaseRefusal& e) {
          EXPECT_EQ(e.Kind(), EDatabaseRefusal::drOutOfRange);
          EXPECT_EQ(e.Table(), schema->Name);
          EXPECT_EQ(e.Field(), field);
        }
      }
      EXPECT_THROW(rows.SetValue(field, std::nan("")), Exception) << field.toStdString();
      EXPECT_NO_THROW(rows.SetValue(field, 999999999999.99)) << field.toStdString();
      EXPECT_NO_THROW(rows.SetValue(field, -999999999999.99)) << field.toStdString();
      ++checked;
    }
    rows.Cancel();
  }
  EXPECT_GT(checked, 40) << "the money columns of both modules";
}

// A save while another connection holds the database (SQLite: its write lock; PostgreSQL: the row) is
// told at once, in the clerk's language, instead of holding the window; the row stays as typed, and a
// later "Speichern" stores it once the other connection has ended.
TEST_P(ClientValuesUiTest, ASaveWhileTheDatabaseIsBusyIsToldAtOnceAndKeptForALaterSave) {
  auto* form = OpenFixedBookings();
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  ASSERT_EQ(grid->model()->rowCount(), 1);
  const qint64 id = grid->RecordSet()->Value(0, QStringLiteral("id")).toLongLong();
  const QStringList stored = Rows(QStringLiteral("nwmgc_fixedcalcrecords"), {"id", "amount"});

  std::unique_ptr<TDatabase> other = FTestDb->OpenAnother();
  TDbConnection& holder = other->Connection();
  if (FTestDb->IsPostgres()) {
    holder.Exec(QStringLiteral("BEGIN"));
    holder.Select(QStringLiteral("SELECT id FROM nwmgc_fixedcalcrecords WHERE id = ? FOR UPDATE"), {id}, [](const TDbRow&) {});
  } else {
    holder.Exec(QStringLiteral("BEGIN IMMEDIATE"));
  }
  // Typed and confirmed with Enter, which saves the row: told at once (the client waits half a second for
  // the lock), not after SQLite's 15 s or PostgreSQL's endless wait for the row.
  const qsizetype shown = FMessages->Shown().size();
  FMessages->Expect(T("Die Datenbank ist gerade belegt", "The database is busy"));
  QElapsedTimer clock;
  clock.start();
  ASSERT_NO_FATAL_FAILURE(Confirm(grid, 0, QStringLiteral("amount"), QStringLiteral("900")));
  QApplication::processEvents();  // the refusal, shown once the commit is over
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
  EXPECT_EQ(FMessages->Shown().size(), shown + 1) << "told once";
  EXPECT_TRUE(LastShown().startsWith(T("Die Datenbank ist gerade belegt", "The database is busy"))) << LastShown().toStdString();
  EXPECT_TRUE(LastShown().contains(T("Ihre Eingaben bleiben stehen", "your entries stay"))) << LastShown().toStdString();
  for (const char* word : {"locked", "lock timeout", "abgeholt", "fetch"})
    EXPECT_FALSE(LastShown().contains(QLatin1String(word), Qt::CaseInsensitive)) << LastShown().toStdString();
  SaveLastShown(QStringLiteral("ClientSaveWhileBusy"));
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_fixedcalcrecords"), {"id", "amount"}), stored);
  EXPECT_NE(grid->RecordSet()->State(), rsBrowse) << "the row stays as typed";
  EXPECT_EQ(grid->RecordSet()->AsFloat(QStringLiteral("amount")), 900.0);

  holder.Exec(QStringLiteral("COMMIT"));
  Click(grid, TQVGridView::nbPost);
  EXPECT_EQ(FMessages->Shown().size(), shown + 1) << FMessages->Shown().join(u'\n').toStdString();  // "Speichern" said nothing
  EXPECT_EQ(grid->RecordSet()->State(), rsBrowse);
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_fixedcalcrecords"), {"id", "amount"}), QStringList{QStringLiteral("%1 900").arg(id)});
}

// Small things a clerk meets on the fixed bookings: a change refused for a missing write right names the
// table in the clerk's language; a description pasted with tabs and line breaks is stored on one line; a
// new row shows the entries of its lists, not "0".
TEST_P(ClientValuesUiTest, FixedBookingsNameTheirTableTakeOneLineNamesAndStartWithListEntries) {
  auto* form = OpenFixedBookings();
  ASSERT_NE(form, nullptr);
  TQVGridView* grid = form->Grid();
  ASSERT_EQ(grid->model()->rowCount(), 1);

  const auto shown = [grid](int ARow, const char* AField) {
    return grid->model()->index(ARow, Column(grid, QLatin1String(AField))).data().toString();
  };
  Click(grid, TQVGridView::nbAppend);
  ASSERT_EQ(grid->RecordSet()->State(), rsInsert);
  EXPECT_EQ(shown(1, "calcmode"), T("Fixer Betrag", "Fixed amount"));
  EXPECT_EQ(shown(1, "bookingmode"), T("Brutto Ertrag buchen", "Book gross revenue"));
  EXPECT_EQ(shown(1, "invmode"), T("Investment mit Gewinn", "Investment with gain"));
  EXPECT_EQ(shown(1, "schednextmode"), T("Einmahlig", "Once"));
  SaveScreenshot(form, QStringLiteral("ClientFixedBookingNewRow_") + FLanguage);
  grid->RecordSet()->Cancel();
  QApplication::processEvents();

  // Pasted into the description: one line.
  const QModelIndex descr = grid->model()->index(0, Column(grid, QStringLiteral("descr")));
  grid->setFocus();
  grid->setCurrentIndex(descr);
  ASSERT_TRUE(grid->model()->setData(descr, QStringLiteral("Bonus\tJuni \r\n Team\n"), Qt::EditRole));
  Click(grid, TQVGridView::nbPost);
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_fixedcalcrecords"), {"descr"}), QStringList{QStringLiteral("Bonus Juni Team")});

  // Without the right to change fixed bookings (taken while the form is open; its cells then take
  // nothing): the refusal of a change names the table as the menu names it, in the clerk's language.
  const qint64 user = FSession->User()->UserID();
  TUserAccess::SetAdministrator(FSession->Database(), user, false);
  QString refusal;
  try {
    grid->RecordSet()->SetRecNo(0);
    grid->RecordSet()->Edit();
    ADD_FAILURE() << "edited without the right";
  } catch (const Exception& e) {
    refusal = FormErrorText(e);
  }
  {
    TSystemAccessScope setup;  // another administrator makes him one again
    TUserAccess::SetAdministrator(FSession->Database(), user, true);
  }
  EXPECT_TRUE(refusal.startsWith(T("Änderungen an \"Fix-Buchungen\": ", "Changes to \"Fixed bookings\": "))) << refusal.toStdString();
  EXPECT_TRUE(refusal.contains(T("fehlt das Recht", "lacks the right"))) << refusal.toStdString();
  FMessages->Expect(QString());
  FMessages->ShowMessage(mtError, refusal);
  SaveLastShown(QStringLiteral("ClientWriteRightRefused"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientValuesUiTest, ::testing::Values("de", "en"));

}  // namespace
