// The example organisation's road through nwmhost: its documents imported into a new database, Aurum
// Insurance's IGB2B statement converted by Xferra and imported as received commissions, then booked by
// the commissions item through the example's gross-step table; imported and run again, deleted and run
// again. A statement found twice in the drop folder is imported once. A commission the pre-check refuses
// fails the run with nothing booked.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/rtl/DateTime.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/NwmhostTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QStandardPaths>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString Commissions = QStringLiteral("{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}");
const QString FixedAfter = QStringLiteral("{4CFAB06B-07BE-4192-932F-9415DCA8E391}");

class nwmhostCommissions : public NwmhostTest {
protected:
  void SetUp() override {
    NwmhostTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation());
  }
  // April's lines as the converted statement writes them: the insurer, the period, the policy number, the
  // value date, the kind, the amount and the currency, with their ordinals.
  static QString WrittenIdent(qint64 ALine) {
    return QStringList{QStringLiteral("AUR|2024-04-01|2024-04-30|ab-1001|2024-04-15|1|1000|EUR#1"),
                       QStringLiteral("AUR|2024-04-01|2024-04-30|C-2002|2024-04-20|2|100|#1"),
                       QStringLiteral("AUR|2024-04-01|2024-04-30|C-2002|2024-04-20|2|100|#2")}
        .value(ALine - 1);
  }
  // Each commission line's identity replaced by AIdent(line); a detail's by AOther(its identity).
  void RewriteIdentities(const std::function<QString(qint64)>& AIdent, const std::function<QString(const QString&)>& AOther) {
    TDatabase db(FTestDb->Url(), Catalogues() << TestDatabase::SourcePath(QStringLiteral("host/dataimport/catalogue/dataimport.json")));
    TClientSQL read(db, QStringLiteral("nwm_importidents"), csaSelect);
    read.AddField(QStringLiteral("basetable"));
    read.AddField(QStringLiteral("ident"));
    read.AddField(QStringLiteral("recordid"));
    read.Execute();
    for (const QVariantList& row : read.Rows()) {
      const QString ident = row.value(1).toString();
      TClientSQL update(db, QStringLiteral("nwm_importidents"), csaUpdate);
      update.AddField(QStringLiteral("ident"), row.value(0).toString() == u"nwmgc_commissions" ? AIdent(row.value(2).toLongLong()) : AOther(ident));
      update.Filters().AddFilter(QStringLiteral("ident"), ident);
      update.Execute();
    }
  }
  // The lines as the last version stored them: of no statement, each known by the SHA-256 of its statement's
  // file with the insurer, the period, the policy number and the value date; a detail by its commission, the
  // fingerprint and its values.
  void AsTheLastVersionStoredThem() {
    const QString fingerprint(64, u'a');
    RewriteIdentities(
        [&](qint64 ALine) {
          const QString written = WrittenIdent(ALine);
          return (QStringList{fingerprint} + written.section(u'#', 0, 0).split(u'|').mid(0, 5)).join(u'|') + u'#' + written.section(u'#', 1);
        },
        [&](const QString& AIdent) {
          QStringList values = AIdent.section(u'#', 0, 0).split(u'|');
          values.insert(1, fingerprint);
          return values.join(u'|') + u'#' + AIdent.section(u'#', 1);
        });
    TDatabase db(FTestDb->Url(), Catalogues());
    TClientSQL lines(db, QStringLiteral("nwmgc_commissions"), csaUpdate);
    lines.AddField(QStringLiteral("statementid"), QVariant());
    lines.Execute();
    TClientSQL statements(db, QStringLiteral("nwmgc_commission_statements"), csaDelete);
    statements.Execute();
  }
  // The lines as the previous version stored them: each known by its values as written, and the first one
  // booked late, its value date moved to the first day of May by that version.
  void AsThePreviousVersionStoredThem() {
    RewriteIdentities(&WrittenIdent, [](const QString& AIdent) { return AIdent; });
    TDatabase db(FTestDb->Url(), Catalogues());
    TClientSQL moved(db, QStringLiteral("nwmgc_commissions"), csaUpdate);
    moved.AddField(QStringLiteral("valdate"), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    moved.Filters().AddFilter(QStringLiteral("id"), 1);
    moved.Execute();
  }
  THostProgramRun Calc(const QString& ATo) {
    return Run({QStringLiteral("calc"), QStringLiteral("--to"), ATo, QStringLiteral("--module"), Commissions, QStringLiteral("--module"),
                FixedAfter, QStringLiteral("--summary")});
  }
};

const QStringList CommissionFields{"id", "calcpassid", "contractid", "commissiontypeid", "valdate", "pnumber", "descr", "amount",
                                   "amountincome", "commission_baseamount", "dvol", "customername", "societyname",
                                   "customerzip", "guessedcustomerid", "guessedsocietyid", "recordflags"};
const QStringList AccountFields{"calcpassid", "productid", "payrecordtypeid", "amount", "dvol", "sourcecommissionid", "descr"};
const QStringList GrossFields{"calcpassid", "productid", "payrecordtypeid", "amount_brutto", "sourcecommissionid"};

// Addresses: 1 the company, 2-4 Tom, Mia, Sam, 5 Aurum Insurance, 6 and 7 Paula Private (Salzburg, Wien),
// 8 Business AG; contracts 1 AB1001 (Paula in Salzburg), 2 C-2002; pay record types 1 new-business
// commission, 2 gross (the career plan's), 4 Bonus, 5 the company's rest, 6 portfolio commission.
TEST_F(nwmhostCommissions, TheExampleStatementIsImportedMatchedAndBooked) {
  const THostProgramRun first = ImportStatement();
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("Commissions: inserted 3, updated 0, skipped 0, failed 0"))) << first.Out.toStdString();
  // The statement's insurer and period identify its lines; the customer's name parts make its name.
  EXPECT_FALSE(first.Err.contains(QStringLiteral("is not imported"))) << first.Err.toStdString();
  // Matched at import: policy "ab-1001" to AB1001 of the Paula in Salzburg, the insurer by its link "AUR".
  const QStringList imported{
      "1 0 1 1 45397 ab-1001 Leben Abschluss 1000 1000 2000 0 Paula Private Aurum Insurance 5020 6 5 2",
      "2 0 2 2 45402 C-2002 Leben Bestand 100 100 400 0 Business AG Aurum Insurance  8 5 2",
      "3 0 2 2 45402 C-2002 Leben Bestand 100 100 400 0 Business AG Aurum Insurance  8 5 2"};
  EXPECT_EQ(Rows("nwmgc_commissions", CommissionFields), imported);
  EXPECT_EQ(Rows("nwmgc_commission_details", {"commissionid", "descr", "amount", "baseamount", "rate"}),
            QStringList{"1 Abschlussprovision 1000 2000 50"});
  // Again before any run: the same rows, nothing added or changed.
  const THostProgramRun again = ImportStatement();
  EXPECT_TRUE(again.Out.contains(QStringLiteral("Commissions: inserted 0, updated 0, unchanged 3, skipped 0, failed 0")))
      << again.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", CommissionFields), imported);
  EXPECT_EQ(Rows("nwmgc_commission_details", {"id", "commissionid"}), QStringList{"1 1"});

  const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  const QStringList booked{"1 1 1 6 5", "2 1 2 8 5", "3 1 2 8 5"};
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "calcpassid", "contractid", "guessedcustomerid", "guessedsocietyid"}), booked);
  // The rule's volume: half the base amount. The gross step books 80 %. Then, in the fixed bookings' own
  // pass, the organisation's fixed booking: 25.00 "Bonus" (pay record type 4) on each life contract.
  const QStringList accounts{"1 1 1 1000 1000 1 Leben Abschluss", "1 2 6 100 200 2 Leben Bestand", "1 2 6 100 200 3 Leben Bestand",
                             "2 1 4 25 0  Bonus AB1001", "2 2 4 25 0  Bonus C-2002"};
  EXPECT_EQ(Rows("nwm_productaccountrecords", AccountFields), accounts);
  EXPECT_EQ(Rows("nwm_productbruttorecords", GrossFields), (QStringList{"1 1 2 800 1", "1 2 2 80 2", "1 2 2 80 3"}));
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Pass 1\n  nwm_productaccountrecords: 3 rows, sum 1,200.00\n"
                                              "  nwm_productbruttorecords: 3 rows, sum 960.00\n")))
      << run.Out.toStdString();
  // The gross rows go through the career plan: Sam (level 1) 10 %, Mia (level 2) the difference of 15 %,
  // Tom (level 1) nothing, the company the rest of the income (1,000.00 less 200.00 for the first one).
  // Each booking says what the partner earned, on which kind of commission (the gross step's text), at
  // which rate.
  const QStringList persons{"1 4 2 80 Own commission 10.00% on new-business commission Life",
                            "1 3 2 120 Override commission 15.00% on new-business commission Life",
                            "1 1 5 800 Remaining commission on new-business commission Life",
                            "1 4 2 8 Own commission 10.00% on portfolio commission Life",
                            "1 3 2 12 Override commission 15.00% on portfolio commission Life",
                            "1 1 5 80 Remaining commission on portfolio commission Life",
                            "1 4 2 8 Own commission 10.00% on portfolio commission Life",
                            "1 3 2 12 Override commission 15.00% on portfolio commission Life",
                            "1 1 5 80 Remaining commission on portfolio commission Life"};
  const QStringList personFields{"calcpassid", "adressid", "payrecordtypeid", "amount", "descr"};
  EXPECT_EQ(Rows("nwm_accountrecords", personFields), persons);
  EXPECT_TRUE(run.Out.contains(QStringLiteral("  NWM Vertrieb AG (1): 3 rows, payout 0.00, total 960.00\n"
                                              "  Mia Middle (3): 3 rows, payout 0.00, total 144.00\n"
                                              "  Sam Seller (4): 3 rows, payout 0.00, total 96.00\n")))
      << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Pass 2\n  nwm_productaccountrecords: 2 rows, sum 50.00\n")))
      << run.Out.toStdString();

  const THostProgramRun settled = ImportStatement();
  EXPECT_TRUE(settled.Out.contains(QStringLiteral("Commissions: inserted 0, updated 0, skipped 3, failed 0"))) << settled.Out.toStdString();
  const THostProgramRun further = Calc(QStringLiteral("2024-05-31"));
  ASSERT_EQ(further.ExitCode, 0) << further.Err.toStdString();
  for (const char* pass : {"Pass 3\n  nwm_productaccountrecords: 0 rows, sum 0.00\n", "Pass 4\n  nwm_productaccountrecords: 0 rows, sum 0.00\n"})
    EXPECT_TRUE(further.Out.contains(QLatin1String(pass))) << further.Out.toStdString();
  EXPECT_EQ(Rows("nwm_productaccountrecords", AccountFields), accounts);

  for (const char* pass : {"4", "2"}) {  // a run's last pass: the whole run goes
    const THostProgramRun deleted = Run({QStringLiteral("delete-pass"), QLatin1String(pass)});
    ASSERT_EQ(deleted.ExitCode, 0) << deleted.Err.toStdString();
  }
  EXPECT_EQ(Rows("nwmgc_commissions", {"calcpassid"}), (QStringList{"0", "0", "0"}));
  EXPECT_EQ(Rows("nwmgc_fixedcalcrecords", {"calcpassid"}), QStringList{"0"});
  EXPECT_TRUE(Rows("nwm_productaccountrecords", AccountFields).isEmpty());
  EXPECT_TRUE(Rows("nwm_accountrecords", personFields).isEmpty());
  ASSERT_EQ(Calc(QStringLiteral("2024-04-30")).ExitCode, 0);
  QStringList rebooked = accounts;
  for (QString& row : rebooked)
    row.replace(0, 1, row.startsWith(u'1') ? QStringLiteral("5") : QStringLiteral("6"));
  EXPECT_EQ(Rows("nwm_productaccountrecords", AccountFields), rebooked);
  QStringList rebookedPersons = persons;
  for (QString& row : rebookedPersons)
    row.replace(0, 1, QStringLiteral("5"));
  EXPECT_EQ(Rows("nwm_accountrecords", personFields), rebookedPersons);
}

