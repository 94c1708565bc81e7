// Premium invoices through nwmhost: two IGB2B billing files of the example organisation's insurer, one with
// its contract's number as it is and one differing in separators and case, converted by Xferra and
// imported without contract, then linked by assign-invoices with their guessed ids and reference
// premiums, and listed by an invoice report in German and English.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/DateTime.h"

#include "support/NwmhostTest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

// Gives googletest a quoted text form for QString values, so a failed EXPECT_EQ shows, for
// example, "INV-1" instead of raw bytes.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Id of the source that the report template written below is stored under and that Report prints
// from.
const QString Persons = QStringLiteral("{A4B2EE15-479F-474E-BD8A-B5750C671A6E}");
// Id of the source whose template "1" is printed near the end of the test.
const QString InvoiceSource = QStringLiteral("{61FE77B7-7E8A-4D66-BD96-BCD34CA256FF}");

// The invoice list of the test: number, contract, reference premium and difference per invoice.
const char* const InvoiceDesign = R"({
  "queries": [{"name": "ContractInvoices", "schema": "nwm_contractinvoices", "order": "id",
               "fields": ["invoiceno", "contractno", "contractid", "oldcontractamount", "contractamountdiff"]}],
  "bands": [{"query": "ContractInvoices", "columns": [{"field": "invoiceno", "caption": "Invoice"}, {"field": "contractno", "caption": "Number"},
                                                      {"field": "contractid", "caption": "Contract", "display": true},
                                                      {"field": "oldcontractamount", "caption": "Reference"},
                                                      {"field": "contractamountdiff", "caption": "Difference"}]}]
})";

// Each test starts from the imported example organisation. FDir holds the billing files, the
// template and the reports, and QTemporaryDir removes them with the fixture.
class nwmhostInvoices : public NwmhostTest {
protected:
  void SetUp() override {
    NwmhostTest::SetUp();
    // Stops the test at once if the import fails, since every expectation below depends on its
    // addresses and contracts.
    ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation());
  }
  // The example billing file with another contract number, invoice number and customer's first name.
  QString BillingFile(const QString& AName, const QString& AContractNo, const QString& AInvoiceNo, const QString& AFirstName) {
    // Replaces three exact spans of the example file. If a span is not found, replace leaves the
    // text as it is, so the written file would silently keep the example's value.
    QFile example(Example(QStringLiteral("igb2b/billing-5.21.xml")));
    // EXPECT rather than ASSERT: a failed open is reported, but an empty file is still written and
    // the import shows what went wrong.
    EXPECT_TRUE(example.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(example.readAll());
    text.replace(QStringLiteral("<contractNo>B-521</contractNo>"), QStringLiteral("<contractNo>%1</contractNo>").arg(AContractNo));
    text.replace(QStringLiteral("<invoiceNo>INV-521</invoiceNo>"), QStringLiteral("<invoiceNo>%1</invoiceNo>").arg(AInvoiceNo));
    // The trailing "<" matches only the whole first name "Paula".
    text.replace(QStringLiteral("<ICPrivatePersonFirstname>Paula<"), QStringLiteral("<ICPrivatePersonFirstname>%1<").arg(AFirstName));
    const QString path = FDir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
  }
  // Runs the report into FDir with the given session language and returns the file's text.
  QString Report(const QString& AFile, const QString& ALanguage) {
    const QString path = FDir.filePath(AFile);
    const THostProgramRun run = Run({QStringLiteral("report"), QStringLiteral("--source"), Persons, QStringLiteral("--template-source"),
                                     QStringLiteral("2"), QStringLiteral("--out"), path},
                                    ALanguage);
    // On failure this returns the exit code and the error text, so the comparison in the test
    // shows the cause and not an empty report.
    if (run.ExitCode != 0)
      return QStringLiteral("exit %1: %2").arg(run.ExitCode).arg(run.Err.trimmed());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("no file");
  }

  QTemporaryDir FDir;
};

