/*
 * Collects what a new sales partner needs (an address, the superior, a career level and a
 * currency) and writes it in one transaction. The constructor presets the currency and level from
 * the superior, the base currency and the career plan. The two address setters exclude each other:
 * SetAddressID drops a pending new address, and SetNewAddress sets the id to -1. Problem returns
 * the first failed check in a fixed order. Save runs Refusal and then Problem before any write,
 * then stores the address, the person row and the address's settings row, and commits last.
 */
#include "plugins/src/persons-ui/_NewPartner.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/UserRights.h"
#include "host/modules/AddressBook.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

#include <algorithm>

namespace {
// The same right number is used by Allowed and by Refusal's missing-right text, so the check and
// the message always refer to the same right.
constexpr int RightEditTree = 101;
const QString PlanTable = QStringLiteral("nwmgc_careerplan");

// Prefers dmPluginQVNWMMain and falls back to dmPluginNWMCalculations. It is null when neither
// exists, and Allowed then answers false.
const TPluginBaseDataModule* PersonsModule() {
  if (dmPluginQVNWMMain) return dmPluginQVNWMMain;
  return dmPluginNWMCalculations;
}
}  // namespace

// A non-positive superior is clamped to 0, so every later check only needs "> 0". For example,
// ABossID -5 becomes 0 and the partner goes to the top level.
TNewPartner::TNewPartner(TDatabase& ADatabase, qint64 ABossID) : FDatabase(ADatabase), FBossID(ABossID > 0 ? ABossID : 0) {
  // The superior's currency, else the base currency.
  const QVariant currency = BossValue(QStringLiteral("nwm_addressfields"), QStringLiteral("addressid"), QStringLiteral("currencyid"));
  // A null or non-positive currency is ignored, which leaves FCurrencyID at -1 so the
  // base-currency lookup below runs.
  if (!currency.isNull() && currency.toLongLong() > 0) FCurrencyID = currency.toLongLong();
  if (FCurrencyID <= 0) {
    TQVRecordSet base(FDatabase, QStringLiteral("currencies"));
    base.SetSelectFields({QStringLiteral("id")});
    base.SetFilter(QStringLiteral("isbase"), true);
    // Ordering by id makes the lowest id win when several currencies are flagged as base.
    base.AddOrder(QStringLiteral("id"));
    base.Open();
    // With no base currency FCurrencyID stays -1, and Problem then reports IDS_NEWPARTNERCURRENCY.
    if (base.RecordCount() > 0) FCurrencyID = base.Value(0, QStringLiteral("id")).toLongLong();
  }
  // The lowest level of the plan when the plan has no level 1.
  if (const QList<int> levels = Levels(); !levels.isEmpty() && !levels.contains(FLevel)) FLevel = levels.first();
}

TNewPartner::~TNewPartner() = default;

void TNewPartner::SetAddressID(qint64 AAddressID) {
  FAddressID = AAddressID;
  // Choosing a stored address discards a pending new one, so only one of the two is ever saved.
  FNewAddress.reset();
}

void TNewPartner::SetNewAddress(std::unique_ptr<TNewAddress> AAddress) {
  FNewAddress = std::move(AAddress);
  // FAddressID -1 sends AddressCaption and Problem into their new-address branch.
  FAddressID = -1;
}

// When the plan table is missing, this returns an empty list and sets *APlanKnown to false. A
// career type restricts the rows through a sub-select on nwm_careertype whose globalrecuid
// matches. Levels below 1 and duplicates are dropped before sorting, so rows 3, 1, 0, 3 give [1,
// 3].
QList<int> CareerPlanLevels(TDatabase& ADatabase, const QString& ACareerType, bool* APlanKnown) {
  QList<int> levels;
  const bool known = ADatabase.Catalogue().SchemaExists(PlanTable);
  if (APlanKnown) *APlanKnown = known;
  if (!known) return levels;
  TQVRecordSet plan(ADatabase, PlanTable);
  plan.SetSelectFields({QStringLiteral("level")});
  if (!ACareerType.isEmpty())
    plan.Filters()
        .AddSubSelectFilter(QStringLiteral("carreertypeid"), QStringLiteral("nwmgc_careertype"), QStringLiteral("id"))
        .AddFilter(QStringLiteral("globalrecuid"), ACareerType);
  plan.Open();
  for (int row = 0; row < plan.RecordCount(); ++row) {
    const int level = plan.Value(row, QStringLiteral("level")).toInt();
    if (level >= 1 && !levels.contains(level)) levels << level;
  }
  std::sort(levels.begin(), levels.end());
  return levels;
}

