// The persons module's exports through the host's data import: the right the contract export takes, the
// contracts an id list selects, a failing part that leaves no file, and a selling partner's statement.
#include "EngineTest.h"

#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// Collects the named attribute of every start element called AElement, in document order. An
// element without the attribute adds an empty string. An unreadable file gives the single entry
// "no file", so an expected list cannot match by accident.
QStringList Values(const QString& APath, const QString& AElement, const QString& AAttribute) {
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("no file")};
  QXmlStreamReader reader(&file);
  QStringList values;
  // atEnd() also turns true on a parse error, so a broken file yields the values read up to that
  // point.
  while (!reader.atEnd())
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == AElement)
      values << reader.attributes().value(AAttribute).toString();
  return values;
}

// The elements named, each with one attribute, indented by their depth among them.
QStringList Outline(const QString& APath, const QList<QPair<QString, QString>>& AShown) {
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("no file")};
  QXmlStreamReader reader(&file);
  QStringList lines;
  // Holds one entry per open element, true when it was listed. The count of true entries is the
  // depth among listed elements, so unlisted wrappers add no indentation.
  QList<bool> shown;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      bool listed = false;
      for (const auto& [element, attribute] : AShown)
        if (reader.name() == element) {
          // Indentation is taken before this element is pushed. Under the listed
          // nwm_sellingpartnerdata, nwm_sellingpartnerdata_item and customers, a customer_item
          // sees three true entries and gets six spaces.
          lines << QString(shown.count(true) * 2, u' ') + element + u' ' + reader.attributes().value(attribute).toString();
          listed = true;
        }
      // Pushed once per element even when it matched several entries, so the matching end element
      // pops exactly this entry.
      shown << listed;
    } else if (token == QXmlStreamReader::EndElement) {
      shown.removeLast();
    }
  }
  return lines;
}

class PersonsExportTest : public EngineTest {
protected:
  // A fresh directory per test, removed with the fixture together with every file written into it.
  QTemporaryDir FDir;
};

TEST_F(PersonsExportTest, ContractsOfTheListOnlyAndOnlyWithTheRight) {
  const qint64 k1 = Contract(QStringLiteral("K-1"));
  // K-2 keeps no id because it stays out of the export list and must not appear.
  Contract(QStringLiteral("K-2"));
  const qint64 k3 = Contract(QStringLiteral("K-3"));
  // K-1's products by name, strictly delimited.
  for (const char* product : {"Basic", "Plus Care"})
    Insert(QStringLiteral("nwm_contracttypedproducts"),
           {{"contractid", k1}, {"contracttypedproductid", Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{"descr", product}})}});
  const QString file = FDir.filePath(QStringLiteral("c.qvxml"));
  TUserAccess::SetAdministrator(db(), FUser->UserID(), false);  // administrators hold every right
  FMainDm->ExportQVXML({k1, k3}, file, QString(), 0, QString());
  EXPECT_FALSE(QFile::exists(file)) << "without right 101 nothing is written";

  TUserAccess::Grant(db(), FUser->UserID(), TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  FMainDm->ExportQVXML({}, file, QString(), 0, QString());
  EXPECT_FALSE(QFile::exists(file)) << "an empty list writes nothing";
  FMainDm->ExportQVXML({k1, k3}, file, QString(), 0, QString());
  // Only the listed contracts are written, K-1 then K-3; K-2 is absent.
  EXPECT_EQ(Values(file, "nwm_contract_item", "pnumber"), QStringList({"K-1", "K-3"}));
  EXPECT_EQ(Values(file, "nwm_contract_item", "prtypeid"), QStringList({"Funds", "Funds"}));
  EXPECT_EQ(Values(file, "nwm_contract_item", "contract_tarifflist"), QStringList({"", ""}));
  // A product name containing a space is written in double quotes, one without a space is not; K-3
  // has no products and gets an empty list.
  EXPECT_EQ(Values(file, "nwm_contract_item", "contract_productlist"), QStringList({"Basic,\"Plus Care\"", ""}));
  // The ident attribute carries each contract's database id.
  EXPECT_EQ(Values(file, "nwm_contract_item", "nwm_contract_ident"), QStringList({QString::number(k1), QString::number(k3)}));
}

