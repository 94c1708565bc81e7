// Files an import refuses store nothing: a QVXML document that is not well-formed further down, and IGB2B
// statements with a value their field cannot take (an empty amount, a number or a date that is none, an
// amount no currency holds). The
// message names the input file, its line and the field. The counts of a statement's lines and of their
// details are given apart, as the insurer counts them.
#include "host/data/Database.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/NwmhostTest.h"

#include <gtest/gtest.h>

namespace {

class nwmhostRefusedImports : public NwmhostTest {
protected:
  void SetUp() override {
    NwmhostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation());
  }
  static QString Read(const QString& AFile) {
    QFile file(AFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AFile.toStdString();
    return QString::fromUtf8(file.readAll());
  }
  QString Write(const QString& AName, const QString& AText) {
    const QString path = FDir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText.toUtf8());
    return path;
  }
  // The line (from 1) of the first occurrence of AText.
  static int LineOf(const QString& AText, const QString& AWhat) { return int(AText.left(AText.indexOf(AWhat)).count(u'\n')) + 1; }

  QTemporaryDir FDir;
};

// Each broken file: exit 1, not one line stored, and the message names the file, the line and the field.
// The corrected document then imports its lines once.
TEST_F(nwmhostRefusedImports, ABrokenFileStoresNothingAndNamesFileLineAndField) {
  const QString statement = Read(Example(QStringLiteral("organisation/statement-5.4.xml")));
  // The statement as the converter writes it, a QVXML document of the lines.
  const QString converted = FDir.filePath(QStringLiteral("statement.qvxml"));
  const THostProgramRun preprocess = Run(QStringList{QStringLiteral("preprocess")} + ConvertArgs() +
                                         QStringList{QStringLiteral("--out"), converted, Example(QStringLiteral("organisation/statement-5.4.xml"))});
  ASSERT_EQ(preprocess.ExitCode, 0) << preprocess.Err.toStdString();
  const QString document = Read(converted);
  const QString lastItemEnd = QStringLiteral("</nwm_contractrecord>");
  ASSERT_TRUE(document.contains(lastItemEnd));
  const QString malformed = QString(document).replace(lastItemEnd, QStringLiteral("stray text\n") + lastItemEnd);

  // The second line's amount (Business AG's first C-2002 line).
  const QString amount = QStringLiteral("<commissionAmount>100.00</commissionAmount>");
  const int amountLine = LineOf(statement, amount);
  const struct {
    const char* Name;
    QString File;      // the broken file
    bool Convert;      // an insurer's statement, converted by Xferra
    QString Expected;  // in the error, FILE standing for the file
    QString Also;      // in the error too
  } cases[] = {
      {"a document malformed further down", Write(QStringLiteral("malformed.qvxml"), malformed), false,
       QStringLiteral("%1:%2:").arg(QStringLiteral("FILE")).arg(LineOf(malformed, QStringLiteral("stray text")) + 1),
       QStringLiteral(": text outside a value element")},
      {"an empty amount", Write(QStringLiteral("empty.xml"), QString(statement).replace(amount, QStringLiteral("<commissionAmount></commissionAmount>"))),
       true, QStringLiteral("%1:%2: field 'commamount' (element 'commissionAmount'): the amount is empty").arg(QStringLiteral("FILE")).arg(amountLine)},
      {"an amount that is no number", Write(QStringLiteral("number.xml"), QString(statement).replace(amount, QStringLiteral("<commissionAmount>25O.00</commissionAmount>"))),
       true, QStringLiteral("%1:%2: field 'commamount' (element 'commissionAmount'): '25O.00' is not a valid XML float value").arg(QStringLiteral("FILE")).arg(amountLine)},
      {"an amount no currency holds", Write(QStringLiteral("huge.xml"), QString(statement).replace(amount, QStringLiteral("<commissionAmount>1E300</commissionAmount>"))),
       true, QStringLiteral("%1:%2: field 'commamount' (element 'commissionAmount'): '1E300' is beyond the range of an amount").arg(QStringLiteral("FILE")).arg(amountLine)},
      {"a date that is none", Write(QStringLiteral("date.xml"), QString(statement).replace(QStringLiteral("2024-04-20"), QStringLiteral("2024-02-30"))),
       true, QStringLiteral("%1:%2: field 'invoicedate' (element 'invoiceDate'): '2024-02-30' is not a valid XML date-time value")
                 .arg(QStringLiteral("FILE")).arg(LineOf(statement, QStringLiteral("2024-04-20")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QStringList args = c.Convert ? ConvertArgs() + QStringList{c.File} : QStringList{c.File};
    const THostProgramRun run = Run(QStringList{QStringLiteral("import")} + args);
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString(c.Expected).replace(QStringLiteral("FILE"), c.File))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Also)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("nothing of '%1' was stored").arg(c.File))) << run.Err.toStdString();
    EXPECT_TRUE(Rows("nwmgc_commissions", {"id"}).isEmpty());
    EXPECT_TRUE(Rows("nwmgc_commission_details", {"id"}).isEmpty());
  }
  // What the malformed document held arrives once its end is mended: each line once.
  const THostProgramRun mended = Run({QStringLiteral("import"), converted});
  ASSERT_EQ(mended.ExitCode, 0) << mended.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"amount"}), (QStringList{"1000", "100", "100"}));
}

