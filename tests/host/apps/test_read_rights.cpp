// Who may read what, over the example organisation: every report source declares the right that reads it
// (a user without it reads nothing, its holder does, a refusal leaves the database as it was), the client's
// report menu offers only what its user may run, a seller's language menu changes his own language only,
// a restricted seller's own statement prints as it was delivered to him, a restricted seller's invoice
// matching files nothing on a look-alike contract, and two sellers see and take only their own rows through
// every report source, every way to open a row by id, every search mode and every import reference.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/data/WriteRights.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/RestDetailHandler.h"
#include "host/framework/RestService.h"
#include "host/framework/UserRights.h"
#include "host/framework/CVBLang.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/UserAccess.h"
#include "host/reporting/ReportingPlugin.h"
#include "host/ui/AddressCard.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/QVRecordSearchDialog.h"
#include "host/framework/FieldChoices.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/framework/RecordSearch.h"
#include "host/modules/AdrivoPlugin.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

const QString Refused = QStringLiteral("lacks the right");
const QString AdministratorsOnly = QStringLiteral("only administrators may read it");

class ReadRightsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_read_rights"); }
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>();
    Admin({"init", "--examples"});
    Admin({"import", Example("organisation/organisation.qvxml")});
    Admin({"user", "add", "clerk"});
    Admin({"user", "add", "guest"});
    Admin({"user", "grant", "clerk", "Sales/Calculation"});
  }
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  static QString Example(const QString& APath) { return TestDatabase::SourcePath(QStringLiteral("examples/") + APath); }
  static QStringList Modules() {
    return {BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so")),
            BuildPath(QStringLiteral("plugins/Forexa.so"))};
  }
  // nwmhost as ALogin with its modules and the forex module; in English unless ALanguage is empty (then the
  // user's own, else the installation's language).
  THostProgramRun Host(const QString& ALogin, const QStringList& AArgs, const QString& ALanguage = QStringLiteral("en")) {
    QStringList args{"--db", FTestDb->Url(), "--user", ALogin, "--formats", "en", "--today", "2024-05-02", "--module",
                     BuildPath(QStringLiteral("plugins/Forexa.so"))};
    if (!ALanguage.isEmpty()) args << "--language" << ALanguage;
    return RunHostProgram(QStringLiteral("nwmhost"), args + AArgs);
  }
  void Admin(const QStringList& AArgs) {
    const THostProgramRun run = Host(QStringLiteral("tester"), AArgs);
    ASSERT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
  std::unique_ptr<TDatabase> Open() {
    QStringList catalogues;
    for (const char* file : {"host/framework/catalogue/framework.json", "host/framework/catalogue/users.json", "host/modules/catalogue/addresses.json",
                             "plugins/src/persons/data/catalogue.json", "plugins/src/persons/data/calculation.json"})
      catalogues << TestDatabase::SourcePath(QLatin1String(file));
    return std::make_unique<TDatabase>(FTestDb->Url(), catalogues);
  }
  // The lines of AAfter that differ from ABefore and the reverse: empty when the database stayed as it was.
  static QString Changed(const QStringList& ABefore, const QStringList& AAfter) {
    QStringList changed;
    for (const QString& line : AAfter)
      if (!ABefore.contains(line)) changed << QStringLiteral("+ ") + line.left(300);
    for (const QString& line : ABefore)
      if (!AAfter.contains(line)) changed << QStringLiteral("- ") + line.left(300);
    return changed.join(u'\n');
  }
  // Every row of every table of the database: what a refusal must leave as it was.
  QStringList Everything() {
    auto db = Open();
    QSqlDatabase& connection = db->Connection().Database();
    QStringList tables = db->Dialect().ExistingTables(connection);
    tables.sort();
    QStringList rows;
    for (const QString& table : tables) {
      QStringList columns = db->Dialect().ExistingColumns(connection, table).keys();
      columns.sort();
      QStringList quoted;
      for (const QString& column : columns) quoted << TDbDialect::Quote(column);
      QStringList lines;
      db->Connection().Select(QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(u','), TDbDialect::Quote(table)), {}, [&](const TDbRow& ARow) {
        QStringList values;
        for (int c = 0; c < columns.size(); ++c) values << ARow.value(c).toString();
        lines << values.join(u'|');
      });
      lines.sort();
      for (const QString& line : lines) rows << table + u':' + line;
    }
    return rows;
  }
  // The report sources nwmhost lists: identifier, caption and template source identifiers.
  struct TSource {
    QString ID, Caption;
    QStringList TemplateSources;
  };
  QList<TSource> Sources() {
    const THostProgramRun list = Host(QStringLiteral("tester"), {"report"});
    EXPECT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    QList<TSource> sources;
    static const QRegularExpression source(QStringLiteral("^  (\\{[0-9A-Fa-f-]+\\})  (.*)$")), templateSource(QStringLiteral("^    (\\S+)  \\d+ "));
    for (const QString& line : list.Out.split(u'\n')) {
      if (const auto m = source.match(line); m.hasMatch())
        sources.append({m.captured(1), m.captured(2), {}});
      else if (const auto t = templateSource.match(line); t.hasMatch() && !sources.isEmpty())
        sources.last().TemplateSources << t.captured(1);
    }
    return sources;
  }
  QStringList Menu(const QString& ATitle) const {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == ATitle && section->menu()) {
        QStringList entries;
        for (QAction* action : section->menu()->actions()) entries << action->text();
        return entries;
      }
    return {};
  }
  void StartClient(const QString& ALogin, const QString& ALanguage) {
    FWindow.reset();
    FSession.reset();
    StartClientSession(FSession, FMessages, FTestDb->Url(), Modules(), ALanguage, {}, ALogin);
    if (::testing::Test::HasFatalFailure()) return;
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1200, 800);
    FWindow->show();
  }
  QString File(const QString& AName) const { return FDir.filePath(AName); }
  // Two sellers of the example organisation with their own contracts and customers, as the admin guide's role
  // makes them (their contracts and their customers by the row filters, "Read addresses", the contracts form)
  // and the journal's right: Sam (address 4) holds AB1001 and C-2002 of Paula in Salzburg (6) and Business AG
  // (8), and the documented OWNCONTRACTACL besides; Mia (3) holds MIA-3 (contract 3) of Paula in Wien (7). Both
  // read Aurum Insurance (5), the insurer of every contract. The journal has an entry on each customer and on
  // each seller's contract; Paula in Salzburg is related to Paula in Wien and to Business AG.
  void TwoSellers() {
    const QString mias = File(QStringLiteral("mia.qvxml"));
    QFile document(mias);
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("<qvxmldata><nwm_contract importsource=\"ORG\"><nwm_contract_item nwm_contract_ident=\"c3\" pnumber=\"MIA-3\" "
                   "prtypeid=\"Life\" customerid=\"K-2\" customerid--sourcefield=\"custnumber\" ownerid=\"ORG-2\" ownerid--sourcefield=\"custnumber\" "
                   "societyid=\"Aurum Insurance\" currencyid=\"1\" startdate=\"2024-01-01\"/></nwm_contract></qvxmldata>");
    document.close();
    Admin({"import", mias});
    {
      auto db = Open();
      const auto journal = [&](qint64 AOwner, qint64 AContract, const char* ASubject) {
        TClientSQL entry(*db, QStringLiteral("crm_actions"), csaInsert);
        entry.AddField(QStringLiteral("ownerid"), AOwner);
        if (AContract > 0) entry.AddField(QStringLiteral("contractid"), AContract);
        entry.AddField(QStringLiteral("subject"), QLatin1String(ASubject));
        entry.Execute();
      };
      journal(7, 0, "Paula Wien: health claim letter");
      journal(6, 0, "Paula Salzburg: welcome letter");
      journal(7, 3, "MIA-3: policy sent");
      journal(6, 1, "AB1001: policy sent");
      for (const qint64 related : {7, 8}) {
        TClientSQL relation(*db, QStringLiteral("adr_relations"), csaInsert);
        relation.AddField(QStringLiteral("addressid"), 6);
        relation.AddField(QStringLiteral("relatedaddressid"), related);
        relation.Execute();
      }
    }
    for (const auto& [login, address] : {std::pair{"sam", "4"}, std::pair{"mia", "3"}}) {
      Admin({"user", "add", login});
      Admin({"acl", login, "--address", address, "--grant", "SALESPERSONCONTRACTACL", "--grant", "OWNCONTRACTCUSTACL"});
      Admin({"user", "grant", login, "Sales/Contracts Overview", "Read addresses", "Write customer journals and deliver documents", "Import data"});
    }
    Admin({"acl", "sam", "--grant", "OWNCONTRACTACL"});
  }
  // What each seller must never read, and what he must read, of the other's and his own rows.
  static QStringList OwnRows(const QString& ALogin) {
    return ALogin == u"sam" ? QStringList{"AB1001", "C-2002", "Business AG", "Paula (Salzburg)", "Weg 4", "welcome letter"}
                            : QStringList{"MIA-3", "Paula (Wien)", "Ring 9", "health claim letter"};
  }
  static QStringList OthersRows(const QString& ALogin) { return OwnRows(ALogin == u"sam" ? QStringLiteral("mia") : QStringLiteral("sam")); }
  // The keys of the table's rows the user reads (his scope), or every row's (administrator).
  static QSet<qint64> Keys(TDatabase& ADb, const QString& ATable) {
    const QString key = ADb.Catalogue().Schema(ATable).KeyField;
    TQVRecordSet rows(ADb, ATable);
    rows.SetSelectFields({key});
    rows.Open();
    QSet<qint64> keys;
    for (int row = 0; row < rows.RecordCount(); ++row) keys.insert(rows.Value(row, key).toLongLong());
    return keys;
  }
  QString Read(const QString& AName) const {
    QFile file(File(AName));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("no file");
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  QTemporaryDir FDir;
};