// A statement's lines and their details are its own: May's statement adds May's lines beside April's
// booked ones, which keep their details; each statement imported again adds and changes nothing. The
// lines are listed from a value date on, and every pass shows what it booked in each table.
TEST_F(nwmhostCommissions, AStatementsLinesAndDetailsKeepTheirIdentity) {
  QTemporaryDir dir;
  QFile april(Example(QStringLiteral("organisation/statement-5.4.xml")));
  ASSERT_TRUE(april.open(QIODevice::ReadOnly));
  const QString may = dir.filePath(QStringLiteral("statement-may.xml"));
  QFile out(may);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QString::fromUtf8(april.readAll()).replace(QStringLiteral("2024-04-"), QStringLiteral("2024-05-")).toUtf8());
  out.close();
  const auto import = [&](const QString& AFile) {
    return Run({QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")), QStringLiteral("--config"),
                Example(QStringLiteral("igb2b/commissions.ini")), AFile});
  };
  const QStringList details{"commissionid", "descr", "amount"};
  ASSERT_EQ(ImportStatement().ExitCode, 0);
  ASSERT_EQ(Calc(QStringLiteral("2024-04-30")).ExitCode, 0);
  const QStringList aprilDetails = Rows("nwmgc_commission_details", details);
  ASSERT_EQ(aprilDetails, QStringList{"1 Abschlussprovision 1000"});
  for (const char* counts : {"Commissions: inserted 3, updated 0, skipped 0, failed 0",
                             "Commissions: inserted 0, updated 0, unchanged 3, skipped 0, failed 0"}) {
    const THostProgramRun run = import(may);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QLatin1String(counts))) << run.Out.toStdString();
  }
  EXPECT_EQ(Rows("nwmgc_commission_details", details), (QStringList{"1 Abschlussprovision 1000", "4 Abschlussprovision 1000"}));
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "calcpassid", "valdate"}),
            (QStringList{"1 1 45397", "2 1 45402", "3 1 45402", "4 0 45427", "5 0 45432", "6 0 45432"}));
  const THostProgramRun settled = ImportStatement();
  EXPECT_TRUE(settled.Out.contains(QStringLiteral("Commissions: inserted 0, updated 0, skipped 3, failed 0"))) << settled.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commission_details", details), (QStringList{"1 Abschlussprovision 1000", "4 Abschlussprovision 1000"}));
  ASSERT_EQ(Calc(QStringLiteral("2024-05-31")).ExitCode, 0);

  const struct {
    QStringList Args;
    QStringList Lines;  // ids listed
  } lists[] = {
      {{QStringLiteral("--from"), QStringLiteral("2024-05-01")}, {"4", "5", "6"}},
      {{QStringLiteral("--from"), QStringLiteral("2024-04-16")}, {"2", "3", "4", "5", "6"}},
      {{QStringLiteral("--to"), QStringLiteral("2024-04-15")}, {"1"}},
      {{QStringLiteral("--from"), QStringLiteral("2024-04-20"), QStringLiteral("--to"), QStringLiteral("2024-05-15")}, {"2", "3", "4"}},
  };
  for (const auto& c : lists) {
    const THostProgramRun listed = Run(QStringList{QStringLiteral("commissions")} + c.Args);
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
    QStringList ids = listed.Out.split(u'\n', Qt::SkipEmptyParts).mid(1);
    ids.removeLast();
    for (QString& line : ids)
      line = line.simplified().section(u' ', 0, 0);
    EXPECT_EQ(ids, c.Lines) << c.Args.join(u' ').toStdString();
  }

  // Pass 2 books the fixed bookings onto the contract accounts: two rows, no person-account row.
  const THostProgramRun passes = Run({QStringLiteral("passes")});
  ASSERT_EQ(passes.ExitCode, 0) << passes.Err.toStdString();
  const QStringList lines = passes.Out.split(u'\n', Qt::SkipEmptyParts);
  const qsizetype second = lines.indexOf(QRegularExpression(QStringLiteral("^ +2  .*")));
  ASSERT_GE(second, 0) << passes.Out.toStdString();
  EXPECT_TRUE(lines[second].simplified().endsWith(QStringLiteral("executed 2 Fixed bookings (after) ({4CFAB06B-07BE-4192-932F-9415DCA8E391})")))
      << lines[second].toStdString();
  EXPECT_EQ(lines.value(second + 1).simplified(), QStringLiteral("nwm_productaccountrecords: 2 rows, sum 50.00"));
  const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("^ +1  .*")));
  ASSERT_GE(first, 0);
  EXPECT_TRUE(lines[first].simplified().contains(QStringLiteral(" executed 15 Commissions"))) << lines[first].toStdString();
  EXPECT_EQ(lines.mid(first + 1, 3), (QStringList{QStringLiteral("        nwm_productaccountrecords: 3 rows, sum 1,200.00"),
                                                  QStringLiteral("        nwm_productbruttorecords: 3 rows, sum 960.00"),
                                                  QStringLiteral("        nwm_accountrecords: 9 rows, sum 1,200.00")}));
}

// A storno reserve counts a booking's volume once: Sam keeps 10 % in reserve, and the career plan gives its
// levels by own volume (up to 1,500.00 level 1 with 10 %, above level 2 with 25 %). Before C-2002's lines his own
// volume is AB1001's 1,000.00, so he earns 10 % of them; with the reserve row carrying the volume beside the
// commission row it was 2,000.00 and lifted him to 25 %.
TEST_F(nwmhostCommissions, AReserveCarriesNoVolumeOfItsOwnTowardsACareerLevel) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("volumes.qvxml"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(R"(<qvxmldata>
 <nwm_accounttypes importsource="ORG"><nwm_accounttypes_item nwm_accounttypes_ident="reserve" descr="Reserve account" accountfunction="2"/></nwm_accounttypes>
 <nwm_stornobookingrules importsource="ORG"><nwm_stornobookingrules_item nwm_stornobookingrules_ident="reserve" descr="Reserve"
   pmtdescrruled="%PMTDESCR%" pmtdescrfull="%PMTDESCR%"/></nwm_stornobookingrules>
 <nwm_stornobookingruleitems importsource="ORG"><nwm_stornobookingruleitems_item nwm_stornobookingruleitems_ident="ten"
   stornobookingruleid="reserve" accounttypeid="reserve" percent="10" pmtdescr="Reserve of %PMTDESCR%"/></nwm_stornobookingruleitems>
 <nwm_personcalcmodegroups importsource="ORG"><nwm_personcalcmodegroups_item nwm_personcalcmodegroups_ident="reserved" descr="Reserve"
   stornobookingruleid="reserve"/></nwm_personcalcmodegroups>
 <nwmgc_careertype importsource="ORG"><nwmgc_careertype_item nwmgc_careertype_ident="career" levelmode="7"/></nwmgc_careertype>
 <nwmgc_careerplan importsource="ORG">
  <nwmgc_careerplan_item nwmgc_careerplan_ident="level1" inv="1500" invuv="0"/>
  <nwmgc_careerplan_item nwmgc_careerplan_ident="level2" inv="0" invuv="0"/>
 </nwmgc_careerplan>
 <nwm_addressfields importsource="ORG">
  <nwm_addressfields_item nwm_addressfields_ident="sam" addressid="sam" level="0" personcalcmodegroupid="reserved"/>
  <nwm_addressfields_item nwm_addressfields_ident="mia" addressid="mia" level="0"/>
  <nwm_addressfields_item nwm_addressfields_ident="tom" addressid="tom" level="0"/>
 </nwm_addressfields>
</qvxmldata>)");
  out.close();
  const THostProgramRun settings = Run({QStringLiteral("import"), path});
  ASSERT_EQ(settings.ExitCode, 0) << settings.Err.toStdString() << settings.Out.toStdString();
  ASSERT_EQ(ImportStatement().ExitCode, 0);
  const THostProgramRun run = Run({QStringLiteral("--today"), QStringLiteral("2024-05-02"), QStringLiteral("calc"), QStringLiteral("--to"),
                                   QStringLiteral("2024-04-30"), QStringLiteral("--module"), Commissions});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  // Sam's rows: account, amount, own volume.
  EXPECT_EQ(Rows("nwm_accountrecords", {"adressid", "accounttypeid", "amount", "evdvol"}).filter(QRegularExpression(QStringLiteral("^4 "))),
            (QStringList{"4 2 8 0", "4 1 72 1000", "4 2 0.8 0", "4 1 7.2 200", "4 2 0.8 0", "4 1 7.2 200"}));
}

// Settings that write 0 for "none" or "every" import as 0, and the run reads them so: the gross step of
// every product type, a career plan without storno rule, splitter or forward, a payout to the person
// himself. April books and pays as the example does.
TEST_F(nwmhostCommissions, SettingsOfZeroReadAsNoneOrEvery) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.qvxml"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(R"(<qvxmldata>
 <nwm_stornobookingrules importsource="ORG"><nwm_stornobookingrules_item nwm_stornobookingrules_ident="reserve" descr="Reserve"/></nwm_stornobookingrules>
 <nwm_stornobookingruleitems importsource="ORG"><nwm_stornobookingruleitems_item nwm_stornobookingruleitems_ident="all"
   stornobookingruleid="reserve" accounttypeid="commission" validpayrecordtypeid="0" percent="10"/></nwm_stornobookingruleitems>
 <nwm_paymentsplittertypes importsource="ORG"><nwm_paymentsplittertypes_item nwm_paymentsplittertypes_ident="split" descr="Split"/></nwm_paymentsplittertypes>
 <nwm_paymentsplittertypeitems importsource="ORG"><nwm_paymentsplittertypeitems_item nwm_paymentsplittertypeitems_ident="all"
   paymentsplittertypeid="split" validpayrecordtypeid="0" destaccounttypeid="0"/></nwm_paymentsplittertypeitems>
 <nwmgc_careertype importsource="ORG"><nwmgc_careertype_item nwmgc_careertype_ident="career" stornobookingruleid="0"
   paymentsplittertypeid="0" fwdcareertype="0"/></nwmgc_careertype>
 <nwm_scriptfixed importsource="ORG"><nwm_scriptfixed_item nwm_scriptfixed_ident="step80" producttypeid="0" producttypegroupid="0"/></nwm_scriptfixed>
 <nwmgc_payoutsettings importsource="ORG"><nwmgc_payoutsettings_item nwmgc_payoutsettings_ident="all" destpersonid="0"/></nwmgc_payoutsettings>
</qvxmldata>)");
  out.close();
  const THostProgramRun settings = Run({QStringLiteral("import"), path});
  ASSERT_EQ(settings.ExitCode, 0) << settings.Err.toStdString() << settings.Out.toStdString();
  EXPECT_EQ(Rows("nwm_stornobookingruleitems", {"stornobookingruleid", "validpayrecordtypeid"}), QStringList{"1 0"});
  EXPECT_EQ(Rows("nwm_paymentsplittertypeitems", {"paymentsplittertypeid", "validpayrecordtypeid", "destaccounttypeid"}), QStringList{"1 0 0"});
  EXPECT_EQ(Rows("nwmgc_careertype", {"stornobookingruleid", "paymentsplittertypeid", "fwdcareertype"}), QStringList{"0 0 0"});
  EXPECT_EQ(Rows("nwm_scriptfixed", {"producttypeid", "producttypegroupid", "percent"}), (QStringList{"0 0 80", "1 0 80"}));
  EXPECT_EQ(Rows("nwmgc_payoutsettings", {"destpersonid", "payoutpayrecordtypeid"}), QStringList{"0 3"});
  ASSERT_EQ(ImportStatement().ExitCode, 0);
  const THostProgramRun run = Run({QStringLiteral("--today"), QStringLiteral("2024-05-02"), QStringLiteral("calc"), QStringLiteral("--to"),
                                   QStringLiteral("2024-04-30"), QStringLiteral("--summary")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("  nwm_productbruttorecords: 3 rows, sum 960.00\n"))) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("  nwm_payoutrecords: 2 rows, sum 240.00\n"))) << run.Out.toStdString();
  EXPECT_EQ(Rows("nwm_payoutrecords", {"addressid", "amount"}), (QStringList{"3 144", "4 96"}));
}