// Payouts by filters, by ids, by both; an empty id list exports nothing.
TEST_F(PersonsExportTest, PayoutsTheFiltersAndIdsSelect) {
  TUserAccess::Grant(db(), FUser->UserID(), TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  QList<qint64> ids;
  for (const auto& [descr, amount] : {std::pair{"a", 10}, std::pair{"b", 20}, std::pair{"c", 30}})
    ids << Insert(QStringLiteral("nwm_payoutrecords"), {{"descr", descr}, {"amount", amount}, {"valdate", Day1}});
  TDBSchemaFilters large;
  // Selects the rows of amount 20 and 30, that is "b" and "c".
  large.AddFilter(QStringLiteral("amount"), 15, qftGreater);
  const QString file = FDir.filePath(QStringLiteral("p.qvxml"));
  const QList<qint64> firstTwo{ids[0], ids[1]};
  const QList<qint64> none;
  const struct {
    const TDBSchemaFilters* Filters;
    const QList<qint64>* IDs;
    QStringList Written;
  } cases[] = {{&large, nullptr, {"b", "c"}}, {nullptr, &firstTwo, {"a", "b"}}, {&large, &firstTwo, {"b"}}, {nullptr, nullptr, {"a", "b", "c"}}};
  for (const auto& c : cases) {
    // Removing the file first makes a case that wrote nothing read back as "no file" instead of
    // the previous case's values.
    QFile::remove(file);
    FMainDm->ExportPayOutQVXML(c.Filters, file, QString(), 0, QString(), c.IDs);
    EXPECT_EQ(Values(file, "nwm_payout_item", "descr"), c.Written);
  }
  QFile::remove(file);
  // An empty id list, unlike a null pointer, matches no rows, so nothing is written even though
  // the filter alone would select two.
  FMainDm->ExportPayOutQVXML(&large, file, QString(), 0, QString(), &none);
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(PersonsExportTest, APartFailingMidwayEndsThePartAndLeavesTheFileAsItWas) {
  TUserAccess::Grant(db(), FUser->UserID(), TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight);
  for (int i = 0; i < 3; ++i)
    Contract(QStringLiteral("K-%1").arg(i));
  const QString file = FDir.filePath(QStringLiteral("kept.qvxml"));
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Known content that must survive; any write to the path would change it.
    old.write("old");
  }
  // The progress cancels at the second row: no exception, no new file, the part ended.
  struct TCancelling : IProgressService {
    int Open(const QString&, qint64, qint64, bool) override { return 1; }
    bool IsShown(int) override { return true; }
    // Answers false from position 2 on, which cancels the running part.
    bool Update(int, qint64 APosition, qint64, const QString&) override { return APosition < 2; }
    void Close(int) override { ++Closed; }
    int Closed = 0;
  };
  auto progress = std::make_unique<TCancelling>();
  // Kept before ownership moves to FMain, which holds the object for the rest of the test, so
  // Closed can still be read afterwards.
  TCancelling* cancelling = progress.get();
  FMain->SetProgress(std::move(progress));
  QString error;
  // Two parts are listed, so the cancel in one must not keep the other's progress open.
  EXPECT_FALSE(TDataImportPlugin().ExportQVXML(file, {QStringLiteral("nwm_payout"), QStringLiteral("nwm_contract")}, error));
  EXPECT_EQ(error, QString()) << "a cancel has no text";
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("old"));
  EXPECT_EQ(cancelling->Closed, 2) << "each part's progress ended";
  // No part context remains open after the cancel, so the next export in this test does not find
  // one left over.
  EXPECT_TRUE(TQVXMLExportContext::OpenParts().isEmpty());

  // A failing part: its error names the file and the part.
  EXPECT_FALSE(TDataImportPlugin().ExportQVXML(file, {QStringLiteral("nwm_contract")}, error,
                                               {{QStringLiteral("{EXPORTDBIDLIST}"), QStringLiteral("1,x")}}));
  // The id list "1,x" fails on its second entry; the message is prefixed with the file path and
  // the part name.
  EXPECT_EQ(error, file + QStringLiteral(": part 'nwm_contract': 'x' in the export's id list is no id"));
  EXPECT_TRUE(TQVXMLExportContext::OpenParts().isEmpty());
}

