// The IGB2B pre-processor of Xferra, loaded as the host loads it, over the fixture files of
// tests/data/igb2b (written from the IGB2B element tables; the elements of a file's neighbouring
// version band carry WRONG texts, 1999-09-09 or 999, which must never reach the output).
#include "QVXMLTestSupport.h"

#include "host/framework/CVBLang.h"
#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/QVXMLReader.h"
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture folder with a trailing slash, so a file name can be appended directly, as in Data +
// "commission_5.3.xml"; the expected documents sit in its "expected" subfolder.
const QString Data = QStringLiteral(NWM_IGB2B_DATA) + QLatin1Char('/');

// Attribute names of the main commissions table, in mapping order; Config maps each to an
// attribute of the same name through Identity, and an item shown with "*" lists its attributes in
// this order.
const char* const CommissionFields[] = {
  "typerec", "insurercompanyname", "insurercode", "insureremail", "insureraddress", "insurerzip", "insurercity",
  "insurerurl", "brokercompanyname", "brokerregno", "brokeremail", "brokeraddress", "brokerzip", "brokercity",
  "brokerurl", "exchangefromdate", "exchangetodate", "customercompanyname", "customername", "customersurname",
  "customeraddress", "customerzip", "customercity", "customercountry", "contractnumber", "invoicedate", "periodfrom",
  "periodto", "paymentinstalment", "commtype", "commamount", "currencyid", "accountsettlement", "descr",
  "commbaseamount", "commrate", "commfactor"};
// Detail table fields of a commission item; the field count test compares its size with the list
// the pre-processor returns for the details part, so a name added here changes that expectation
// too.
const char* const DetailFields[] = {"commtype", "commamount", "currencyid", "accountsettlement", "descr",
                                    "commbaseamount", "commrate", "commfactor"};
// Attribute names of the main billing table; Config uses them whenever the main table is exactly
// "billing".
const char* const BillingFields[] = {
  "typerec", "insurercompanyname", "insurercode", "insureremail", "insureraddress", "insurerzip", "insurercity",
  "insurerurl", "brokercompanyname", "brokerregno", "brokeremail", "brokeraddress", "brokerzip", "brokercity",
  "brokerurl", "customercompanyname", "customername", "customersurname", "customeraddress", "customerzip",
  "customercity", "customercountry", "contractnumber", "contractnumber_replaced", "invoicenumber", "invoicedate",
  "shippingmethode", "periodfrom", "periodto", "premiumtype", "premiumkind", "invoiceamount", "currencyid", "descr",
  "premiumcomm", "tariffpremium", "surchargeamount", "govtaxamount"};
// Fields of an attachment item; "content" shows up in Show output as a value element
// (content:...), not as an attribute of the a(...) item.
const char* const AttachementFields[] = {"filename", "mimetype", "filetype", "fileext", "content"};

// Builds one "name=name" line per field, each ending in a newline, e.g. {"a","b"} gives
// "a=a\nb=b\n"; the final newline lets the next section header in Config start on its own line.
template <size_t N>
QString Identity(const char* const (&AFields)[N])
{
  QString lines;
  for (const char* field : AFields)
    lines += QString::fromLatin1(field) + QLatin1Char('=') + QString::fromLatin1(field) + QLatin1Char('\n');
  return lines;
}

// Every field mapped to an attribute of its own name; the detail table inside each item.
QString Config(const QString& AMainTable, const QString& AExtra = {})
{
  // Only the exact name "billing" picks the billing tables; any other name, "contracts" included,
  // gets the commission fields and the details part.
  const bool billing = AMainTable == QLatin1String("billing");
  // %1 is both the part name and the DB table name; %4 names the detail part and builds its
  // section names, e.g. [details_QVXML]. %6 is the detail DB table, "commissiondetails" for
  // commissions but "attachements" for billing. Config("commissions") thus gives ItemName=c and a
  // details part with ItemName=d. AExtra goes after the last mapping line, so the sections it adds
  // come last in the text.
  return QStringLiteral("[QVXML]\nPartName=%1\nItemName=%2\n[DB]\nTableName=%1\n[Mapping]\n%3"
                        "[DetailParts]\n%4=1\n[%4_QVXML]\nPartName=%4\nItemName=%5\n[%4_DB]\nTableName=%6\n"
                        "[%4_Mapping]\n%7")
           .arg(AMainTable, billing ? "b" : "c", billing ? Identity(BillingFields) : Identity(CommissionFields),
                billing ? "attachements" : "details", billing ? "a" : "d",
                billing ? "attachements" : "commissiondetails",
                billing ? Identity(AttachementFields) : Identity(DetailFields)) +
         AExtra;
}

// Outcome of one Convert call: Elements is filled only when Result is true; otherwise ErrorText
// and IsUserMessage carry the refusal.
struct TRun {
  bool Result = false;
  QString ErrorText;
  bool IsUserMessage = false;
  QList<TQVXMLElement> Elements;
};

// The function-local static loads the library from the NWM_XFERRA path once per test process; each
// call still runs Load and expects it to succeed, so a failed load is reported in the test that
// first uses it.
TXMLPreProcessorLibrary& Xferra()
{
  static TXMLPreProcessorLibrary library(QStringLiteral(NWM_XFERRA));
  QString error;
  EXPECT_TRUE(library.Load(error)) << error.toStdString();
  return library;
}

// Runs Xferra with the input files as its input reference and reads the document it writes.
TRun Convert(const QString& AConfig, const QStringList& AFiles)
{
  // A test main interface handed to Execute; it exists only for the length of this conversion.
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  QString error;
  IntfPtr<IXMLPreProcessor> processor = Xferra().CreatePreProcessor(error);
  // The input reference is the list of file paths joined by newlines as UTF-8, not the file
  // contents; the pre-processor opens the files itself.
  QByteArray input = AFiles.join(QLatin1Char('\n')).toUtf8();
  QByteArray output;
  QBuffer in(&input), out(&output);
  in.open(QIODevice::ReadOnly);
  out.open(QIODevice::ReadWrite);
  IntfPtr<IDataStream> inStream(NewInterfaced<TIODeviceDataStream>(&in));
  IntfPtr<IDataStream> outStream(NewInterfaced<TIODeviceDataStream>(&out));
  TRun run;
  // The fourth argument is true only for an empty file list; xpfImport selects the import
  // function, and the error text and user-message flag come back through the last two arguments.
  run.Result = processor->Execute(inStream.get(), outStream.get(), AConfig, AFiles.isEmpty(), true, main.get(), nullptr,
                                  xpfImport, nullptr, false, nullptr, run.ErrorText, run.IsUserMessage);
  // On failure nothing is read back, so Elements stays empty and only the error fields are
  // meaningful.
  if (!run.Result)
    return run;
  // All four part names the documents can hold are registered, so one container serves commission
  // and billing outputs alike.
  IntfPtr<TTestPartHandlerContainer> container(NewInterfaced<TTestPartHandlerContainer>());
  for (const char* part : {"commissions", "billing", "details", "attachements"})
    container->Add(QString::fromLatin1(part));
  TQVXMLReader reader(container.get());
  // After Execute has written, the buffer position sits at the end; without this seek the reader
  // would start at the end and find no elements.
  out.seek(0);
  EXPECT_TRUE(reader.Read(&out, QStringLiteral("output"))) << reader.ErrorText().toStdString();
  run.Elements = container->Elements;
  return run;
}

