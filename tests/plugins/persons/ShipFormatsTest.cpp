// Ship formats and the partner-account file: a partner with a downline of two persons, their contracts'
// account bookings and the partner's own bookings, written as the receiving installation reads them.
#include "EngineTest.h"

#include "host/rtl/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

// Both overloads make failure output readable. A list prints one element per line, between
// newlines.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }
inline void PrintTo(const QStringList& ALines, std::ostream* AOut) { *AOut << "\n" << ALines.join(QLatin1Char(10)).toStdString() << "\n"; }

namespace {

constexpr qint64 SellingPartners = 7;

// Each element of a document as "name a=v b=w" (attributes in document order), in document order.
QStringList Elements(const QString& AFileName) {
  QFile file(AFileName);
  // A missing file yields the single row "no file", so a comparison fails visibly instead of
  // matching an empty list.
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("no file")};
  QXmlStreamReader reader(&file);
  QStringList result;
  while (!reader.atEnd())
    if (reader.readNext() == QXmlStreamReader::StartElement) {
      QString line = reader.name().toString();
      for (const QXmlStreamAttribute& a : reader.attributes())
        line += QLatin1Char(' ') + a.name().toString() + QLatin1Char('=') + a.value().toString();
      result << line;
    }
  // A parse error becomes the last row. An unfinished document would add one here and fail the
  // comparison in the unknown-partner test.
  if (reader.hasError())
    result << QStringLiteral("error: ") + reader.errorString();
  return result;
}

class ShipFormatsTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    FMainDm->SetSellingPartnerAssignmentDBID(SellingPartners);
    // This title becomes the "application" attribute of the root element.
    FMain->SetApplicationText(QStringLiteral("System"), QStringLiteral("Title"), QStringLiteral("NWM Test"));
    // Each line of the publisher text becomes one indexN attribute: index0=Sender AG, index1=Main
    // Street 1.
    FMain->SetPublisherText(QStringLiteral("Sender AG\nMain Street 1"));
    FCommission = PayRecordType(QStringLiteral("Commission"));
    // The partner has boss 0, so it heads the downline built in the tests.
    FPartner = Person(QStringLiteral("Alpha GmbH"), QStringLiteral("Anna"), QStringLiteral("Alpha"), 0);
    Insert(QStringLiteral("nwm_addressfields"), {{"addressid", FPartner}, {"currencyid", FCurrency}});
    FFile = FDir.filePath(QStringLiteral("statement.cfxb"));
  }
  qint64 Person(const QString& ACompany, const QString& AFirst, const QString& ALast, qint64 ABoss,
                qint64 AType = SellingPartners) {
    // The returned address id is also the person's adressid, the value other persons give as their
    // boss.
    const qint64 id = Insert(QStringLiteral("adresses"), {{"companyname", ACompany}, {"firstname", AFirst}, {"name", ALast},
                                                         {"adress", "Way 2"}, {"zip", "12345"}, {"city", "Town"}});
    Insert(QStringLiteral("nwm_persons"), {{"adressid", id}, {"bossid", ABoss}, {"ptypeid", AType}});
    return id;
  }
  void ContractBooking(qint64 AContract, TDateTime AValDate, double AAmount, const QString& ADescr) {
    Insert(QStringLiteral("nwm_productaccountrecords"), {{"productid", AContract}, {"payrecordtypeid", FCommission},
                                                          {"valdate", AValDate}, {"amount", AAmount},
                                                          {"amount_income", AAmount}, {"descr", ADescr}});
  }
  // All three report parameters are overwritten on each call, so one export's period never leaks
  // into the next.
  QStringList Export(qint64 AAddress, TDateTime AFrom, TDateTime ATo) {
    Calc().ReportParameters().AddressID = AAddress;
    Calc().ReportParameters().FromDate = AFrom;
    Calc().ReportParameters().ToDate = ATo;
    Calc().ExportVPKtoToXML(FFile);
    return Elements(FFile);
  }

  QTemporaryDir FDir;
  QString FFile;
  qint64 FCommission = -1;
  qint64 FPartner = -1;
};