// A line goes to the contract whose number it names: an exact number wins over one that differs only in
// separators (another seller's), and two contracts of one normalised number leave the line open with a
// warning naming both, never a guess. So at the run (lines imported before their contracts) and at import.
TEST_F(nwmhostCommissions, ALineGoesToItsOwnContractNeverToAGuess) {
  QTemporaryDir dir;
  const auto write = [&](const QString& AName, const QByteArray& ABody) {
    const QString path = dir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<qvxmldata>" + ABody + "</qvxmldata>");
    return path;
  };
  const auto lines = [&](const char* ADay) {
    QByteArray body = R"(<nwm_contractrecord importsource="T" identfields="pnumber,valdate">)";
    for (const char* number : {"X-11-1", "X-1-11", "x 111", "Y12"})
      body += QStringLiteral(R"(<nwm_contractrecord_item pnumber="%1" valdate="%2" amount="10" societyname="Aurum Insurance"
          commissiontypeid="New-business commission" commissiontypeid--sourcefield="descr"/>)").arg(QLatin1String(number), QLatin1String(ADay)).toUtf8();
    return body + "</nwm_contractrecord>";
  };
  QByteArray contracts = R"(<nwm_contract importsource="T">)";
  for (const auto& [number, owner] : {std::pair{"X-11-1", "ORG-3"}, std::pair{"X-1-11", "ORG-2"}, std::pair{"Y-12", "ORG-3"}, std::pair{"Y1-2", "ORG-2"}})
    contracts += QStringLiteral(R"(<nwm_contract_item nwm_contract_ident="%1" pnumber="%1" prtypeid="Life" prtypeid--sourcefield="descr"
        customerid="K-3" customerid--sourcefield="custnumber" ownerid="%2" ownerid--sourcefield="custnumber" societyid="Aurum Insurance"
        currencyid="1" startdate="2024-01-01"/>)").arg(QLatin1String(number), QLatin1String(owner)).toUtf8();
  contracts += "</nwm_contract>";
  const QString x = QStringLiteral("fits the contracts/policies X-11-1 (3), X-1-11 (4) alike and is left open");
  const QString y = QStringLiteral("fits the contracts/policies Y-12 (5), Y1-2 (6) alike and is left open");

  const THostProgramRun early = Run({QStringLiteral("import"), write(QStringLiteral("early.qvxml"), lines("2024-04-10"))});
  ASSERT_EQ(early.ExitCode, 0) << early.Err.toStdString();
  EXPECT_TRUE(early.Out.contains(QStringLiteral("unmatched 4"))) << early.Out.toStdString();
  ASSERT_EQ(Run({QStringLiteral("import"), write(QStringLiteral("contracts.qvxml"), contracts)}).ExitCode, 0);
  const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
  EXPECT_EQ(run.ExitCode, 1) << "two lines are left open";
  EXPECT_TRUE(run.Out.contains(x) && run.Out.contains(y)) << run.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "contractid"}), (QStringList{"1 3", "2 4", "3 ", "4 "}));
  EXPECT_TRUE(Rows("nwm_productaccountrecords", AccountFields).isEmpty());

  const THostProgramRun late = Run({QStringLiteral("import"), write(QStringLiteral("late.qvxml"), lines("2024-04-11"))});
  ASSERT_EQ(late.ExitCode, 0) << late.Err.toStdString();
  EXPECT_TRUE(late.Out.contains(QStringLiteral("Commissions: inserted 4, updated 0, skipped 0, failed 0, unmatched 2"))) << late.Out.toStdString();
  EXPECT_TRUE(late.Err.contains(QStringLiteral("The commission line 7 ('Number: x 111; ; Customer: ; Value date 11/04/2024') ") + x))
      << late.Err.toStdString();
  EXPECT_TRUE(late.Err.contains(y)) << late.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "contractid"}).mid(4), (QStringList{"5 3", "6 4", "7 ", "8 "}));
}

// Two statements of one insurer and period are two: a supplement for April's first policy, on its day (the
// same file name, other content), adds a line of its own beside April's, whose line and detail stay; each
// statement imported again adds and changes nothing. The period books both lines, 1,250.00; with April
// booked first, April's lines are left alone and the next run books the supplement's. Lines the last version
// stored are April's only where they hold April's values.
TEST_F(nwmhostCommissions, ASupplementaryStatementIsALineOfItsOwn) {
  QTemporaryDir dir;
  const QString statement = dir.filePath(QStringLiteral("statement.xml"));
  const auto drop = [&](const QByteArray& AContent) {
    QFile out(statement);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(AContent);
  };
  QFile example(Example(QStringLiteral("organisation/statement-5.4.xml")));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QByteArray april = example.readAll();
  const QByteArray supplement = R"(<?xml version="1.0" encoding="UTF-8"?>
<commission>
  <header><versionRec>5.4</versionRec><typeRec>3</typeRec>
    <insurer><companyName>Aurum Insurance</companyName><insurerCode>AUR</insurerCode></insurer>
    <broker><companyName>NWM Vertrieb AG</companyName></broker></header>
  <exchangeDateFrom>2024-04-01</exchangeDateFrom>
  <exchangeDateTo>2024-04-30</exchangeDateTo>
  <contract contractNo="ab-1001">
    <invoiceDate>2024-04-15</invoiceDate>
    <ICPrivatePerson><firstname>Paula</firstname><surname>Private</surname>
      <locality><street>Weg 4</street><zip>5020</zip><city>Salzburg</city></locality></ICPrivatePerson>
    <commStatement><commStatementTotalOnly>
      <commissionAmount>50.00</commissionAmount><typeComm>2</typeComm><lobINS>Leben Bestand</lobINS><premiumComm>100</premiumComm>
    </commStatementTotalOnly></commStatement>
  </contract>
</commission>
)";
  const auto import = [&](const QByteArray& AContent, const char* ACounts) {
    drop(AContent);
    const THostProgramRun run = Run({QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")),
                                     QStringLiteral("--config"), Example(QStringLiteral("igb2b/commissions.ini")), statement});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QLatin1String(ACounts))) << ACounts << "\n" << run.Out.toStdString();
  };
  const struct {
    const char* Case;
    bool AprilBooked, ImportedBefore;
  } cases[] = {{"both statements open", false, false},
               {"April booked before the supplement comes", true, false},
               {"April imported by the last version", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const bool aprilBooked = c.AprilBooked;
    if (&c != cases)
      SetUp();  // a new database
    import(april, "Commissions: inserted 3, updated 0, skipped 0, failed 0");
    if (c.ImportedBefore) {
      AsTheLastVersionStoredThem();
      import(supplement, "Commissions: inserted 1, updated 0, skipped 0, failed 0");
    }
    import(april, "Commissions: inserted 0, updated 0, unchanged 3, skipped 0, failed 0");
    if (aprilBooked) {
      const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
      ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
      EXPECT_TRUE(run.Out.contains(QStringLiteral("Pass 1\n  nwm_productaccountrecords: 3 rows, sum 1,200.00\n"))) << run.Out.toStdString();
    }
    if (!c.ImportedBefore)
      import(supplement, "Commissions: inserted 1, updated 0, skipped 0, failed 0");
    import(supplement, "Commissions: inserted 0, updated 0, unchanged 1, skipped 0, failed 0");
    import(april, aprilBooked ? "Commissions: inserted 0, updated 0, skipped 3, failed 0"
                              : "Commissions: inserted 0, updated 0, unchanged 3, skipped 0, failed 0");
    EXPECT_EQ(Rows("nwmgc_commissions", {"id", "contractid", "commissiontypeid", "amount"}),
              (QStringList{"1 1 1 1000", "2 2 2 100", "3 2 2 100", "4 1 2 50"}));
    EXPECT_EQ(Rows("nwmgc_commission_details", {"commissionid", "descr", "amount"}), QStringList{"1 Abschlussprovision 1000"});

    const THostProgramRun run = Calc(aprilBooked ? QStringLiteral("2024-05-31") : QStringLiteral("2024-04-30"));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(aprilBooked ? QStringLiteral("Pass 3\n  nwm_productaccountrecords: 1 rows, sum 50.00\n")
                                             : QStringLiteral("Pass 1\n  nwm_productaccountrecords: 4 rows, sum 1,250.00\n")))
        << run.Out.toStdString();
    QStringList booked;
    for (const QString& row : Rows("nwm_productaccountrecords", {"sourcecommissionid", "amount"}))
      if (!row.startsWith(u' '))
        booked << row;
    booked.sort();  // in the order of their days
    EXPECT_EQ(booked, (QStringList{"1 1000", "2 100", "3 100", "4 50"}));
  }
}

