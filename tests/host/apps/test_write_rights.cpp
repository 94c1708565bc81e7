// Who may write which table, kept by the data layer: every table the host and the modules declare names its
// write right in its catalogue entry, and every insert, update and delete of a user without it is refused
// before anything is written, naming the right, whichever door it comes through (TClientSQL, record sets,
// the record editor, the trading forms). Over the example organisation with the administrator "tester", the
// clerk "clerk" (the month-end rights) and "guest" (no right at all).
#include "host/apps/HostProgram.h"

#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/data/WriteRights.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordEditorWindow.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDateTime>
#include <QDirIterator>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QStringList MonthEndRights{"Import data", "Write access to sales person accounts", "Sales/Calculation", "Export data",
                                 "Show commissions on policies"};
const QStringList TradingModules{QStringLiteral("plugins/Forexa.so"), QStringLiteral("plugins/Pecuma.so")};

// Every catalogue file of the host and the modules in the source tree: the JSON files that declare tables.
QStringList CatalogueFiles() {
  QStringList files;
  for (const char* folder : {"host", "plugins/src", "trading"}) {
    QDirIterator it(TestDatabase::SourcePath(QLatin1String(folder)), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      // The host's own catalogue (change stamps) is always loaded by the data layer.
      if (path.endsWith(QLatin1String("host/data/catalogue/data.json"))) continue;
      if (QJsonDocument::fromJson(file.readAll()).object().contains(QStringLiteral("tables"))) files << path;
    }
  }
  files.sort();
  return files;
}

class WriteRightsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_write_rights"); }
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>();
    Admin({"init", "--examples"});
    Admin({"import", TestDatabase::SourcePath(QStringLiteral("examples/organisation/organisation.qvxml"))});
    Admin({"user", "add", "clerk"});
    Admin({"user", "add", "guest"});
    Admin(QStringList{"user", "grant", "clerk"} + MonthEndRights);
  }
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  void Admin(const QStringList& AArgs) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), QStringList{"--db", FTestDb->Url(), "--user", "tester", "--language", "en"} + AArgs);
    ASSERT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
  // A client of ALogin in ALanguage with the persons and general calculation modules (and the trading
  // modules with ATrading), its window shown.
  void StartClient(const QString& ALogin, const QString& ALanguage, bool ATrading = false) {
    FWindow.reset();
    FSession.reset();
    QStringList modules{BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))};
    if (ATrading)
      for (const QString& module : TradingModules) modules << BuildPath(module);
    StartClientSession(FSession, FMessages, FTestDb->Url(), modules, ALanguage, {}, ALogin);
    if (::testing::Test::HasFatalFailure()) return;
    FSession->Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());  // as nwmclient has it
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1200, 800);
    FWindow->show();
  }
  TDatabase& Db() { return FSession->Database(); }
  // The rows of the tables the reproductions write, every column: what a refusal must leave as it was.
  QStringList Stored() {
    QStringList rows;
    for (const char* table : {"nwm_products", "adresses", "forex_trades", "forex_producthandlerpip", "pcm_bookings", "pcm_calcsettings",
                              "nwm_globalsettings"}) {
      const TCatalogueSchema* schema = Db().Catalogue().FindSchema(QLatin1String(table));
      if (!schema) continue;  // a module not loaded
      QStringList fields;
      for (const TCatalogueField& field : schema->Fields)
        if (!field.IsGenerated()) fields << field.Name;
      rows += TableRows(Db(), QLatin1String(table), fields);
    }
    return rows;
  }
  TQVRecordEditorWindow* Editor() const {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(widget); editor && editor->isVisible()) return editor;
    return nullptr;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
};

// One value of the field's type for a row written by the test; ANumber makes it differ from every other row's.
QVariant TestValue(const TCatalogueField& AField, int ANumber) {
  switch (AField.Type) {
    case TDbType::Id:
    case TDbType::Integer: return qint64(900000 + ANumber);
    case TDbType::Float: return 0.5 + ANumber;
    case TDbType::Boolean: return false;
    case TDbType::DateTime: return QDateTime(QDate(2024, 1, 1).addDays(ANumber), QTime(0, 0));
    case TDbType::Blob: return QByteArray("blob");
    default: return QStringLiteral("w%1").arg(ANumber);
  }
}