// Levels cannot tell a missing plan from a plan without levels, so Problem asks this separately.
bool TNewPartner::PlanKnown() const { return FDatabase.Catalogue().SchemaExists(PlanTable); }

QList<int> TNewPartner::Levels() const { return CareerPlanLevels(FDatabase); }

// Takes the first available of three sources: the superior's ptypeid, then the main module's
// positive SellingPartnerAssignmentDBID, then the ptypeid of the lowest-id row in nwm_persons. The
// result is null only when all three give nothing. For a top-level partner BossValue is null, so
// the first source is skipped.
QVariant TNewPartner::PersonType() const {
  QVariant type = BossValue(QStringLiteral("nwm_persons"), QStringLiteral("adressid"), QStringLiteral("ptypeid"));
  if (!type.isNull()) return type;
  const qint64 structure = dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1;
  if (structure > 0) return structure;
  // Without the structure's setting: the type of the structure's first person.
  TQVRecordSet first(FDatabase, QStringLiteral("nwm_persons"));
  first.SetSelectFields({QStringLiteral("ptypeid")});
  first.AddOrder(QStringLiteral("id"));
  first.SetLimit(1);
  first.Open();
  return first.RecordCount() > 0 ? first.Value(0, QStringLiteral("ptypeid")) : QVariant();
}

QString TNewPartner::Text(const char* AKey) const { return PersonsFormTexts().Text(QLatin1String(AKey), FLanguage); }

// Reads AField from the lowest-id row of ATable whose AKeyField equals the superior. It answers
// null with no superior or no such row. The key field's spelling differs per table ("addressid",
// "adressid") and is passed as it stands.
QVariant TNewPartner::BossValue(const QString& ATable, const QString& AKeyField, const QString& AField) const {
  if (FBossID <= 0) return {};
  TQVRecordSet rows(FDatabase, ATable);
  rows.SetSelectFields({AField});
  rows.SetFilter(AKeyField, FBossID);
  rows.AddOrder(QStringLiteral("id"));
  rows.Open();
  return rows.RecordCount() > 0 ? rows.Value(0, AField) : QVariant();
}

QString TNewPartner::BossCaption() const {
  if (FBossID > 0) return TAdrivoPlugin::GetAddressCaption(FBossID);
  const qint64 company = TAdrivoPlugin::CompanyAddressID(FDatabase);
  // Without a superior, the company's caption fills lblNewPartnerUnderCompany. When there is no
  // company address, lblNewPartnerNoBoss is shown instead.
  return company > 0 ? Text("lblNewPartnerUnderCompany").arg(TAdrivoPlugin::GetAddressCaption(company)) : Text("lblNewPartnerNoBoss");
}

QString TNewPartner::AddressCaption() const {
  if (FNewAddress) {
    const TQVRecordSet& row = FNewAddress->Row();
    // A company shows its company name; a person shows "name firstname", trimmed so that a missing
    // part leaves no stray space ("Meier" plus "" gives "Meier").
    const QString name = FNewAddress->Company()
                             ? row.Value(QStringLiteral("companyname")).toString()
                             : (row.Value(QStringLiteral("name")).toString() + u' ' + row.Value(QStringLiteral("firstname")).toString()).trimmed();
    return Text("lblNewPartnerNewAddress").arg(name);
  }
  // An id whose caption is empty counts as no address.
  const QString caption = FAddressID > 0 ? TAdrivoPlugin::GetAddressCaption(FAddressID) : QString();
  return caption.isEmpty() ? Text("lblNewPartnerNoAddress") : caption;
}

QList<TNewPartner::TCurrency> TNewPartner::Currencies() const {
  TQVRecordSet rows(FDatabase, QStringLiteral("currencies"));
  rows.SetSelectFields({QStringLiteral("id"), QStringLiteral("code")});
  rows.AddOrder(QStringLiteral("code"));
  rows.Open();
  QList<TCurrency> currencies;
  for (int row = 0; row < rows.RecordCount(); ++row)
    currencies.append({rows.Value(row, QStringLiteral("id")).toLongLong(), rows.Value(row, QStringLiteral("code")).toString()});
  return currencies;
}