TEST_F(ShipFormatsTest, PartnerFileCarriesTheDownlineBookingsAndThePartnersOwn) {
  // Max reports to the partner and Eva to Max. "Other" has boss 0, and "Customer" has type 99, so
  // neither gets a part.
  const qint64 max = Person(QString(), QStringLiteral("Max"), QStringLiteral("Muster"), FPartner);
  const qint64 eva = Person(QStringLiteral("Eva KG"), QStringLiteral("Eva"), QStringLiteral("Berg"), max);
  Person(QStringLiteral("Other"), QString(), QString(), 0);
  Person(QStringLiteral("Customer"), QString(), QString(), max, 99);  // not a selling partner
  const qint64 own = Contract(QStringLiteral("C-1"), {{"ownerid", FPartner}});
  const qint64 maxs = Contract(QStringLiteral("C-2"), {{"ownerid", max}});
  ContractBooking(own, Day1, 12.5, QStringLiteral("PRODUCT bonus"));
  ContractBooking(maxs, Day1 + 0.25, 1000.75, QStringLiteral("x"));
  // Day1 + 40 lies after the period end of Day1 + 30, so this booking is not exported.
  ContractBooking(maxs, Day1 + 40, 3, QStringLiteral("after the period"));
  Insert(QStringLiteral("nwm_accountrecords"), {{"adressid", FPartner}, {"productid", own}, {"payrecordtypeid", FCommission},
                                                 {"valdate", Day1}, {"amount", 2.5}, {"descr", "Product share"}});
  // Max's own account record is not in the partner's trades part, which keeps count=1.
  Insert(QStringLiteral("nwm_accountrecords"), {{"adressid", max}, {"valdate", Day1}, {"amount", 9}});

  for (const bool german : {false, true}) {
    SetFormat(german ? TFormatSettings::German() : TFormatSettings::English());
    // The German settings turn every decimal point into a comma, so "1000.75" is expected as
    // "1000,75". Whole-day dates like 45000 read the same in both.
    const auto n = [german](const char* AText) { return german ? QString::fromLatin1(AText).replace('.', ',') : QLatin1String(AText); };
    const QString period = QStringLiteral("fromdate=45000 todate=45030");
    // Parts run partner, Max, Eva. A name is the company if there is one, else first and last name
    // ("Max Muster"). "PRODUCT bonus" and "Product share" come out as "contract bonus" and
    // "contract share". Day1 + 0.25 keeps its fraction as 45000.25.
    const QStringList expected{
        "qvxmldata application=NWM Test version=1",
        "publisher index0=Sender AG index1=Main Street 1",
        "receiver index0=Alpha GmbH index1=Anna index2=Alpha index3=Way 2 index4=12345 index5=Town index6=",
        "forex_contbookings_vp " + period + " sellingpartner=Alpha GmbH count=1",
        "cbk id=1 valdate=45000 payrecordtypeid=Commission descr=contract bonus amount=" + n("12.5") + " amount_income=" +
            n("12.5") + " paymenttype=0 nwm_contracts.pnumber=C-1 nwm_contracts.currencyid=" + QString::number(FCurrency) +
            " nwm_contracts.prtypeid=Funds",
        "forex_contbookings_vp " + period + " sellingpartner=Max Muster count=1",
        "cbk id=2 valdate=" + n("45000.25") + " payrecordtypeid=Commission descr=x amount=" + n("1000.75") + " amount_income=" +
            n("1000.75") + " paymenttype=0 nwm_contracts.pnumber=C-2 nwm_contracts.currencyid=" + QString::number(FCurrency) +
            " nwm_contracts.prtypeid=Funds",
        "forex_contbookings_vp " + period + " sellingpartner=Eva KG count=0",
        "forex_trades_vp " + period + " currency=EUR count=1",
        "tvp id=1 valdate=45000 payrecordtypeid=Commission descr=contract share amount=" + n("2.5") + " dvol=0 prtypeid=Funds"};
    // Whole documents are joined into one string so a mismatch shows every row.
    EXPECT_EQ(Export(FPartner, Day1, Day1 + 30).join('\n').toStdString(), expected.join('\n').toStdString()) << (german ? "German" : "English");
  }
  Q_UNUSED(eva);
}