// Statements imported into a new database each, with what the insurer or the clerk sends after them: the
// counts, the warnings, the lines stored (id, amount, statement, flags, the line it may repeat or correct)
// and what the runs book. April's statement: ab-1001 1,000.00 with its detail, and two equal lines of C-2002,
// 100.00.
class nwmhostStatementLines : public nwmhostCommissions {
protected:
  void SetUp() override {
    nwmhostCommissions::SetUp();
    FToday = QStringLiteral("2024-06-03");
    QFile example(Example(QStringLiteral("organisation/statement-5.4.xml")));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    FApril = example.readAll();
    FStatement = FDir.filePath(QStringLiteral("statement.xml"));
  }
  QByteArray Replaced(const char* AFrom, const char* ATo) const { return QByteArray(FApril).replace(AFrom, ATo); }
  // A statement of Aurum Insurance with one line.
  static QByteArray StatementOf(const char* ANumber, const char* ADay, const char* AAmount, const char* AType,
                                const char* AFrom = "2024-04-01", const char* ATo = "2024-04-30") {
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<commission><header><versionRec>5.4</versionRec><typeRec>3</typeRec>
  <insurer><companyName>Aurum Insurance</companyName><insurerCode>AUR</insurerCode></insurer>
  <broker><companyName>NWM Vertrieb AG</companyName></broker></header>
  <exchangeDateFrom>%5</exchangeDateFrom><exchangeDateTo>%6</exchangeDateTo>
  <contract contractNo="%1"><invoiceDate>%2</invoiceDate><ICBusiness><companyName>Business AG</companyName></ICBusiness>
    <commStatement><commStatementTotalOnly><commissionAmount>%3</commissionAmount><typeComm>%4</typeComm>
      <lobINS>Leben Bestand</lobINS><premiumComm>400</premiumComm></commStatementTotalOnly></commStatement></contract>
</commission>
)").arg(QLatin1String(ANumber), QLatin1String(ADay), QLatin1String(AAmount), QLatin1String(AType), QLatin1String(AFrom), QLatin1String(ATo)).toUtf8();
  }
  // A statement of Aurum Insurance with one line of Paula Private's policy ab-1001.
  static QByteArray PaulasLine(const char* ADay, const char* AAmount, const char* AType) {
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<commission><header><versionRec>5.4</versionRec><typeRec>3</typeRec>
  <insurer><companyName>Aurum Insurance</companyName><insurerCode>AUR</insurerCode></insurer>
  <broker><companyName>NWM Vertrieb AG</companyName></broker></header>
  <exchangeDateFrom>2024-04-01</exchangeDateFrom><exchangeDateTo>2024-04-30</exchangeDateTo>
  <contract contractNo="ab-1001"><invoiceDate>%1</invoiceDate>
    <ICPrivatePerson><firstname>Paula</firstname><surname>Private</surname>
      <locality><street>Weg 4</street><zip>5020</zip><city>Salzburg</city></locality></ICPrivatePerson>
    <commStatement><commStatementTotalOnly><commissionAmount>%2</commissionAmount><typeComm>%3</typeComm>
      <lobINS>Leben Abschluss</lobINS><premiumComm>400</premiumComm></commStatementTotalOnly></commStatement></contract>
</commission>
)").arg(QLatin1String(ADay), QLatin1String(AAmount), QLatin1String(AType)).toUtf8();
  }
  // Imports AContent as "statement.xml"; answers what it said on standard error.
  QString Import(const QByteArray& AContent, const QString& ACounts) {
    QFile out(FStatement);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(AContent);
    out.close();
    const THostProgramRun run = Run(QStringList{QStringLiteral("import")} + ConvertArgs() + QStringList{FStatement});
    EXPECT_EQ(run.ExitCode, ACounts.contains(QLatin1String("failed 0")) ? 0 : 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(ACounts)) << ACounts.toStdString() << "\n" << run.Out.toStdString();
    return run.Err;
  }
  THostProgramRun CalcTo(const char* ATo) {
    return Run({QStringLiteral("calc"), QStringLiteral("--to"), QLatin1String(ATo), QStringLiteral("--module"), Commissions});
  }
  void Host(const QStringList& AArgs) { NwmhostTest::Host(AArgs); }
  double Booked() const {
    double booked = 0;
    for (const QString& row : Rows("nwm_productaccountrecords", {"sourcecommissionid", "amount"}))
      if (!row.startsWith(u' '))
        booked += row.section(u' ', 1).toDouble();
    return booked;
  }

  struct TCase {
    const char* Case;
    QByteArray First;
    QString FirstCounts;
    std::function<void()> Between;  // what the clerk does before the insurer's next file
    QByteArray Then;
    QString ThenCounts;
    QStringList Says;   // at the second import
    QStringList Lines;  // id amount statement flags corrects
    QString Held;       // the next run leaves a line open saying so and books the others
    std::function<void()> Decision;
    double Booked;  // by the runs from the lines, in all
  };
  void Check(const std::vector<TCase>& ACases) {
    for (const TCase& c : ACases) {
      SCOPED_TRACE(c.Case);
      if (&c != &ACases.front())
        SetUp();  // a new database
      Import(c.First, c.FirstCounts);
      if (c.Between)
        c.Between();
      const QString says = Import(c.Then, c.ThenCounts);
      for (const QString& text : c.Says)
        EXPECT_TRUE(says.contains(text)) << text.toStdString() << "\n" << says.toStdString();
      if (c.Says.isEmpty()) {
        for (const char* warning : {"is imported already", "agrees in all but", "was removed by a user", "may repeat", "may correct"})
          EXPECT_FALSE(says.contains(QLatin1String(warning))) << says.toStdString();
      }
      EXPECT_EQ(Rows("nwmgc_commissions", {"id", "amount", "statementid", "recordflags", "correctsid"}), c.Lines);
      if (!c.Held.isEmpty()) {
        const THostProgramRun held = CalcTo("2024-05-15");
        EXPECT_EQ(held.ExitCode, 0) << held.Err.toStdString();
        EXPECT_TRUE(held.Out.contains(c.Held)) << held.Out.toStdString();
      }
      if (c.Decision)
        c.Decision();
      const THostProgramRun run = CalcTo("2024-05-31");
      EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
      EXPECT_DOUBLE_EQ(Booked(), c.Booked);
    }
  }

  QTemporaryDir FDir;
  QByteArray FApril;
  QString FStatement;
  const QString AprilCounts = QStringLiteral("Commissions: inserted 3, updated 0, skipped 0, failed 0");
  const QString SameCounts = QStringLiteral("Commissions: inserted 0, updated 0, unchanged 3, skipped 0, failed 0");
  const QString Statement1 = QStringLiteral("'statement.xml', imported on 03/06/2024");

  // The insurer's file after April's statement, in a new database: what the import counts, says and stores
  // (id amount statement flags corrects), what the clerk decides, and what April's run pays Mia and Sam.
  struct TResent {
    const char* Case;
    QByteArray Then;
    QString Counts;
    QStringList Says;
    QStringList Added;  // lines stored beside April's three
    QStringList Decision;  // nwmhost's arguments
    const char* Mia;
    const char* Sam;
  };
  void CheckResent(const std::vector<TResent>& ACases) {
    for (const TResent& c : ACases) {
      SCOPED_TRACE(c.Case);
      if (&c != &ACases.front())
        SetUp();  // a new database
      Import(FApril, AprilCounts);
      const QString says = Import(c.Then, c.Counts);
      for (const QString& text : c.Says)
        EXPECT_TRUE(says.contains(text)) << text.toStdString() << "\n" << says.toStdString();
      if (c.Says.isEmpty()) {
        for (const char* warning : {"is imported already", "agrees in all but", "may repeat", "may correct"})
          EXPECT_FALSE(says.contains(QLatin1String(warning))) << says.toStdString();
      }
      EXPECT_EQ(Rows("nwmgc_commissions", {"id", "amount", "statementid", "recordflags", "correctsid"}),
                QStringList({"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 "}) + c.Added);
      // Nothing of April's lines was changed: their premium and details are the first file's.
      EXPECT_EQ(Rows("nwmgc_commissions", {"commission_baseamount"}).mid(0, 3), (QStringList{"2000", "400", "400"}));
      EXPECT_EQ(Rows("nwmgc_commission_details", {"commissionid", "descr"}).value(0), QStringLiteral("1 Abschlussprovision"));
      if (!c.Decision.isEmpty())
        Host(c.Decision);
      const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
      ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
      for (const QString& total : {QStringLiteral("Mia Middle (3): "), QStringLiteral("Sam Seller (4): ")}) {
        const QRegularExpression line(QRegularExpression::escape(total) + QStringLiteral("\\d+ rows, payout 0.00, total ") +
                                      QRegularExpression::escape(QLatin1String(total.startsWith(u'M') ? c.Mia : c.Sam)) + u'\n');
        EXPECT_TRUE(line.match(run.Out).hasMatch()) << line.pattern().toStdString() << "\n" << run.Out.toStdString();
      }
    }
  }
};