// Every table the host and the modules declare names who reads it, and the data layer keeps to it: the guest
// (no right) reads no table but those every user reads (settings and value lists), each refusal naming the
// right; a user holding one declared right alone reads the table. Every REST path refuses the guest with 403,
// naming the right, and answers an administrator. A table without a declared read right fails here by name.
TEST_F(ReadRightsTest, EveryTableAndEveryRestPathTakesItsReadRight) {
  StartClient(QStringLiteral("tester"), QStringLiteral("en"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TDatabase& db = FSession->Database();
  const qint64 guest = TUserAccess::FindUser(db, QStringLiteral("guest"));
  QHash<QString, qint64> holders;  // a user holding only the right, by "module/right"
  int tables = 0;
  for (const TCatalogueSchema* schema : db.Catalogue().Schemas()) {
    if (schema->Kind != TCatalogueSchema::skTable) continue;
    ++tables;
    SCOPED_TRACE(schema->Name.toStdString());
    EXPECT_FALSE(schema->ReadRights.isEmpty()) << "the table declares no read right: its catalogue entry names one (\"readright\": "
                                                  "{\"module\", \"right\"}, a list of them, {\"users\": true} or {\"administrators\": true})";
    bool everyUser = false;
    for (const TCatalogueSchema::TReadRight& right : schema->ReadRights) {
      everyUser = everyUser || right.Right == TCatalogueSchema::ReadByUsers;
      if (right.Right <= 0) continue;
      const QString key = right.Module + u'/' + QString::number(right.Right);
      if (!holders.contains(key)) {
        const qint64 user = TUserAccess::AddUser(db, QStringLiteral("reader%1").arg(holders.size()), false);
        TUserAccess::Grant(db, user, TGUID::fromString(right.Module), right.Right);
        holders.insert(key, user);
      }
      TUserAccessScope holder(db, holders.value(key));
      EXPECT_EQ(ReadRefusal(db, schema->Name), QString()) << key.toStdString();
    }
    TUserAccessScope scope(db, guest);
    const QString refusal = ReadRefusal(db, schema->Name);
    if (everyUser) {
      EXPECT_EQ(refusal, QString());
    } else {
      EXPECT_TRUE(refusal.contains(QStringLiteral("lacks the right")) || refusal.contains(QStringLiteral("only an administrator")))
          << refusal.toStdString();
      TQVRecordSet rows(db, schema->Name);
      EXPECT_THROW(rows.Open(), Exception);
    }
  }
  EXPECT_GT(tables, 100);

  // Every REST master with a row, its details listed, each detail read: 403 to the guest, 200 to an administrator.
  TCVBCustomRestService service(db);
  const QByteArray guestToken = "Bearer " + TCVBCustomRestService::NewToken(db, guest).toLatin1();
  const QByteArray adminToken = "Bearer " + TCVBCustomRestService::NewToken(db, TUserAccess::FindUser(db, QStringLiteral("tester"))).toLatin1();
  QStringList masters = THostRegistries::Current()->RestDetailHandlers.Names();
  masters.removeDuplicates();
  ASSERT_FALSE(masters.isEmpty());
  int paths = 0;
  for (const QString& master : masters) {
    SCOPED_TRACE(master.toStdString());
    const TCatalogueSchema* schema = db.Catalogue().FindSchema(master);
    ASSERT_NE(schema, nullptr);
    TClientSQL first(db, master, csaSelect);
    first.AddField(schema->KeyField);
    if (first.Execute() == 0) continue;
    const qint64 id = first.Rows().first().value(0).toLongLong();
    const QString row = QStringLiteral("/api/%1/%2").arg(master).arg(id);
    QStringList path{row, row + QStringLiteral("/details")};
    const TRestResponse listed = service.Handle("GET", row + QStringLiteral("/details"), {}, adminToken);
    ASSERT_EQ(listed.Status, 200);
    for (const QJsonValue& detail : listed.Body.value(QStringLiteral("details")).toArray()) {
      const QString name = detail.toObject().value(QStringLiteral("name")).toString();
      const TCatalogueSchema* detailSchema = db.Catalogue().FindSchema(detail.toObject().value(QStringLiteral("schema")).toString());
      EXPECT_TRUE(detailSchema && (detailSchema->Kind != TCatalogueSchema::skTable || !detailSchema->ReadRights.isEmpty()))
          << name.toStdString() << ": its table declares no read right";
      path << row + QStringLiteral("/details/") + name;
    }
    for (const QString& p : path) {
      ++paths;
      const TRestResponse refused = service.Handle("GET", p, {}, guestToken);
      EXPECT_EQ(refused.Status, 403) << p.toStdString();
      const QString error = refused.Body.value(QStringLiteral("error")).toString();
      EXPECT_TRUE(error.contains(QStringLiteral("lacks the right")) || error.contains(QStringLiteral("only an administrator")))
          << p.toStdString() << ": " << error.toStdString();
      EXPECT_EQ(service.Handle("GET", p, {}, adminToken).Status, 200) << p.toStdString();
    }
  }
  EXPECT_GT(paths, 3);
}

// Every command that prints rows, run by the guest (no right at all): refused, or left without the rows he may
// not read, naming the right that reads them; nothing of the rows is printed.
TEST_F(ReadRightsTest, EveryCommandThatPrintsRowsRefusesAUserWithoutRights) {
  const QString right = QStringLiteral("lacks the right"), adminOnly = QStringLiteral("administrator");
  const struct {
    QStringList Args;
    int ExitCode;
    QString Says;
  } cases[] = {
      {{"periods", "1"}, 1, QStringLiteral("\"Sales/Contracts Overview\"")},
      {{"address-list", "1"}, 1, QStringLiteral("\"Read addresses\" (Adressen/101)")},
      {{"search", "adresses", "--mode", "{EBFBBE82-B784-4118-8789-FF674B69448D}", "Paula"}, 1, QStringLiteral("\"Read addresses\"")},
      {{"reminders"}, 0, right},
      {{"commissions"}, 1, right},
      {{"passes"}, 1, right},
      {{"log", "1"}, 1, right},
      {{"export", "--part", "nwm_payout", "--out", File("payouts.qvxml")}, 1, right},
      {{"user", "list"}, 1, adminOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.join(u' ').toStdString());
    const THostProgramRun run = Host(QStringLiteral("guest"), c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
    for (const char* row : {"AB1001", "Paula", "Private", "Middle"}) EXPECT_FALSE(run.Out.contains(QLatin1String(row))) << run.Out.toStdString();
  }
  EXPECT_FALSE(QFile::exists(File("payouts.qvxml")));
}

// A seller with the rights the admin guide gives a seller (the contracts form and "Read addresses", his own
// contracts and their customers by the row filters) reads his own contract and its customer through REST,
// periods, address-list and search, and no one else's (the record editor does not show another's contract); a
// login without any right is refused at each of them, naming the right.
TEST_F(ReadRightsTest, ASellerReadsHisOwnContractsThroughEveryDoor) {
  {
    auto db = Open();
    TClientSQL other(*db, QStringLiteral("nwm_products"), csaUpdate);
    other.AddField(QStringLiteral("ownerid"), 3);  // C-2002 is Mia's; AB1001 stays Sam's
    other.Filters().AddFilter(QStringLiteral("pnumber"), QStringLiteral("C-2002"));
    ASSERT_EQ(other.Execute(), 1);
  }
  Admin({"user", "add", "sam"});
  Admin({"acl", "sam", "--address", "4", "--grant", "SALESPERSONCONTRACTACL", "--grant", "OWNCONTRACTCUSTACL"});
  Admin({"user", "grant", "sam", "Sales/Contracts Overview", "Read addresses"});
  const QString nameSearch = QStringLiteral("{EBFBBE82-B784-4118-8789-FF674B69448D}");

  const THostProgramRun own = Host(QStringLiteral("sam"), {"periods", "1"});
  EXPECT_EQ(own.ExitCode, 0) << own.Err.toStdString();
  EXPECT_TRUE(own.Out.contains(QStringLiteral("AB1001"))) << own.Out.toStdString();
  const THostProgramRun others = Host(QStringLiteral("sam"), {"periods", "2"});
  EXPECT_EQ(others.ExitCode, 1);
  EXPECT_FALSE(others.Out.contains(QStringLiteral("C-2002"))) << others.Out.toStdString();
  const THostProgramRun list = Host(QStringLiteral("sam"), {"address-list", "1"});
  EXPECT_EQ(list.ExitCode, 0) << list.Err.toStdString();
  EXPECT_TRUE(list.Out.contains(QStringLiteral("Private"))) << list.Out.toStdString();
  EXPECT_FALSE(list.Out.contains(QStringLiteral("Business AG"))) << list.Out.toStdString();
  const THostProgramRun customer = Host(QStringLiteral("sam"), {"search", "adresses", "--mode", nameSearch, "Paula"});
  EXPECT_EQ(customer.ExitCode, 0) << customer.Err.toStdString();
  EXPECT_TRUE(customer.Out.contains(QStringLiteral("1 row found"))) << customer.Out.toStdString();
  const THostProgramRun hidden = Host(QStringLiteral("sam"), {"search", "adresses", "--mode", nameSearch, "Business"});
  EXPECT_EQ(hidden.ExitCode, 0) << hidden.Err.toStdString();
  EXPECT_TRUE(hidden.Out.contains(QStringLiteral("0 rows found"))) << hidden.Out.toStdString();

  // The record editor opens his own contract (the client started as he starts it).
  const THostProgramRun editor = RunHostProgram(QStringLiteral("nwmclient"), {"--db", FTestDb->Url(), "--user", "sam", "--language", "en",
                                                                               "--print-menu", "--open", "nwm_products:1"});
  EXPECT_EQ(editor.ExitCode, 0) << editor.Err.toStdString();
  EXPECT_TRUE(editor.Out.startsWith(QStringLiteral("nwm_products:1: 1\n"))) << editor.Out.toStdString();

  StartClient(QStringLiteral("tester"), QStringLiteral("en"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TDatabase& db = FSession->Database();
  TCVBCustomRestService service(db);
  const auto token = [&](const char* ALogin) { return "Bearer " + TCVBCustomRestService::NewToken(db, TUserAccess::FindUser(db, QLatin1String(ALogin))).toLatin1(); };
  const QByteArray sam = token("sam"), guest = token("guest");
  EXPECT_EQ(service.Handle("GET", QStringLiteral("/api/nwm_products/1"), {}, sam).Status, 200);
  EXPECT_EQ(service.Handle("GET", QStringLiteral("/api/nwm_products/2"), {}, sam).Status, 404);
  const TRestResponse refused = service.Handle("GET", QStringLiteral("/api/nwm_products/1"), {}, guest);
  EXPECT_EQ(refused.Status, 403);
  EXPECT_TRUE(refused.Body.value(QStringLiteral("error")).toString().contains(QStringLiteral("\"Sales/Contracts Overview\"")))
      << refused.Body.value(QStringLiteral("error")).toString().toStdString();

  // The record editor, opened as the user opens it.
  StartClient(QStringLiteral("sam"), QStringLiteral("en"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const QString another = FWindow->OpenRecordForUser(QStringLiteral("nwm_products"), 2);
  EXPECT_TRUE(another.contains(QStringLiteral("hidden"))) << another.toStdString();
  StartClient(QStringLiteral("guest"), QStringLiteral("en"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const QString refusal = FWindow->OpenRecordForUser(QStringLiteral("nwm_products"), 1);
  EXPECT_TRUE(refusal.contains(QStringLiteral("\"Sales/Contracts Overview\""))) << refusal.toStdString();
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget != FWindow.get() && widget->isVisible() && qobject_cast<QDialog*>(widget)) << widget->metaObject()->className();
}

// Every template source of every report source the modules register: the guest (no right) is refused before
// anything is read, naming the right, and the database stays as it was; a user granted that right alone is
// not refused. A source that names no right reads for administrators only: the trades list, while its form
// opens without a right.
TEST_F(ReadRightsTest, EveryReportSourceIsReadWithItsRightOnly) {
  const QList<TSource> sources = Sources();
  ASSERT_GE(sources.size(), 10);
  // The guest first, every refusal leaving the database as it was.
  QHash<QString, QString> rightOf;  // "ID TEMPLATE-SOURCE": the right the refusal names ("" for administrators only)
  const QStringList before = Everything();
  for (const TSource& source : sources)
    for (const QString& templateSource : source.TemplateSources) {
      SCOPED_TRACE((source.Caption + u' ' + templateSource).toStdString());
      const THostProgramRun guest =
          Host(QStringLiteral("guest"), {"report", "--source", source.ID, "--template-source", templateSource, "--out", File("guest.csv")});
      EXPECT_EQ(guest.ExitCode, 1);
      EXPECT_TRUE(guest.Err.contains(Refused) || guest.Err.contains(AdministratorsOnly)) << guest.Err.toStdString();
      EXPECT_FALSE(QFile::exists(File("guest.csv")));
      const QRegularExpressionMatch right = QRegularExpression(QStringLiteral("\\(([^()]+/\\d+)\\); an administrator can grant it")).match(guest.Err);
      rightOf.insert(source.ID + u' ' + templateSource, right.hasMatch() ? right.captured(1) : QString());
    }
  EXPECT_EQ(Changed(before, Everything()), QString());
  // Then a user granted the named right alone (administrators where none is named) is not refused.
  QHash<QString, QString> holders;  // right: login
  QStringList administratorsOnly;
  for (const TSource& source : sources)
    for (const QString& templateSource : source.TemplateSources) {
      SCOPED_TRACE((source.Caption + u' ' + templateSource).toStdString());
      const QString right = rightOf.value(source.ID + u' ' + templateSource);
      QString holder = QStringLiteral("tester");
      if (right.isEmpty()) {
        if (!administratorsOnly.contains(source.Caption)) administratorsOnly << source.Caption;
      } else if (holders.contains(right)) {
        holder = holders.value(right);
      } else {
        holder = QStringLiteral("reader%1").arg(holders.size() + 1);
        holders.insert(right, holder);
        Admin({"user", "add", holder});
        Admin({"user", "grant", holder, right});
      }
      const THostProgramRun held = Host(holder, {"report", "--source", source.ID, "--template-source", templateSource, "--out", File(holder + ".csv")});
      EXPECT_FALSE(held.Err.contains(Refused) || held.Err.contains(AdministratorsOnly)) << holder.toStdString() << ": " << held.Err.toStdString();
    }
  EXPECT_TRUE(administratorsOnly.isEmpty() || administratorsOnly == QStringList{QStringLiteral("Forex")}) << administratorsOnly.join(u',').toStdString();
}

// The contract accounts' statement, which "statements contracts" writes with the run form's right: refused to
// the guest on the command line, in English and German, the database as before; the clerk prints every
// contract's bookings.
TEST_F(ReadRightsTest, TheContractAccountsAreReadWithTheStatementRunsRight) {
  const QStringList args{"report", "--source", "{0DEA4398-582D-42A4-ACD8-1ECAD82E3AE4}", "--template-source", "0", "--out"};
  const QStringList before = Everything();
  const THostProgramRun english = Host(QStringLiteral("guest"), args + QStringList{File("en.pdf")});
  EXPECT_EQ(english.ExitCode, 1);
  EXPECT_TRUE(english.Err.contains("Report \"Contract accounts\": The user \"guest\" lacks the right \"Sales/Calculation\" (Finanzvertrieb/4); an "
                                   "administrator can grant it"))
      << english.Err.toStdString();
  const THostProgramRun german = Host(QStringLiteral("guest"), args + QStringList{File("de.pdf")}, QStringLiteral("de"));
  EXPECT_EQ(german.ExitCode, 1);
  EXPECT_TRUE(german.Err.contains("Bericht \"Vertragskonten\": Dem Benutzer \"guest\" fehlt das Recht")) << german.Err.toStdString();
  EXPECT_EQ(Changed(before, Everything()), QString());
  EXPECT_FALSE(QFile::exists(File("en.pdf")) || QFile::exists(File("de.pdf")));
  const THostProgramRun clerk = Host(QStringLiteral("clerk"), args + QStringList{File("clerk.pdf")});
  EXPECT_EQ(clerk.ExitCode, 0) << clerk.Err.toStdString();
  EXPECT_TRUE(QFile::exists(File("clerk.pdf")));
}

// The client's report menu, in German and English: nothing for the guest, the run form's sources for the
// clerk, every source for the administrator; every registered source declares who reads it.
TEST_F(ReadRightsTest, TheReportMenuOffersWhatItsUserMayRun) {
  const struct {
    const char* Login;
    const char* Language;
    QStringList Entries;
  } cases[] = {
      {"guest", "de", {}},
      {"guest", "en", {}},
      {"clerk", "de",
       {"Vertragskonten: Kontoauszug", "Vertragskonten: Einzelbuchung", "Personen: Kontoauszug", "Personen: Downline", "Personen: Kontolisten"}},
      {"clerk", "en",
       {"Contract accounts: Statement of account", "Contract accounts: Single booking", "Persons: Statement of account", "Persons: Downline",
        "Persons: Account lists"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Login) + ' ' + c.Language);
    StartClient(QLatin1String(c.Login), QLatin1String(c.Language));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Menu(QLatin1String(c.Language) == u"en" ? QStringLiteral("Reports") : QStringLiteral("Berichte")), c.Entries);
  }
  StartClient(QStringLiteral("tester"), QStringLiteral("en"));
  ASSERT_FALSE(HasFatalFailure());
  int entries = 0;
  for (TReportingPlugin* source : TReportingPlugin::Sources()) {
    EXPECT_TRUE(source->ReadRight.has_value()) << source->Caption(QStringLiteral("en")).toStdString();
    // ... and the table whose row filters its rows take.
    const TCatalogueSchema* rows = FSession->Database().Catalogue().FindSchema(source->RowsTable);
    EXPECT_TRUE(rows && rows->Kind == TCatalogueSchema::skTable) << source->Caption(QStringLiteral("en")).toStdString() << ": \"" << source->RowsTable.toStdString() << '"';
    entries += int(source->TemplateSources().size());
  }
  EXPECT_EQ(Menu(QStringLiteral("Reports")).size(), entries);
  StartClient(QStringLiteral("clerk"), QStringLiteral("de"));
  ASSERT_FALSE(HasFatalFailure());
  for (QAction* section : FWindow->menuBar()->actions())
    if (section->text() == u"Berichte") {
      section->menu()->popup(FWindow->mapToGlobal(QPoint(300, 30)));
      QApplication::processEvents();
      SaveScreenshot(section->menu(), QStringLiteral("read-rights-report-menu-clerk-de"));
      section->menu()->hide();
    }
}

// A seller holding only the run form's right switches the client to English: his own language changes (his
// next client and nwmhost speak English), the installation's stays German for every other user, and only an
// administrator sets the installation's language.
TEST_F(ReadRightsTest, TheLanguageMenuOfASellerChangesHisOwnLanguage) {
  Admin({"user", "add", "sam"});
  Admin({"user", "grant", "sam", "Sales/Calculation"});
  Admin({"language", "de"});
  const auto installation = [this] { return TGlobalSettings(*Open()).ReadString(QStringLiteral("HOST"), QStringLiteral("LANGUAGE")); };
  const auto speaks = [this](const char* ALogin) {
    const THostProgramRun run = Host(QLatin1String(ALogin), {"report"}, QString());
    return run.Out.startsWith(QStringLiteral("Report sources")) ? QStringLiteral("en")
           : run.Out.startsWith(QStringLiteral("Berichtsquellen")) ? QStringLiteral("de")
                                                                   : run.Out + run.Err;
  };
  ASSERT_EQ(speaks("sam"), QStringLiteral("de"));
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    const bool english = QLatin1String(language) == u"en";
    StartClient(QStringLiteral("sam"), english ? QStringLiteral("de") : QStringLiteral("en"));
    ASSERT_FALSE(HasFatalFailure());
    QAction* action = FWindow->findChild<QAction*>(QStringLiteral("actLanguage_") + QLatin1String(language));
    ASSERT_TRUE(action);
    action->trigger();
    QApplication::processEvents();
    EXPECT_EQ(TCVBLang::ActiveLanguage(), QLatin1String(language));
    EXPECT_FALSE(Menu(english ? QStringLiteral("Reports") : QStringLiteral("Berichte")).isEmpty());
    SaveScreenshot(FWindow.get(), QStringLiteral("read-rights-language-sam-") + QLatin1String(language));
    FWindow.reset();
    FSession.reset();
    TCVBLang::SetLanguageOverride(QString());
    EXPECT_EQ(installation(), QStringLiteral("de"));
    EXPECT_EQ(speaks("sam"), QLatin1String(language));
    EXPECT_EQ(speaks("tester"), QStringLiteral("de"));
    EXPECT_EQ(speaks("clerk"), QStringLiteral("de"));
  }
  // The installation's language is an administrator's: the seller is refused and nothing changes.
  const QStringList before = Everything();
  const THostProgramRun refused = Host(QStringLiteral("sam"), {"language", "en"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains("only an administrator sets the installation's language; \"sam\" is none")) << refused.Err.toStdString();
  EXPECT_EQ(Changed(before, Everything()), QString());
  Admin({"language", "en"});
  EXPECT_EQ(speaks("clerk"), QStringLiteral("en"));
}

// Sam, restricted to his own contracts, prints his own statement of account as the statement run delivered it
// to him (the contracts and customers of his bookings that his filter hides included).
TEST_F(ReadRightsTest, ARestrictedSellersOwnStatementIsTheOneDeliveredToHim) {
  Admin({"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config", Example(QStringLiteral("igb2b/commissions.ini")),
         Example(QStringLiteral("organisation/statement-5.4.xml"))});
  Admin({"commissions", "assign", "1", "AB1001"});
  Admin({"calc", "--to", "2024-04-30"});
  Admin({"user", "add", "sam"});
  Admin({"acl", "sam", "--address", "4", "--grant", "SALESPERSONCONTRACTACL"});
  Admin({"user", "grant", "sam", "Sales/Calculation"});
  // C-2002 becomes Mia's: its bookings on Sam's account stay his, the contract is hidden from him.
  {
    auto db = Open();
    TClientSQL other(*db, QStringLiteral("nwm_products"), csaUpdate);
    other.AddField(QStringLiteral("ownerid"), 3);
    other.Filters().AddFilter(QStringLiteral("pnumber"), QStringLiteral("C-2002"));
    other.Execute();
  }
  const auto statement = [this](const char* ALogin, const char* APerson) {
    const QString file = File(QStringLiteral("%1-%2.csv").arg(QLatin1String(ALogin), QLatin1String(APerson)));
    return Host(QLatin1String(ALogin), {"report", "--source", "{BE46071B-8427-4E6F-8669-6CEB857DE2B5}", "--template-source", "0", "--param",
                                        QStringLiteral("Report_AddressID=") + QLatin1String(APerson), "--param", "Report_FromDate=2024-04-01",
                                        "--param", "Report_ToDate=2024-04-30", "--out", file});
  };
  ASSERT_EQ(statement("clerk", "4").ExitCode, 0);
  const THostProgramRun own = statement("sam", "4");
  ASSERT_EQ(own.ExitCode, 0) << own.Err.toStdString();
  EXPECT_EQ(Read("sam-4.csv"), Read("clerk-4.csv"));
  EXPECT_TRUE(Read("sam-4.csv").contains(QStringLiteral("\"C-2002\",\"Business AG\""))) << Read("sam-4.csv").toStdString();
}

// A premium invoice of policy "X-1-11" names Paula Private of Weg 4, whose contract is Mia's. Sam, restricted to
// his contracts, has the look-alike "X-11-1" of the other Paula Private: his matching leaves the invoice open
// (no contract, no customer guessed); the administrator, who sees both, files it on "X-1-11".
TEST_F(ReadRightsTest, ARestrictedSellersInvoiceMatchingFilesNothingOnALookAlike) {
  auto db = Open();
  const auto customer = [&](const char* ANumber) {
    const QStringList rows = TableRows(*db, QStringLiteral("adresses"), {"id", "custnumber"}).filter(QRegularExpression(QStringLiteral(" %1$").arg(QLatin1String(ANumber))));
    return rows.isEmpty() ? qint64(-1) : rows.first().section(u' ', 0, 0).toLongLong();
  };
  const qint64 paula = customer("K-1"), paula2 = customer("K-2");
  ASSERT_GT(paula, 0);
  ASSERT_GT(paula2, 0);
  const auto contract = [&](const char* ANumber, const char* ANew, qint64 ACustomer, qint64 AOwner) {
    TClientSQL sql(*db, QStringLiteral("nwm_products"), csaUpdate);
    sql.AddField(QStringLiteral("pnumber"), QLatin1String(ANew));
    sql.AddField(QStringLiteral("customerid"), ACustomer);
    sql.AddField(QStringLiteral("ownerid"), AOwner);
    sql.AddField(QStringLiteral("societyid"), 5);
    sql.Filters().AddFilter(QStringLiteral("pnumber"), QLatin1String(ANumber));
    sql.Execute();
  };
  contract("AB1001", "X-1-11", paula, 3);
  contract("C-2002", "X-11-1", paula2, 4);
  QFile example(Example(QStringLiteral("igb2b/billing-5.21.xml")));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(example.readAll());
  text.replace(QStringLiteral("<contractNo>B-521</contractNo>"), QStringLiteral("<contractNo>X-1-11</contractNo>"));
  QFile billing(File(QStringLiteral("billing.xml")));
  ASSERT_TRUE(billing.open(QIODevice::WriteOnly));
  billing.write(text.toUtf8());
  billing.close();
  Admin({"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config", Example(QStringLiteral("igb2b/billing.ini")), billing.fileName()});
  Admin({"user", "add", "sam"});
  Admin({"acl", "sam", "--address", "4", "--grant", "SALESPERSONCONTRACTACL", "--grant", "OWNCONTRACTCUSTACL"});
  // A seller's rights: he matches invoices to the contracts and customers he reads.
  Admin({"user", "grant", "sam", "Sales/Premium invoices", "Sales/Contracts Overview", "Read addresses"});
  const THostProgramRun sam = Host(QStringLiteral("sam"), {"assign-invoices"});
  EXPECT_EQ(sam.ExitCode, 0) << sam.Err.toStdString();
  EXPECT_TRUE(sam.Out.contains(QStringLiteral("invoice 1 (X-1-11): contract -, customer -"))) << sam.Out.toStdString();
  EXPECT_TRUE(sam.Out.contains(QStringLiteral("0 with a contract, 1 without"))) << sam.Out.toStdString();
  EXPECT_EQ(TableRows(*db, QStringLiteral("nwm_contractinvoices"), {"contractno", "contractid", "guessedcustomerid"}),
            QStringList{QStringLiteral("X-1-11  ")});
  const THostProgramRun admin = Host(QStringLiteral("tester"), {"assign-invoices"});
  EXPECT_EQ(admin.ExitCode, 0) << admin.Err.toStdString();
  const QStringList linked = TableRows(*db, QStringLiteral("nwm_contractinvoices"), {"contractno", "contractid"});
  EXPECT_EQ(linked, QStringList{QStringLiteral("X-1-11 1")});
}

// Every template source of every report source, run by each of two sellers: no row of the other seller's
// contracts, customers or journal is printed (the journal's entries on an address alone follow the address);
// each reads his own journal. Every source declares the table whose row filters its rows take.
TEST_F(ReadRightsTest, EveryReportSourcePrintsEachSellerOnlyHisOwnRows) {
  ASSERT_NO_FATAL_FAILURE(TwoSellers());
  const QList<TSource> sources = Sources();
  ASSERT_GE(sources.size(), 10);
  for (const char* login : {"sam", "mia"}) {
    int printed = 0;
    for (const TSource& source : sources)
      for (const QString& templateSource : source.TemplateSources) {
        SCOPED_TRACE((QLatin1String(login) + u' ' + source.Caption + u' ' + templateSource).toStdString());
        const QString file = File(QStringLiteral("%1-%2-%3.csv").arg(QLatin1String(login), source.ID.mid(1, 8), templateSource));
        const THostProgramRun run = Host(QLatin1String(login), {"report", "--source", source.ID, "--template-source", templateSource, "--out", file});
        if (run.ExitCode != 0) continue;  // a source his rights do not read (refused before anything is read)
        ++printed;
        QString text = Read(QFileInfo(file).fileName());
        for (int band = 2; QFile::exists(File(QFileInfo(file).completeBaseName() + QStringLiteral("-%1.csv").arg(band))); ++band)
          text += Read(QFileInfo(file).completeBaseName() + QStringLiteral("-%1.csv").arg(band));
        for (const QString& other : OthersRows(QLatin1String(login))) EXPECT_FALSE(text.contains(other)) << other.toStdString() << "\n" << text.toStdString();
        if (source.ID == u"{8A4D2F61-7C3B-4E90-B5A8-0F1E6D2C9B47}")
          for (const QString& own : OwnRows(QLatin1String(login)))
            if (own.contains(u':') || own.endsWith(QStringLiteral("letter"))) EXPECT_TRUE(text.contains(own)) << own.toStdString() << "\n" << text.toStdString();
      }
    EXPECT_GE(printed, 5) << login;
  }
  // Sam's journal report, as the issue of the journal's entries on addresses alone showed it.
  const THostProgramRun journal = Host(QStringLiteral("sam"), {"report", "--source", "{8A4D2F61-7C3B-4E90-B5A8-0F1E6D2C9B47}", "--template-source", "0",
                                                               "--out", File(QStringLiteral("journal.csv"))});
  ASSERT_EQ(journal.ExitCode, 0) << journal.Err.toStdString();
  EXPECT_FALSE(Read(QStringLiteral("journal.csv")).contains(QStringLiteral("Paula Wien"))) << Read(QStringLiteral("journal.csv")).toStdString();
  EXPECT_TRUE(Read(QStringLiteral("journal.csv")).contains(QStringLiteral("Paula Salzburg: welcome letter"))) << Read(QStringLiteral("journal.csv")).toStdString();
}

// Every way to open a row by its id, for a seller: the client's --open, "Datensatz öffnen", the address card
// and REST answer a row of the other seller's "does not exist or is hidden from you" and open nothing; the
// client goes on and says so in a box, in English and German. His own rows open. The card's related-address
// menu names only addresses he sees, and the data layer refuses a contract naming a customer hidden from him,
// so Mia's customer stays Mia's (REST still answers 404).
TEST_F(ReadRightsTest, ARowOpenedByIdIsOneTheUserSees) {
  ASSERT_NO_FATAL_FAILURE(TwoSellers());
  const auto client = [this](const QStringList& AArgs) {
    return RunHostProgram(QStringLiteral("nwmclient"), QStringList{"--db", FTestDb->Url(), "--print-menu"} + AArgs);
  };
  const struct {
    const char* Login;
    const char* Language;
    const char* Target;
    const char* Answer;
    const char* Says;
  } opens[] = {
      {"sam", "en", "adresses:7", "adresses:7: 0", "The record adresses:7 cannot be shown: it does not exist or is hidden from you"},
      {"sam", "de", "adresses:7", "adresses:7: 0", "Der Datensatz adresses:7 kann nicht angezeigt werden: es gibt ihn nicht, oder er ist für Sie nicht sichtbar"},
      {"sam", "en", "nwm_products:3", "nwm_products:3: 0", "it does not exist or is hidden from you"},
      {"mia", "en", "adresses:6", "adresses:6: 0", "it does not exist or is hidden from you"},
      {"guest", "en", "adresses:6", "adresses:6: 0", "\"Read addresses\""},
      {"sam", "en", "adresses:6", "adresses:6: 1", ""},
      {"sam", "en", "adresses:5", "adresses:5: 1", ""},
      {"mia", "en", "nwm_products:3", "nwm_products:3: 1", ""},
  };
  for (const auto& o : opens) {
    SCOPED_TRACE(std::string(o.Login) + ' ' + o.Target + ' ' + o.Language);
    const THostProgramRun run = client({"--user", o.Login, "--language", o.Language, "--open", o.Target});
    EXPECT_TRUE(run.Out.startsWith(QLatin1String(o.Answer) + u'\n')) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, *o.Says ? 1 : 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(o.Says))) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QLatin1String(o.Language) == u"de" ? QStringLiteral("Datensatz") : QStringLiteral("Record"))) << "the menu follows";
  }

  StartClient(QStringLiteral("sam"), QStringLiteral("en"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TDatabase& db = FSession->Database();
  // The window: a hidden address opens no card (so it offers no "New contract"), his own does.
  EXPECT_TRUE(FWindow->OpenRecordForUser(QStringLiteral("adresses"), 7).contains(QStringLiteral("hidden from you")));
  EXPECT_EQ(FWindow->findChildren<TQVAddressCard*>().size(), 0);
  EXPECT_EQ(FWindow->OpenRecordForUser(QStringLiteral("adresses"), 6), QString());
  EXPECT_EQ(FWindow->findChildren<TQVAddressCard*>().size(), 1);
  // "Datensatz öffnen": the other seller's contract is said hidden in a box, and no editor opens.
  FMessages->Expect(QStringLiteral("hidden from you"));
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<TQVOpenRecordDialog*>(QApplication::activeModalWidget())) {
      dialog->TableBox()->setCurrentIndex(dialog->TableBox()->findData(QStringLiteral("nwm_products")));
      dialog->IDEdit()->setText(QStringLiteral("3"));
      dialog->accept();
    }
  });
  driver.start(10);
  FWindow->findChild<QAction*>(QStringLiteral("actOpenRecord"))->trigger();
  driver.stop();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
  for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible() && qobject_cast<TQVRecordEditorWindow*>(widget));
  // The card's related addresses ("Kunde umteilen"): Business AG, never Paula in Wien.
  {
    const int owner = 0;  // declares nothing: its own owner
    TAdrivoPlugin addresses(&owner);
    QStringList related;
    for (const TAdrivoPlugin::TRelatedAddress& address : addresses.RelatedAddresses(6)) related << QString::number(address.ID);
    EXPECT_EQ(related, QStringList{QStringLiteral("8")});
  }
  // Writing: a contract naming Mia's customer is refused in words, naming no row; one naming his own customer
  // and the insurer is stored.
  const auto contract = [&](qint64 ACustomer, const char* ANumber) {
    TQVRecordSet contracts(db, QStringLiteral("nwm_products"));
    contracts.SetFilter(QStringLiteral("id"), -1);
    contracts.Open();
    contracts.Append();
    contracts.SetValue(QStringLiteral("pnumber"), QLatin1String(ANumber));
    contracts.SetValue(QStringLiteral("customerid"), ACustomer);
    contracts.SetValue(QStringLiteral("ownerid"), 4);
    contracts.SetValue(QStringLiteral("societyid"), 5);
    try {
      contracts.Post();
    } catch (const Exception& e) {
      contracts.Cancel();
      return e.Message();
    }
    return QString();
  };
  const QString refused = contract(7, "S-7");
  EXPECT_EQ(refused, QStringLiteral("\"Contracts\": the field \"Customer\" names no row of \"Addresses\" that you may see."));
  EXPECT_EQ(contract(6, "S-6"), QString());
  {
    TSystemAccessScope every;
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_products"), {"pnumber", "customerid"}).filter(QStringLiteral("S-")), QStringList{QStringLiteral("S-6 6")});
  }

  // REST by id, every master: each row answers the seller 200 when he reads it, else 404 saying so.
  TCVBCustomRestService service(db);
  QStringList masters = THostRegistries::Current()->RestDetailHandlers.Names();
  masters.removeDuplicates();
  ASSERT_FALSE(masters.isEmpty());
  int hidden = 0;
  for (const char* login : {"sam", "mia"}) {
    const QByteArray token = "Bearer " + TCVBCustomRestService::NewToken(db, TUserAccess::FindUser(db, QLatin1String(login))).toLatin1();
    for (const QString& master : masters) {
      if (!ReadRefusal(db, master).isEmpty()) continue;
      QSet<qint64> all, seen;
      {
        TSystemAccessScope every;
        all = Keys(db, master);
      }
      {
        TUserAccessScope user(db, TUserAccess::FindUser(db, QLatin1String(login)));
        if (!ReadRefusal(db, master).isEmpty()) continue;
        seen = Keys(db, master);
      }
      for (const qint64 id : all) {
        SCOPED_TRACE((QLatin1String(login) + u' ' + master + u'/' + QString::number(id)).toStdString());
        const TRestResponse answer = service.Handle("GET", QStringLiteral("/api/%1/%2").arg(master).arg(id), {}, token);
        EXPECT_EQ(answer.Status, seen.contains(id) ? 200 : 404);
        if (!seen.contains(id)) {
          ++hidden;
          EXPECT_EQ(answer.Body.value(QStringLiteral("error")).toString(), QStringLiteral("it does not exist or is hidden from you"));
        }
      }
    }
  }
  EXPECT_GE(hidden, 4);
  const QByteArray sam = "Bearer " + TCVBCustomRestService::NewToken(db, TUserAccess::FindUser(db, QStringLiteral("sam"))).toLatin1();
  EXPECT_EQ(service.Handle("GET", QStringLiteral("/api/adresses/7"), {}, sam).Status, 404);
  EXPECT_EQ(service.Handle("GET", QStringLiteral("/api/adresses/6"), {}, sam).Status, 200);
}

// Every search mode of every table and view, found by enumeration, for each seller: what a mode finds is what
// it finds for an administrator among the rows the seller reads, never a row hidden from him (a contract
// number found through another seller's contract included), and his own rows are found.
TEST_F(ReadRightsTest, EverySearchModeFindsOnlyRowsTheUserSees) {
  ASSERT_NO_FATAL_FAILURE(TwoSellers());
  StartClient(QStringLiteral("tester"), QStringLiteral("en"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TDatabase& db = FSession->Database();
  const QStringList texts{"AB1001", "MIA-3", "C-2002", "K-1", "K-2", "Paula", "Business", "Private Paula", "1", "3", "6", "7"};
  int modes = 0, found = 0;
  for (const TCatalogueSchema* schema : db.Catalogue().Schemas()) {
    if (!schema->HasKey() || TQuickSearch::Modes(db, schema->Name).isEmpty()) continue;
    TRecordSearch administrator(db, schema->Name);
    for (const char* login : {"sam", "mia"}) {
      TUserAccessScope user(db, TUserAccess::FindUser(db, QLatin1String(login)));
      if (!ReadRefusal(db, schema->Name).isEmpty()) continue;
      const QSet<qint64> visible = Keys(db, schema->Name);
      TRecordSearch search(db, schema->Name);
      for (int mode = 0; mode < search.Modes().size(); ++mode) {
        if (search.Modes()[mode].Identifier.isNull()) continue;
        ++modes;
        for (const QString& text : texts) {
          SCOPED_TRACE((QLatin1String(login) + u' ' + schema->Name + u' ' + search.Modes()[mode].Caption.In(QStringLiteral("en")) + u' ' + text).toStdString());
          QSet<qint64> expected;
          {
            TSystemAccessScope every;
            administrator.Search(mode, text);
            for (int row = 0; row < administrator.Rows().RecordCount(); ++row)
              if (visible.contains(administrator.RowID(row))) expected.insert(administrator.RowID(row));
          }
          search.Search(mode, text);
          QSet<qint64> got;
          for (int row = 0; row < search.Rows().RecordCount(); ++row) got.insert(search.RowID(row));
          EXPECT_TRUE(visible.contains(got));
          EXPECT_EQ(got, expected);
          found += int(got.size());
        }
      }
    }
  }
  EXPECT_GE(modes, 10);
  EXPECT_GT(found, 0);
  // The case: a user reading addresses alone finds no customer by the number of a contract.
  Admin({"user", "add", "reader"});
  Admin({"user", "grant", "reader", "Read addresses"});
  const THostProgramRun reader = Host(QStringLiteral("reader"), {"search", "adresses", "--mode", "{C580E0FA-1380-41E9-A5E6-8B178CDD728C}", "MIA-3"});
  EXPECT_EQ(reader.ExitCode, 0) << reader.Err.toStdString();
  EXPECT_TRUE(reader.Out.contains(QStringLiteral("0 rows found"))) << reader.Out.toStdString();
  const THostProgramRun mia = Host(QStringLiteral("mia"), {"search", "adresses", "--mode", "{C580E0FA-1380-41E9-A5E6-8B178CDD728C}", "MIA-3"});
  EXPECT_TRUE(mia.Out.contains(QStringLiteral("1 row found"))) << mia.Out.toStdString();
}

// Every look-up field of a contract that names an address, imported by Sam: naming Mia's customer is refused
// ("no row ... that you may see", no id), naming his own customer stores the contract; the insurer he names
// as the contract's society. A user who may not read addresses names no address at all.
TEST_F(ReadRightsTest, ImportReferencesResolveAmongRowsTheImporterSees) {
  ASSERT_NO_FATAL_FAILURE(TwoSellers());
  const auto contract = [this](const char* ALogin, const QString& ANumber, const QString& AField, const char* ANamed) {
    QHash<QString, QString> values{{"customerid", "K-1"}, {"ownerid", "ORG-3"}};
    values.insert(AField, QLatin1String(ANamed));
    QString attributes;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      attributes += QStringLiteral(" %1=\"%2\" %1--sourcefield=\"custnumber\"").arg(it.key(), it.value());
    const QString path = File(ANumber + QStringLiteral(".qvxml"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("<qvxmldata><nwm_contract importsource=\"SAM\"><nwm_contract_item nwm_contract_ident=\"%1\" pnumber=\"%1\" "
                             "prtypeid=\"Life\" societyid=\"Aurum Insurance\"%2/></nwm_contract></qvxmldata>")
                  .arg(ANumber, attributes)
                  .toUtf8());
    out.close();
    return Host(QLatin1String(ALogin), {"import", path});
  };
  int fields = 0;
  auto db = Open();
  for (const TCatalogueField& field : db->Catalogue().Schema(QStringLiteral("nwm_products")).Fields) {
    if (!field.IsLookup() || field.LookupTable != u"adresses" || field.Name == u"societyid") continue;
    SCOPED_TRACE(field.Name.toStdString());
    ++fields;
    const THostProgramRun refused = contract("sam", QStringLiteral("H-") + field.Name, field.Name, "K-2");
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("field \"%1\": no row of \"adresses\" for \"K-2\" that you may see").arg(field.Name))) << refused.Err.toStdString();
    EXPECT_FALSE(refused.Err.contains(QStringLiteral("row 7"))) << refused.Err.toStdString();
    const THostProgramRun stored = contract("sam", QStringLiteral("S-") + field.Name, field.Name, field.Name == u"ownerid" ? "ORG-3" : "K-1");
    EXPECT_EQ(stored.ExitCode, 0) << stored.Err.toStdString();
  }
  EXPECT_GE(fields, 8);
  const QStringList stored = TableRows(*db, QStringLiteral("nwm_products"), {"pnumber", "societyid"});
  EXPECT_TRUE(stored.filter(QStringLiteral("H-")).isEmpty()) << stored.join(u',').toStdString();
  EXPECT_EQ(stored.filter(QStringLiteral("S-")).size(), fields);
  EXPECT_TRUE(stored.contains(QStringLiteral("S-customerid 5"))) << stored.join(u',').toStdString();
  // A user who writes contracts but may not read addresses names no customer, whatever he sees of contracts.
  Admin({"user", "add", "writer"});
  Admin({"user", "grant", "writer", "Import data", "Sales/Contracts Overview"});
  const THostProgramRun writer = contract("writer", QStringLiteral("W-1"), QStringLiteral("customerid"), "K-1");
  EXPECT_EQ(writer.ExitCode, 1);
  EXPECT_TRUE(writer.Err.contains(QRegularExpression(QStringLiteral("no row of \"adresses\" for \"[^\"]+\" that you may see")))) << writer.Err.toStdString();
  EXPECT_TRUE(TableRows(*db, QStringLiteral("nwm_products"), {"pnumber"}).filter(QStringLiteral("W-1")).isEmpty());
}

// The insurers are read by whoever reads contracts, whatever his address filters say, and the contract's
// "Gesellschaft" offers them alone, to a seller as to the administrator: Aurum Insurance (a contract's
// society) and an insurer of the societies' address group that no contract names yet; never a customer.
TEST_F(ReadRightsTest, EveryContractReaderIsOfferedTheInsurersAlone) {
  ASSERT_NO_FATAL_FAILURE(TwoSellers());
  {
    auto db = Open();
    TClientSQL insurer(*db, QStringLiteral("adresses"), csaInsert);
    insurer.AddField(QStringLiteral("companyname"), QStringLiteral("Nova Versicherung"));
    insurer.AddField(QStringLiteral("iscompany"), true);
    const qint64 nova = insurer.Execute();
    TClientSQL group(*db, QStringLiteral("adr_assignments"), csaInsert);
    group.AddField(QStringLiteral("descr"), QStringLiteral("Gesellschaften"));
    TClientSQL member(*db, QStringLiteral("adr_addressassignments"), csaInsert);
    member.AddField(QStringLiteral("addressid"), nova);
    member.AddField(QStringLiteral("assignmentid"), group.Execute());
    member.Execute();
  }
  for (const char* login : {"sam", "tester"}) {
    SCOPED_TRACE(login);
    StartClient(QLatin1String(login), QStringLiteral("en"));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TDatabase& db = FSession->Database();
    TQVRecordSet contract(db, QStringLiteral("nwm_products"));
    contract.SetFilter(QStringLiteral("id"), 1);
    contract.Open();
    ASSERT_EQ(contract.RecordCount(), 1);
    QStringList offered;
    for (const TFieldChoice& choice : FieldChoices(contract, 0, QStringLiteral("societyid")))
      if (!choice.Unset) offered << choice.Text;
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"Aurum Insurance", "Nova Versicherung"}));
  }
  // Sam reads both insurers beside himself and his customers, and no other address.
  TDatabase& db = FSession->Database();
  TUserAccessScope sam(db, TUserAccess::FindUser(db, QStringLiteral("sam")));
  EXPECT_EQ(Keys(db, QStringLiteral("adresses")), (QSet<qint64>{4, 5, 6, 8, 9}));
}

}  // namespace