// Two partners: Paula with customers of every kind (her contract's customer and insured person, the
// customer of another's contract she has a booking on, an address she is responsible for, herself), Quentin
// with none but himself. Bookings: profit ones on a contract, without contract and outside the period; a storno one.
TEST_F(PersonsExportTest, SellingPartnerStatement) {
  // Inserts an address from a first and last name plus any further fields, and returns its id.
  const auto address = [this](const QString& AFirst, const QString& ALast, const QVariantMap& AMore = {}) {
    QVariantMap values{{"firstname", AFirst}, {"name", ALast}};
    values.insert(AMore);
    return Insert(QStringLiteral("adresses"), values);
  };
  const qint64 paula = address("Paula", "Partner", {{"snumber", "VP-1"}, {"adress", "Main 1"}, {"zip", "1000"}, {"city", "Town"}});
  const qint64 quentin = address("Quentin", "Quiet", {{"snumber", "VP-2"}});
  const qint64 other = address("Otto", "Other");
  const qint64 anna = address("Anna", "Customer");
  const qint64 ina = address("Ina", "Insured");
  const qint64 carl = address("Carl", "Booked");
  const qint64 rita = address("Rita", "Responsible");
  // Unrelated to Paula in every way, so it must not be among her customers.
  address("Ulla", "Unrelated");
  const qint64 society = address("", "Society AG");
  // This responsibility row is Rita's only link to Paula.
  Insert(QStringLiteral("nwm_addressfields"), {{"addressid", rita}, {"responsibleid", paula}});
  const qint64 annas = Contract(QStringLiteral("A-1"), {{"customerid", anna}, {"insuredaddressid", ina}, {"ownerid", paula},
                                                        {"societyid", society}});
  // Owned by Otto; Carl becomes Paula's customer only through her booking on this contract.
  const qint64 carls = Contract(QStringLiteral("C-1"), {{"customerid", carl}, {"ownerid", other}});
  // Neither owned nor booked by Paula, so neither U-1 nor Otto appears.
  Contract(QStringLiteral("U-1"), {{"customerid", other}, {"ownerid", other}});
  const qint64 profit = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Profit"}, {"accountfunction", int(acfProfit)}});
  const qint64 storno = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Storno"}, {"accountfunction", int(acfStorno)}});
  // Every booking is Paula's. A contract id of 0 or below leaves productid unset, which makes a
  // booking without contract.
  const auto booking = [&](qint64 AContract, qint64 AType, TDateTime ADate, int AAmount) {
    QVariantMap values{{"adressid", paula}, {"accounttypeid", AType}, {"valdate", ADate}, {"amount", AAmount}};
    if (AContract > 0)
      values.insert(QStringLiteral("productid"), AContract);
    Insert(QStringLiteral("nwm_accountrecords"), values);
  };
  booking(annas, profit, Day1, 10);
  // A storno booking; the expected outline lists profit bookings only, so this 11 never appears.
  booking(annas, storno, Day1, 11);
  booking(carls, profit, Day1 + 1, 20);
  booking(-1, profit, Day1 + 2, 30);
  booking(annas, profit, Day1 + 40, 40);  // after the period

  const QString file = FDir.filePath(QStringLiteral("vp.qvxml"));
  QString error;
  // The period Day1 to Day1 + 30 excludes the booking on Day1 + 40, and the comma-separated id
  // list exports both partners.
  ASSERT_TRUE(TDataImportPlugin().ExportQVXML(
      file, {QStringLiteral("nwm_sellingpartnerdata")}, error,
      {{QStringLiteral("period_begindate"), Day1}, {QStringLiteral("period_enddate"), Day1 + 30},
       {QStringLiteral("sellingpartner_idlist"), QStringLiteral("%1,%2").arg(paula).arg(quentin)}}))
      << error.toStdString();
  const QList<QPair<QString, QString>> shown{{"nwm_sellingpartnerdata", "count"}, {"nwm_sellingpartnerdata_item", "snumber"},
                                             {"customers", "count"},           {"customer_item", "surname"},
                                             {"nwm_contract_item", "pnumber"}, {"nwm_contractrecord_item", "amount"}};
  // Paula's five customers are herself, Anna, Ina, Carl and Rita. Her contracts follow with their
  // bookings nested, and the contractless booking of 30 comes last, directly under her item.
  EXPECT_EQ(Outline(file, shown), QStringList({"nwm_sellingpartnerdata 2",
                                               "  nwm_sellingpartnerdata_item VP-1",
                                               "    customers 5",
                                               "      customer_item Partner",
                                               "      customer_item Customer",
                                               "      customer_item Insured",
                                               "      customer_item Booked",
                                               "      customer_item Responsible",
                                               "    nwm_contract_item A-1",
                                               "      nwm_contractrecord_item 10",
                                               "    nwm_contract_item C-1",
                                               "      nwm_contractrecord_item 20",
                                               "    nwm_contractrecord_item 30",
                                               "  nwm_sellingpartnerdata_item VP-2",
                                               "    customers 1",
                                               "      customer_item Quiet"}))
      << "every partner is his own customer";
  EXPECT_EQ(Values(file, "nwm_sellingpartnerdata", "modifyexisting"), QStringList({"1"}));
  EXPECT_EQ(Values(file, "nwm_sellingpartnerdata_item", "name"), QStringList({"Paula", "Quentin"}));
  // Quentin has no street, so his address is empty.
  EXPECT_EQ(Values(file, "nwm_sellingpartnerdata_item", "address"), QStringList({"Main 1", ""}));
  EXPECT_EQ(Values(file, "nwm_sellingpartnerdata_item", "period_begindate"),
            QStringList({DateTimeToXMLStr(Day1), DateTimeToXMLStr(Day1)}));
  // Paula's five customers plus Quentin himself make six items, all in the same address group.
  EXPECT_EQ(Values(file, "customer_item", "crm_address_groups"), QStringList(6, QStringLiteral("Kunden")));
  // The contractless booking has no policy number.
  EXPECT_EQ(Values(file, "nwm_contractrecord_item", "pnumber"), QStringList({"A-1", "C-1", ""}));
  EXPECT_EQ(Values(file, "nwm_contractrecord_item", "customername"), QStringList({"Customer, Anna", "Booked, Carl", ""}))
      << "customers by their full name, so that namesakes are told apart";
  // Only A-1 has a society.
  EXPECT_EQ(Values(file, "nwm_contractrecord_item", "societyname"), QStringList({"Society AG", "", ""}));
  // Each booking carries its own value date.
  EXPECT_EQ(Values(file, "nwm_contractrecord_item", "periodfrom"),
            QStringList({DateTimeToXMLStr(Day1), DateTimeToXMLStr(Day1 + 1), DateTimeToXMLStr(Day1 + 2)}));

  // Without a period: no bounds written, the bookings of every date; the data module's statement tests
  // no right.
  FMainDm->ExportVPAsCommissions(file, paula, MinDateTime, MinDateTime);
  EXPECT_EQ(Values(file, "nwm_sellingpartnerdata_item", "period_begindate"), QStringList({""}));
  // Without bounds the booking on Day1 + 40 is included. Bookings still come grouped by contract:
  // A-1's 10 and 40, then C-1's 20, then the contractless 30, with the storno 11 still left out.
  EXPECT_EQ(Values(file, "nwm_contractrecord_item", "amount"), QStringList({"10", "40", "20", "30"}));
  // A path in a missing directory cannot be written, and the data module throws instead of
  // returning.
  EXPECT_THROW(FMainDm->ExportVPAsCommissions(FDir.filePath(QStringLiteral("no/such/dir.qvxml")), paula, MinDateTime, MinDateTime),
               Exception);
}