// Every table the host and the modules declare names who may write it, and the data layer keeps to it: the
// guest (no right) inserts, updates and deletes nothing, through TClientSQL and a record set alike, each
// refusal naming the right (or, for the administrators' tables, that only an administrator may), and the
// table stays as it was; a user holding the table's right alone (an administrator for the administrators'
// tables) inserts, changes and deletes a row. A table without a declared write right fails here by name.
TEST_F(WriteRightsTest, EveryTableOfEveryModuleTakesItsWriteRight) {
  StartClient(QStringLiteral("tester"), QStringLiteral("en"), true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The writes go through a database without the modules' listeners (which check the rows' meaning), with
  // the host's rule of rights: the test is about the rule, not the rows.
  TDatabase db(FTestDb->Url(), CatalogueFiles());
  TCVBDynamicACLFilter::Install(db);
  const qint64 admin = TUserAccess::FindUser(db, QStringLiteral("tester"));
  const qint64 guest = TUserAccess::FindUser(db, QStringLiteral("guest"));
  QHash<QString, qint64> holders;  // a user holding only the right, by "module/right"
  int number = 0, tables = 0;
  for (const TCatalogueSchema* loaded : Db().Catalogue().Schemas()) {
    if (loaded->Kind != TCatalogueSchema::skTable) continue;
    ++tables;
    SCOPED_TRACE(loaded->Name.toStdString());
    EXPECT_NE(loaded->WriteRight, 0) << "the table declares no write right: its catalogue entry names one "
                                               "(\"writeright\": {\"module\", \"right\"} or {\"administrators\": true})";
    const TCatalogueSchema* schema = db.Catalogue().FindSchema(loaded->Name);
    ASSERT_NE(schema, nullptr) << "a table the session loads comes from a catalogue file in the source tree";
    const bool administrators = schema->WriteRight <= 0;
    const TGUID module = TGUID::fromString(schema->WriteRightModule);
    const QString says = administrators ? QStringLiteral("only an administrator may make them")
                                        : QStringLiteral("lacks the right \"%1\"").arg(TUserRights::Caption(module, schema->WriteRight, QStringLiteral("en")));
    qint64 holder = admin;
    if (!administrators) {
      const QString key = schema->WriteRightModule + u'/' + QString::number(schema->WriteRight);
      if (!holders.contains(key)) {
        const qint64 user = TUserAccess::AddUser(db, QStringLiteral("writer%1").arg(holders.size()), false);
        TUserAccess::Grant(db, user, module, schema->WriteRight);
        holders.insert(key, user);
      }
      holder = holders.value(key);
    }
    QStringList fields;
    for (const TCatalogueField& field : schema->Fields)
      if (!field.IsGenerated() && field.Name.compare(schema->KeyField, Qt::CaseInsensitive) != 0 && field.Name != TCatalogueSchema::RowVersionField())
        fields << field.Name;
    const auto insert = [&] {
      TClientSQL sql(db, schema->Name, csaInsert);
      ++number;
      for (const QString& name : fields) sql.AddField(name, TestValue(*schema->FindField(name), number));
      return sql.Execute();
    };
    const auto update = [&](qint64 AID) {
      TClientSQL sql(db, schema->Name, csaUpdate);
      sql.AddField(fields.first(), TestValue(*schema->FindField(fields.first()), ++number));
      sql.Filters().AddFilter(schema->KeyField, AID);
      return sql.Execute();
    };
    const auto remove = [&](qint64 AID) {
      TClientSQL sql(db, schema->Name, csaDelete);
      sql.Filters().AddFilter(schema->KeyField, AID);
      return sql.Execute();
    };
    qint64 row = -1;
    {
      TSystemAccessScope system;  // a row for the guest to try to change, written as a module's own work
      row = insert();
    }
    ASSERT_GT(row, 0);
    const QStringList before = TableRows(db, schema->Name, QStringList{schema->KeyField} + fields);
    {
      TUserAccessScope user(db, guest);
      const auto refused = [&](const char* AWhat, const std::function<void()>& AWrite) {
        try {
          AWrite();
          ADD_FAILURE() << AWhat << " of the guest was not refused";
        } catch (const Exception& e) {
          EXPECT_TRUE(e.Message().contains(says)) << AWhat << ": " << e.Message().toStdString();
        }
      };
      refused("insert", [&] { insert(); });
      refused("update", [&] { update(row); });
      refused("delete", [&] { remove(row); });
      TQVRecordSet rows(db, schema->Name);
      rows.Filters().AddFilter(schema->KeyField, row);
      {
        const TDoorReadScope read;  // the rows read past the table's read right: this test is about writes
        rows.Open();
      }
      ASSERT_EQ(rows.RecordCount(), 1);
      EXPECT_FALSE(rows.IsRecordUserWriteable(0));
      refused("edit", [&] { rows.Edit(); });
      refused("append", [&] { rows.Append(); });
      refused("record-set delete", [&] { rows.Delete(); });
    }
    EXPECT_EQ(TableRows(db, schema->Name, QStringList{schema->KeyField} + fields), before);
    {
      TUserAccessScope user(db, holder);
      const qint64 added = insert();
      EXPECT_GT(added, 0);
      EXPECT_EQ(update(added), 1);
      EXPECT_EQ(remove(added), 1);
      EXPECT_EQ(remove(row), 1);
    }
  }
  EXPECT_GT(tables, 100) << "the host's, the persons', the general calculation's and the trading modules' tables";
}

