// The persons module's document targets and delivery sources, the preparation of contract deliveries,
// and deliveries as the statement runs use them (recipients with user data, the file call-back).
#include "host/data/AccessScope.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/modules/CRMDelivery.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"

#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Tests the persons data module with no window and no loaded library. Each test builds a database
// from the session's catalogue files, the host registries and globals, the dynamic ACL filter and
// a current user. The data module is created on a plugin object that carries the module's
// identifier. Creating it makes its delivery sources and document targets visible to the host;
// once it is destroyed, the sources are gone. The tests cover preparing deliveries from a
// contracts record set, running deliveries into a temporary outbox through a per-recipient file
// call-back, and filling delivery-type value lists. TearDown undoes SetUp in reverse order.
class PersonsDeliveriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    TCVBDynamicACLFilter::Install(db());
    {
      // Runs under a system access scope because the ACL filter is already installed and no user
      // is current yet; the scope ends at the closing brace.
      TSystemAccessScope seeding;  // the first user, written before anybody logs in
      FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
    }
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  }
  void TearDown() override {
    // Clears the report renderer that a test may set, because it is process-wide and would
    // otherwise reach the next test.
    TCRMDelivery::SetReportOutput({});
    FDm.reset();
    FPlugin.reset();
    // The current user is cleared before the user object is freed, and the filter hook and
    // database global before the test database goes.
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    db().SetAccessFilterHook({});
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  // A QVariantMap iterates its keys in sorted order, so the fields reach the insert alphabetically
  // rather than as written.
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
};

// Formats each announcement as "recipient:ids contact reserved flags" in announcement order and
// joins them with "; ". For example, recipient 20 with ids 3 and 5 and zeros elsewhere gives
// "20:3,5 0 0 0". An empty string means nothing was announced.
QString Announced(const TCRMAddressDeliveryCallBackClient& AClient) {
  QStringList lines;
  for (const TCRMDeliveryAnnouncement& a : AClient.Deliveries()) {
    QStringList ids;
    for (qint64 id : a.IDs) ids << QString::number(id);
    lines << QStringLiteral("%1:%2 %3 %4 %5").arg(a.RecipientID).arg(ids.join(u',')).arg(a.ContactID).arg(a.Reserved).arg(a.Flags);
  }
  return lines.join(QStringLiteral("; "));
}

TEST_F(PersonsDeliveriesTest, PrepareCRMInitDeliveryAnnouncesSelectedContractsPerContractOrPerRecipient) {
  // Contracts 1 to 4: customers 20, 10, 20, 10 (ids as inserted).
  const qint64 c1 = Insert("nwm_products", {{"pnumber", "A"}, {"customerid", 20}});
  const qint64 c2 = Insert("nwm_products", {{"pnumber", "B"}, {"customerid", 10}});
  const qint64 c3 = Insert("nwm_products", {{"pnumber", "C"}, {"customerid", 20}});
  const qint64 c4 = Insert("nwm_products", {{"pnumber", "D"}, {"customerid", 10}});
  // Opened once and shared by all cases; each case walks the same ordered records.
  TQVRecordSet contracts(db(), QStringLiteral("nwm_products"));
  contracts.AddOrder(QStringLiteral("pnumber"), true);  // walked D, C, B, A
  contracts.Open();
  const struct {
    const char* Case;
    QList<qint64> Selected;
    bool Aggregate;
    // In the first case the walk order C, B, A gives 20:c3, 10:c2, 20:c1, one announcement per
    // contract. Aggregated, customer 20's ids come out ascending as c1,c3. The c4 case shows that
    // customer 10's unselected c2 is not included.
    QString Expected;
  } cases[] = {
      {"three contracts of two recipients, one announcement each", {c1, c2, c3}, false,
       QStringLiteral("20:%1 0 0 0; 10:%2 0 0 0; 20:%3 0 0 0").arg(c3).arg(c2).arg(c1)},
      {"aggregated: one per recipient, ids sorted, recipients as the list orders them", {c1, c2, c3}, true,
       QStringLiteral("10:%1 0 0 0; 20:%2,%3 0 0 0").arg(c2).arg(c1).arg(c3)},
      {"unselected records never deliver", {c4}, true, QStringLiteral("10:%1 0 0 0").arg(c4)},
      {"nothing selected", {}, false, QString()},
  };
  for (const auto& c : cases) {
    // A fresh client per case keeps earlier announcements from being counted again.
    TCRMAddressDeliveryCallBackClient client;
    client.SetSelectedIDs(c.Selected);
    FDm->PrepareCRMInitDelivery(contracts, client, c.Aggregate, QStringLiteral("customerid"));
    EXPECT_EQ(Announced(client), c.Expected) << c.Case;
  }
  TCRMAddressDeliveryCallBackClient client;
  // A link field that the record set lacks raises Exception rather than announcing nothing.
  EXPECT_THROW(FDm->PrepareCRMInitDelivery(contracts, client, false, QStringLiteral("nosuchfield")), Exception);
}