// Where items are imported one by one, a failure says how many items were stored and that importing the
// corrected file again finds them: here the third line's amount is no number.
TEST_F(nwmhostRefusedImports, AFailedItemSaysWhatWasStored) {
  const QString converted = FDir.filePath(QStringLiteral("statement.qvxml"));
  ASSERT_EQ(Run(QStringList{QStringLiteral("preprocess")} + ConvertArgs() +
                QStringList{QStringLiteral("--out"), converted, Example(QStringLiteral("organisation/statement-5.4.xml"))})
                .ExitCode,
            0);
  const QString document = Read(converted);
  // The last item's amount is no number: that item fails, the others stay.
  QString broken = document;
  const int amount = broken.lastIndexOf(QStringLiteral(" amount=\""));
  ASSERT_GT(amount, 0);
  broken.insert(amount + int(qstrlen(" amount=\"")), QStringLiteral("x"));
  const QString file = Write(QStringLiteral("one-bad.qvxml"), broken);
  const THostProgramRun run = Run({QStringLiteral("import"), file});
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("(%1:").arg(file))) << "the failed item names its file and line: " << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("of '%1' these were stored: nwm_contractrecord 2, nwm_contractrecord_detail 1; "
                                              "the failed items were not: importing the corrected file again finds the stored "
                                              "ones and does not add them twice").arg(file)))
      << run.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id"}).size(), 2);
  const THostProgramRun again = Run({QStringLiteral("import"), converted});
  ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  EXPECT_TRUE(again.Out.contains(QStringLiteral("Commissions: inserted 1, updated 0, unchanged 2"))) << again.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id"}).size(), 3);
}

// A QVXML line whose amount no currency holds fails, naming the file, its line and the field; the other
// lines are stored, and nothing of the failed one.
TEST_F(nwmhostRefusedImports, AnAmountBeyondAnAmountsRangeFailsItsLine) {
  const QString converted = FDir.filePath(QStringLiteral("statement.qvxml"));
  ASSERT_EQ(Run(QStringList{QStringLiteral("preprocess")} + ConvertArgs() +
                QStringList{QStringLiteral("--out"), converted, Example(QStringLiteral("organisation/statement-5.4.xml"))})
                .ExitCode,
            0);
  QString document = Read(converted);
  const int amount = document.indexOf(QStringLiteral(" amount=\""));
  ASSERT_GT(amount, 0);
  const int start = amount + int(qstrlen(" amount=\""));
  document.replace(start, document.indexOf(u'"', start) - start, QStringLiteral("1e300"));
  const QString file = Write(QStringLiteral("huge.qvxml"), document);
  const THostProgramRun run = Run({QStringLiteral("import"), file});
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("(%1:%2)").arg(file).arg(LineOf(document, QStringLiteral("1e300"))))) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("field \"amount\": '1e300' is beyond the range of an amount"))) << run.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"amount"}), (QStringList{"100", "100"}));
}