// A statement line is known by what it says, never by its file's bytes: the same statement in another
// layout finds its lines and adds nothing, and a corrected file after a partly failed import adds only its
// missing line.
TEST_F(nwmhostStatementLines, TheSameStatementInAnotherLayoutAddsNothing) {
  QByteArray reindented;
  for (const QByteArray& line : FApril.split('\n'))
    reindented += QByteArray(line).replace("  ", "\t") + "\n";
  Check({
      {"the same with CRLF line ends", FApril, AprilCounts, nullptr, QByteArray(FApril).replace("\n", "\r\n"), SameCounts, {},
       {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 "}, {}, nullptr, 1200},
      {"the same with a newline more", FApril, AprilCounts, nullptr, FApril + "\n", SameCounts, {},
       {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 "}, {}, nullptr, 1200},
      {"the same reindented", FApril, AprilCounts, nullptr, reindented, SameCounts, {},
       {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 "}, {}, nullptr, 1200},
      {"a partly failed file corrected", Replaced("<currency>EUR</currency>", "<currency>EUX</currency>"),
       QStringLiteral("Commissions: inserted 2, updated 0, skipped 0, failed 1"), nullptr, FApril,
       QStringLiteral("Commissions: inserted 1, updated 0, unchanged 2, skipped 0, failed 0"), {},
       {"1 100 1 2 ", "2 100 1 2 ", "3 1000 1 2 "}, {}, nullptr, 1200},
  });
}

// Another statement of the insurer: a line it repeats is named and not imported again (a real second payment
// is copied), a corrected line waits for the clerk, a supplement of another kind is booked beside.
TEST_F(nwmhostStatementLines, AnotherStatementRepeatsCorrectsOrAdds) {
  Check({
      {"a re-issued statement with one line corrected, April booked",
       FApril, AprilCounts, [&] { ASSERT_EQ(CalcTo("2024-04-30").ExitCode, 0); },
       Replaced("<commissionAmount>1000.00</commissionAmount>", "<commissionAmount>900.00</commissionAmount>"),
       QStringLiteral("Commissions: inserted 1, updated 0, skipped 2, failed 0"),
       {QStringLiteral("The commission line 4 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; Value date 15/04/2024') "
                       "of statement.xml agrees in all but its amount (900.00) with line 1 (1,000.00) of the statement ") + Statement1,
        // The file's line beside the stored one it equals.
        QStringLiteral("'Number: C-2002; Leben Bestand; Customer: Business AG; Value date 20/04/2024, 100.00' of statement.xml is imported "
                       "already as line 3 ('Number: C-2002; Leben Bestand; Customer: Business AG; Value date 20/04/2024, 100.00') of the "
                       "statement ") + Statement1 + QStringLiteral(" and is not imported again. If the insurer really paid "
                       "it twice, add it once more with 'nwmhost commissions copy 3'.")},
       {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 2 10 1"},
       QStringLiteral("stays open: it may repeat or correct the stored line 1: ab-1001, Paula Private, 1,000.00"),
       [&] { Host({QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("4")}); }, 1200},
      {"a supplement", FApril, AprilCounts, nullptr, StatementOf("C-2002", "2024-04-20", "50.00", "1"),
       QStringLiteral("Commissions: inserted 1, updated 0, skipped 0, failed 0"), {},
       {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 50 2 2 "}, {}, nullptr, 1250},
      {"another statement repeating a line, paid twice", FApril, AprilCounts, nullptr, StatementOf("C-2002", "2024-04-20", "100.00", "2"),
       QStringLiteral("Commissions: inserted 0, updated 0, unchanged 1, skipped 0, failed 0, 1 found in 'statement.xml'"),
       {QStringLiteral("is imported already as line 2 ('Number: C-2002; Leben Bestand; Customer: Business AG; Value date 20/04/2024, "
                       "100.00') of the statement ") + Statement1},
       {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 "}, {},
       [&] { Host({QStringLiteral("commissions"), QStringLiteral("copy"), QStringLiteral("2")}); }, 1300},
      {"a re-issue whose one new line replaces a line it no longer shows", FApril, AprilCounts, nullptr,
       Replaced("<invoiceDate>2024-04-15</invoiceDate>", "<invoiceDate>2024-03-20</invoiceDate>"),
       QStringLiteral("Commissions: inserted 1, updated 0, unchanged 2, skipped 0, failed 0, 2 found in 'statement.xml'"),
       {QStringLiteral("The commission line 4 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; Value date 20/03/2024', 1,000.00) "
                       "is the one new line of statement.xml; its other lines repeat the statement ") + Statement1 +
        QStringLiteral(", which no longer shows these line(s): 1 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; Value date "
                       "15/04/2024', 1,000.00).")},
       {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 1000 2 10 1"}, {},
       [&] { Host({QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("4")}); }, 1200},
  });
}

// April's statement sent again as another system or the insurer writes it: each line is the same as the
// stored one, however its values are spelt, and the run pays April once.
TEST_F(nwmhostStatementLines, AStatementSentAgainIsFoundWhateverItsSpelling) {
  const QString found = QStringLiteral("Commissions: inserted 0, updated 0, unchanged 3, skipped 0, failed 0, 3 found in 'statement.xml'");
  CheckResent({
      {"the currency written out", Replaced("<typeComm>2</typeComm>", "<typeComm>2</typeComm><currency>EUR</currency>"), found, {}, {},
       {}, "144.00", "96.00"},
      {"the policy number as the contract has it, with blanks", Replaced("contractNo=\"ab-1001\"", "contractNo=\"  AB1001 \""), found, {},
       {}, {}, "144.00", "96.00"},
      {"the insurer's code in small letters", Replaced("<insurerCode>AUR</insurerCode>", "<insurerCode>aur</insurerCode>"), found, {}, {},
       {}, "144.00", "96.00"},
      {"another header period", Replaced("<exchangeDateTo>2024-04-30</exchangeDateTo>", "<exchangeDateTo>2024-06-30</exchangeDateTo>"),
       found, {}, {}, {}, "144.00", "96.00"},
  });
}

// An insurer's re-issue with one line corrected, and a supplement for the same policy, day and kind: the
// line is stored open and held, naming the line it may repeat or correct; the clerk drops the correction
// (April stays as booked) or books the supplement beside it.
TEST_F(nwmhostStatementLines, ACorrectedOrSupplementaryLineIsHeldNamingTheStoredOne) {
  const QString twoFound = QStringLiteral("Commissions: inserted 1, updated 0, unchanged 2, skipped 0, failed 0, 2 found in 'statement.xml'");
  const QString repeated = QStringLiteral("'Number: C-2002; Leben Bestand; Customer: Business AG; Value date 20/04/2024, 100.00' of "
                                          "statement.xml is imported already as line 2 ('Number: C-2002; Leben Bestand; Customer: "
                                          "Business AG; Value date 20/04/2024, 100.00') of the statement ") + Statement1;
  const QString line4 = QStringLiteral("The commission line 4 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; Value date ");
  const QStringList drop{QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("4")};
  CheckResent({
      {"a re-issue, one line's value date corrected", Replaced("<invoiceDate>2024-04-15</invoiceDate>", "<invoiceDate>2024-04-16</invoiceDate>"),
       twoFound,
       {line4 + QStringLiteral("16/04/2024') of statement.xml agrees in all but its value date (16/04/2024) with line 1 (15/04/2024) of "
                               "the statement ") + Statement1, repeated},
       {"4 1000 2 10 1"}, drop, "144.00", "96.00"},
      {"a re-issue, one line's kind corrected", Replaced("<typeComm>1</typeComm>", "<typeComm>2</typeComm>"), twoFound,
       {line4 + QStringLiteral("15/04/2024') of statement.xml agrees in all but its kind of commission ("), repeated},
       {"4 1000 2 10 1"}, drop, "144.00", "96.00"},
      {"a re-issue, one line's amount corrected", Replaced("<commissionAmount>1000.00</commissionAmount>", "<commissionAmount>900.00</commissionAmount>"),
       twoFound,
       {line4 + QStringLiteral("15/04/2024') of statement.xml agrees in all but its amount (900.00) with line 1 (1,000.00) of the statement ") +
        Statement1, repeated},
       {"4 900 2 10 1"}, drop, "144.00", "96.00"},
      {"a supplement for the same policy, day and kind, booked beside", PaulasLine("2024-04-15", "200.00", "1"),
       QStringLiteral("Commissions: inserted 1, updated 0, skipped 0, failed 0"),
       {line4 + QStringLiteral("15/04/2024') of statement.xml agrees in all but its amount (200.00) with line 1 (1,000.00) of the statement ") +
        Statement1},
       {"4 200 2 10 1"}, {QStringLiteral("commissions"), QStringLiteral("keep"), QStringLiteral("4")}, "168.00", "112.00"},
  });
}

// What the clerk decided or edited is the clerk's: the same re-issue and supplement imported once more leave
// the edited correction and the kept supplement as they are and say so, in either language; a line that
// differs from them again is held again.
TEST_F(nwmhostStatementLines, TheClerksEditAndDecisionSurviveTheSameFilesImportedAgain) {
  const QByteArray reissue = Replaced("<commissionAmount>1000.00</commissionAmount>", "<commissionAmount>900.00</commissionAmount>");
  const QByteArray supplement = PaulasLine("2024-04-15", "200.00", "1");
  Import(FApril, AprilCounts);
  Import(reissue, QStringLiteral("Commissions: inserted 1, updated 0, unchanged 2, skipped 0, failed 0"));
  Import(supplement, QStringLiteral("Commissions: inserted 1, updated 0, skipped 0, failed 0"));
  ASSERT_EQ(Rows("nwmgc_commissions", {"id", "amount", "statementid", "recordflags", "correctsid"}),
            (QStringList{"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 2 10 1", "5 200 3 10 1"}));
  {  // The clerk books the correction as the difference, and the supplement beside the line.
    TDatabase db(FTestDb->Url(), Catalogues());
    for (const auto& [line, amount] : {std::pair<int, double>{4, -100}, std::pair<int, double>{5, 200}}) {
      TClientSQL decide(db, QStringLiteral("nwmgc_commissions"), csaUpdate);
      decide.AddField(QStringLiteral("amount"), amount);
      decide.AddField(QStringLiteral("amountincome"), amount);
      decide.AddField(QStringLiteral("recordflags"), 2 | 16);
      decide.AddField(QStringLiteral("decidedon"), QDateTime(QDate(2024, 6, 3), QTime(9, 30)));
      decide.AddField(QStringLiteral("decidedby"), QStringLiteral("clerk"));
      decide.Filters().AddFilter(QStringLiteral("id"), line);
      decide.Execute();
    }
  }
  const QStringList decided{"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 -100 2 18 1", "5 200 3 18 1"};
  EXPECT_TRUE(Import(reissue, QStringLiteral("Commissions: inserted 0, updated 0, unchanged 3, skipped 0, failed 0"))
                  .contains(QStringLiteral("The commission line 4 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; Value date "
                                           "15/04/2024') of statement.xml is left as decided on 03/06/2024 by clerk.")));
  QFile out(FStatement);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(supplement);
  out.close();
  const THostProgramRun german = Run(QStringList{QStringLiteral("import")} + ConvertArgs() + QStringList{FStatement}, QStringLiteral("de"));
  EXPECT_EQ(german.ExitCode, 0) << german.Err.toStdString();
  EXPECT_TRUE(german.Err.contains(QStringLiteral("Die Kommissionszeile 5 ('Nummer: ab-1001; Leben Abschluss; Kunde: Paula Private; Valuta "
                                                 "15.04.2024') aus statement.xml bleibt, wie am 03.06.2024 von clerk entschieden.")))
      << german.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "amount", "statementid", "recordflags", "correctsid"}), decided);
  // The insurer's line differs from the decided ones once more: held again, naming them.
  const QString held = Import(Replaced("<commissionAmount>1000.00</commissionAmount>", "<commissionAmount>800.00</commissionAmount>"),
                              QStringLiteral("Commissions: inserted 1, updated 0, unchanged 2, skipped 0, failed 0"));
  EXPECT_TRUE(held.contains(QStringLiteral("agrees in all but its amount (800.00) with line 1 (1,000.00)"))) << held.toStdString();
  // Not the clerk's -100.00: a line of the opposite sign is never a correction's candidate.
  EXPECT_TRUE(held.contains(QStringLiteral("It agrees as well with the lines 5."))) << held.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "amount", "statementid", "recordflags", "correctsid"}), decided + QStringList{"6 800 4 10 1"});
  Host({QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("6")});
  // April's run books 1,000.00 + 2 x 100.00 - 100.00 + 200.00.
  const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Pass 1\n  nwm_productaccountrecords: 5 rows, sum 1,300.00\n"))) << run.Out.toStdString();
}

// Lines a user removed stay removed; lines stored by earlier versions are found again whatever those versions
// wrote.
TEST_F(nwmhostStatementLines, RemovedAndEarlierVersionsLinesAreFoundAgain) {
  Check({
      {"lines removed, the file imported again", FApril, AprilCounts,
       [&] { Host({QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("3")}); }, FApril,
       QStringLiteral("Commissions: inserted 0, updated 0, unchanged 2, skipped 1, failed 0"),
       {QStringLiteral("was removed by a user and is not imported again")}, {"1 1000 1 2 ", "2 100 1 2 "}, {}, nullptr, 1100},
      {"lines stored by the last version, the same with CRLF", FApril, AprilCounts, [&] { AsTheLastVersionStoredThem(); },
       QByteArray(FApril).replace("\n", "\r\n"), SameCounts, {}, {"1 1000 2 2 ", "2 100 2 2 ", "3 100 2 2 "}, {}, nullptr, 1200},
      {"lines stored by the previous version, one booked late", FApril, AprilCounts, [&] { AsThePreviousVersionStoredThem(); },
       FApril, SameCounts, {}, {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 "}, {}, nullptr, 1200},
  });
}

// A line is never guessed, whoever imports it. Without a number it goes to its customer's contract that
// starts latest, and stays open naming them when several start that day; a number that fits two contracts
// alike leaves it open too. A contract the importing user may not see counts as one that fits: the warning
// names hers and says that another fits, never which. Business AG (customer 8) holds C-2002 (2); Sam (4)
// owns C-2002, N-2 and X-11-1, Mia (3) N-1 and X-1-11; the seller sees Sam's contracts.
TEST_F(nwmhostCommissions, ALineIsLeftOpenWhenContractsFitAlikeWhoeverImports) {
  QTemporaryDir dir;
  int documents = 0;
  const auto write = [&](const QByteArray& ABody) {
    const QString path = dir.filePath(QStringLiteral("d%1.qvxml").arg(++documents));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<qvxmldata>" + ABody + "</qvxmldata>");
    return path;
  };
  const auto contracts = [&](std::initializer_list<std::tuple<const char*, const char*, const char*>> AContracts) {
    QByteArray body = R"(<nwm_contract importsource="T">)";
    for (const auto& [number, owner, start] : AContracts)
      body += QStringLiteral(R"(<nwm_contract_item nwm_contract_ident="%1" pnumber="%1" prtypeid="Life" prtypeid--sourcefield="descr"
          customerid="K-3" customerid--sourcefield="custnumber" ownerid="%2" ownerid--sourcefield="custnumber" societyid="Aurum Insurance"
          currencyid="1" startdate="%3"/>)").arg(QLatin1String(number), QLatin1String(owner), QLatin1String(start)).toUtf8();
    const THostProgramRun run = Run({QStringLiteral("import"), write(body + "</nwm_contract>")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  };
  contracts({{"N-1", "ORG-2", "2024-01-01"}, {"N-2", "ORG-3", "2024-01-01"}, {"X-11-1", "ORG-3", "2023-06-01"}, {"X-1-11", "ORG-2", "2023-06-01"}});
  for (const QStringList& args : {QStringList{"user", "add", "seller"}, QStringList{"user", "grant", "seller", "Import data", "Write access to sales person accounts"},
                                  QStringList{"acl", "seller", "--address", "4", "--grant", "SALESPERSONCONTRACTACL"}}) {
    const THostProgramRun run = Run(args);
    ASSERT_EQ(run.ExitCode, 0) << args.join(u' ').toStdString() << run.Err.toStdString();
  }
  const QString hidden = QStringLiteral(" and, alike, a contract/policy the user 'seller' may not see, and is left open: assign it by hand.");
  const struct {
    const char* User;  // "" the administrator
    const char* Number;
    const char* Contract;  // the line's contract, "" none
    QString Says;
  } cases[] = {
      {"", "", "", QStringLiteral("fits the contracts/policies C-2002 (2), N-1 (3), N-2 (4) alike and is left open")},
      {"seller", "", "", QStringLiteral("fits the contracts/policies C-2002 (2), N-2 (4)") + hidden},
      {"", "X111", "", QStringLiteral("fits the contracts/policies X-11-1 (5), X-1-11 (6) alike and is left open")},
      {"seller", "X111", "", QStringLiteral("fits the contracts/policies X-11-1 (5)") + hidden},
      {"seller", "X-11-1", "5", QString()},
      {"seller", "X-1-11", "", QStringLiteral("fits no contract/policy the user 'seller' may see and is left open")},
  };
  int day = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(*c.User ? c.User : "administrator") + " imports '" + c.Number + "'");
    const QString path = write(QStringLiteral(R"(<nwm_contractrecord importsource="T" identfields="pnumber,valdate">
        <nwm_contractrecord_item pnumber="%1" valdate="2024-04-%2" amount="10" customername="Business AG" societyname="Aurum Insurance"
        commissiontypeid="New-business commission" commissiontypeid--sourcefield="descr"/></nwm_contractrecord>)")
                                   .arg(QLatin1String(c.Number)).arg(++day, 2, 10, QLatin1Char('0')).toUtf8());
    QStringList args{QStringLiteral("import"), path};
    if (*c.User)
      args = QStringList{QStringLiteral("--user"), QLatin1String(c.User)} + args;
    const THostProgramRun run = Run(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(*c.Contract ? QStringLiteral("inserted 1, updated 0, skipped 0, failed 0\n")
                                             : QStringLiteral("inserted 1, updated 0, skipped 0, failed 0, unmatched 1")))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
    EXPECT_EQ(Rows("nwmgc_commissions", {"contractid"}).last(), QLatin1String(c.Contract));
  }
  // A contract of Sam's that starts later: the customer's latest, the line without number goes to it.
  contracts({{"N-3", "ORG-3", "2024-02-01"}});
  const THostProgramRun later = Run({QStringLiteral("--user"), QStringLiteral("seller"), QStringLiteral("import"),
                                     write(R"(<nwm_contractrecord importsource="T" identfields="pnumber,valdate">
        <nwm_contractrecord_item valdate="2024-04-20" amount="10" customername="Business AG" societyname="Aurum Insurance"
        commissiontypeid="New-business commission" commissiontypeid--sourcefield="descr"/></nwm_contractrecord>)")});
  ASSERT_EQ(later.ExitCode, 0) << later.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"contractid"}).last(), QStringLiteral("7"));
}

// The README's first command, in either language: the example's run books April's commissions on their
// own days (the fixed bookings' pass before them belongs to the same run and settles no period) and its
// payout pass pays what they booked, with the texts and numbers of the run's language.
TEST(nwmhostExample, TheExampleRunBooksAprilInAprilAndPaysIt) {
  TestDatabase::EnsureApplication();
  const struct {
    const char* Language;
    const char* Sums;
    const char* Payout;
  } cases[] = {
      {"en",
       "Pass 5\n  nwm_productaccountrecords: 0 rows, sum 0.00\n  nwm_productbruttorecords: 0 rows, sum 0.00\n"
       "  nwm_accountrecords: 2 rows, sum -240.00\n  nwm_payoutrecords: 2 rows, sum 240.00\n",
       "Payout whole balance"},
      {"de", " -240,00\n", "Auszahlung kompletter Kontostand"},  // the summary's own words are the program's
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("organisation.sqlite"));
    QProcess script;
    script.start(QStringLiteral("bash"), {TestDatabase::SourcePath(QStringLiteral("examples/organisation/run.sh")), QStringLiteral("--language"),
                                          QLatin1String(c.Language), BuildDir(), database});
    ASSERT_TRUE(script.waitForFinished(300000));
    const QString out = QString::fromUtf8(script.readAllStandardOutput());
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String(c.Sums))) << c.Language << out.toStdString();
    TDatabase db(QStringLiteral("sqlite:") + database,
                 {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                  TestDatabase::SourcePath("host/modules/catalogue/currencies.json"),
                  TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                  TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_productaccountrecords"), {"calcpassid", "valdate", "amount", "descr"}),
              (QStringList{"2 45397 1000 Leben Abschluss", "2 45402 100 Leben Bestand", "2 45402 100 Leben Bestand",
                           "4 45412 25 Bonus AB1001", "4 45412 25 Bonus C-2002"}));
    // Mia's and Sam's career shares of April, paid out up to the calc-to date.
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_accountrecords"), {"calcpassid", "adressid", "valdate", "amount"}).mid(0, 3),
              (QStringList{"2 4 45397 80", "2 3 45397 120", "2 1 45397 800"}));
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_payoutrecords"), {"calcpassid", "addressid", "amount", "descr"}),
              (QStringList{QStringLiteral("5 3 144 ") + QLatin1String(c.Payout), QStringLiteral("5 4 96 ") + QLatin1String(c.Payout)}));
    for (const QString& valdate : TableRows(db, QStringLiteral("nwm_payoutrecords"), {"valdate"}))
      EXPECT_NEAR(valdate.toDouble(), EndOfTheDay(EncodeDate(2024, 4, 30)), 1e-6);
  }
}

// A statement is imported once: the folder search reads a link to a statement in the drop folder as the
// statement itself, a copy of it names the same lines, and a file named on the command line is read alone.
// The period books 1,200.00, as for the statement alone.
TEST_F(nwmhostCommissions, AStatementReadTwiceIsImportedOnce) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in"));
  ASSERT_TRUE(QDir().mkpath(in));
  const QString statement = QDir(in).filePath(QStringLiteral("statement.xml"));
  ASSERT_TRUE(QFile::copy(Example(QStringLiteral("organisation/statement-5.4.xml")), statement));
  ASSERT_TRUE(QFile::copy(statement, QDir(in).filePath(QStringLiteral("copy.xml"))));
  ASSERT_TRUE(QFile::link(statement, QDir(in).filePath(QStringLiteral("link.xml"))));
  QFile example(Example(QStringLiteral("igb2b/commissions.ini")));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QString config = dir.filePath(QStringLiteral("commissions.ini"));
  QFile out(config);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QString::fromUtf8(example.readAll()).replace(QStringLiteral("SearchPath=$APP$igb2b/in"), QStringLiteral("SearchPath=") + in).toUtf8());
  out.close();
  const QStringList import{QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")), QStringLiteral("--config"),
                           config};
  const THostProgramRun searched = Run(import);
  ASSERT_EQ(searched.ExitCode, 0) << searched.Err.toStdString();
  const QStringList ids{"1", "2", "3"};
  EXPECT_EQ(Rows("nwmgc_commissions", {"id"}), ids);
  const THostProgramRun named = Run(import + QStringList{QDir(in).filePath(QStringLiteral("copy.xml"))});
  ASSERT_EQ(named.ExitCode, 0) << named.Err.toStdString();
  EXPECT_TRUE(named.Out.contains(QStringLiteral("Commissions: inserted 0, updated 0, unchanged 3"))) << named.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id"}), ids);
  const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Pass 1\n  nwm_productaccountrecords: 3 rows, sum 1,200.00\n"))) << run.Out.toStdString();
}