TEST_F(PersonsDeliveriesTest, DeliverySourcesAndDocumentTargetsComeAndGoWithTheModule) {
  const auto& sources = TCRMPlugin::DeliverySources();
  // Seven sources are registered while the data module lives; the count drops to zero once it is
  // destroyed.
  ASSERT_EQ(sources.Count(), 7);
  const TCRMDeliverySource* overview = sources.Find(QStringLiteral("{6FE5E227-44B1-484C-90A5-94207F48F415}"));
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->Caption.In(QStringLiteral("de")), QStringLiteral("Policen Übersicht"));
  EXPECT_EQ(overview->Caption.In(QStringLiteral("en")), QStringLiteral("Policy overview"));
  EXPECT_EQ(overview->LinkField, QStringLiteral("contractid"));
  EXPECT_TRUE(bool(overview->OnPrepare));
  const TCRMDeliverySource* invoice = sources.Find(QStringLiteral("{BFCCEE2C-1E28-4CB3-A196-DEC6E2D4D2A5}"));
  ASSERT_TRUE(invoice);
  EXPECT_EQ(invoice->ReportIdentifier, QStringLiteral("1"));
  EXPECT_TRUE(invoice->LinkField.isEmpty());
  EXPECT_TRUE(invoice->SupportsPresets);
  EXPECT_TRUE(bool(invoice->OnPrepare)) << "the recipient over the invoice's contract";
  EXPECT_EQ(invoice->RecipientVariables.size(), 3);

  // The journal targets' "operation" takes the CRM target's list; record properties and archives keep theirs.
  TCVBDocumentTargetClient& client = FDm->CVBDocumentTargetClient;
  ASSERT_EQ(client.Count(), 6);
  for (int i = 0; i < client.Count(); ++i) {
    TCVBDocumentTarget& target = client.Item(i);
    EXPECT_EQ(TCVBDocumentTargetClient::FindTarget(target.Identifier), &target);
    // Each property's list is overwritten with a marker and then invalidated. Only properties
    // named "operation" are refilled, with an empty entry, "reply" and "forward"; all others keep
    // the marker.
    for (TCVBDocumentTargetProp& prop : target.TargetProps) {
      prop.ValueList = {QStringLiteral("untouched")};
      client.InvalidateValueList(target, prop);
      const QStringList expected =
          prop.Identifier == u"operation" ? QStringList{QString(), QStringLiteral("reply"), QStringLiteral("forward")} : QStringList{QStringLiteral("untouched")};
      EXPECT_EQ(prop.ValueList, expected) << i << ' ' << prop.Identifier.toStdString();
    }
  }
  // Destroying the data module removes the sources and the first target, while the second
  // identifier stays findable.
  FDm.reset();
  EXPECT_EQ(sources.Count(), 0);
  EXPECT_FALSE(TCVBDocumentTargetClient::FindTarget(QStringLiteral("{C4EAD465-10A8-4EE1-BE47-E8891775660E}")));
  EXPECT_TRUE(TCVBDocumentTargetClient::FindTarget(QStringLiteral("{7A218BC0-3645-4E52-9222-8186781F2E7F}")));
}