// A value its field cannot take is refused in the user's language, the reader's own sentence included: in an
// insurer's statement (the pre-processor's refusal, through preprocess and import) and in a QVXML document
// (the failed item's line, or the document's own fault). No English sentence stays inside the German ones.
TEST_F(nwmhostRefusedImports, ARefusedValueIsToldInTheUsersLanguage) {
  const QString statement = Read(Example(QStringLiteral("organisation/statement-5.4.xml")));
  const QString amount = QStringLiteral("<commissionAmount>100.00</commissionAmount>");
  const QString amountPlace = QStringLiteral("FILE:%1: ").arg(LineOf(statement, amount));
  const QString datePlace = QStringLiteral("FILE:%1: ").arg(LineOf(statement, QStringLiteral("2024-04-20")));
  const auto withAmount = [&](const char* AName, const char* AText) {
    return Write(QLatin1String(AName), QString(statement).replace(amount, QStringLiteral("<commissionAmount>%1</commissionAmount>").arg(QLatin1String(AText))));
  };
  // A fixed booking (the example's own, but for one value) or a currency in a QVXML document.
  const auto booking = [&](const char* AName, const char* AValDate, const char* AAmount) {
    return Write(QLatin1String(AName), QStringLiteral("<qvxmldata><nwmgc_fixedcalcrecords importsource=\"T\"><nwmgc_fixedcalcrecords_item "
                                                      "nwmgc_fixedcalcrecords_ident=\"b\" descr=\"B\" producttypeid=\"1\" currencyid=\"1\" "
                                                      "payrecordtypeid=\"4\" valdate=\"%1\" amount=\"%2\" calcmode=\"1\" bookingmode=\"4\"/>"
                                                      "</nwmgc_fixedcalcrecords></qvxmldata>")
                                           .arg(QLatin1String(AValDate), QLatin1String(AAmount)));
  };
  const auto currency = [&](const char* AName, const char* AIsBase, const char* ADecimals) {
    return Write(QLatin1String(AName), QStringLiteral("<qvxmldata><currencies importsource=\"T\"><currencies_item currencies_ident=\"chf\" "
                                                      "code=\"CHF\" name=\"Franken\" isbase=\"%1\" decimals=\"%2\"/></currencies></qvxmldata>")
                                           .arg(QLatin1String(AIsBase), QLatin1String(ADecimals)));
  };
  const struct {
    const char* Name;
    QString File;
    bool Convert;  // an insurer's statement: also through preprocess
    QString German, English;  // in the error, FILE standing for the file
  } cases[] = {
      {"an amount that is no number", withAmount("number.xml", "25O.00"), true,
       amountPlace + "Feld 'commamount' (Element 'commissionAmount'): '25O.00' ist keine gültige Zahl",
       amountPlace + "field 'commamount' (element 'commissionAmount'): '25O.00' is not a valid XML float value"},
      {"an amount no currency holds", withAmount("huge.xml", "1E300"), true,
       amountPlace + "Feld 'commamount' (Element 'commissionAmount'): '1E300' liegt außerhalb des Bereichs eines Betrags "
                     "(höchstens 999.999.999.999,99 über oder unter null)",
       amountPlace + "field 'commamount' (element 'commissionAmount'): '1E300' is beyond the range of an amount "
                     "(at most 999,999,999,999.99 either side of zero)"},
      {"an empty amount", withAmount("empty.xml", ""), true,
       amountPlace + "Feld 'commamount' (Element 'commissionAmount'): der Betrag ist leer",
       amountPlace + "field 'commamount' (element 'commissionAmount'): the amount is empty"},
      {"a date that is none", Write(QStringLiteral("date.xml"), QString(statement).replace(QStringLiteral("2024-04-20"), QStringLiteral("2024-02-30"))), true,
       datePlace + "Feld 'invoicedate' (Element 'invoiceDate'): '2024-02-30' ist kein gültiges Datum (JJJJ-MM-TT, auch mit Uhrzeit hh:mm:ss)",
       datePlace + "field 'invoicedate' (element 'invoiceDate'): '2024-02-30' is not a valid XML date-time value"},
      {"a booking's amount no currency holds", booking("huge.qvxml", "2024-04-30", "1e300"), false,
       "fehlgeschlagen: Feld \"amount\": '1e300' liegt außerhalb des Bereichs eines Betrags (höchstens 999.999.999.999,99 über oder unter null)",
       "failed: field \"amount\": '1e300' is beyond the range of an amount (at most 999,999,999,999.99 either side of zero)"},
      {"a booking's amount that is no number", booking("number.qvxml", "2024-04-30", "25O"), false,
       "fehlgeschlagen: Feld \"amount\": \"25O\" ist keine Zahl", "failed: field \"amount\": \"25O\" is not a number"},
      {"a booking's amount with a lone comma before three digits", booking("comma.qvxml", "2024-04-30", "1,500"), false,
       "fehlgeschlagen: Feld \"amount\": \"1,500\" ist mehrdeutig", "failed: field \"amount\": \"1,500\" is ambiguous"},
      {"a booking's day that is none", booking("date.qvxml", "2024-02-30", "25"), false,
       "fehlgeschlagen: Feld \"valdate\": \"2024-02-30\" ist kein Datum", "failed: field \"valdate\": \"2024-02-30\" is not a date"},
      {"a flag that is neither", currency("flag.qvxml", "perhaps", "2"), false,
       "fehlgeschlagen: Feld \"isbase\": \"perhaps\" ist weder wahr noch falsch", "failed: field \"isbase\": \"perhaps\" is neither true nor false"},
      {"a document with text outside its values",
       Write(QStringLiteral("stray.qvxml"), QStringLiteral("<qvxmldata><currencies importsource=\"T\">stray</currencies></qvxmldata>")), false,
       "FILE:1:46: Text außerhalb eines Wertelements", "FILE:1:46: text outside a value element"},
      {"a whole number that is none", currency("whole.qvxml", "0", "two"), false,
       "fehlgeschlagen: Feld \"decimals\": \"two\" ist keine ganze Zahl", "failed: field \"decimals\": \"two\" is not a whole number"},
  };
  for (const auto& c : cases)
    for (const QString language : {QStringLiteral("de"), QStringLiteral("en")}) {
      SCOPED_TRACE(c.Name + (" " + language.toStdString()));
      const bool german = language == u"de";
      const QString expected = QString(german ? c.German : c.English).replace(QStringLiteral("FILE"), c.File);
      QList<QStringList> commands{QStringList{QStringLiteral("import")} + (c.Convert ? ConvertArgs() : QStringList()) + QStringList{c.File}};
      if (c.Convert)
        commands << QStringList{QStringLiteral("preprocess")} + ConvertArgs() + QStringList{c.File};
      for (const QStringList& command : commands) {
        const THostProgramRun run = Run(command, language);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(expected)) << command.first().toStdString() << ": " << run.Err.toStdString();
        if (german)
          for (const char* english : {"is not", "beyond", "field", "(element", "failed", "outside", "stored"})
            EXPECT_FALSE(run.Err.contains(QLatin1String(english))) << command.first().toStdString() << ": " << run.Err.toStdString();
      }
    }
  EXPECT_TRUE(Rows("nwmgc_commissions", {"id"}).isEmpty());
}