// A partner's contracts and bookings are read a page of contracts at a time: the bookings of a contract on
// the second page come with it, and none of them with another contract.
TEST_F(PersonsExportTest, StatementOfManyContractsKeepsEachBookingWithItsContract) {
  const qint64 paula = Insert(QStringLiteral("adresses"), {{"firstname", "Paula"}, {"name", "Partner"}});
  const qint64 anna = Insert(QStringLiteral("adresses"), {{"firstname", "Anna"}, {"name", "Customer"}});
  const qint64 profit = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Profit"}, {"accountfunction", int(acfProfit)}});
  QList<qint64> contracts;
  // Three-digit zero-padded numbers, A-000 to A-502, so each contract's number shows its index.
  for (int i = 0; i < 503; ++i)
    contracts << Contract(QStringLiteral("A-%1").arg(i, 3, 10, QLatin1Char('0')), {{"customerid", anna}, {"ownerid", paula}});
  // Bookings sit on the first contract, on the two on either side of index 500, and on the last.
  // Each amount equals its contract's index, so the pairing can be read off.
  for (const int i : {0, 499, 500, 502})
    Insert(QStringLiteral("nwm_accountrecords"),
           {{"adressid", paula}, {"accounttypeid", profit}, {"valdate", Day1}, {"amount", i}, {"productid", contracts[i]}});
  const QString file = FDir.filePath(QStringLiteral("many.qvxml"));
  FMainDm->ExportVPAsCommissions(file, paula, Day1, Day1 + 30);
  EXPECT_EQ(Values(file, "nwm_contract", "count"), QStringList({"503"}));
  const QStringList outline = Outline(file, {{"nwm_contract_item", "pnumber"}, {"nwm_contractrecord_item", "amount"}});
  QStringList booked;
  // Each contract here has at most one booking, so the line just above a booking line is the
  // contract it was written under.
  for (int i = 0; i < outline.size(); ++i)
    if (outline[i].contains(u"nwm_contractrecord_item"))
      booked << outline[i - 1].trimmed() + u' ' + outline[i].trimmed();
  EXPECT_EQ(booked, QStringList({"nwm_contract_item A-000 nwm_contractrecord_item 0", "nwm_contract_item A-499 nwm_contractrecord_item 499",
                                 "nwm_contract_item A-500 nwm_contractrecord_item 500", "nwm_contract_item A-502 nwm_contractrecord_item 502"}));
  // As many contract items as contracts across all pages.
  EXPECT_EQ(Values(file, "nwm_contract_item", "pnumber").size(), 503);
}

}  // namespace