// The data of a statement recipient, counting how many are alive.
struct TStatementUserData : TCRMDeliveryUserData {
  // Alive counts the instances in existence, so the test can see when the delivery frees the user
  // data and temporary objects it owns.
  explicit TStatementUserData(qint64 AProduct, QString AFileName) : Product(AProduct), FileName(std::move(AFileName)) { ++Alive; }
  ~TStatementUserData() override { --Alive; }
  qint64 Product;
  QString FileName;
  static inline int Alive = 0;
};

TEST_F(PersonsDeliveriesTest, DeliveryMakesEachRecipientsFilesThroughItsCallBack) {
  const qint64 kim = Insert("adresses", {{"name", "Kim"}});
  const qint64 lee = Insert("adresses", {{"name", "Lee"}});
  QTemporaryDir outbox;
  QStringList asked;
  QString tempFile;
  {
    std::unique_ptr<TCRMDelivery> delivery = TCRMPlugin::CreateDelivery(QStringLiteral("{TEMPLATES}"), QStringLiteral("{SOURCE}-button"));
    delivery->Identifier = QStringLiteral("button");
    delivery->Title = QStringLiteral("Kontoauszüge Produkte");
    delivery->TemplateCaption = QStringLiteral("Vorlage Kontoauszug");
    // Captures asked and tempFile by reference and is called once for each recipient the delivery
    // asks about. A "report" name requests a rendered report over the recipient's product. Any
    // other name writes a temporary file, registers it for removal after the run and adds it under
    // the user data's name, which the delivery then checks.
    delivery->OnAddFile = [&](TCRMDelivery& ADelivery, TCRMDeliveryRecipient& ARecipient) {
      auto* data = static_cast<TStatementUserData*>(ARecipient.UserData.get());
      asked << data->FileName;
      if (data->FileName == u"report") {
        ADelivery.AddFileFromReport({ADelivery.TemplateSource(), QStringLiteral("0"), {data->Product}, {}}, QStringLiteral("statement.pdf"));
        return;
      }
      // Every recipient reuses the same temporary path, so tempFile holds the last one written.
      tempFile = QDir::temp().filePath(QStringLiteral("nwm-delivery-test.txt"));
      QFile file(tempFile);
      file.open(QIODevice::WriteOnly);
      file.write("statement");
      file.close();
      ADelivery.AddTempFile(tempFile);
      ADelivery.AddFile(tempFile, data->FileName);
    };
    const struct {
      qint64 Recipient;
      const char* FileName;
      int Type;
    } recipients[] = {{kim, "kim.txt", 3}, {-1, "nobody.txt", 1}, {lee, "../escape.txt", 1}, {lee, "sub/dir.txt", 1}, {lee, "report", 3}};
    for (const auto& r : recipients)
      delivery->AddRecipient(r.Recipient, std::make_unique<TStatementUserData>(100 + r.Type, QLatin1String(r.FileName)), r.Type, {100 + r.Type});
    // The temporary object is the sixth live instance: five recipients' data plus this one.
    delivery->AddTempObject(std::make_unique<TStatementUserData>(0, QString()));
    EXPECT_EQ(TStatementUserData::Alive, 6);

    // Kim is delivered and -1 is skipped. The two names with path separators and the report, which
    // has no renderer yet, each fail only their own recipient.
    const TCRMDeliveryResult result = delivery->Execute(outbox.path());
    // The recipient below 1 is never asked for; bad names and the missing report output fail that recipient only.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("kim.txt"), QStringLiteral("../escape.txt"), QStringLiteral("sub/dir.txt"), QStringLiteral("report")}));
    ASSERT_EQ(result.Delivered.size(), 1);
    EXPECT_EQ(result.Delivered[0].RecipientID, kim);
    // Delivered files land in a subfolder named by the recipient's id, for example
    // "<outbox>/<kim's id>/kim.txt".
    EXPECT_TRUE(QFile::exists(QDir(outbox.path()).filePath(QStringLiteral("%1/kim.txt").arg(kim))));
    ASSERT_EQ(result.Skipped.size(), 1);
    EXPECT_EQ(result.Skipped[0].RecipientID, -1);
    EXPECT_EQ(result.Skipped[0].IDs, QList<qint64>{101});
    ASSERT_EQ(result.Failed.size(), 3);
    EXPECT_TRUE(result.Failed[0].Reason.contains(QStringLiteral("\"../escape.txt\" is not a plain name"))) << result.Failed[0].Reason.toStdString();
    EXPECT_TRUE(result.Failed[1].Reason.contains(QStringLiteral("\"sub/dir.txt\" is not a plain name")));
    EXPECT_EQ(result.Failed[2].Reason, QStringLiteral("report output is not available"));
    EXPECT_FALSE(QFile::exists(QDir(outbox.path()).filePath(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFile::exists(tempFile));  // temporary files go once the delivery ran
    EXPECT_EQ(TStatementUserData::Alive, 5);  // the temporary object went with the run; user data stays with its recipient

    // With a report renderer the report is made into the recipient's folder for the recipient's records.
    TCRMReportRequest seen;
    TCRMDelivery::SetReportOutput([&](const TCRMReportRequest& ARequest, const QString& AOutFile) {
      seen = ARequest;
      QFile file(AOutFile);
      file.open(QIODevice::WriteOnly);
      file.write("%PDF");
    });
    std::unique_ptr<TCRMDelivery> again = TCRMPlugin::CreateDelivery(QStringLiteral("{TEMPLATES}"), QStringLiteral("{SOURCE}-button"));
    // The copied call-back still refers to this test's asked and tempFile.
    again->OnAddFile = delivery->OnAddFile;
    // The renderer receives the template source given to CreateDelivery and the recipient's ids
    // {7}.
    again->AddRecipient(lee, std::make_unique<TStatementUserData>(7, QStringLiteral("report")), 3, {7});
    const TCRMDeliveryResult rendered = again->Execute(outbox.path());
    ASSERT_EQ(rendered.Delivered.size(), 1);
    EXPECT_EQ(seen.TemplateSource, QStringLiteral("{TEMPLATES}"));
    EXPECT_EQ(seen.IDs, QList<qint64>{7});
    EXPECT_TRUE(QFile::exists(QDir(outbox.path()).filePath(QStringLiteral("%1/statement.pdf").arg(lee))));
  }
  // Leaving the scope destroys both deliveries and with them every recipient's user data.
  EXPECT_EQ(TStatementUserData::Alive, 0);
  // One outbox row per delivered recipient; no journal entries without a link field.
  EXPECT_EQ(TableRows(db(), QStringLiteral("crm_outbox"), {"recipientid", "deliverytype", "files"}),
            (QStringList{QStringLiteral("%1 3 kim.txt").arg(kim), QStringLiteral("%1 3 statement.pdf").arg(lee)}));
  EXPECT_TRUE(TableRows(db(), QStringLiteral("crm_actions"), {"id"}).isEmpty());
}

TEST_F(PersonsDeliveriesTest, DeliveryTypesFillTheShipTypesListOnceTheTableIsThere) {
  // A table the catalogue lacks is passed over.
  EXPECT_NO_THROW(FDm->CRMPlugin.FillDeliveryTypesValueList(QStringLiteral("nwm_nosuchtable"), QStringLiteral("deliverytype"), true));
  ASSERT_TRUE(db().Catalogue().SchemaExists(QStringLiteral("nwm_shiptypes")));
  FDm->CRMPlugin.FillDeliveryTypesValueList(QStringLiteral("nwm_shiptypes"), QStringLiteral("deliverytype"), true);
  // The same three delivery types are filled into each existing table's field.
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwm_shiptypes"), QStringLiteral("deliverytype")).size(), 3);
  FDm->CRMPlugin.FillDeliveryTypesValueList(QStringLiteral("crm_outbox"), QStringLiteral("deliverytype"), true);
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("crm_outbox"), QStringLiteral("deliverytype")).size(), 3);
}

}  // namespace