// A statement in francs, for a contract in euro and one in francs: a line keeps its currency; the run books
// a franc line on the euro contract at the rate valid on the line's own value date, leaves it open with a
// warning naming the currency and the date while no rate is valid then, and books it in the first run
// after the rate is entered. Sums of the summary and of the passes are kept per currency.
TEST_F(nwmhostCommissions, AStatementsCurrencyIsBookedAtTheRateOfItsValueDate) {
  QTemporaryDir dir;
  const auto write = [&](const QString& AName, const QByteArray& ABody) {
    const QString path = dir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ABody);
    return path;
  };
  // 2 francs per euro from 18 April; contract C-2002 (2) in francs, AB1001 (1) in euro.
  const THostProgramRun francs = Run({QStringLiteral("import"), write(QStringLiteral("francs.qvxml"), R"(<qvxmldata>
 <currencies importsource="T"><currencies_item currencies_ident="chf" code="CHF" name="Franken" decimals="2"/></currencies>
 <exratestamps importsource="T"><exratestamps_item exratestamps_ident="apr18" validfrom="2024-04-18T00:00:00" descr="18 April"/></exratestamps>
 <exrates importsource="T"><exrates_item exrates_ident="apr18" exratestampid="apr18" currencyid="chf" rate="2"/></exrates>
 <nwm_contract importsource="ORG"><nwm_contract_item nwm_contract_ident="c2" pnumber="C-2002" currencyid="CHF"/></nwm_contract>
</qvxmldata>)")});
  ASSERT_EQ(francs.ExitCode, 0) << francs.Err.toStdString();
  ASSERT_EQ(Rows("nwm_products", {"pnumber", "currencyid"}), (QStringList{"AB1001 1", "C-2002 2"}));
  // April's statement with its first line (AB1001, 15 April, 1,000.00) in francs; the other lines name no
  // currency: they are in their contract's.
  QFile april(Example(QStringLiteral("organisation/statement-5.4.xml")));
  ASSERT_TRUE(april.open(QIODevice::ReadOnly));
  QByteArray statement = april.readAll();
  ASSERT_TRUE(statement.contains("<currency>EUR</currency>"));
  statement.replace("<currency>EUR</currency>", "<currency>CHF</currency>");
  const THostProgramRun imported = Run({QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")),
                                        QStringLiteral("--config"), Example(QStringLiteral("igb2b/commissions.ini")),
                                        write(QStringLiteral("statement-chf.xml"), statement)});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "contractid", "currencyid", "amount"}), (QStringList{"1 1 2 1000", "2 2  100", "3 2  100"}));

  // No rate is valid on 15 April: the line stays open, the others are booked in francs; the fixed booking
  // of 25.00 euro on each contract books 50.00 francs on C-2002.
  const THostProgramRun open = Calc(QStringLiteral("2024-04-30"));
  ASSERT_EQ(open.ExitCode, 0) << open.Err.toStdString() << open.Out.toStdString();
  EXPECT_TRUE(open.Out.contains(QStringLiteral("The commission line 1 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; "
                                               "Value date 15/04/2024') stays open: no exchange rate from CHF to EUR on 15/04/2024 "
                                               "(no exchange-rate stamp is valid on that day).")))
      << open.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "calcpassid"}), (QStringList{"1 0", "2 1", "3 1"}));
  EXPECT_TRUE(open.Out.contains(QStringLiteral("Pass 1\n  nwm_productaccountrecords: 2 rows, sum 200.00 CHF\n"
                                               "  nwm_productbruttorecords: 2 rows, sum 160.00 CHF\n"
                                               "  nwm_accountrecords: 6 rows, sum 100.00\n")))
      << open.Out.toStdString();
  EXPECT_TRUE(open.Out.contains(QStringLiteral("Pass 2\n  nwm_productaccountrecords: 2 rows, sum 25.00 EUR, sum 50.00 CHF\n")))
      << open.Out.toStdString();
  const THostProgramRun passes = Run({QStringLiteral("passes")});
  ASSERT_EQ(passes.ExitCode, 0) << passes.Err.toStdString();
  EXPECT_TRUE(passes.Out.contains(QStringLiteral("        nwm_productaccountrecords: 2 rows, sum 25.00 EUR, sum 50.00 CHF\n")))
      << passes.Out.toStdString();

  // 4 francs per euro from 1 April: May's run books the line at that rate, the rate of its 15 April, not at
  // the 2 of 1 May, the day its booking moves to.
  const THostProgramRun rate = Run({QStringLiteral("import"), write(QStringLiteral("rate.qvxml"), R"(<qvxmldata>
 <exratestamps importsource="T"><exratestamps_item exratestamps_ident="apr1" validfrom="2024-04-01T00:00:00" descr="1 April"/></exratestamps>
 <exrates importsource="T"><exrates_item exrates_ident="apr1" exratestampid="apr1" currencyid="chf" rate="4"/></exrates>
</qvxmldata>)")});
  ASSERT_EQ(rate.ExitCode, 0) << rate.Err.toStdString();
  const THostProgramRun booked = Calc(QStringLiteral("2024-05-31"));
  ASSERT_EQ(booked.ExitCode, 0) << booked.Err.toStdString() << booked.Out.toStdString();
  EXPECT_FALSE(booked.Out.contains(QStringLiteral("stays open"))) << booked.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "calcpassid"}), (QStringList{"1 3", "2 1", "3 1"}));
  // The base amount (2,000.00 francs, 500.00 euro) makes the volume: half of it.
  const QStringList accounts = Rows("nwm_productaccountrecords", {"calcpassid", "productid", "amount", "dvol", "sourcecommissionid", "descr"});
  EXPECT_TRUE(accounts.contains(QStringLiteral("3 1 250 250 1 Leben Abschluss (1 CHF = 0.2500 EUR)"))) << accounts.join(u'|').toStdString();
  EXPECT_TRUE(booked.Out.contains(QStringLiteral("Pass 3\n  nwm_productaccountrecords: 1 rows, sum 250.00\n"))) << booked.Out.toStdString();
}

