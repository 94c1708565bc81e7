// A partner's statement adds up on paper: bookings of fractions of a cent (as commissions and trading
// results are stored) print rounded, the commissions of the period are the sum of the printed rows, and
// one rounding line carries what the stored balance and payout differ from that, in both languages.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/DateTime.h"

#include "support/NwmhostTest.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class nwmhostStatementSums : public NwmhostTest {
protected:
  void SetUp() override {
    NwmhostTest::SetUp();
    FToday = QStringLiteral("2024-05-02");
  }
  static QString PdfText(const QString& AFile) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {AFile, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    // The PDF's font joins "ff" and "fi" into ligatures, which the text gives as such.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).replace(QChar(0xFB00), QStringLiteral("ff")).replace(QChar(0xFB01), QStringLiteral("fi"));
  }
};

// An amount as printed ("1,234.56" / "1.234,56") in cents.
qint64 Cents(QString AText, bool AGerman) {
  AText.remove(AGerman ? u'.' : u',');
  AText.replace(u',', u'.');
  return qRound64(AText.toDouble() * 100);
}

TEST_F(nwmhostStatementSums, PrintedRowsAddUpToThePrintedTotalsAndPayout) {
  ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation(true));
  {
    // Mia (address 3) earns amounts of fractions of a cent on the commission account in April, and had
    // 0.004 left from March: each prints a little off, and the April run pays the balance.
    TDatabase db(FTestDb->Url(), Catalogues());
    TClientSQL account(db, QStringLiteral("nwm_accounttypes"), csaSelect);
    account.AddField(QStringLiteral("id"));
    account.Execute();
    ASSERT_EQ(account.Rows().size(), 1);
    const struct {
      TDateTime Date;
      double Amount;
    } bookings[] = {{EncodeDate(2024, 3, 31), 0.004},
                    {EncodeDate(2024, 4, 2), 66.666},
                    {EncodeDate(2024, 4, 3), 39.9996},
                    {EncodeDate(2024, 4, 4), 16.6666666666667},
                    {EncodeDate(2024, 4, 5), 16.6666666666667}};
    for (const auto& booking : bookings) {
      TClientSQL sql(db, QStringLiteral("nwm_accountrecords"), csaInsert);
      sql.AddField(QStringLiteral("adressid"), 3);
      sql.AddField(QStringLiteral("accounttypeid"), account.Rows()[0][0]);
      sql.AddField(QStringLiteral("valdate"), QVariant::fromValue(booking.Date));
      sql.AddField(QStringLiteral("descr"), QStringLiteral("Result"));
      sql.AddField(QStringLiteral("amount"), booking.Amount);
      sql.Execute();
    }
  }
  Host({QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  for (const char* file : {"examples/reports/persons-statement.json", "examples/reports/de/persons-statement.json"})
    Host({QStringLiteral("report"), QStringLiteral("import"), TestDatabase::SourcePath(QLatin1String(file))});

  const struct {
    const char *Language, *Folder, *Previous, *Commissions, *Rounding, *Payout, *New;
  } cases[] = {
      {"en", "Distribution partner/2024_4/Unknown/", "Previous balance: ", "Commissions in the period: ", "Rounding difference: ", "Payout ",
       "New balance: "},
      {"de", "Vertriebspartner/2024_4/Unbekannt/", "Saldo alt: ", "Provisionen im Zeitraum: ", "Rundungsdifferenz: ", "Auszahlung ", "Saldo neu: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    const bool german = QLatin1String(c.Language) == u"de";
    QTemporaryDir out;
    const THostProgramRun run = Run({QStringLiteral("statements"), QStringLiteral("persons"), QStringLiteral("--month"), QStringLiteral("2024-04"),
                                     QStringLiteral("--out"), out.path()},
                                    QLatin1String(c.Language));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
    const QString text = PdfText(QDir(out.path()).filePath(QLatin1String(c.Folder) + QStringLiteral("Mia Middle.pdf")));
    const QStringList lines = text.split(u'\n');
    const QRegularExpression amount(german ? QStringLiteral("^-?[0-9.]*[0-9],[0-9]{2}$") : QStringLiteral("^-?[0-9,]*[0-9]\\.[0-9]{2}$"));
    const auto value = [&](const char* ALabel, qint64& ACents) {
      for (const QString& line : lines)
        if (line.startsWith(QLatin1String(ALabel))) {
          ACents = Cents(line.mid(int(qstrlen(ALabel))).section(u' ', 0, 0), german);
          return true;
        }
      return false;
    };
    // The rows: the amounts between the table's header and the commissions line.
    qint64 rows = 0;
    int count = 0;
    bool inTable = false;
    for (const QString& line : lines) {
      if (line.startsWith(QLatin1String(c.Commissions))) break;
      if (line == (german ? u"Betrag" : u"Amount")) inTable = true;
      else if (inTable && amount.match(line.trimmed()).hasMatch()) rows += Cents(line.trimmed(), german), ++count;
    }
    qint64 previous = 0, commissions = 0, rounding = 0, payout = 0, balance = 0;
    ASSERT_TRUE(value(c.Previous, previous)) << text.toStdString();
    ASSERT_TRUE(value(c.Commissions, commissions)) << text.toStdString();
    ASSERT_TRUE(value(c.Payout, payout)) << text.toStdString();
    ASSERT_TRUE(value(c.New, balance)) << text.toStdString();
    // 120.00, 12.00 and 12.00 of the run, 66.67, 40.00, 16.67 and 16.67 here; the payout pays the stored
    // balance (144 + 139.9988667 + 0.004, rounded); nothing is left but fractions of a cent.
    EXPECT_EQ(count, 7) << text.toStdString();
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(rows, 28401);
    EXPECT_EQ(commissions, rows);
    EXPECT_EQ(payout, 28400);
    EXPECT_EQ(balance, 0);
    ASSERT_TRUE(value(c.Rounding, rounding)) << text.toStdString();
    EXPECT_EQ(rounding, -1);
    EXPECT_EQ(previous + commissions + rounding - payout, balance) << text.toStdString();
    // Sam's statement adds up as stored: no rounding line.
    const QString sam = PdfText(QDir(out.path()).filePath(QLatin1String(c.Folder) + QStringLiteral("Sam Seller.pdf")));
    EXPECT_TRUE(sam.contains(QLatin1String(c.Commissions))) << sam.toStdString();
    EXPECT_FALSE(sam.contains(QLatin1String(c.Rounding))) << sam.toStdString();
  }
}

}  // namespace
