// nwmhost store-document and deliver as a user runs them: documents filed on records and in customers'
// journals, and a delivery into an outbox folder.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "host/reporting/ReportTemplates.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The --target values of store-document below. The tests only check the tables and folders each
// one fills.
const QString ContractArchive = QStringLiteral("{C4EAD465-10A8-4EE1-BE47-E8891775660E}");
const QString ContractJournal = QStringLiteral("{78B70C05-BA54-4E07-97D9-93F1A8C57363}");
const QString ClaimArchive = QStringLiteral("{FA313D97-03CA-40A5-9B8B-DEC8A1378938}");
const QString InvoiceJournal = QStringLiteral("{ECC83DAD-586C-4902-917B-67EC682B1CB2}");
// The --source id that the delivery fixture module lists as "Contract letters (records of
// nwm_products)".
const QString FixtureSource = QStringLiteral("{3C1A5E0B-7D11-4F5E-9B0A-6E2D4C8F1A01}");

// Adds one field per map entry in key order and returns what Execute returns, used as the new
// row's id.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
  return sql.Execute();
}

class NwmhostCrmTest : public ::testing::Test {
protected:
  // NWM_DOCUMENTS_DIR is set before the first run so that each child nwmhost inherits it and files
  // documents under FDocuments. FDb is opened only after init has set up the database, on the same
  // URL with the catalogues whose tables the tests insert into and read back.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    qputenv("NWM_DOCUMENTS_DIR", FDocuments.path().toUtf8());
    const THostProgramRun init = Run({QStringLiteral("init")});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
    FDb = std::make_unique<TDatabase>(FTestDb->Url(), QStringList{TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                                                   TestDatabase::SourcePath("host/modules/catalogue/crm.json"),
                                                                   TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                                                   TestDatabase::SourcePath("plugins/src/persons/data/import.json"),
                                                                   TestDatabase::SourcePath("host/reporting/catalogue/reporting.json")});
  }
  // FDb is closed before the test database is torn down, and the variable is removed so that later
  // tests in the process do not inherit this test's document folder.
  void TearDown() override {
    FDb.reset();
    qunsetenv("NWM_DOCUMENTS_DIR");
  }
  // Each module becomes a "--module" pair ahead of the command's own arguments, so the host loads
  // it before running the command.
  THostProgramRun Run(const QStringList& AArgs, const QStringList& AModules = {}) {
    QStringList args{QStringLiteral("--db"), FTestDb->Url()};
    for (const QString& module : AModules) args << QStringLiteral("--module") << module;
    return RunHostProgram(QStringLiteral("nwmhost"), args + AArgs);
  }
  // Writes AText into a new file in FFiles and returns its path. The open result is not checked,
  // so a failed write shows up later as a missing file.
  QString NewFile(const QString& AName, const QByteArray& AText = "a letter") {
    const QString path = FFiles.filePath(AName);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(AText);
    return path;
  }
  // Each row comes back as its fields joined by single spaces, so an empty field leaves two spaces
  // in a row. For example, owner, contract, two empty ids, "Offer" and 2 give "kim contract
  // Offer 2".
  QStringList Rows(const QString& ATable, const QStringList& AFields) { return TableRows(*FDb, ATable, AFields); }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<TDatabase> FDb;
  QTemporaryDir FDocuments;
  QTemporaryDir FFiles;
};