// A contract opened in the record editor by a reader of contracts (the expiration list's right) and by the
// clerk (month-end rights and that right), as
// `nwmclient --open nwm_products:ID` and "Datensatz / Datensatz öffnen" open it: its fields are read-only,
// OK is disabled, the window names the contracts form's right in the user's language; a change through the
// editor is refused and the contract, the customer's address and everything else stay as they were.
// A refusal names its table as the clerk's language names it: in a German client every table of the host
// and of every module has a German name.
TEST_F(WriteRightsTest, EveryTableIsNamedInTheClientsLanguage) {
  StartClient(QStringLiteral("tester"), QStringLiteral("de"), true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  QStringList unnamed;
  for (const TCatalogueSchema* table : Db().Catalogue().Schemas())
    if (table->Kind == TCatalogueSchema::skTable && Db().Catalogue().Caption(table->Name, QString()).isEmpty())
      unnamed << table->Name;
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
  EXPECT_EQ(Db().Catalogue().Caption(QStringLiteral("adresses"), QString()), QStringLiteral("Adressen"));
  EXPECT_EQ(Db().Catalogue().Caption(QStringLiteral("forex_trades"), QString()), QStringLiteral("Forex-Trades"));
}

TEST_F(WriteRightsTest, TheRecordEditorIsReadOnlyWithoutTheTablesRight) {
  // Users who read contracts (the expiration list's right) but may not write them.
  Admin({"user", "add", "reader"});
  Admin({"user", "grant", "reader", "Sales/Contracts Expirationlist"});
  Admin({"user", "grant", "clerk", "Sales/Contracts Expirationlist"});
  for (const char* login : {"reader", "clerk"})
    for (const char* language : {"de", "en"}) {
      SCOPED_TRACE(std::string(login) + " " + language);
      StartClient(QLatin1String(login), QLatin1String(language));
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      qint64 contract = -1;
      {
        TSystemAccessScope system;
        TClientSQL sql(Db(), QStringLiteral("nwm_products"), csaSelect);
        sql.AddField(QStringLiteral("id"));
        sql.Filters().AddFilter(QStringLiteral("pnumber"), QStringLiteral("AB1001"));
        ASSERT_EQ(sql.Execute(), 1);
        contract = sql.Rows().first().first().toLongLong();
      }
      const QStringList before = Stored();
      const QString opened = FWindow->OpenRecordForUser(QStringLiteral("nwm_products"), contract);
      ASSERT_TRUE(opened.isEmpty()) << opened.toStdString();
      TQVRecordEditorWindow* editor = Editor();
      ASSERT_NE(editor, nullptr);
      const TGUID persons("{14003704-5069-4B18-AA23-A71F76B231C2}");
      const QString right = TUserRights::Caption(persons, 3, QLatin1String(language));
      auto* reason = editor->findChild<QLabel*>(QStringLiteral("RecordReadOnly"));
      ASSERT_NE(reason, nullptr);
      EXPECT_TRUE(reason->isVisible());
      EXPECT_TRUE(reason->text().contains(right)) << reason->text().toStdString();
      EXPECT_TRUE(reason->text().contains(QLatin1String(login)));
      EXPECT_EQ(editor->ReadOnlyReason(), reason->text());
      ASSERT_NE(editor->FieldEdit(QStringLiteral("customerid")), nullptr);
      for (TQVFieldEdit* edit : editor->findChildren<TQVFieldEdit*>()) EXPECT_FALSE(edit->Editor()->isEnabled()) << edit->FieldName().toStdString();
      auto* buttons = editor->findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
      SaveScreenshot(editor, QStringLiteral("write-rights-record-editor-%1-%2").arg(QLatin1String(login), QLatin1String(language)));
      // Through the editor's own class, past the window: refused by the data layer.
      EXPECT_THROW(editor->Editor().SetValue(QStringLiteral("pnumber"), QStringLiteral("AB1001-X")), Exception);
      editor->accept();
      EXPECT_TRUE(editor->LastError().contains(right));
      editor->reject();
      EXPECT_EQ(Stored(), before);
    }
}

// The trading forms opened by the guest: "Erträge in PIP", its settlement settings and "Erträge in Prozent"
// offer no new, copy, save or delete and say which right they need; the commands below the buttons are
// refused and the settings' close stores nothing: trades, results, settings rows and the installation's
// settings stay as they were. The administrator's forms stay writable.
TEST_F(WriteRightsTest, TheTradingFormsAreReadOnlyWithoutTheirRights) {
  const TGUID forex("{E3A21B25-178B-4AD5-9ABC-5248307070D7}"), percent("{3740DB4F-51F5-441F-8300-D7D061995B6B}");
  for (const char* language : {"de", "en"}) {
    const bool german = QLatin1String(language) == QLatin1String("de");
    for (const char* login : {"guest", "tester"}) {
      SCOPED_TRACE(std::string(login) + " " + language);
      const bool guest = QLatin1String(login) == QLatin1String("guest");
      StartClient(QLatin1String(login), QLatin1String(language), true);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      const QStringList before = Stored();
      const QString sales = german ? QStringLiteral("Vertrieb") : QStringLiteral("Sales");
      const QString configuration = german ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration");
      const struct {
        QString Menu, Entry;
        TGUID Module;
        int Right;
        QStringList Buttons;
      } forms[] = {
          {sales, german ? QStringLiteral("Erträge in PIP") : QStringLiteral("Earnings in PIP"), forex, 100,
           {"btnNew", "btnCopy", "btnDelete", "btnPost", "btnCancel"}},
          {configuration, german ? QStringLiteral("Abrechnung Erträge in PIP") : QStringLiteral("Settlement of earnings in PIP"), forex, 101,
           {"btnAddHandler", "btnDeleteHandler"}},
          {sales, german ? QStringLiteral("Erträge in Prozent") : QStringLiteral("Earnings in percent"), percent, 100,
           {"btnNew", "btnCopy", "btnDelete", "btnPost", "btnCancel"}},
          {configuration, german ? QStringLiteral("Erträge in Prozent") : QStringLiteral("Earnings in percent"), percent, 101,
           {"btnAdd", "btnCopy", "btnDelete", "btnUp", "btnDown"}},
      };
      for (const auto& entry : forms) {
        SCOPED_TRACE(entry.Entry.toStdString());
        QWidget* form = ChooseMenuEntry(*FWindow, entry.Menu, entry.Entry);
        ASSERT_NE(form, nullptr);
        auto* reason = form->findChild<QLabel*>(QStringLiteral("lblReadOnly"));
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason->isVisible(), guest);
        if (guest) {
          EXPECT_TRUE(reason->text().contains(TUserRights::Caption(entry.Module, entry.Right, QLatin1String(language)))) << reason->text().toStdString();
          for (const QString& name : entry.Buttons) {
            auto* button = form->findChild<QToolButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            EXPECT_FALSE(button->isEnabled()) << name.toStdString();
          }
          SaveScreenshot(form, QStringLiteral("write-rights-%1-%2").arg(form->objectName(), QLatin1String(language)));
        }
        if (form->objectName() == QLatin1String("frmForexaConfig") && guest) {
          // What is typed into the settings is not stored when the form closes.
          auto* text = form->findChild<QLineEdit*>(QStringLiteral("edtPmtDescr"));
          ASSERT_NE(text, nullptr);
          EXPECT_FALSE(text->isEnabled());
          text->setText(QStringLiteral("changed"));
          form->close();
          QApplication::processEvents();
        }
      }
      if (guest) {
        // The commands below the disabled buttons: refused by the data layer.
        TQVRecordSet trades(Db(), QStringLiteral("forex_trades"));
        trades.Open();
        EXPECT_THROW(trades.Append(), Exception);
        TClientSQL blank(Db(), QStringLiteral("forex_trades"), csaInsert);
        blank.AddField(QStringLiteral("descr"), QStringLiteral("blank"));
        EXPECT_THROW(blank.Execute(), Exception);
        TClientSQL result(Db(), QStringLiteral("pcm_bookings"), csaInsert);
        result.AddField(QStringLiteral("descr"), QStringLiteral("blank"));
        EXPECT_THROW(result.Execute(), Exception);
        TClientSQL setting(Db(), QStringLiteral("forex_producthandlerpip"), csaInsert);
        setting.AddField(QStringLiteral("prtypeid"), 1);
        EXPECT_THROW(setting.Execute(), Exception);
        EXPECT_EQ(Stored(), before);
      }
    }
  }
}

}  // namespace
