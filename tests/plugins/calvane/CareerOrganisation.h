/*
 * A test fixture that seeds the career-plan organisation into the test database and reads back
 * what a calculation pass booked. StartCase hands StartAll a setup lambda. The lambda clears
 * products and their account records, inserts the people and their boss chain, and adds the two
 * career types with their four plan levels. It then adds the people's K1 levels, the fixed setting
 * and the overrun rows, and writes the CALCRUN settings. After a run, Bookings, Texts, History and
 * Log turn the booked rows, their descriptions, the level history and the last pass's log into
 * string lists that tests compare against expectations such as StructureRows.
 */
#pragma once
// The career organisation: the calcrun executor books 1,000.00 on contract "P-100", its gross item
// forwards the amount as a gross booking whose pay record type names the career plan K1. K1 pays a fixed
// setting, walks the selling partner's upline A -> B -> C -> D by the persons' career levels, forwards to
// K2 (levels by place on the upline), books the overrun rules of its upline and the rest to the company.
#include "CalvaneSession.h"

#include "host/data/ClientSQL.h"
#include "host/framework/SettingsStore.h"

namespace career {

// Stored as modulident in the people's level rows and as calc_modulecareer on the Structure pay
// record type, so the type resolves to K1.
const QString K1Ident = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000C001}");
const QString K2Ident = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000C002}");
// Address ids. D has boss 0 and tops the chain. E hangs under C beside B, so E is not on A's
// upline.
constexpr qint64 A = 101, B = 102, C = 103, D = 104, E = 105, FixedPerson = 300, Company = 900;
// K1 and K2 are career type ids; Structure and Overrun are pay record type ids.
constexpr qint64 K1 = 1, K2 = 2, Structure = 11, Overrun = 12;