// The document Xferra writes for the input files, as bytes.
bool ConvertToBytes(const QString& AConfig, const QStringList& AFiles, QByteArray& ADocument, QString& AError)
{
  // Same call as Convert, but the fourth argument is always false and the written bytes go
  // straight into ADocument without being read back; the byte-for-byte test compares them with
  // files on disk.
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  IntfPtr<IXMLPreProcessor> processor = Xferra().CreatePreProcessor(AError);
  QByteArray input = AFiles.join(QLatin1Char('\n')).toUtf8();
  QBuffer in(&input), out(&ADocument);
  in.open(QIODevice::ReadOnly);
  out.open(QIODevice::ReadWrite);
  IntfPtr<IDataStream> inStream(NewInterfaced<TIODeviceDataStream>(&in));
  IntfPtr<IDataStream> outStream(NewInterfaced<TIODeviceDataStream>(&out));
  bool isUser = false;
  return processor->Execute(inStream.get(), outStream.get(), AConfig, false, true, main.get(), nullptr, xpfImport,
                            nullptr, false, nullptr, AError, isUser);
}

// Items as name(attr=value ...) with the attributes named ("*": all, empty ones too; else the non-empty
// ones named), nested parts as [name count], value elements as name:text; top-level items apart by "|".
QString Show(const QList<TQVXMLElement>& AElements, const QStringList& AAttributes, bool AFirstItemOnly = false)
{
  // "*" counts only when it is the sole entry; a list like {"*", "descr"} is treated as a list of
  // names.
  const bool all = AAttributes == QStringList{QStringLiteral("*")};
  QStringList tokens;
  int items = 0;
  for (const TQVXMLElement& element : AElements) {
    // Only level-1 items count. The second and later top-level items get a "|" before them, e.g.
    // three contracts give "c(...) ... | c(...) | c(...)". With AFirstItemOnly the loop stops at
    // the second item, so the nested parts and details of the first item are still shown.
    if (element.Kind == qekItem && element.Level == 1 && ++items > 1) {
      if (AFirstItemOnly)
        break;
      tokens << QStringLiteral("|");
    }
    // A nested part shows only its count attribute, e.g. "[details 2]" for two detail items.
    if (element.Kind == qekNestedPart) {
      tokens << QStringLiteral("[%1 %2]").arg(element.Name, element.Attributes.Value(QStringLiteral("count")));
    } else if (element.Kind == qekValue && (all || AAttributes.contains(element.Name))) {
      tokens << element.Name + QLatin1Char(':') + element.Text();
    } else if (element.Kind == qekItem) {
      QStringList shown;
      for (int i = 0; i < element.Attributes.Count(); ++i)
        if (all || (AAttributes.contains(element.Attributes.Name(i)) && !element.Attributes.Text(i).isEmpty()))
          shown << element.Attributes.Name(i) + QLatin1Char('=') + element.Attributes.Text(i);
      tokens << element.Name + QLatin1Char('(') + shown.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
  }
  return tokens.join(QLatin1Char(' '));
}

// One parameter of the version-band test: the fixture to convert, its main table, the attributes
// to show and the expected Show text; an empty Expected means the file yields no elements at all.
struct TBandCase {
  const char* File;
  const char* Table;
  const char* Attributes;  // blank-separated; "*" for all
  bool FirstItemOnly;
  const char* Expected;
};

// gtest prints this for a failing parameter: the file and attribute list, never the long expected
// text.
void PrintTo(const TBandCase& ACase, std::ostream* AOut)
{
  *AOut << ACase.File << " " << ACase.Attributes;
}

class IGB2BBands : public ::testing::TestWithParam<TBandCase> {};

// Each fixture is converted alone with the configuration of its table, so only its own version
// band can have supplied the values.
TEST_P(IGB2BBands, ReadTheValuesOfTheFilesVersionBand)
{
  const TBandCase& c = GetParam();
  const TRun run = Convert(Config(QString::fromLatin1(c.Table)), {Data + QString::fromLatin1(c.File)});
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  // Attributes are split on single blanks; "*" becomes the one-entry list that Show treats as
  // "all".
  EXPECT_EQ(Show(run.Elements, QString::fromLatin1(c.Attributes).split(QLatin1Char(' ')), c.FirstItemOnly).toStdString(),
            c.Expected);
  // Every attribute of every element is scanned for the texts planted in the neighbouring band's
  // elements; value element texts are not part of this scan.
  for (const TQVXMLElement& element : run.Elements)
    for (int i = 0; i < element.Attributes.Count(); ++i) {
      const QString value = element.Attributes.Text(i);
      EXPECT_FALSE(value.contains(QStringLiteral("WRONG")) || value == QLatin1String("1999-09-09") ||
                   value == QLatin1String("999"))
        << element.Attributes.Name(i).toStdString() << "=" << value.toStdString();
    }
}

// Insurer and broker fields; the cases that use them show only the first item, so the expectation
// holds one item and its details.
const char* const HeaderAttributes = "typerec insurercompanyname insureremail insureraddress insurerurl "
                                     "brokercompanyname brokerregno brokeremail brokeraddress brokerurl";
// Per-contract fields; these cases show every item, so each contract and its detail count appear,
// separated by "|".
const char* const RowAttributes = "exchangefromdate exchangetodate customercompanyname customername customersurname "
                                  "customeraddress contractnumber invoicedate periodfrom commamount descr";

// Expectations use Show's format. commission_5.1 yields three contracts with 2, 0 and 0 details.
// commstatements yields nothing. The billing files show attachments with their contents as value
// elements.
INSTANTIATE_TEST_SUITE_P(Files, IGB2BBands, ::testing::Values(
  TBandCase{"commission_5.1.xml", "commissions", HeaderAttributes, true,
            "c(typerec=1 insurercompanyname=Aurum Insurance insureremail=office@aurum.example insureraddress=Ring 1 "
            "insurerurl=https://aurum.example brokercompanyname=Beta Brokers brokerregno=REG-51 "
            "brokeremail=desk@beta.example brokeraddress=Main 2 brokerurl=https://beta.example) [details 2] d() d()"},
  TBandCase{"commission_5.1.xml", "commissions", RowAttributes, false,
            "c(exchangefromdate=2024-01-01 exchangetodate=2024-01-31 customercompanyname=Client GmbH customername=Carl "
            "customersurname=Client customeraddress=Gasse 3 contractnumber=C-511 invoicedate=2024-02-05 "
            "periodfrom=2024-01-01 commamount=120.5 descr=Life) [details 2] d(commamount=100.5 descr=Life part) "
            "d(commamount=20 descr=Life rest) | c(exchangefromdate=2024-01-01 exchangetodate=2024-01-31 "
            "customername=Paula customersurname=Private customeraddress=Weg 4 contractnumber=C-512 commamount=7.25) "
            "[details 0] | c(exchangefromdate=2024-01-01 exchangetodate=2024-01-31 customercompanyname=Business AG "
            "customeraddress=Platz 5 contractnumber=C-513 commamount=3) [details 0]"},
  TBandCase{"commission_5.2.xml", "commissions", HeaderAttributes, true,
            "c(typerec=2 insurercompanyname=Aurum Insurance insureremail=office@aurum.example insureraddress=Ring 1 "
            "insurerurl=https://aurum.example brokercompanyname=Beta Brokers brokerregno=REG-52 "
            "brokeremail=desk@beta.example brokeraddress=Main 2 brokerurl=https://beta.example) [details 1] d()"},
  TBandCase{"commission_5.2.xml", "commissions", RowAttributes, false,
            "c(exchangefromdate=2024-02-01 exchangetodate=2024-02-29 customercompanyname=Business AG "
            "customeraddress=Platz 5 contractnumber=C-520 invoicedate=2024-02-10 periodfrom=2024-02-01 commamount=200) "
            "[details 1] d(commamount=150 descr=line 02)"},
  TBandCase{"commission_5.21.xml", "commissions", "typerec insurercompanyname exchangefromdate customername "
            "customersurname customeraddress contractnumber invoicedate periodfrom commamount descr", false,
            "c(typerec=0 insurercompanyname=Aurum Insurance exchangefromdate=2024-03-01 customername=Paula "
            "customersurname=Private customeraddress=Weg 4 contractnumber=C-521 invoicedate=2024-03-10 "
            "periodfrom=2024-03-01 commamount=310) [details 1] d(commamount=300 descr=Health)"},
  TBandCase{"commission_5.3.xml", "commissions", "*", true,
            "c(typerec=3 insurercompanyname=Aurum Insurance insurercode=AUR insureremail=office@aurum.example "
            "insureraddress=Ring 1 insurerzip=1010 insurercity=Vienna insurerurl=https://aurum.example "
            "brokercompanyname=Beta Brokers brokerregno=REG-53 brokeremail=desk@beta.example brokeraddress=Main 2 "
            "brokerzip=8010 brokercity=Graz brokerurl=https://beta.example exchangefromdate=2024-04-01 "
            "exchangetodate=2024-04-30 customercompanyname=Business AG customername= customersurname= "
            "customeraddress=Platz 5 customerzip=6020 customercity=Innsbruck customercountry=AT contractnumber=C-530 "
            "invoicedate=2024-04-15 periodfrom=2024-04-01 periodto=2025-03-31 paymentinstalment=1 commtype=5 "
            "commamount=530.75 currencyid=CHF accountsettlement=02 descr=Property commbaseamount=5000 "
            "commrate=10.615 commfactor=0.5) [details 1] d(commtype=5 commamount=500.75 currencyid=CHF "
            "accountsettlement=02 descr=Property main commbaseamount=4700 commrate=10.65 commfactor=0.5)"},
  TBandCase{"commission_5.3.xml", "commissions", "customercompanyname customername customersurname customeraddress "
            "contractnumber commamount", false,
            "c(customercompanyname=Business AG customeraddress=Platz 5 contractnumber=C-530 commamount=530.75) "
            "[details 1] d(commamount=500.75) | c(customername=Paula customersurname=Private customeraddress=Weg 4 "
            "contractnumber=C-531 commamount=30) [details 0]"},
  TBandCase{"commission_5.4.xml", "commissions", "typerec insurercompanyname contractnumber commamount", false,
            "c(typerec=4 insurercompanyname=Aurum Insurance contractnumber=C-540 commamount=54) [details 1] "
            "d(commamount=50)"},
  TBandCase{"commission_5.3.2.xml", "commissions", "insurercompanyname contractnumber invoicedate commamount", false,
            "c(insurercompanyname=Aurum Insurance contractnumber=C-5.3.2 invoicedate=2024-05-01 commamount=53) "
            "[details 0]"},
  TBandCase{"commission_5.3b.xml", "commissions", "insurercompanyname contractnumber invoicedate commamount", false,
            "c(insurercompanyname=Aurum Insurance contractnumber=C-5.3b invoicedate=2024-05-01 commamount=53) "
            "[details 0]"},
  TBandCase{"commstatements.xml", "commissions", "*", false, ""},
  TBandCase{"billing_5.2.xml", "billing", "typerec insurercompanyname customercompanyname customeraddress "
            "contractnumber periodfrom periodto invoiceamount tariffpremium filename fileext content", false,
            "b(typerec=7 insurercompanyname=Aurum Insurance customercompanyname=Client GmbH customeraddress=Gasse 3 "
            "contractnumber=B-520 periodfrom=2024-06-01 periodto=2025-05-31 invoiceamount=605 tariffpremium=600) "
            "[attachements 2] a(filename=invoice-520.pdf fileext=.pdf) content:JVBERi0xLjQ= "
            "a(filename=attachment.pdf fileext=.pdf) content:JVBERi0xLjU="},
  TBandCase{"billing_5.21.xml", "billing", "*", false,
            "b(typerec=8 insurercompanyname=Aurum Insurance insurercode=AUR insureremail=office@aurum.example "
            "insureraddress=Ring 1 insurerzip=1010 insurercity=Vienna insurerurl=https://aurum.example "
            "brokercompanyname=Beta Brokers brokerregno=REG-521 brokeremail=desk@beta.example brokeraddress=Main 2 "
            "brokerzip=8010 brokercity=Graz brokerurl=https://beta.example customercompanyname= customername=Paula "
            "customersurname=Private customeraddress=Weg 4 customerzip=5020 customercity=Salzburg customercountry=AT "
            "contractnumber=B-521 contractnumber_replaced=B-500 invoicenumber=INV-521 invoicedate=2024-07-01 "
            "shippingmethode=1 periodfrom=2024-07-01 periodto=2025-06-30 premiumtype=2 premiumkind=1 "
            "invoiceamount=484.5 currencyid=EUR descr=Home premiumcomm=40 tariffpremium=480 surchargeamount=4.5 "
            "govtaxamount=) [attachements 2] a(filename=invoice-521.pdf mimetype=application/pdf "
            "filetype=billingDocument fileext=.pdf) content:JVBERi0xLjQ= a(filename=attachment.png mimetype=image/png "
            "filetype=attachment fileext=.png) content:iVBORw0KGgo="},
  TBandCase{"billing_5.3.xml", "billing", "typerec insurercompanyname brokercompanyname customercompanyname "
            "customeraddress contractnumber periodfrom invoiceamount tariffpremium filename", false,
            "b(typerec=9 insurercompanyname=Aurum Insurance brokercompanyname=Beta Brokers "
            "customercompanyname=Business AG customeraddress=Platz 5 contractnumber=B-530 periodfrom=2024-08-01 "
            "invoiceamount=730 tariffpremium=730) [attachements 2] a(filename=invoice-530.pdf) a(filename=attachment.txt)"},
  TBandCase{"billing_5.4.xml", "billing", "contractnumber", false, "b(contractnumber=B-540) [attachements 0]"}));

TEST(IGB2BImport, FailingFilesAndConfigurationsEndInTheirErrorText)
{
  // The refusals are checked as an English-speaking user reads them.
  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
  // The destructor clears the language override on every way out of the test, so later tests do
  // not run with English forced.
  struct TLanguageBack {
    ~TLanguageBack() { TCVBLang::SetLanguageOverride(QString()); }
  } languageBack;
  // detailmode=3 in the details options leads to the same "no statement to read" refusal as a
  // configuration whose main part is the details table itself.
  const QString details3 = Config(QStringLiteral("commissions")) + QStringLiteral("[details_ProcessingOptions]\ndetailmode=3\n");
  // detailmode=2 on the attachments part is refused because there is no billing file to read
  // attachments from.
  const QString attachements2 = Config(QStringLiteral("billing")) + QStringLiteral("[attachements_ProcessingOptions]\ndetailmode=2\n");
  // Only the start of each error text is compared; %DATA% stands for the fixture folder, so the
  // absolute path in the bad-integer message matches. Refusals of the file kind or version are
  // user messages, while conversion, XML and configuration errors are not.
  const struct {
    const char* File;
    QString Config;
    const char* Error;  // the start of the error text
    bool IsUserMessage;
  } cases[] = {
    {"commission_5.41.xml", Config("commissions"), "EIGB2BException: Unknown IGB2B commission file version 5,41", true},
    {"commission_0.xml", Config("commissions"), "EIGB2BException: Unknown IGB2B commission file version 0", true},
    {"billing_5.41.xml", Config("billing"), "EIGB2BException: Unknown IGB2B billing file version 5,41", true},
    {"billing_5.1.xml", Config("billing"), "EIGB2BException: Unknown IGB2B billing file version 5,1", true},
    {"commission_no_header.xml", Config("commissions"),
     "EIGB2BException: Node commission/header not found. Looks like this is not IGB2B XML File!", true},
    {"other_root.xml", Config("commissions"),
     "EIGB2BException: Node commission/header not found. Looks like this is not IGB2B XML File!", true},
    {"commission_5.2.xml", Config("billing"), "EIGB2BException: Can't import type commission as type billing", true},
    {"billing_5.2.xml", Config("commissions"), "EIGB2BException: Can't import type billing as type commissions", true},
    {"commission_5.1_without_typerec.xml", Config("commissions"),
     "EConvertError: '' is not a valid integer value for field 'typerec'", false},
    {"commission_bad_integer.xml", Config("commissions"),
     "EConvertError: %DATA%commission_bad_integer.xml:2: field 'commtype' (element 'typeComm'): 'x1' is not a valid integer value",
     false},
    {"commission_truncated.xml", Config("commissions"), "EXMLDocumentError: ", false},
    {"commission_doctype.xml", Config("commissions"), "EXMLDocumentError: ", false},
    {"commission_5.3.xml", Config("commissions") + QStringLiteral("[DB]\nQuery=select 1\n"),
     "Exception: Queries not supported by IGB2B Import-PreProcessor!", false},
    {"commission_5.3.xml", Config("commissions").replace(QStringLiteral("TableName=commissions"), QStringLiteral("TableName=contracts")),
     "Exception: IGB2B Import has no dataset for table 'commissions' (TableName 'contracts')", false},
    {"commission_5.3.xml", QStringLiteral("[QVXML]\nPartName=details\n[DB]\nTableName=commissiondetails\n"),
     "Exception: The IGB2B table 'commissiondetails' has no statement to read", false},
    {"commission_5.3.xml", details3, "Exception: The IGB2B table 'commissiondetails' has no statement to read", false},
    {"billing_5.3.xml", attachements2, "Exception: The IGB2B table 'attachements' has no billing file to read", false},
  };
  // Each case converts one fixture; a run must fail, its error text must begin with the expected
  // text, and the user-message flag must match.
  for (const auto& c : cases) {
    const TRun run = Convert(c.Config, {Data + QString::fromLatin1(c.File)});
    EXPECT_FALSE(run.Result) << c.File;
    // The %DATA% placeholder is replaced before startsWith, so the path, line and field in the
    // bad-integer message are checked exactly.
    EXPECT_TRUE(run.ErrorText.startsWith(QString::fromLatin1(c.Error).replace(QStringLiteral("%DATA%"), Data)))
        << c.File << ": " << run.ErrorText.toStdString();
    EXPECT_EQ(run.IsUserMessage, c.IsUserMessage) << c.File;
  }
  // The XML reader's error names the file, line and column.
  const TRun truncated = Convert(Config("commissions"), {Data + QStringLiteral("commission_truncated.xml")});
  EXPECT_TRUE(truncated.ErrorText.contains(QStringLiteral("commission_truncated.xml:3:0: Premature end of document")))
    << truncated.ErrorText.toStdString();
  // The DOCTYPE case only has to start with "EXMLDocumentError: " in the table above; its reason
  // is checked here.
  const TRun doctype = Convert(Config("commissions"), {Data + QStringLiteral("commission_doctype.xml")});
  EXPECT_TRUE(doctype.ErrorText.contains(QStringLiteral("a DOCTYPE is not allowed"))) << doctype.ErrorText.toStdString();
}

// Without the option there are four contracts: C-3 with amounts 1, 2 and 3, and C-1 with 4. With
// the option the last statement of each contract goes: amount 3 of C-3 and the only statement of
// C-1, leaving amounts 1 and 2.
TEST(IGB2BImport, BrokenXSLTImportFixDropsTheLastStatementOfEachContract)
{
  const QString file = Data + QStringLiteral("commission_broken_xslt.xml");
  TRun run = Convert(Config("commissions"), {file});
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(Show(run.Elements, {"contractnumber", "commamount"}).toStdString(),
            "c(contractnumber=C-3 commamount=1) [details 0] | c(contractnumber=C-3 commamount=2) [details 0] | "
            "c(contractnumber=C-3 commamount=3) [details 0] | c(contractnumber=C-1 commamount=4) [details 0]");
  // The option comes in a [Files] section appended after the mapping sections.
  run = Convert(Config("commissions", QStringLiteral("[Files]\nBrokenXSLTImportFix=1\n")), {file});
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(Show(run.Elements, {"contractnumber", "commamount"}).toStdString(),
            "c(contractnumber=C-3 commamount=1) [details 0] | c(contractnumber=C-3 commamount=2) [details 0]");
}

// Two files in one input list give their items in input order: the one contract of 5.4 with its
// detail, then the one of 5.3.2 with none.
TEST(IGB2BImport, AListOfFilesAsInputReadsEveryFile)
{
  const TRun run = Convert(Config("commissions"), {Data + QStringLiteral("commission_5.4.xml"),
                                                   Data + QStringLiteral("commission_5.3.2.xml")});
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(Show(run.Elements, {"contractnumber"}).toStdString(),
            "c(contractnumber=C-540) [details 1] d() | c(contractnumber=C-5.3.2) [details 0]");
}

// The documents of the fixtures, byte for byte as tests/data/igb2b/expected holds them. With
// NWM_IGB2B_WRITE_EXPECTED=1 the test writes those files instead (only after a deliberate change of the output).
TEST(IGB2BImport, FixtureDocumentsStayByteForByte)
{
  // Name picks expected/<Name>.qvxml; commission_list converts three files into one document, the
  // middle one yielding no items.
  const struct {
    const char* Name;
    QStringList Files;
    const char* Table;
  } cases[] = {
    {"commission_5.1", {"commission_5.1.xml"}, "commissions"},
    {"commission_5.2", {"commission_5.2.xml"}, "commissions"},
    {"commission_5.21", {"commission_5.21.xml"}, "commissions"},
    {"commission_5.3", {"commission_5.3.xml"}, "commissions"},
    {"commission_5.3.2", {"commission_5.3.2.xml"}, "commissions"},
    {"commission_5.3b", {"commission_5.3b.xml"}, "commissions"},
    {"commission_5.4", {"commission_5.4.xml"}, "commissions"},
    {"commission_broken_xslt", {"commission_broken_xslt.xml"}, "commissions"},
    {"commstatements", {"commstatements.xml"}, "commissions"},
    {"commission_list", {"commission_5.3.xml", "commstatements.xml", "commission_5.3b.xml"}, "commissions"},
    {"billing_5.2", {"billing_5.2.xml"}, "billing"},
    {"billing_5.21", {"billing_5.21.xml"}, "billing"},
    {"billing_5.3", {"billing_5.3.xml"}, "billing"},
    {"billing_5.4", {"billing_5.4.xml"}, "billing"},
  };
  // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so only the
  // value 1 switches to writing.
  const bool write = qEnvironmentVariableIntValue("NWM_IGB2B_WRITE_EXPECTED") == 1;
  for (const auto& c : cases) {
    QStringList files;
    for (const QString& file : c.Files)
      files << Data + file;
    QByteArray document;
    QString error;
    ASSERT_TRUE(ConvertToBytes(Config(QString::fromLatin1(c.Table)), files, document, error)) << error.toStdString();
    QFile expected(Data + QStringLiteral("expected/%1.qvxml").arg(QString::fromLatin1(c.Name)));
    // In write mode nothing is compared and the test passes, so the written files must be checked
    // before they are kept.
    if (write) {
      ASSERT_TRUE(expected.open(QIODevice::WriteOnly | QIODevice::Truncate));
      expected.write(document);
      continue;
    }
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << c.Name;
    // A QByteArray comparison, so any byte of difference, whitespace or line ending included,
    // fails the case.
    EXPECT_TRUE(document == expected.readAll()) << c.Name;
  }
}

// Files of different versions in one run: each statement's details are read in its own file's band.
TEST(IGB2BImport, DetailsOfEachFileReadInItsOwnVersion)
{
  // Each file is converted alone, all attributes shown, as the reference for the combined run.
  QStringList alone;
  for (const char* file : {"commission_5.2.xml", "commission_5.3.xml"}) {
    const TRun run = Convert(Config("commissions"), {Data + QString::fromLatin1(file)});
    ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
    alone << Show(run.Elements, {"*"});
  }
  const TRun both = Convert(Config("commissions"), {Data + QStringLiteral("commission_5.2.xml"),
                                                    Data + QStringLiteral("commission_5.3.xml")});
  ASSERT_TRUE(both.Result) << both.ErrorText.toStdString();
  // Show puts " | " before every top-level item after the first, so the combined run matches the
  // two single runs joined by " | " only when each file's items keep their own values and their
  // input order.
  EXPECT_EQ(Show(both.Elements, {"*"}).toStdString(), alone.join(QStringLiteral(" | ")).toStdString());
}

// Asks the library, outside any run, for its caption, functions, file filter, tables and field
// lists.
TEST(IGB2BImport, LibraryAnswersItsTablesCaptionAndFunctions)
{
  QString error;
  IntfPtr<IXMLPreProcessor> processor = Xferra().CreatePreProcessor(error);
  ASSERT_TRUE(processor) << error.toStdString();
  EXPECT_EQ(processor->GetCaption(), QStringLiteral("IGB2B Import"));
  // The supported-functions mask must hold only the import bit.
  EXPECT_EQ(processor->GetSupportedFunctions(), XMLPreProcessorFunctionBit(xpfImport));
  EXPECT_EQ(processor->GetValidFileExtensions(), QStringList({"IGB2B-XML-Datei (*.xml)|*.xml"}));
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  // Cleared again at the end of the test, so later tests see no host main interface.
  SetHostMainInterface(main.get());  // outside a run the library reads the host's through the host library
  auto support = IntfPtr<IPreConverterDataBaseConfigSupport>::queryFrom(processor.get());
  ASSERT_TRUE(support);
  EXPECT_TRUE(support->GetSupportsTableList());
  QStringList tables;
  // Here the first argument is the configuration text. The list holds the tables of both file
  // kinds, although this configuration names only commissions.
  ASSERT_TRUE(support->GetTableList(Config("commissions"), true, nullptr, true, mxcImport, tables, error, QString()))
    << error.toStdString();
  EXPECT_EQ(tables, QStringList({"commissions", "commissiondetails", "billing", "attachements"}));
  // A first argument naming a file that does not exist makes the call fail with the not-found text
  // built from that name.
  EXPECT_FALSE(support->GetTableList(QStringLiteral("/no/such.ini"), false, nullptr, true, mxcImport, tables, error, QString()));
  EXPECT_EQ(error, QStringLiteral("Configuration file '/no/such.ini' not found!"));
  // ExtendConfigValue is refused without an error text and leaves the value untouched.
  QString value = QStringLiteral("x");
  EXPECT_FALSE(support->ExtendConfigValue(value, QStringLiteral("text"), error));
  EXPECT_EQ(value, QStringLiteral("x"));
  EXPECT_TRUE(error.isEmpty());

  QStringList fields;
  // The last argument selects the details part, whose [details_DB] section names
  // commissiondetails; the fields come in DetailFields order, so the first one is commtype.
  ASSERT_TRUE(processor->GetFieldList(Config("commissions"), true, nullptr, true, false, fields, error, QStringLiteral("details")))
    << error.toStdString();
  EXPECT_EQ(fields.size(), int(std::size(DetailFields)));
  EXPECT_EQ(fields.value(0), QStringLiteral("commtype"));  // [details_DB] names the table
  SetHostMainInterface(nullptr);
}

// Runs the host program as its own process. A billing configuration given a commission file must
// end with exit code 1, the refusal on standard error prefixed "user message: ", and no document
// on standard output.
TEST(IGB2BImport, PreprocessCommandReportsAWrongFileKindAsAUserMessage)
{
  // --config takes a file name, so the configuration text is written to a temporary folder first.
  QTemporaryDir dir;
  QFile ini(dir.filePath(QStringLiteral("billing.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(Config("billing").toUtf8());
  ini.close();
  QProcess process;
  // Standard input is the null device, so the child gets nothing from the test's own input.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(QStringLiteral(NWM_HOST_PROGRAM), {"preprocess", "--qip", NWM_XFERRA, "--config", ini.fileName(),
                                                   Data + QStringLiteral("commission_5.2.xml")});
  // The run is bounded to 30 seconds; a hang fails the test instead of blocking it.
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(process.readAllStandardError(),
            "user message: EIGB2BException: Can't import type commission as type billing\n");
  EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

// Whole contents of a fixture; if the file cannot be opened the EXPECT fails and readAll on the
// unopened file yields an empty array.
QByteArray Fixture(const char* AName)
{
  QFile file(Data + QString::fromLatin1(AName));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName;
  return file.readAll();
}

// A folder of its own per run: inputs, configuration, output, and the temporary folder nwmhost uses.
struct THostileRun {
  // The folder and everything in it are removed when the run object goes out of scope.
  QTemporaryDir Dir;
  QString Path(const QString& AName) const { return Dir.filePath(AName); }
  // Parent folders are created first, so names like "in/sub/c.xml" work; a failed ASSERT here only
  // returns from Write, and the test continues.
  void Write(const QString& AName, const QByteArray& AData) const
  {
    QDir().mkpath(QFileInfo(Path(AName)).absolutePath());
    QFile file(Path(AName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
  }
  // Starts `nwmhost preprocess` with the configuration and the inputs, the output going to out.qvxml.
  void Start(QProcess& AProcess, const QString& AConfig, const QStringList& AInputs) const
  {
    Write(QStringLiteral("run.ini"), AConfig.toUtf8());
    QDir().mkpath(Path(QStringLiteral("tmp")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    AProcess.setProcessEnvironment(environment);
    AProcess.setStandardInputFile(QProcess::nullDevice());
    AProcess.start(QStringLiteral(NWM_HOST_PROGRAM),
                   QStringList{"preprocess", "--qip", NWM_XFERRA, "--config", Path(QStringLiteral("run.ini")), "--out",
                               Path(QStringLiteral("out.qvxml"))} + AInputs);
  }
  // True only when no entry starting with "out.qvxml" exists, hidden ones included, and the tmp
  // folder is empty; a successful run leaves out.qvxml, so this is checked only after failures.
  bool LeftNothing() const
  {
    return QDir(Dir.path()).entryList({QStringLiteral("out.qvxml*")}, QDir::AllEntries | QDir::Hidden).isEmpty() &&
           QDir(Path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
  }
};

// A zlib stream of 16 MiB that announces 1 KiB, Base64-encoded.
QByteArray ZipBomb()
{
  // qCompress puts the uncompressed size as a 4-byte big-endian number before the zlib stream.
  // Overwriting it with 1024 makes the value announce 1 KiB while it unpacks to 16 << 20 =
  // 16777216 bytes.
  QByteArray packed = qCompress(QByteArray(16 << 20, '\0'));
  qToBigEndian<quint32>(1024, packed.data());
  return packed.toBase64();
}

// Hostile statement files and configurations through nwmhost: each ends within bounded time with exit 1
// and its message, or is skipped; nothing of a failed run stays behind.
TEST(IGB2BImport, HostileFilesAndConfigurationsEndCleanly)
{
  // Attachment options under which binary contents are written as files into the folder given by
  // %1, the run's "att" folder.
  const QString attachmentFiles = QStringLiteral("[attachements_ProcessingOptions]\nbinaryhandlingmode=1\n"
                                                 "sourcebinaryencoding=2\nbinaryattachementpath=%1\n");
  const struct {
    const char* Name;
    const char* Fixture;
    QByteArray From, To;  // replaced in the fixture
    QString Extra;        // added to the configuration; %1 is the run's folder
    const char* Error;    // standard error; %1 the input file, %2 its line
    int Line;
  } cases[] = {
    {"zip-bomb value", "billing_5.3.xml", "JVBERi0xLjQ=", ZipBomb(), attachmentFiles,
     "user message: EQVUserMessageException: The value 'content' from '%1' cannot be written to a file: The "
     "compressed source value unpacks to more than the 1024 bytes it announces\n", 0},
    {"value above the configured maximum", "billing_5.3.xml", "JVBERi0xLjQ=", qCompress(QByteArray(3 << 20, 'x')).toBase64(),
     attachmentFiles + QStringLiteral("[Settings]\nMaxValueSizeMB=2\n"),
     "user message: EQVUserMessageException: The value 'content' from '%1' cannot be written to a file: The "
     "compressed source value announces 3145728 bytes, more than the 2097152 allowed\n", 0},
    {"NaN amount", "commission_5.3.xml", "<commissionAmount>530.75", "<commissionAmount>NaN", {},
     "EConvertError: %1:%2: 'NaN' is not a finite number for field 'commamount'\n", 60},
    {"INF detail amount", "commission_5.3.xml", "<commissionAmount>500.75", "<commissionAmount>INF", {},
     "EConvertError: %1:%2: 'INF' is not a finite number for field 'commamount'\n", 72},
    {"-INF rate", "commission_5.3.xml", "<commissionRate>10.615", "<commissionRate>-INF", {},
     "EConvertError: %1:%2: '-INF' is not a finite number for field 'commrate'\n", 67},
    {"NaN in the second contract", "commission_5.3.xml", "<commissionAmount>30<", "<commissionAmount>NaN<", {},
     "EConvertError: %1:%2: 'NaN' is not a finite number for field 'commamount'\n", 103},
    {"period after the contracts", "commission_5.3.xml", "</commission>", "<exchangeDateTo>2024-05-31</exchangeDateTo></commission>",
     {}, "user message: EIGB2BException: The header and the period of a commission file must come before its contracts\n", 0},
    {"oversized file", "commission_5.3.xml", "<commission>", "<commission><!--" + QByteArray(2 << 20, ' ') + "-->",
     QStringLiteral("[Files]\nMaxFileSizeMB=1\n"),
     "user message: EQVUserMessageException: The file '%1' is larger than the 1048576 bytes allowed for one file\n", 0},
    {"too many elements", "commission_5.3.xml", {}, {}, QStringLiteral("[Files]\nMaxElements=50\n"),
     "user message: EQVUserMessageException: The file '%1' holds more than the 50 elements allowed for one file (attributes and texts "
     "count as elements)\n", 0},
  };
  // Each case gets its own folder, so leftovers of one case cannot hide or cause those of another.
  for (const auto& c : cases) {
    THostileRun run;
    QByteArray content = Fixture(c.Fixture);
    // An empty From leaves the fixture as it is; otherwise the ASSERT makes sure the text is
    // really there, so a case cannot pass by replacing nothing.
    if (!c.From.isEmpty()) {
      ASSERT_TRUE(content.contains(c.From)) << c.Name;
      content.replace(c.From, c.To);
    }
    const QString input = run.Path(QStringLiteral("statement.xml"));
    run.Write(QStringLiteral("statement.xml"), content);
    // The main table follows the fixture name: files starting with "billing" get the billing
    // configuration.
    const bool billing = QByteArray(c.Fixture).startsWith("billing");
    QProcess process;
    // %1 in the extra configuration becomes the run's "att" folder; the folder itself is not
    // created beforehand.
    run.Start(process, Config(billing ? QStringLiteral("billing") : QStringLiteral("commissions"), c.Extra.arg(run.Path(QStringLiteral("att")))),
              {input});
    // 60 seconds allowed, since the bomb and the large files take longer than a normal run.
    ASSERT_TRUE(process.waitForFinished(60000)) << c.Name;
    EXPECT_EQ(process.exitCode(), 1) << c.Name;
    // arg replaces the lowest-numbered placeholder: first %1 with the input path, then %2 with the
    // line when the case has one.
    QString expected = QString::fromUtf8(c.Error).arg(input);
    if (c.Line > 0)
      expected = expected.arg(c.Line);
    EXPECT_EQ(process.readAllStandardError().toStdString(), expected.toStdString()) << c.Name;
    EXPECT_TRUE(run.LeftNothing()) << c.Name;
    // The "att" folder exists only when an attachment case began writing there; each file in it
    // must stay at or below 1 MiB.
    if (QDir(run.Path(QStringLiteral("att"))).exists())  // the unpacked file never grows past the announced size
      for (const QFileInfo& file : QDir(run.Path(QStringLiteral("att"))).entryInfoList(QDir::Files))
        EXPECT_LE(file.size(), 1 << 20) << c.Name;
  }
}

// The folder search lists regular files, and links only when they stay inside the folder: a FIFO and
// a link to a file outside are skipped, never read, so the run ends.
TEST(IGB2BImport, FolderSearchSkipsPipesAndLinksOutside)
{
  // in/a.xml and the link in/inside.xml, which leads to in/sub/c.xml, stay inside the searched
  // folder, while in/link.xml leads to outside/b.xml. Recursive=0 keeps in/sub itself from being
  // searched, so C-5.3b can only come through the inside link.
  THostileRun run;
  run.Write(QStringLiteral("in/a.xml"), Fixture("commission_5.4.xml"));
  run.Write(QStringLiteral("outside/b.xml"), Fixture("commission_5.3.xml"));
  run.Write(QStringLiteral("in/sub/c.xml"), Fixture("commission_5.3b.xml"));
  // A FIFO with no writer: opening it for reading would block, so the run finishing at all shows
  // it was skipped.
  ASSERT_EQ(::mkfifo(QFile::encodeName(run.Path(QStringLiteral("in/pipe.xml"))).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(run.Path(QStringLiteral("outside/b.xml")), run.Path(QStringLiteral("in/link.xml"))));
  ASSERT_TRUE(QFile::link(run.Path(QStringLiteral("in/sub/c.xml")), run.Path(QStringLiteral("in/inside.xml"))));
  QProcess process;
  run.Start(process, Config(QStringLiteral("commissions"), QStringLiteral("[Files]\nSearchPath=%1\nRecursive=0\n")
                                                             .arg(run.Path(QStringLiteral("in")))),
            {});
  // A run that opened the FIFO would not finish within the 30 seconds.
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  QFile out(run.Path(QStringLiteral("out.qvxml")));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QByteArray document = out.readAll();
  EXPECT_TRUE(document.contains("contractnumber=\"C-540\""));  // a.xml
  EXPECT_TRUE(document.contains("contractnumber=\"C-5.3b\""));  // inside.xml, a link that stays inside
  EXPECT_FALSE(document.contains("contractnumber=\"C-530\""));  // link.xml leads outside
}

// Whether the running process holds the file APath open, waited for up to a minute.
bool HoldsOpen(QProcess& AProcess, const QByteArray& APath)
{
  // Polls every 20 ms, 60000 ms in all, until the process stops running, comparing the canonical
  // path with the targets of the /proc/<pid>/fd links.
  const QString canonical = QFileInfo(QString::fromLocal8Bit(APath)).canonicalFilePath();
  for (int waited = 0; waited < 60000 && AProcess.state() == QProcess::Running; waited += 20) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(AProcess.processId()));
    // QDir::System keeps fd entries whose targets are FIFOs, sockets or devices, which include the
    // pipe.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      if (fd.symLinkTarget() == canonical)
        return true;
    QThread::msleep(20);
  }
  return false;
}

// A conversion that fails or is cancelled midway, after its first file's items went to the spool, leaves
// neither the output nor a temporary file. The cancel comes as SIGINT while the second input, a named
// pipe whose writer sends nothing, blocks the read.
TEST(IGB2BImport, FailedOrCancelledRunsLeaveNoFiles)
{
  {
    // First case: the first file converts, then the second fails on a bad integer; exit code 1,
    // and neither out.qvxml nor anything in tmp may remain, although items of the first file were
    // already made.
    THostileRun run;
    QProcess process;
    run.Start(process, Config(QStringLiteral("commissions")),
              {Data + QStringLiteral("commission_5.3.xml"), Data + QStringLiteral("commission_bad_integer.xml")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(run.LeftNothing());
  }
  THostileRun run;
  const QByteArray pipe = QFile::encodeName(run.Path(QStringLiteral("pipe.xml")));
  ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
  // A writer that never writes, kept from the program (else the program would hold the pipe from its start).
  const int writer = ::open(pipe.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  QProcess process;
  run.Start(process, Config(QStringLiteral("commissions")),
            {Data + QStringLiteral("commission_5.3.xml"), QString::fromLocal8Bit(pipe)});
  ASSERT_TRUE(process.waitForStarted());
  // The signal comes once the program reads the pipe, however long a busy machine takes to get there.
  ASSERT_TRUE(HoldsOpen(process, pipe)) << "the program never opened the pipe: " << process.readAllStandardError().toStdString();
  EXPECT_EQ(process.state(), QProcess::Running);  // blocked on the pipe
  ::kill(pid_t(process.processId()), SIGINT);
  const bool finished = process.waitForFinished(10000);
  ::close(writer);
  ASSERT_TRUE(finished);
  EXPECT_EQ(process.exitCode(), 2);
  EXPECT_EQ(process.readAllStandardError(), "cancelled\n");
  EXPECT_TRUE(run.LeftNothing());
}

// nwmhost writes its document to --out as it is made: the bytes are those it writes to standard output
// (the document kept in memory), an earlier file of the name is replaced, and a failing run leaves the
// earlier file as it was.
TEST(IGB2BImport, TheCommandWritesItsOutputFileAsTheDocumentIsMade)
{
  // Both a commission list with a middle file giving no items and a billing file with attachments
  // are written to --out and compared with the same run writing to standard output.
  const struct {
    const char* Name;
    QStringList Files;
    const char* Table;
  } cases[] = {
    {"commission_list", {"commission_5.3.xml", "commstatements.xml", "commission_5.3b.xml"}, "commissions"},
    {"billing_5.3", {"billing_5.3.xml"}, "billing"},
  };
  for (const auto& c : cases) {
    THostileRun run;
    // A file of the output name exists before the run, so the test also shows it is replaced.
    run.Write(QStringLiteral("out.qvxml"), "an earlier document");
    QStringList files;
    for (const QString& file : c.Files)
      files << Data + file;
    QProcess process;
    run.Start(process, Config(QString::fromLatin1(c.Table)), files);
    ASSERT_TRUE(process.waitForFinished(30000)) << c.Name;
    ASSERT_EQ(process.exitCode(), 0) << c.Name << ": " << process.readAllStandardError().toStdString();
    QProcess toStandardOutput;
    toStandardOutput.setStandardInputFile(QProcess::nullDevice());
    // The same configuration and inputs without --out; the document then comes on standard output.
    toStandardOutput.start(QStringLiteral(NWM_HOST_PROGRAM),
                           QStringList{"preprocess", "--qip", NWM_XFERRA, "--config", run.Path(QStringLiteral("run.ini"))} +
                             files);
    ASSERT_TRUE(toStandardOutput.waitForFinished(30000)) << c.Name;
    const QByteArray document = toStandardOutput.readAllStandardOutput();
    EXPECT_TRUE(document.contains("<qvxml")) << c.Name;
    QFile written(run.Path(QStringLiteral("out.qvxml")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.Name;
    EXPECT_TRUE(written.readAll() == document) << c.Name;
    // Only out.qvxml remains of that name; no temporary sibling is left beside it.
    EXPECT_EQ(QDir(run.Dir.path()).entryList({QStringLiteral("out.qvxml*")}), QStringList{"out.qvxml"}) << c.Name;
  }
  THostileRun run;
  // A run that fails on its second file must leave the earlier file exactly as written and make no
  // sibling beside it.
  run.Write(QStringLiteral("out.qvxml"), "an earlier document");
  QProcess process;
  run.Start(process, Config(QStringLiteral("commissions")),
            {Data + QStringLiteral("commission_5.3.xml"), Data + QStringLiteral("commission_bad_integer.xml")});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 1);
  QFile kept(run.Path(QStringLiteral("out.qvxml")));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("an earlier document"));
  EXPECT_EQ(QDir(run.Dir.path()).entryList({QStringLiteral("out.qvxml*")}), QStringList{"out.qvxml"});
}

// Seeded mutations of a fixture: each run ends in its error text or a document, never a crash or a hang.
TEST(IGB2BImport, MutatedFilesNeverCrash)
{
  // All mutations start from the commission 5.2 fixture read once.
  QFile fixture(Data + QStringLiteral("commission_5.2.xml"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray original = fixture.readAll();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("mutated.xml"));
  // A fixed seed, so every run of the test makes the same 500 mutations and a failing round can be
  // reproduced by its number.
  QRandomGenerator random(20240317);
  // Pieces to insert: markup fragments, a DOCTYPE, a version text, a NUL byte and a single high
  // byte.
  const QByteArray pieces[] = {"<", ">", "&", "\"", "</contractC>", "<contract contractNo=\"x\">", "5.4", "x",
                               "<!DOCTYPE x>", "<commStatementTotal>", QByteArray(1, '\0'), "\xc3"};
  const QString config = Config("commissions");
  for (int round = 0; round < 500; ++round) {
    QByteArray mutated = original;
    // Each round makes 1 to 4 edits. Each one inserts a piece or removes 0 to 29 bytes at a
    // position from 0 up to the current size, the end included.
    for (int edits = 1 + random.bounded(4); edits > 0; --edits) {
      const int at = random.bounded(int(mutated.size()) + 1);
      if (random.bounded(2) == 0)
        mutated.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
      else
        mutated.remove(at, random.bounded(30));
    }
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(mutated);
    out.close();
    const TRun run = Convert(config, {file});
    // Either result is accepted as long as a failure carries an error text; a crash would end the
    // whole test process, and a hang would never reach the next round.
    EXPECT_TRUE(run.Result || !run.ErrorText.isEmpty()) << round;
  }
}

}  // namespace