bool TNewPartner::Allowed() {
  const TPluginBaseDataModule* module = PersonsModule();
  // Static, so the form can ask before any TNewPartner exists.
  return module && module->HasRight(RightEditTree);
}

QString TNewPartner::Refusal() const {
  if (Allowed()) return {};
  const TPluginBaseDataModule* module = PersonsModule();
  // Without a module or plugin there is no GUID to name the right, so the plain text is used.
  if (!module || !module->Plugin()) return Text("IDS_NEWPARTNERRIGHT");
  return TUserRights::MissingText(module->Plugin()->ModuleGUID(), RightEditTree, Text("IDS_NEWPARTNERRIGHT"));
}

// The checks run in order and the first failure wins: address, level, career plan, currency,
// person type.
QString TNewPartner::Problem() const {
  if (FNewAddress) {
    if (const QString problem = FNewAddress->Problem(); !problem.isEmpty()) return problem;
  } else {
    // A stored address must exist (have a caption) and must not already belong to a row of
    // nwm_persons.
    if (FAddressID <= 0 || TAdrivoPlugin::GetAddressCaption(FAddressID).isEmpty()) return Text("IDS_NEWPARTNERNOADDRESS");
    TQVRecordSet persons(FDatabase, QStringLiteral("nwm_persons"));
    persons.SetSelectFields({QStringLiteral("id")});
    persons.SetFilter(QStringLiteral("adressid"), FAddressID);
    if (persons.CountRows() > 0) return Text("IDS_NEWPARTNERISPERSON").arg(TAdrivoPlugin::GetAddressCaption(FAddressID));
  }
  if (FLevel < 1) return Text("IDS_NEWPARTNERLEVEL");
  // Without the plan table, any level from 1 passes. With it, the level must be one of the plan's:
  // levels [1, 3] and FLevel 2 give the text with 2 and "1, 3".
  if (PlanKnown()) {
    const QList<int> levels = Levels();
    if (levels.isEmpty()) return Text("IDS_NEWPARTNERNOPLAN");
    if (!levels.contains(FLevel)) {
      QStringList known;
      for (int level : levels) known << QString::number(level);
      return Text("IDS_NEWPARTNERLEVELPLAN").arg(FLevel).arg(known.join(QStringLiteral(", ")));
    }
  }
  if (FCurrencyID <= 0) return Text("IDS_NEWPARTNERCURRENCY");
  if (PersonType().isNull()) return Text("IDS_NEWPARTNERNOSTRUCTURE");
  return {};
}

qint64 TNewPartner::Save() {
  // Both checks throw before the transaction starts, so a refusal writes nothing and keeps a new
  // address pending.
  if (const QString refusal = Refusal(); !refusal.isEmpty()) throw ERightMissing(refusal);
  if (const QString problem = Problem(); !problem.isEmpty()) throw EQVUserMessageException(problem);
  const QVariant type = PersonType();
  TScopedTransaction transaction(FDatabase);
  // A new address is stored with the partner: a failure of either leaves neither.
  const qint64 address = FNewAddress ? FNewAddress->Save() : FAddressID;
  TQVRecordSet person(FDatabase, QStringLiteral("nwm_persons"));
  // Filtering on id -1 opens the set with no existing person rows, so Append only adds the new
  // row.
  person.SetFilter(QStringLiteral("id"), -1);
  person.Open();
  person.Append();
  person.SetValue(QStringLiteral("adressid"), address);
  // A top-level partner gets a null bossid rather than 0.
  person.SetValue(QStringLiteral("bossid"), FBossID > 0 ? QVariant(FBossID) : QVariant());
  if (!type.isNull()) person.SetValue(QStringLiteral("ptypeid"), type);
  person.Post();
  TQVRecordSet settings(FDatabase, QStringLiteral("nwm_addressfields"));
  settings.SetFilter(QStringLiteral("addressid"), address);
  settings.Open();
  // An address that already has settings gets its first row updated instead of a second row added.
  if (settings.RecordCount() > 0) {
    settings.SetRecNo(0);
    settings.Edit();
  } else {
    settings.Append();
    settings.SetValue(QStringLiteral("addressid"), address);
  }
  settings.SetValue(QStringLiteral("level"), FLevel);
  settings.SetValue(QStringLiteral("currencyid"), FCurrencyID);
  settings.Post();
  // FAddressID is updated only after the commit, so a failed save leaves the earlier choice
  // unchanged.
  transaction.Commit();
  FAddressID = address;
  return address;
}