TEST_F(ShipFormatsTest, PartnerWithoutDownlineOrPeriodGetsOnePartForHimself) {
  const qint64 own = Contract(QStringLiteral("C-1"), {{"ownerid", FPartner}});
  ContractBooking(own, Day1 - 1000, 1, QStringLiteral("old"));
  // A period bound at MinDateTime sets no filter: the old booking counts.
  const QStringList all = Export(FPartner, MinDateTime, MinDateTime);
  // The six rows are root, publisher, receiver, the one contract part, its booking and the trades
  // part.
  ASSERT_EQ(all.size(), 6) << all.join('\n').toStdString();
  const QString none = QString::number(MinDateTime);
  // An unfiltered bound is still written, as MinDateTime's own serial number.
  EXPECT_EQ(all[3], "forex_contbookings_vp fromdate=" + none + " todate=" + none + " sellingpartner=Alpha GmbH count=1");
  // In a period without bookings the part is there with count 0.
  EXPECT_EQ(Export(FPartner, Day1, Day1 + 1).join('\n'),
            QStringList({"qvxmldata application=NWM Test version=1", "publisher index0=Sender AG index1=Main Street 1",
                         "receiver index0=Alpha GmbH index1=Anna index2=Alpha index3=Way 2 index4=12345 index5=Town index6=",
                         "forex_contbookings_vp fromdate=45000 todate=45001 sellingpartner=Alpha GmbH count=0",
                         "forex_trades_vp fromdate=45000 todate=45001 currency=EUR count=0"}).join('\n'));
}

TEST_F(ShipFormatsTest, UnknownPartnerFailsAfterThePublisherAndLeavesAClosedDocument) {
  try {
    // 424242 names no address, so the export must throw.
    Export(424242, Day1, Day1 + 30);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unknown VP!");
  }
  // Only root and publisher were written, and the file parses without an error row, so the
  // document was closed before the exception left the export.
  EXPECT_EQ(Elements(FFile), QStringList({"qvxmldata application=NWM Test version=1",
                                          "publisher index0=Sender AG index1=Main Street 1"}));
}

TEST_F(ShipFormatsTest, ShipTypesAndExtensions) {
  const struct {
    TShipFormat Format;
    const char* Ext;
  } cases[] = {{sfReport, ".pdf"}, {sfFinanceXMLExport, ".cfxb"}, {sfNone, ""}, {sfCommissionsQVXML, ".qvxml"},
               {TShipFormat(7), ""}};
  for (const auto& c : cases)
    EXPECT_EQ(TdmPluginNWMCalculations::GetFileExtByShipFormat(c.Format), QLatin1String(c.Ext)) << int(c.Format);

  // Shipformat 1 is read back as sfFinanceXMLExport.
  const qint64 type = Insert(QStringLiteral("nwm_shiptypes"), {{"shipformat", 1}, {"shipformatdata", "data"}, {"deliverytype", 2},
                                                               {"exportfmtfileext", ".xls"}, {"reportlanguageid", 3}});
  TShipFormat format = sfNone;
  QString data = QStringLiteral("kept");
  int delivery = -1;
  QString ext = QStringLiteral("kept");
  qint64 language = -1;
  // For an unknown ship type the call returns false and leaves every output argument as it was.
  EXPECT_FALSE(Calc().GetShipSettings(type + 1, format, data, delivery, ext, language));
  EXPECT_EQ(data, "kept");
  EXPECT_EQ(format, sfNone);
  ASSERT_TRUE(Calc().GetShipSettings(type, format, data, delivery, ext, language));
  EXPECT_EQ(format, sfFinanceXMLExport);
  EXPECT_EQ(data, "data");
  EXPECT_EQ(delivery, 2);
  EXPECT_EQ(ext, ".xls");
  EXPECT_EQ(language, 3);
}

}  // namespace