class CalvaneCareerTest : public TCalvaneSessionTest {
protected:
  // The organisation; AChange may alter rows before the modules start.
  void StartCase(const std::function<void()>& AChange = {}) {
    StartAll([this, AChange] {
      // Only delete statements are built here, with no filter added, so the fixed product P-100
      // inserted below is the contract the pass sees.
      for (const char* table : {"nwm_productaccountrecords", "nwm_products"}) {
        TClientSQL remove(Db(), QLatin1String(table), csaDelete);
        remove.Execute();
      }
      const qint64 eur = FFixture->Eur;
      // Every person gets an address and an EUR currency row. Only people in the structure get a
      // person row carrying their bossid, with 0 marking the top.
      const auto person = [&](qint64 AId, const char* AName, qint64 ABoss, bool AInStructure, bool ACompany = false) {
        Insert(QStringLiteral("adresses"),
               {{"id", AId}, {"firstname", AName}, {"name", "Partner"}, {"iscompany", ACompany}});
        Insert(QStringLiteral("nwm_addressfields"), {{"addressid", AId}, {"currencyid", eur}});
        if (AInStructure)
          Insert(QStringLiteral("nwm_persons"), {{"adressid", AId}, {"bossid", ABoss}, {"ptypeid", 1}});
      };
      // Inserted top-down, so each boss row exists before the person that names it.
      person(D, "D", 0, true);
      person(C, "C", D, true);
      person(B, "B", C, true);
      person(A, "A", B, true);
      person(E, "E", C, true);
      person(FixedPerson, "Fixed", 0, false);
      person(Company, "Company", 0, false, true);
      Insert(QStringLiteral("nwm_globalsettings"), {{"section", "HOST"}, {"name", "COMPANY"}, {"value", QString::number(Company)}});
      Insert(QStringLiteral("nwm_products"), {{"pnumber", "P-100"},
                                              {"prtypeid", FFixture->Fund},
                                              {"ownerid", A},
                                              {"currencyid", eur},
                                              {"leverage", 1.0},
                                              {"startdate", TCalcRunFixture::Day - 60}});
      Insert(QStringLiteral("nwm_payrecordtype"), {{"id", Structure}, {"descr", "Structure"}, {"calc_modulecareer", K1Ident}});
      Insert(QStringLiteral("nwm_payrecordtype"), {{"id", Overrun}, {"descr", "Overrun"}});
      const QVariantMap texts{{"ownerpmtdescr", "Eigen %PERCENTFMT% %PMTDESCR%"},
                              {"structpmtdescr", "Diff %PERCENTFMT% %PMTDESCR%"},
                              {"overrun_pmtdescr", "Rest %PERCENTFMT% %PMTDESCR%"},
                              {"advprov_pmtdescr", "Bonus %PERCENTFMT% %PMTDESCR%"}};
      // K1 forwards to K2 through fwdcareertype and books its overrun under the Overrun pay record
      // type.
      QVariantMap k1{{"id", K1}, {"globalrecuid", K1Ident}, {"title", "K1"}, {"descr", "Career K1"},
                     {"levelmode", 2}, {"overrun_payrecordtypeid", Overrun}, {"overrun_destpersontype", 3},
                     {"fwdcareertype", K2}};
      k1.insert(texts);
      Insert(QStringLiteral("nwmgc_careertype"), k1);
      QVariantMap k2{{"id", K2}, {"globalrecuid", K2Ident}, {"title", "K2"}, {"descr", "Career K2"}, {"levelmode", 16},
                     {"overrun_destpersontype", 3}};
      k2.insert(texts);
      Insert(QStringLiteral("nwmgc_careertype"), k2);
      // Percent per plan level, indexed by level - 1. For example, K1 level 3 pays 22 and K2 level
      // 3 pays 2.
      const double k1Percent[] = {10, 15, 22, 30}, k2Percent[] = {0, 0, 2, 3};
      for (int level = 1; level <= 4; ++level) {
        Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K1}, {"level", level},
                                                   {"percent", k1Percent[level - 1]}, {"percentuv", k1Percent[level - 1]},
                                                   {"percentmode", 0}});
        Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K2}, {"level", level},
                                                   {"percent", k2Percent[level - 1]}, {"percentuv", k2Percent[level - 1]},
                                                   {"percentmode", 7}});
      }
      // K1 levels: A 1, B 3, C 2, D 4. C ranks below B here.
      for (const auto& [who, level] : {std::pair{A, 1}, {B, 3}, {C, 2}, {D, 4}})
        Insert(QStringLiteral("nwm_personcarreerlevels"), {{"addressid", who}, {"modulident", K1Ident}, {"level", level}});
      Insert(QStringLiteral("nwmgc_careerfixedsettings"), {{"careertypeid", K1}, {"destpersontype", 4},
                                                           {"destpersonid", FixedPerson}, {"percent", 5.0},
                                                           {"pmtdescr", "Fix %PERCENTFMT% %PMTDESCR%"}});
      // E's 50 percent never shows in StructureRows, because E is off A's upline.
      for (const auto& [who, percent] : {std::pair{C, 10.0}, {D, 4.0}, {E, 50.0}})
        Insert(QStringLiteral("nwmgc_carreeroverrun"), {{"carreertypeid", K1}, {"addressid", who}, {"overrunpercent", percent}});
      TGlobalSettings settings(Db());
      settings.WriteString(QStringLiteral("CALCRUN"), QStringLiteral("CAREERTYPE"), QString::number(Structure));
      settings.WriteString(QStringLiteral("CALCRUN"), QStringLiteral("PAYOUTS"), QString());
      settings.WriteString(QStringLiteral("CALCRUN"), QStringLiteral("PRODUCTTYPE"), QString());
      settings.WriteInt64(QStringLiteral("NWMGenCalc"), QStringLiteral("AllowSwingBackBKC"), 1);
      // Run last, so the change can alter or replace any row inserted above.
      if (AChange)
        AChange();
    });
  }
  // Writes the given fields onto the row of ATable whose id is AId.
  void Update(const QString& ATable, qint64 AId, const QVariantMap& AValues) {
    TClientSQL update(Db(), ATable, csaUpdate);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      update.AddField(it.key(), it.value());
    update.Filters().AddFilter(QStringLiteral("id"), AId);
    update.Execute();
  }

  // "person amount type factor percent mode overrun" per person row, in booking order.
  QStringList Bookings() {
    TClientSQL sql(Db(), QStringLiteral("nwm_accountrecords"), csaSelect);
    for (const char* field : {"adressid", "amount", "payrecordtypeid", "provfactor", "provpercent", "isevbooking",
                              "isuvbooking", "isovbooking"})
      sql.AddField(QLatin1String(field));
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows()) {
      // Indexes follow the field order above. The mode is "ev" when isevbooking is set, else "uv"
      // when isuvbooking is set, else "-".
      const QString mode = row[5].toBool() ? QStringLiteral("ev") : row[6].toBool() ? QStringLiteral("uv") : QStringLiteral("-");
      // Only the amount is fixed to two decimals; factor and percent keep their shortest form, so
      // they read as 1, 10 or 52.89.
      rows.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                      .arg(row[0].toLongLong())
                      .arg(row[1].toDouble(), 0, 'f', 2)
                      .arg(row[2].toLongLong())
                      .arg(row[3].toDouble())
                      .arg(row[4].toDouble())
                      .arg(mode, row[7].toBool() ? QStringLiteral("yes") : QStringLiteral("no")));
    }
    return rows;
  }
  QStringList Texts() { return Rows(QStringLiteral("nwm_accountrecords"), {"descr"}); }
  QStringList History() {
    return Rows(QStringLiteral("nwm_personcarreerlevelhistory"), {"modulident", "addressid", "level", "percentev"});
  }
  // The log lines of the last pass, joined with newlines.
  QString Log() { return LogOf(LastPass()).join(u'\n'); }
};

// A worked trace of the expected rows. The fixed 5 percent of 1000 gives 50 and leaves 950. From
// that, A's 10 percent gives 95, B's difference of 12 percent gives 114, and D's 30 − 22 = 8
// percent gives 76. C's 15 percent is below B's, so C gets no K1 row. K2 gives C 2 percent of 1000
// (20) and D 3 percent (30). Of the remaining 615, C's overrun of 10 percent gives 61.50, D's 4
// percent gives 24.60, and the company takes 528.90, which is 52.89 percent.
const QStringList StructureRows{"300 50.00 11 1 5 - no",  "101 95.00 11 0 10 ev no", "102 114.00 11 0 12 uv no",
                                "104 76.00 11 0 8 uv no", "103 20.00 11 0 2 uv no",  "104 30.00 11 0 3 uv no",
                                "103 61.50 12 1 10 uv yes", "104 24.60 12 1 4 uv yes", "900 528.90 12 1 52.89 - yes"};

}  // namespace career