// Addresses of the example: 5 Aurum Insurance, 6 and 7 Paula Private (Salzburg, Wien), 8 Business AG;
// contracts 1 AB1001 (Paula in Salzburg), 2 C-2002 (Business AG), both at Aurum Insurance.
TEST_F(nwmhostInvoices, BillingFilesAreImportedWithoutContractThenLinkedAndListed) {
  // The contract number matches contract 1 exactly, and the customer is the example's Paula.
  const QString same = BillingFile(QStringLiteral("same.xml"), QStringLiteral("AB1001"), QStringLiteral("INV-1"), QStringLiteral("Paula"));
  // "c 2002" differs from contract 2's "C-2002" only in case and separator. Otto matches no
  // address.
  const QString other = BillingFile(QStringLiteral("other.xml"), QStringLiteral("c 2002"), QStringLiteral("INV-2"), QStringLiteral("Otto"));
  const THostProgramRun imported = Run({QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")),
                                        QStringLiteral("--config"), Example(QStringLiteral("igb2b/billing.ini")), same, other});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err.toStdString();
  EXPECT_TRUE(imported.Out.contains(QStringLiteral("Premium invoices: inserted 2, updated 0, skipped 0, failed 0"))) << imported.Out.toStdString();
  const QStringList fields{"invoiceno", "contractno", "contractid", "insurercompanyname", "customername", "customersurname", "customercity",
                           "contractamount", "guessedcustomerid", "guessedsocietyid"};
  // TableRows joins the fields with single spaces, so an empty field shows as two spaces:
  // contractid is still empty after "AB1001", and the two guessed ids leave "480  " at the end.
  EXPECT_EQ(TableRows(*Db(), QStringLiteral("nwm_contractinvoices"), fields),
            (QStringList{"INV-1 AB1001  Aurum Insurance Paula Private Salzburg 480  ", "INV-2 c 2002  Aurum Insurance Otto Private Salzburg 480  "}));
  {
    // AB1001's premium: 450 a year from its start.
    const std::unique_ptr<TDatabase> db = Db();
    // The reference premium that assign-invoices looks up for contract 1. With the invoice at 480,
    // the difference is 480 - 450 = 30. Contract 2 gets no such row, so its reference stays 0.
    TClientSQL period(*db, QStringLiteral("nwm_contractpaymodeperioddata"), csaInsert);
    period.AddField(QStringLiteral("contractid"), 1);
    period.AddField(QStringLiteral("perioddate"), EncodeDate(2024, 1, 1));
    period.AddField(QStringLiteral("contractamount"), 450.0);
    // Bits 0 and 2 are set, giving the value 5.
    period.AddField(QStringLiteral("usedamountfieldsmask"), 1 | (1 << 2));
    period.Execute();
  }

  // Run in German, so the amounts are printed with decimal commas, as in 450,00.
  const THostProgramRun assigned = Run({QStringLiteral("assign-invoices")}, QStringLiteral("de"));
  ASSERT_EQ(assigned.ExitCode, 0) << assigned.Err.toStdString();
  // Paula in Salzburg is found by name and address; Otto is nobody, so the number decides at the insurer.
  EXPECT_EQ(assigned.Out,
            QStringLiteral("Rechnung 1 (AB1001): Vertrag 1, Kunde 6, Gesellschaft 5, Produktart -, Sollprämie 450,00, Differenz 30,00\n"
                           "Rechnung 2 (c 2002): Vertrag 2, Kunde 8, Gesellschaft 5, Produktart -, Sollprämie 0,00, Differenz 480,00\n"
                           "2 Rechnungen, 2 geändert, 2 mit Vertrag, 0 ohne\n"));
  // The printed values are also stored on the invoices. Invoice 2 gets customer 8 (Business AG)
  // through the contract found by its number.
  EXPECT_EQ(TableRows(*Db(), QStringLiteral("nwm_contractinvoices"), {"contractid", "guessedcustomerid", "guessedsocietyid", "oldcontractamount",
                                                                       "contractamountdiff"}),
            (QStringList{"1 6 5 450 30", "2 8 5 0 480"}));
  // Runs only invoice 2 again, with nothing changing. With no language given, the summary is in
  // English.
  const THostProgramRun again = Run({QStringLiteral("assign-invoices"), QStringLiteral("--prepare-all"), QStringLiteral("--id"), QStringLiteral("2")});
  ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  EXPECT_EQ(again.Out, QStringLiteral("1 invoices, 0 changed, 1 with a contract, 0 without\n"));

  const QString template_ = FDir.filePath(QStringLiteral("invoices.json"));
  QFile file(template_);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The two-argument arg fills %1 and %2 in a single pass, so any "%" in the design text is not
  // substituted a second time.
  file.write(QStringLiteral(R"({"source": "%1", "number": 4020, "name": "Invoices", "design": %2})").arg(Persons, QLatin1String(InvoiceDesign)).toUtf8());
  file.close();
  // Imports the template into the database, so that Report can print it by its source.
  ASSERT_EQ(Run({QStringLiteral("report"), QStringLiteral("import"), template_}).ExitCode, 0);
  // The German CSV uses semicolons and decimal commas, the English one commas and points. The
  // "Contract" column, marked for display, shows the linked contract's number "C-2002" where the
  // invoice itself says "c 2002".
  EXPECT_EQ(Report(QStringLiteral("de.csv"), QStringLiteral("de")),
            QStringLiteral("\"Invoice\";\"Number\";\"Contract\";\"Reference\";\"Difference\"\n"
                           "\"INV-1\";\"AB1001\";\"AB1001\";\"450,00\";\"30,00\"\n\"INV-2\";\"c 2002\";\"C-2002\";\"0,00\";\"480,00\"\n"));
  EXPECT_EQ(Report(QStringLiteral("en.csv"), QStringLiteral("en")),
            QStringLiteral("\"Invoice\",\"Number\",\"Contract\",\"Reference\",\"Difference\"\n"
                           "\"INV-1\",\"AB1001\",\"AB1001\",\"450.00\",\"30.00\"\n\"INV-2\",\"c 2002\",\"C-2002\",\"0.00\",\"480.00\"\n"));

  // The calculation module's invoice source prints its example template 4020 ("1"), and a delivery of the
  // invoice source with the two invoices gives each guessed customer his own invoice alone, named in the
  // session's language.
  ASSERT_EQ(Run({QStringLiteral("report"), QStringLiteral("import"), Example(QStringLiteral("reports/premium-invoice.json"))}).ExitCode, 0);
  // The example template is printed from the invoice source with template source "1". It has its
  // own captions and amounts, independent of the template written above.
  const QString listed = FDir.filePath(QStringLiteral("4020.csv"));
  const THostProgramRun printed = Run({QStringLiteral("report"), QStringLiteral("--source"), InvoiceSource, QStringLiteral("--template-source"),
                                       QStringLiteral("1"), QStringLiteral("--out"), listed});
  ASSERT_EQ(printed.ExitCode, 0) << printed.Err.toStdString();
  QFile list(listed);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(list.readAll()),
            QStringLiteral("\"Invoice\",\"Contract number\",\"Contract\",\"Amount\"\n\"INV-1\",\"AB1001\",\"AB1001\",\"484.50\"\n"
                           "\"INV-2\",\"c 2002\",\"C-2002\",\"484.50\"\n"));
  // deliver groups ids 1 and 2 by each invoice's guessedcustomerid and writes one PDF per
  // recipient under outbox/<recipient>/.
  QTemporaryDir outbox;
  const THostProgramRun delivered =
      Run({QStringLiteral("deliver"), QStringLiteral("--source"), QStringLiteral("{BFCCEE2C-1E28-4CB3-A196-DEC6E2D4D2A5}"), QStringLiteral("--ids"),
           QStringLiteral("1,2"), QStringLiteral("--recipient"), QStringLiteral("guessedcustomerid"), QStringLiteral("--out"), outbox.path()});
  ASSERT_EQ(delivered.ExitCode, 0) << delivered.Err.toStdString() << delivered.Out.toStdString();
  EXPECT_TRUE(delivered.Out.startsWith(QStringLiteral("Premium invoice: 2 recipients\n  recipient 6: ids 1\n  recipient 8: ids 2\n"
                                                      "delivered to 6 (ids 1): Premium invoice.pdf\n"
                                                      "delivered to 8 (ids 2): Premium invoice.pdf\n2 delivered, 0 skipped, 0 failed")))
      << delivered.Out.toStdString();
  // pdftotext with "-" writes the text to stdout. If the file is missing or the tool fails, "no
  // file" is returned, so the checks below fail and print it.
  const auto text = [&](qint64 ARecipient) {
    QProcess pdf;
    pdf.start(QStringLiteral("pdftotext"), {QDir(outbox.path()).filePath(QStringLiteral("%1/Premium invoice.pdf").arg(ARecipient)),
                                            QStringLiteral("-")});
    return pdf.waitForFinished() && pdf.exitCode() == 0 ? QString::fromUtf8(pdf.readAllStandardOutput()) : QStringLiteral("no file");
  };
  const QString paula = text(6), business = text(8);
  // Each recipient's PDF holds only their own invoice.
  EXPECT_TRUE(paula.contains(QStringLiteral("INV-1")) && !paula.contains(QStringLiteral("INV-2"))) << paula.toStdString();
  EXPECT_TRUE(business.contains(QStringLiteral("INV-2")) && !business.contains(QStringLiteral("INV-1"))) << business.toStdString();
}

// A missing value, a non-numeric id, a zero id, and "--all", which the command does not accept
// (only "--prepare-all" appears above). Each must exit with 2 and print the usage line.
TEST_F(nwmhostInvoices, BadCommandLinesAreRefused) {
  for (const QStringList& args : {QStringList{"assign-invoices", "--id"}, QStringList{"assign-invoices", "--id", "x"},
                                  QStringList{"assign-invoices", "--id", "0"}, QStringList{"assign-invoices", "--all"}}) {
    const THostProgramRun run = Run(args);
    EXPECT_EQ(run.ExitCode, 2) << args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.startsWith(QStringLiteral("nwmhost assign-invoices: usage:"))) << run.Err.toStdString();
  }
}

}  // namespace