// Every importer reads a number alike: an insurer's statement (its pre-processor), a QVXML document and a
// CSV list refuse "1,500" (a lone comma before three digits) as ambiguous, and an amount with more decimals
// than its column keeps; each names the file, the line and the field, and stores nothing of the refused
// value. The same amounts written unambiguously are read. (The broker lists of the forex module: test_ForexImport.)
TEST_F(nwmhostRefusedImports, EveryImporterReadsANumberAlike) {
  const QString statement = Read(Example(QStringLiteral("organisation/statement-5.4.xml")));
  const QString amount = QStringLiteral("<commissionAmount>100.00</commissionAmount>");
  const int amountLine = LineOf(statement, amount);
  const auto insurerFile = [&](const QString& AName, const QString& AValue) {
    return Write(AName, QString(statement).replace(amount, QStringLiteral("<commissionAmount>%1</commissionAmount>").arg(AValue)));
  };
  const QString converted = FDir.filePath(QStringLiteral("statement.qvxml"));
  ASSERT_EQ(Run(QStringList{QStringLiteral("preprocess")} + ConvertArgs() + QStringList{QStringLiteral("--out"), converted, Example(QStringLiteral("organisation/statement-5.4.xml"))})
                .ExitCode,
            0);
  const QString document = Read(converted);
  const int amountAt = document.indexOf(QStringLiteral(" amount=\"")) + int(qstrlen(" amount=\""));
  ASSERT_GT(amountAt, 10);
  const auto qvxmlFile = [&](const QString& AName, const QString& AValue) {
    return Write(AName, QString(document).replace(amountAt, document.indexOf(u'"', amountAt) - amountAt, AValue));
  };
  const int qvxmlLine = LineOf(document, QStringLiteral(" amount=\""));
  // A list of fixed bookings, through the CSV pre-processor: its second line is the booking.
  const QString csvConfig = Write(QStringLiteral("bookings.ini"),
                                  QStringLiteral("[QVXML]\nPartName=nwmgc_fixedcalcrecords\n[DB]\nTableName=bookings\n[CSV]\nSeparator=;\nHeaderLine=1\n"
                                                 "Columns=descr,producttypeid,currencyid,payrecordtypeid,valdate,amount,calcmode,bookingmode\n"
                                                 "[ProcessingOptions]\nidentfields=descr\n[Mapping]\ndescr=descr\nproducttypeid=producttypeid\n"
                                                 "currencyid=currencyid\npayrecordtypeid=payrecordtypeid\nvaldate=valdate\namount=amount\n"
                                                 "calcmode=calcmode\nbookingmode=bookingmode\n"));
  const auto csvFile = [&](const QString& AName, const QString& AValue) {
    return Write(AName, QStringLiteral("descr;producttypeid;currencyid;payrecordtypeid;valdate;amount;calcmode;bookingmode\n"
                                       "B;1;1;4;2024-04-30;\"%1\";1;4\n").arg(AValue));
  };
  const QStringList csvArgs{QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/csv.qip")), QStringLiteral("--config"), csvConfig};
  const QStringList bookings = Rows("nwmgc_fixedcalcrecords", {"descr", "amount"});
  const QString ambiguous = QStringLiteral("\"1,500\" is ambiguous: a lone comma before exactly three digits");
  const QString decimals = QStringLiteral("'70.005' has more decimals than the 2 its field keeps");
  const struct {
    const char* Name;
    QString File;
    QStringList Args;  // before the file
    QString Expected;  // in the error, FILE standing for the file's path
  } cases[] = {
      {"an insurer's amount 1,500", insurerFile(QStringLiteral("comma.xml"), QStringLiteral("1,500")), ConvertArgs(),
       QStringLiteral("FILE:%1: field 'commamount' (element 'commissionAmount'): %2").arg(amountLine).arg(ambiguous)},
      {"an insurer's amount 70.005", insurerFile(QStringLiteral("cent.xml"), QStringLiteral("70.005")), ConvertArgs(),
       QStringLiteral("FILE:%1: field 'commamount' (element 'commissionAmount'): %2").arg(amountLine).arg(decimals)},
      {"a QVXML amount 1,500", qvxmlFile(QStringLiteral("comma.qvxml"), QStringLiteral("1,500")), {},
       QStringLiteral("(FILE:%1) failed: field \"amount\": %2").arg(qvxmlLine).arg(ambiguous)},
      {"a QVXML amount 70.005", qvxmlFile(QStringLiteral("cent.qvxml"), QStringLiteral("70.005")), {},
       QStringLiteral("(FILE:%1) failed: field \"amount\": %2").arg(qvxmlLine).arg(decimals)},
      {"a CSV amount 1,500", csvFile(QStringLiteral("comma.csv"), QStringLiteral("1,500")), csvArgs,
       QStringLiteral("(comma.csv:2) failed: field \"amount\": %1").arg(ambiguous)},
      {"a CSV amount 70.005", csvFile(QStringLiteral("cent.csv"), QStringLiteral("70.005")), csvArgs,
       QStringLiteral("(cent.csv:2) failed: field \"amount\": %1").arg(decimals)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const THostProgramRun run = Run(QStringList{QStringLiteral("import")} + c.Args + QStringList{c.File});
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString(c.Expected).replace(QStringLiteral("FILE"), c.File))) << run.Err.toStdString();
    // Nothing of a refused statement or list; of a QVXML document, not the refused line.
    for (const char* stored : {"1500", "1.5", "70.005", "70.01"})
      EXPECT_FALSE(Rows("nwmgc_commissions", {"amount"}).contains(QLatin1String(stored))) << stored;
    EXPECT_EQ(Rows("nwmgc_fixedcalcrecords", {"descr", "amount"}), bookings);
  }
  // Written unambiguously, each importer reads the same number.
  for (const auto& [file, args] : {std::pair{insurerFile(QStringLiteral("good.xml"), QStringLiteral("1.500,00")), ConvertArgs()},
                                   std::pair{csvFile(QStringLiteral("good.csv"), QStringLiteral("1,500.000")), csvArgs}}) {
    const THostProgramRun run = Run(QStringList{QStringLiteral("import")} + args + QStringList{file});
    EXPECT_EQ(run.ExitCode, 0) << file.toStdString() << ": " << run.Err.toStdString();
  }
  EXPECT_TRUE(Rows("nwmgc_commissions", {"amount"}).contains(QStringLiteral("1500")));
  EXPECT_EQ(Rows("nwmgc_fixedcalcrecords", {"descr", "amount"}), bookings + QStringList{"B 1500"});
}

// A statement of three lines, one with a detail line: three lines and one detail, counted apart.
TEST_F(nwmhostRefusedImports, LinesAndTheirDetailsAreCountedApart) {
  const THostProgramRun run = Run(QStringList{QStringLiteral("import")} + ConvertArgs() +
                                  QStringList{Example(QStringLiteral("organisation/statement-5.4.xml"))});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Commissions: inserted 3, updated 0, skipped 0, failed 0\n"
                                              "Details of commission: inserted 1, updated 0, skipped 0, failed 0")))
      << run.Out.toStdString();
}

}  // namespace