TEST_F(NwmhostCrmTest, StoreDocumentFilesOnArchivesAndJournals) {
  // P-1 has Kim as customer and P-2 has none. The claim belongs to Kim, and the invoice names Lee
  // only through guessedcustomerid.
  const qint64 kim = Insert(*FDb, "adresses", {{"name", "Kim"}});
  const qint64 lee = Insert(*FDb, "adresses", {{"name", "Lee"}});
  const qint64 contract = Insert(*FDb, "nwm_products", {{"pnumber", "P-1"}, {"customerid", kim}});
  const qint64 orphan = Insert(*FDb, "nwm_products", {{"pnumber", "P-2"}});
  const qint64 claim = Insert(*FDb, "nwm_claims", {{"claimno", "C-1"}, {"customerid", kim}});
  const qint64 invoice = Insert(*FDb, "nwm_contractinvoices", {{"invoiceno", "I-1"}, {"guessedcustomerid", lee}});
  // Builds "store-document --target T [--set name=value]... [--move] file", with the file always
  // last.
  const auto store = [&](const QString& ATarget, const QStringList& ASets, const QString& AFile, bool AMove = false) {
    QStringList args{QStringLiteral("store-document"), QStringLiteral("--target"), ATarget};
    for (const QString& set : ASets) args << QStringLiteral("--set") << set;
    if (AMove) args << QStringLiteral("--move");
    return Run(args << AFile);
  };

  // A claim's archive: the document is copied into the claim's folder; moved, the original goes.
  const QString report = NewFile(QStringLiteral("report.txt"));
  // Stored with --move: the file must land in the claim's folder and be gone from FFiles.
  THostProgramRun run = store(ClaimArchive, {QStringLiteral("target_claim_id=%1").arg(claim)}, report, true);
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(QFile::exists(FDocuments.filePath(QStringLiteral("nwm_claims/%1/report.txt").arg(claim)))) << run.Out.toStdString();
  EXPECT_FALSE(QFile::exists(report));

  // A record id naming no row is refused naming table and id; the moved file stays.
  const QString letter = NewFile(QStringLiteral("letter.txt"));
  // Contract 999 does not exist, so the store is refused. Even with --move, the letter must still
  // be in FFiles afterwards.
  run = store(ContractArchive, {QStringLiteral("target_contract_id=999")}, letter, true);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains(QStringLiteral("table \"nwm_products\" has no record 999"))) << run.Err.toStdString();
  EXPECT_TRUE(QFile::exists(letter));

  // Journal entries: the operation becomes the mail action, the record id its link, the customer the owner.
  struct {
    QString Target;
    QStringList Sets;
    // In the expected rows, "forward" stores mailaction 2, "reply" stores 1 and no operation
    // stores 0. The contract journal takes its owner from the contract's customer (Kim), and the
    // invoice journal takes it from guessedcustomerid (Lee).
    QString Row;
  } entries[] = {
      {ContractJournal, {QStringLiteral("target_contract_id=%1").arg(contract), QStringLiteral("operation=forward"), QStringLiteral("subject=Offer")},
       QStringLiteral("%1 %2   Offer 2").arg(kim).arg(contract)},
      {ContractJournal, {QStringLiteral("target_contract_id=%1").arg(contract)}, QStringLiteral("%1 %2    0").arg(kim).arg(contract)},
      {InvoiceJournal, {QStringLiteral("target_contractinvoice_id=%1").arg(invoice), QStringLiteral("operation=reply")},
       QStringLiteral("%1   %2  1").arg(lee).arg(invoice)},
  };
  QStringList expected;
  // These stores run without --move, so the same letter serves all three entries and stays in
  // place.
  for (const auto& entry : entries) {
    run = store(entry.Target, entry.Sets, letter);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    expected << entry.Row;
  }
  // Rows come back in insertion order, one per successful store.
  EXPECT_EQ(Rows(QStringLiteral("crm_actions"), {"ownerid", "contractid", "claimid", "contractinvoiceid", "subject", "mailaction"}), expected);
  // documentfile holds the path of each stored copy, and every such path must exist on disk.
  const QStringList files = Rows(QStringLiteral("crm_actions"), {"documentfile"});
  for (const QString& file : files) EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

  // Refused, nothing stored, the moved file kept: a contract without customer (a missing record), a name
  // that is no journal column, an operation outside the list.
  struct {
    QString Target;
    QStringList Sets;
    // Message is a text the error output must contain, where "%1" is replaced by the orphan
    // contract's id.
    const char* Message;
  } refused[] = {
      {ContractJournal, {QStringLiteral("target_contract_id=%1").arg(orphan)}, "record %1 of \"nwm_products\""},
      {ContractJournal, {QStringLiteral("target_contract_id=999")}, "record 999 of \"nwm_products\""},
      {ContractJournal, {QStringLiteral("target_contract_id=%1").arg(contract), QStringLiteral("colour=red")}, "no column \"colour\""},
      {ContractJournal, {QStringLiteral("target_contract_id=%1").arg(contract), QStringLiteral("operation=print")}, "operation takes one of"},
      {ClaimArchive, {}, "needs target_claim_id"},
  };
  for (const auto& entry : refused) {
    // Each refusal is tried with --move to show that a refused store leaves the source file where
    // it was.
    run = store(entry.Target, entry.Sets, letter, true);
    EXPECT_EQ(run.ExitCode, 1) << entry.Message;
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(entry.Message).replace(QStringLiteral("%1"), QString::number(orphan)))) << run.Err.toStdString();
    EXPECT_TRUE(QFile::exists(letter)) << entry.Message;
  }
  // Still three rows: none of the refused stores wrote a journal entry.
  EXPECT_EQ(Rows(QStringLiteral("crm_actions"), {"id"}).size(), 3);
}