// A line's value date is the insurer's for good: a franc line left open for a missing rate, and one that
// comes in after its month was run, are booked on the day after the last run at the rate of their own
// day; undoing the run leaves them as imported, and the redo books the same euros again.
TEST_F(nwmhostCommissions, ALineBookedLateKeepsItsValueDateAndRateThroughUndoAndRedo) {
  QTemporaryDir dir;
  const auto write = [&](const QString& AName, const QByteArray& ABody) {
    const QString path = dir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ABody);
    return path;
  };
  // Francs, 2 per euro from 18 April and 5 from 1 May; nothing valid on 15 April yet.
  const THostProgramRun francs = Run({QStringLiteral("import"), write(QStringLiteral("francs.qvxml"), R"(<qvxmldata>
 <currencies importsource="T"><currencies_item currencies_ident="chf" code="CHF" name="Franken" decimals="2"/></currencies>
 <exratestamps importsource="T"><exratestamps_item exratestamps_ident="apr18" validfrom="2024-04-18T00:00:00" descr="18 April"/>
  <exratestamps_item exratestamps_ident="may1" validfrom="2024-05-01T00:00:00" descr="1 May"/></exratestamps>
 <exrates importsource="T"><exrates_item exrates_ident="apr18" exratestampid="apr18" currencyid="chf" rate="2"/>
  <exrates_item exrates_ident="may1" exratestampid="may1" currencyid="chf" rate="5"/></exrates>
</qvxmldata>)")});
  ASSERT_EQ(francs.ExitCode, 0) << francs.Err.toStdString();
  // April's statement with its first line (AB1001, 15 April, 1,000.00) in francs.
  QFile april(Example(QStringLiteral("organisation/statement-5.4.xml")));
  ASSERT_TRUE(april.open(QIODevice::ReadOnly));
  const QByteArray statement = april.readAll().replace("<currency>EUR</currency>", "<currency>CHF</currency>");
  const THostProgramRun imported = Run(QStringList{QStringLiteral("import")} + ConvertArgs() +
                                       QStringList{write(QStringLiteral("statement-chf.xml"), statement)});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err.toStdString();
  const THostProgramRun open = Calc(QStringLiteral("2024-04-30"));
  ASSERT_EQ(open.ExitCode, 0) << open.Err.toStdString() << open.Out.toStdString();
  EXPECT_TRUE(open.Out.contains(QStringLiteral("stays open: no exchange rate from CHF to EUR on 15/04/2024 (no exchange-rate stamp is "
                                               "valid on that day). An administrator enters the rate (admin guide, \"Currencies and "
                                               "exchange rates\"); the next run then books the line.")))
      << open.Out.toStdString();

  // After April's run: a late line of 22 April (400.00 francs), and the rate of 1 April (4 per euro).
  {
    std::unique_ptr<TDatabase> db = Db();
    TClientSQL late(*db, QStringLiteral("nwmgc_commissions"), csaInsert);
    for (const auto& [field, value] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"contractid", 1}, {"commissiontypeid", 1}, {"valdate", double(EncodeDate(2024, 4, 22))}, {"descr", "Nachtrag"},
             {"amount", 400.0}, {"amountincome", 400.0}, {"currencyid", 2}, {"pnumber", "AB1001"}})
      late.AddField(QLatin1String(field), value);
    ASSERT_EQ(late.Execute(), 4);
  }
  const THostProgramRun rate = Run({QStringLiteral("import"), write(QStringLiteral("rate.qvxml"), R"(<qvxmldata>
 <exratestamps importsource="T"><exratestamps_item exratestamps_ident="apr1" validfrom="2024-04-01T00:00:00" descr="1 April"/></exratestamps>
 <exrates importsource="T"><exrates_item exrates_ident="apr1" exratestampid="apr1" currencyid="chf" rate="4"/></exrates>
</qvxmldata>)")});
  ASSERT_EQ(rate.ExitCode, 0) << rate.Err.toStdString();

  // 15 April at 4 francs, 22 April at 2, never the 5 of 1 May, the day both are booked on; the value dates
  // stay the insurer's, the booking date is kept beside them until the run is undone.
  const QStringList fields{"id", "calcpassid", "valdate", "bookdate"};
  const QStringList asImported{"1 0 45397 ", "4 0 45404 "};
  const auto lines = [&] {
    QStringList rows = Rows("nwmgc_commissions", fields);
    return QStringList{rows[0], rows[3]};
  };
  EXPECT_EQ(lines(), asImported);
  const auto booked = [&](const QString& APass) {
    QStringList rows;
    for (const QString& row : Rows("nwm_productaccountrecords", {"calcpassid", "sourcecommissionid", "amount", "valdate", "descr"}))
      if (row.section(u' ', 0, 0) == APass && QStringList{"1", "4"}.contains(row.section(u' ', 1, 1)))
        rows << row.section(u' ', 1);
    return rows;
  };
  const QStringList expected{"1 250 45413 Leben Abschluss (1 CHF = 0.2500 EUR)", "4 200 45413 Nachtrag (1 CHF = 0.5000 EUR)"};
  for (const char* round : {"first", "redo"}) {
    SCOPED_TRACE(round);
    const THostProgramRun may = Calc(QStringLiteral("2024-05-31"));
    ASSERT_EQ(may.ExitCode, 0) << may.Err.toStdString() << may.Out.toStdString();
    // The run's commissions pass, before its fixed bookings' pass (deleted passes keep their rows).
    const QStringList passes = Rows("nwm_calcpasses", {"id"});
    const QString pass = passes.at(passes.size() - 2);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("1 %1 45397 45413").arg(pass), QStringLiteral("4 %1 45404 45413").arg(pass)}));
    EXPECT_EQ(booked(pass), expected);
    // Undone: each line exactly as imported.
    const THostProgramRun undo = Run({QStringLiteral("delete-pass"), Rows("nwm_calcpasses", {"id"}).last()});
    ASSERT_EQ(undo.ExitCode, 0) << undo.Err.toStdString();
    EXPECT_EQ(lines(), asImported);
  }
}

// Exports that cannot be written fail with the cause and leave nothing: a full device, a symbolic link. A
// device is written as it is, never replaced by a file.
TEST_F(nwmhostCommissions, ExportsThatCannotBeWrittenFailWithTheirCause) {
  const auto isDevice = [] { return QFileInfo(QStringLiteral("/dev/full")).exists() && !QFileInfo(QStringLiteral("/dev/full")).isFile(); };
  ASSERT_TRUE(isDevice());
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("link.xml"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target.xml")), link));
  const struct {
    QStringList Args;
    QString Out;
    const char* Cause;
  } cases[] = {
      {{QStringLiteral("--statement"), QStringLiteral("3")}, QStringLiteral("/dev/full"), "No space left on device"},
      {{QStringLiteral("--statement"), QStringLiteral("3"), QStringLiteral("--format"), QStringLiteral("qvxml")}, QStringLiteral("/dev/full"),
       "No space left on device"},
      {{QStringLiteral("--part"), QStringLiteral("nwm_contract")}, QStringLiteral("/dev/full"), "No space left on device"},
      {{QStringLiteral("--statement"), QStringLiteral("3")}, link, "it is a symbolic link"},
      {{QStringLiteral("--part"), QStringLiteral("nwm_contract")}, link, "it is a symbolic link"},
  };
  for (const auto& c : cases) {
    const THostProgramRun run = Run(QStringList{QStringLiteral("export")} + c.Args + QStringList{QStringLiteral("--out"), c.Out});
    EXPECT_EQ(run.ExitCode, 1) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Cause))) << run.Err.toStdString();
    ASSERT_TRUE(isDevice()) << "the device was replaced";
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot), QStringList{QStringLiteral("link.xml")});
}

// The user's number formats, chosen by the process locale or by --formats, write the booking texts and
// the run's log; the amounts stored are the same whichever formats the run used.
TEST_F(nwmhostCommissions, TheRunWritesTextsInTheUsersNumberFormats) {
  const QStringList personFields{"calcpassid", "adressid", "payrecordtypeid", "amount", "descr"};
  const struct {
    QStringList Environment;
    QStringList Options;
    const char* Percent;
    const char* Thousands;
  } cases[] = {
      {{QStringLiteral("LC_ALL=de_DE.UTF-8")}, {}, "Own commission 10,00% on new-business commission Life", "1.000,00"},
      {{QStringLiteral("LC_ALL=C.UTF-8")}, {QStringLiteral("--formats"), QStringLiteral("de")}, "Own commission 10,00% on new-business commission Life",
       "1.000,00"},
      {{QStringLiteral("LC_ALL=de_DE.UTF-8")}, {QStringLiteral("--formats"), QStringLiteral("en")}, "Own commission 10.00% on new-business commission Life",
       "1,000.00"},
      {{QStringLiteral("LC_ALL=C.UTF-8")}, {}, "Own commission 10.00% on new-business commission Life", "1,000.00"},
  };
  for (const auto& c : cases) {
    SetUp();
    const auto host = [&](const QStringList& AArgs) {
      return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), FTestDb->Url()} + c.Options + AArgs, c.Environment);
    };
    ASSERT_EQ(ImportStatement().ExitCode, 0);
    const THostProgramRun run = host({QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30"), QStringLiteral("--module"),
                                      Commissions, QStringLiteral("--summary")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList rows = Rows("nwm_accountrecords", personFields);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), QStringLiteral("1 4 2 80 ") + QLatin1String(c.Percent)) << c.Environment.join(u' ').toStdString();
    EXPECT_TRUE(run.Out.contains(QLatin1String(c.Thousands))) << run.Out.toStdString();
  }
}

// The import's counts in the user's language, each part named by its caption as the client's import
// dialog names it (never by its table), in a German and then an English run of the same statement.
TEST_F(nwmhostCommissions, TheImportCountsAreInTheUsersLanguage) {
  const struct {
    const char* Language;
    QStringList Counts;
  } cases[] = {
      {"en", {"Commissions: inserted 3, updated 0, skipped 0, failed 0",
              "Details of commission: inserted 1, updated 0, skipped 0, failed 0"}},
      // Found again: the lines and their details are left as they are, and the count says where they are.
      {"de", {"Kommissionen: 0 eingefügt, 0 geändert, 3 unverändert, 0 übersprungen, 0 fehlgeschlagen, 3 gefunden in „statement-5.4.xml“"}},
  };
  for (const auto& c : cases) {
    const THostProgramRun run = RunHostProgram(
        QStringLiteral("nwmhost"), {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--language"), QLatin1String(c.Language),
                                    QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")),
                                    QStringLiteral("--config"), Example(QStringLiteral("igb2b/commissions.ini")),
                                    Example(QStringLiteral("organisation/statement-5.4.xml"))});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.trimmed().split(u'\n'), c.Counts) << c.Language;
  }
}

