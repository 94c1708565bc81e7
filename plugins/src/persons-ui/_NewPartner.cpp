#include "plugins/src/persons-ui/_NewPartner.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/UserRights.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Exceptions.h"

namespace {
constexpr int RightEditTree = 101;

const TPluginBaseDataModule* PersonsModule() {
  if (dmPluginQVNWMMain) return dmPluginQVNWMMain;
  return dmPluginNWMCalculations;
}
}  // namespace

TNewPartner::TNewPartner(TDatabase& ADatabase, qint64 ABossID) : FDatabase(ADatabase), FBossID(ABossID > 0 ? ABossID : 0) {
  // The superior's currency, else the base currency.
  const QVariant currency = BossValue(QStringLiteral("nwm_addressfields"), QStringLiteral("addressid"), QStringLiteral("currencyid"));
  if (!currency.isNull() && currency.toLongLong() > 0) FCurrencyID = currency.toLongLong();
  if (FCurrencyID <= 0) {
    TQVRecordSet base(FDatabase, QStringLiteral("currencies"));
    base.SetSelectFields({QStringLiteral("id")});
    base.SetFilter(QStringLiteral("isbase"), true);
    base.AddOrder(QStringLiteral("id"));
    base.Open();
    if (base.RecordCount() > 0) FCurrencyID = base.Value(0, QStringLiteral("id")).toLongLong();
  }
}

QString TNewPartner::Text(const char* AKey) const { return PersonsFormTexts().Text(QLatin1String(AKey), FLanguage); }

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
  return FBossID > 0 ? TAdrivoPlugin::GetAddressCaption(FBossID) : Text("lblNewPartnerNoBoss");
}

QString TNewPartner::AddressCaption() const {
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
  return module && module->HasRight(RightEditTree);
}

QString TNewPartner::Refusal() const {
  if (Allowed()) return {};
  const TPluginBaseDataModule* module = PersonsModule();
  if (!module || !module->Plugin()) return Text("IDS_NEWPARTNERRIGHT");
  return TUserRights::MissingText(module->Plugin()->ModuleGUID(), RightEditTree, Text("IDS_NEWPARTNERRIGHT"));
}

QString TNewPartner::Problem() const {
  if (FAddressID <= 0 || TAdrivoPlugin::GetAddressCaption(FAddressID).isEmpty()) return Text("IDS_NEWPARTNERNOADDRESS");
  TQVRecordSet persons(FDatabase, QStringLiteral("nwm_persons"));
  persons.SetSelectFields({QStringLiteral("id")});
  persons.SetFilter(QStringLiteral("adressid"), FAddressID);
  if (persons.CountRows() > 0) return Text("IDS_NEWPARTNERISPERSON").arg(TAdrivoPlugin::GetAddressCaption(FAddressID));
  if (FLevel < 1) return Text("IDS_NEWPARTNERLEVEL");
  if (FCurrencyID <= 0) return Text("IDS_NEWPARTNERCURRENCY");
  return {};
}

qint64 TNewPartner::Save() {
  if (const QString refusal = Refusal(); !refusal.isEmpty()) throw ERightMissing(refusal);
  if (const QString problem = Problem(); !problem.isEmpty()) throw EQVUserMessageException(problem);
  // The person type of the superior, else of the structure's first person.
  QVariant type = BossValue(QStringLiteral("nwm_persons"), QStringLiteral("adressid"), QStringLiteral("ptypeid"));
  if (type.isNull()) {
    TQVRecordSet first(FDatabase, QStringLiteral("nwm_persons"));
    first.SetSelectFields({QStringLiteral("ptypeid")});
    first.AddOrder(QStringLiteral("id"));
    first.SetLimit(1);
    first.Open();
    if (first.RecordCount() > 0) type = first.Value(0, QStringLiteral("ptypeid"));
  }
  TScopedTransaction transaction(FDatabase);
  TQVRecordSet person(FDatabase, QStringLiteral("nwm_persons"));
  person.SetFilter(QStringLiteral("id"), -1);
  person.Open();
  person.Append();
  person.SetValue(QStringLiteral("adressid"), FAddressID);
  person.SetValue(QStringLiteral("bossid"), FBossID > 0 ? QVariant(FBossID) : QVariant());
  if (!type.isNull()) person.SetValue(QStringLiteral("ptypeid"), type);
  person.Post();
  TQVRecordSet settings(FDatabase, QStringLiteral("nwm_addressfields"));
  settings.SetFilter(QStringLiteral("addressid"), FAddressID);
  settings.Open();
  if (settings.RecordCount() > 0) {
    settings.SetRecNo(0);
    settings.Edit();
  } else {
    settings.Append();
    settings.SetValue(QStringLiteral("addressid"), FAddressID);
  }
  settings.SetValue(QStringLiteral("level"), FLevel);
  settings.SetValue(QStringLiteral("currencyid"), FCurrencyID);
  settings.Post();
  transaction.Commit();
  return FAddressID;
}