TEST_F(NwmhostCrmTest, DeliverHonoursTheIdsAndSkipsRecipientsBelowOne) {
  const qint64 kim = Insert(*FDb, "adresses", {{"name", "Kim"}});
  const qint64 lee = Insert(*FDb, "adresses", {{"name", "Lee"}});
  const qint64 c1 = Insert(*FDb, "nwm_products", {{"pnumber", "P-1"}, {"customerid", kim}});
  const qint64 c2 = Insert(*FDb, "nwm_products", {{"pnumber", "P-2"}, {"customerid", lee}});
  const qint64 c3 = Insert(*FDb, "nwm_products", {{"pnumber", "P-3"}, {"customerid", kim}});
  // P-4 has no customer, and P-5 belongs to Kim but is left out of the id list, so it must not be
  // delivered.
  const qint64 c4 = Insert(*FDb, "nwm_products", {{"pnumber", "P-4"}});
  Insert(*FDb, "nwm_products", {{"pnumber", "P-5"}, {"customerid", kim}});
  // Path of the delivery fixture module, passed with --module to each deliver run.
  const QString fixture = QStringLiteral(NWM_FIXTURE_DELIVERY);
  QTemporaryDir outbox;
  const QString ids = QStringLiteral("%1,%2,%3,%4").arg(c1).arg(c2).arg(c3).arg(c4);

  // Without arguments the sources are listed.
  const THostProgramRun sources = Run({QStringLiteral("deliver")}, {fixture});
  ASSERT_EQ(sources.ExitCode, 0) << sources.Err.toStdString();
  EXPECT_TRUE(sources.Out.contains(QStringLiteral("  %1  Contract letters (records of nwm_products)\n").arg(FixtureSource))) << sources.Out.toStdString();

  // With --aggregate, the records are grouped per customer: Kim gets c1 and c3, Lee gets c2, and
  // c4 falls under recipient -1.
  THostProgramRun run = Run({QStringLiteral("deliver"), QStringLiteral("--source"), FixtureSource, QStringLiteral("--ids"), ids,
                             QStringLiteral("--aggregate"), QStringLiteral("--out"), outbox.path()},
                            {fixture});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  // The recipients come first, then what each got; the contract without customer is skipped with its id.
  EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Contract letters: 3 recipients\n  recipient -1: ids %1\n").arg(c4))) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("skipped recipient -1 (ids %1)").arg(c4))) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("2 delivered, 1 skipped, 0 failed"))) << run.Out.toStdString();
  // Returns "missing" for a file that cannot be read, so a failed comparison still shows readable
  // text.
  const auto letter = [&](qint64 ARecipient, const QString& AName) {
    QFile file(QDir(outbox.path()).filePath(QStringLiteral("%1/%2").arg(ARecipient).arg(AName)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("missing");
  };
  // One aggregated letter per recipient: the file name and the content carry all of that
  // recipient's ids, joined as "c1-c3" and "c1,c3".
  EXPECT_EQ(letter(kim, QStringLiteral("letter-%1-%2.txt").arg(c1).arg(c3)), QStringLiteral("contracts %1,%2\n").arg(c1).arg(c3));
  EXPECT_EQ(letter(lee, QStringLiteral("letter-%1.txt").arg(c2)), QStringLiteral("contracts %1\n").arg(c2));
  // Only Kim and Lee get a folder; the skipped recipient -1 gets none.
  EXPECT_EQ(QDir(outbox.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{QString::number(kim), QString::number(lee)}));
  // One outbox row per delivered letter, holding its id list and delivery type 3.
  EXPECT_EQ(Rows(QStringLiteral("crm_outbox"), {"recipientid", "idlist", "deliverytype"}),
            (QStringList{QStringLiteral("%1 %2,%3 3").arg(kim).arg(c1).arg(c3), QStringLiteral("%1 %2 3").arg(lee).arg(c2)}));
  // A journal entry per delivered record, on the recipient's journal.
  EXPECT_EQ(Rows(QStringLiteral("crm_actions"), {"ownerid", "contractid", "subject"}),
            (QStringList{QStringLiteral("%1 %2 Contract letters").arg(kim).arg(c1), QStringLiteral("%1 %2 Contract letters").arg(kim).arg(c3),
                         QStringLiteral("%1 %2 Contract letters").arg(lee).arg(c2)}));

  // Without aggregation a letter per contract; an id that names no contract delivers nothing.
  QTemporaryDir single;
  // Without --aggregate, each contract gets its own letter, so Kim's folder holds two files.
  run = Run({QStringLiteral("deliver"), QStringLiteral("--source"), FixtureSource, QStringLiteral("--ids"), QStringLiteral("%1,%2").arg(c1).arg(c3),
             QStringLiteral("--out"), single.path()},
            {fixture});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(QDir(single.filePath(QString::number(kim))).entryList(QDir::Files),
            (QStringList{QStringLiteral("letter-%1.txt").arg(c1), QStringLiteral("letter-%1.txt").arg(c3)}));
  // Id 999 names no contract, so the run exits 1 and delivers nothing, not even c1.
  run = Run({QStringLiteral("deliver"), QStringLiteral("--source"), FixtureSource, QStringLiteral("--ids"), QStringLiteral("%1,999").arg(c1),
             QStringLiteral("--out"), single.path()},
            {fixture});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains(QStringLiteral("\"nwm_products\" has no record 999"))) << run.Err.toStdString();
  // Four outbox rows: two from the aggregated run and two from the run without aggregation. The
  // failed run added none.
  EXPECT_EQ(Rows(QStringLiteral("crm_outbox"), {"id"}).size(), 4);
}

TEST_F(NwmhostCrmTest, DeliverRendersTheSourcesReportForEachRecipientsRecords) {
  const qint64 kim = Insert(*FDb, "adresses", {{"name", "Kim"}});
  const qint64 lee = Insert(*FDb, "adresses", {{"name", "Lee"}});
  const qint64 c1 = Insert(*FDb, "nwm_products", {{"pnumber", "P-1"}, {"customerid", kim}});
  const qint64 c2 = Insert(*FDb, "nwm_products", {{"pnumber", "P-2"}, {"customerid", lee}});
  const qint64 c3 = Insert(*FDb, "nwm_products", {{"pnumber", "P-3"}, {"customerid", kim}});
  Insert(*FDb, "nwm_products", {{"pnumber", "P-4"}, {"customerid", kim}});
  TReportTemplate list;
  // The template is saved for report source number 7001. Its query keeps only the ids substituted
  // for ${DLV_CONTENT_IDLIST}, which differ per recipient.
  list.SourceID = QStringLiteral("{3C1A5E0B-7D11-4F5E-9B0A-6E2D4C8F1A02}");
  list.Number = 7001;
  list.Name = QStringLiteral("list");
  list.Design = QJsonDocument::fromJson(R"({"title": "Contracts",
      "queries": [{"name": "a", "schema": "nwm_products", "filters": [{"field": "id", "op": "in", "value": "${DLV_CONTENT_IDLIST}"}]}],
      "bands": [{"query": "a", "columns": [{"field": "pnumber", "caption": "Contract"}]}]})").object();
  TReportTemplates::Save(*FDb, list);
  QTemporaryDir outbox;
  // The fixture's second source renders this report once per recipient into that recipient's
  // contracts.csv.
  const THostProgramRun run =
      Run({QStringLiteral("deliver"), QStringLiteral("--source"), QStringLiteral("{3C1A5E0B-7D11-4F5E-9B0A-6E2D4C8F1A03}"), QStringLiteral("--ids"),
           QStringLiteral("%1,%2,%3").arg(c1).arg(c2).arg(c3), QStringLiteral("--aggregate"), QStringLiteral("--out"), outbox.path()},
          {QStringLiteral(NWM_FIXTURE_DELIVERY)});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  const auto report = [&](qint64 ARecipient) {
    QFile file(QDir(outbox.path()).filePath(QStringLiteral("%1/contracts.csv").arg(ARecipient)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("missing");
  };
  // Each recipient's report holds its delivered contracts only.
  const QString forKim = report(kim), forLee = report(lee);
  // Kim's report holds P-1 and P-3. It holds neither Lee's P-2 nor P-4, which is Kim's too but was
  // not among the ids.
  EXPECT_TRUE(forKim.contains(QStringLiteral("P-1")) && forKim.contains(QStringLiteral("P-3"))) << forKim.toStdString();
  EXPECT_FALSE(forKim.contains(QStringLiteral("P-2")) || forKim.contains(QStringLiteral("P-4"))) << forKim.toStdString();
  EXPECT_TRUE(forLee.contains(QStringLiteral("P-2")) && !forLee.contains(QStringLiteral("P-1"))) << forLee.toStdString();

  // A report that cannot be written fails its recipient: no file, outbox row or journal entry is left of it
  // (a symbolic link planted at Kim's file); Lee's is delivered, and the run exits 1.
  const qsizetype outboxRows = Rows(QStringLiteral("crm_outbox"), {"id"}).size();
  const qsizetype kimsJournal = Rows(QStringLiteral("crm_actions"), {"ownerid"}).count(QString::number(kim));
  const qsizetype kimsOutbox = Rows(QStringLiteral("crm_outbox"), {"recipientid"}).count(QString::number(kim));
  QTemporaryDir failing;
  QDir().mkpath(failing.filePath(QString::number(kim)));
  // The link at Kim's report path points to a file that does not exist, and writing must not
  // create it through the link.
  ASSERT_TRUE(QFile::link(failing.filePath(QStringLiteral("elsewhere.csv")), failing.filePath(QStringLiteral("%1/contracts.csv").arg(kim))));
  const THostProgramRun refused =
      Run({QStringLiteral("deliver"), QStringLiteral("--source"), QStringLiteral("{3C1A5E0B-7D11-4F5E-9B0A-6E2D4C8F1A03}"), QStringLiteral("--ids"),
           QStringLiteral("%1,%2").arg(c1).arg(c2), QStringLiteral("--aggregate"), QStringLiteral("--out"), failing.path()},
          {QStringLiteral(NWM_FIXTURE_DELIVERY)});
  // One recipient failing makes the whole run exit 1, while Lee's report is still delivered.
  EXPECT_EQ(refused.ExitCode, 1) << refused.Out.toStdString();
  EXPECT_TRUE(refused.Out.contains(QStringLiteral("1 delivered, 0 skipped, 1 failed"))) << refused.Out.toStdString();
  EXPECT_TRUE(refused.Out.contains(QStringLiteral("it is a symbolic link"))) << refused.Out.toStdString();
  // The link target still does not exist, so nothing was written through the link.
  EXPECT_FALSE(QFileInfo::exists(failing.filePath(QStringLiteral("elsewhere.csv"))));
  // Exactly one new outbox row, which is Lee's. Kim's counts of outbox rows and journal entries
  // stay as they were.
  EXPECT_EQ(Rows(QStringLiteral("crm_outbox"), {"id"}).size(), outboxRows + 1);
  EXPECT_EQ(Rows(QStringLiteral("crm_outbox"), {"recipientid"}).count(QString::number(kim)), kimsOutbox);
  EXPECT_EQ(Rows(QStringLiteral("crm_actions"), {"ownerid"}).count(QString::number(kim)), kimsJournal);
}

}  // namespace