// On a terminal the run's information and hints give way to one progress line (pass, module, rows) that
// is rewritten in place; the summary follows on lines of its own.
TEST_F(nwmhostCommissions, OnATerminalTheRunShowsOneProgressLine) {
  if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty()) GTEST_SKIP() << "no script(1) to give the run a terminal";
  ASSERT_EQ(ImportStatement().ExitCode, 0);
  QStringList command{BuildPath(QStringLiteral("bin/nwmhost")), QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--language"),
                      QStringLiteral("en"), QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30"), QStringLiteral("--module"),
                      Commissions, QStringLiteral("--module"), FixedAfter, QStringLiteral("--summary")};
  for (QString& arg : command) arg = u'\'' + arg + u'\'';
  QProcess terminal;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  terminal.setProcessEnvironment(environment);
  terminal.start(QStringLiteral("script"), {QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null")});
  ASSERT_TRUE(terminal.waitForFinished(60000));
  const QString out = QString::fromUtf8(terminal.readAllStandardOutput());
  EXPECT_EQ(terminal.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("\r\x1b[K[1/2] ")) && out.contains(QStringLiteral("\r\x1b[K[2/2] "))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("Checking commissions for completeness\r\n"))) << "a hint has no line of its own";
  EXPECT_TRUE(out.contains(QStringLiteral("Summary\r\nPass 1\r\n"))) << out.toStdString();
}

TEST_F(nwmhostCommissions, ACommissionWithoutContractFailsTheRunWithNothingBooked) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("c.qvxml"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(R"(<qvxmldata><nwm_contractrecord importsource="T">
<nwm_contractrecord_item nwm_contractrecord_ident="1" pnumber="AB1001" valdate="2024-04-10" amount="5" commissiontypeid="New-business commission" commissiontypeid--sourcefield="descr"/>
<nwm_contractrecord_item nwm_contractrecord_ident="2" pnumber="NOPE" valdate="2024-04-11" amount="7" commissiontypeid="New-business commission" commissiontypeid--sourcefield="descr"/>
<nwm_contractrecord_item nwm_contractrecord_ident="3" pnumber="AB1001" valdate="2024-04-12" amount="1.2.3,4x" commissiontypeid="New-business commission" commissiontypeid--sourcefield="descr"/>
</nwm_contractrecord></qvxmldata>)");
  out.close();
  const THostProgramRun imported = Run({QStringLiteral("import"), path});
  EXPECT_EQ(imported.ExitCode, 1) << "one bad amount";
  // Lines are matched to their contracts as they come in; the one without is kept, named and counted.
  EXPECT_TRUE(imported.Out.contains(QStringLiteral("Commissions: inserted 2, updated 0, skipped 0, failed 1, unmatched 1"))) << imported.Out.toStdString();
  const QString unmatched = QStringLiteral("The commission line 2 ('Number: NOPE; ; Customer: ; Value date 11/04/2024') is not assigned to any contract/policy!");
  EXPECT_TRUE(imported.Err.contains(QStringLiteral("nwm_contractrecord: ") + unmatched)) << imported.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"calcpassid", "contractid"}), (QStringList{"0 1", "0 "})) << "matched at import";
  // The log as asked: errors only leave out the pre-check's hint.
  const THostProgramRun errorsOnly = Run({QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30"), QStringLiteral("--log-level"), QStringLiteral("errors")});
  EXPECT_EQ(errorsOnly.ExitCode, 1);
  EXPECT_TRUE(errorsOnly.Out.contains(unmatched)) << errorsOnly.Out.toStdString();
  EXPECT_FALSE(errorsOnly.Out.contains(QStringLiteral("Checking commissions for completeness"))) << errorsOnly.Out.toStdString();
  const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Out.contains(unmatched)) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Checking commissions for completeness"))) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("Precheck failed, calculation aborted"))) << run.Err.toStdString();
  EXPECT_TRUE(Rows("nwm_productaccountrecords", AccountFields).isEmpty());
  EXPECT_EQ(Rows("nwmgc_commissions", {"calcpassid", "contractid"}), (QStringList{"0 1", "0 "})) << "the match is kept";

  // The unmatched line is listed, assigned to its contract by policy number, and the next run books it; a
  // booked line is neither assigned nor removed.
  const THostProgramRun listed = Run({QStringLiteral("commissions"), QStringLiteral("--unassigned")});
  ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
  const QStringList lines = listed.Out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << listed.Out.toStdString();
  EXPECT_EQ(lines[1].simplified(), QStringLiteral("2 NOPE 7.00 2024-04-11 - unassigned"));
  EXPECT_EQ(lines[2], QStringLiteral("1 line(s), 1 unassigned"));
  const THostProgramRun assigned = Run({QStringLiteral("commissions"), QStringLiteral("assign"), QStringLiteral("2"), QStringLiteral("AB1001")});
  ASSERT_EQ(assigned.ExitCode, 0) << assigned.Err.toStdString();
  EXPECT_EQ(assigned.Out.trimmed(), QStringLiteral("commission line 2 assigned to contract AB1001 (1)"));
  const THostProgramRun booked = Calc(QStringLiteral("2024-04-30"));
  ASSERT_EQ(booked.ExitCode, 0) << booked.Err.toStdString() << booked.Out.toStdString();
  const QStringList after = Rows("nwmgc_commissions", {"calcpassid", "contractid"});
  ASSERT_EQ(after.size(), 2);
  EXPECT_TRUE(after[1].endsWith(QStringLiteral(" 1")) && !after[1].startsWith(u'0')) << after.join(u'|').toStdString();
  const struct {
    QStringList Args;
    int ExitCode;
    const char* Message;
  } refusals[] = {
      {{QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("2")}, 1, "commission line 2 is booked in pass"},
      {{QStringLiteral("commissions"), QStringLiteral("assign"), QStringLiteral("1"), QStringLiteral("C-2002")}, 1, "is booked in pass"},
      {{QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("99")}, 1, "there is no commission line 99"},
      {{QStringLiteral("commissions"), QStringLiteral("assign"), QStringLiteral("2"), QStringLiteral("NOPE")}, 1, "there is no contract \"NOPE\""},
      {{QStringLiteral("commissions"), QStringLiteral("--from"), QStringLiteral("soon")}, 2, "\"soon\" is not a date"},
      {{QStringLiteral("commissions"), QStringLiteral("assign"), QStringLiteral("2")}, 2, "nwmhost help commissions"},
  };
  for (const auto& c : refusals) {
    const THostProgramRun refused = Run(c.Args);
    EXPECT_EQ(refused.ExitCode, c.ExitCode) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(refused.Err.contains(QLatin1String(c.Message))) << refused.Err.toStdString();
  }
}

}  // namespace

namespace {

// While another process runs a calculation (its claim held: on PostgreSQL the claim's lock of another
// connection, on SQLite a claim row of a process this host cannot ask), a line is neither removed nor
// assigned: both are refused as a second run is, and the line stays as it was.
TEST_F(nwmhostCommissions, NoLineIsRemovedOrAssignedWhileAnotherProcessRuns) {
  ASSERT_EQ(ImportStatement().ExitCode, 0);
  const std::unique_ptr<TDatabase> db = Db();
  TClientSQL claim(*db, QStringLiteral("nwm_databaseclaims"), csaInsert);
  for (const auto& [field, value] : std::initializer_list<std::pair<const char*, QVariant>>{
           {"claim", QStringLiteral("calculation")}, {"work", QStringLiteral("a calculation run")},
           {"userlogin", QStringLiteral("clerk")}, {"started", EncodeDateTime(2024, 4, 30, 18, 5, 0, 0)},
           {"hostname", QStringLiteral("other-host")}, {"pid", 4242}})
    claim.AddField(QLatin1String(field), value);
  claim.Execute();
  const bool postgres = db->Dialect().IsPostgres();
  const auto lock = [&](const char* AFunction) {
    db->Connection().Select(QStringLiteral("SELECT %1(hashtext(?))").arg(QLatin1String(AFunction)),
                            {QStringLiteral("nwm.claim.calculation")}, [](const TDbRow&) {});
  };
  if (postgres) lock("pg_advisory_lock");
  const QStringList before = Rows("nwmgc_commissions", CommissionFields);
  const QString busy = QStringLiteral("nwmhost commissions: The database is busy: a calculation run started by clerk at "
                                      "2024-04-30 18:05:00 (process 4242 on host other-host) is still running.");
  for (const QStringList& args : {QStringList{"commissions", "remove", "2"}, QStringList{"commissions", "assign", "2", "AB1001"}}) {
    const THostProgramRun refused = Run(args);
    EXPECT_EQ(refused.ExitCode, 1) << args.join(u' ').toStdString();
    EXPECT_TRUE(refused.Err.startsWith(busy)) << refused.Err.toStdString();
    EXPECT_TRUE(refused.Out.isEmpty()) << refused.Out.toStdString();
  }
  EXPECT_EQ(Rows("nwmgc_commissions", CommissionFields), before);
  // The run has ended: the same removal goes through.
  if (postgres) lock("pg_advisory_unlock");
  TClientSQL ended(*db, QStringLiteral("nwm_databaseclaims"), csaDelete);
  ended.Filters().AddFilter(QStringLiteral("claim"), QStringLiteral("calculation"));
  ended.Execute();
  const THostProgramRun removed = Run({"commissions", "remove", "2"});
  EXPECT_EQ(removed.ExitCode, 0) << removed.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id"}), (QStringList{"1", "3"}));
}

}  // namespace

namespace {

// The connection breaks after the server committed an imported line and before its answer arrived: the
// import asks the server, finds the line stored and says so; it is stored once. When the connection broke
// before the server had the commit, nothing is stored and the import says that. PostgreSQL only.
TEST_F(nwmhostCommissions, AnImportWhoseCommitAnswerIsLostSaysWhatIsStored) {
  if (!Db()->Dialect().IsPostgres()) GTEST_SKIP() << "a connection to a server is lost only on PostgreSQL";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("c.qvxml"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(R"(<qvxmldata><nwm_contractrecord importsource="T">
<nwm_contractrecord_item nwm_contractrecord_ident="1" pnumber="AB1001" valdate="2024-04-10" amount="700" commissiontypeid="New-business commission" commissiontypeid--sourcefield="descr"/>
</nwm_contractrecord></qvxmldata>)");
  out.close();
  const auto import = [&](const QString& ALose) {
    return RunHostProgram(QStringLiteral("nwmhost"), {"--db", FTestDb->Url(), "--language", "en", "import", path},
                          {QStringLiteral("NWM_TEST_LOSE_COMMIT=") + ALose});
  };
  const THostProgramRun lostBefore = import(QStringLiteral("before:nwmgc_commissions"));
  EXPECT_EQ(lostBefore.ExitCode, 1) << lostBefore.Out.toStdString();
  EXPECT_TRUE(lostBefore.Err.contains(QStringLiteral("nothing of the open transaction is written"))) << lostBefore.Err.toStdString();
  EXPECT_TRUE(Rows("nwmgc_commissions", {"amount"}).isEmpty());

  const THostProgramRun lostAfter = import(QStringLiteral("after:nwmgc_commissions"));
  EXPECT_EQ(lostAfter.ExitCode, 0) << lostAfter.Err.toStdString();
  EXPECT_TRUE(lostAfter.Out.contains(QStringLiteral("Commissions: inserted 1"))) << lostAfter.Out.toStdString();
  EXPECT_FALSE(lostAfter.Err.contains(QStringLiteral("nothing of the open transaction"))) << lostAfter.Err.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"amount"}), QStringList{"700"});
}

}  // namespace
