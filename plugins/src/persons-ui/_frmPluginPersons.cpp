/*
 * Drives the persons form: one record set per kind of data around the active person (address,
 * calculation settings, bookings, payouts, products, downline, career levels and history,
 * calculation parameters, participants) plus two table models for career levels and parameters.
 * Choosing a person through SetActiveRecordSet first asks to save and posts pending rows, then
 * filters the address to the new id and reloads only the shown detail page through
 * RefreshDetailPage. The constructor's load handlers read FActivePersonID and the bookings filter
 * fields when a set loads, so these must be set before the set is opened or refreshed.
 * FFilterEditUpdateCount mutes follow-up reactions while the code itself moves a record set or the
 * tree.
 */
#include "plugins/src/persons-ui/_frmPluginPersons.h"

#include "plugins/src/persons-ui/_NewPartner.h"
#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons/_NWMCalcLookups.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/DatabaseRefusal.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/TypedNumbers.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/framework/UserRights.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/IExtFuncPluginAdresses.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <utility>

namespace {
// Right numbers of the persons module, asked through HasRight and named through TUserRights in the
// hidden-tab text.
constexpr int RightAccounts = 100;
constexpr int RightEditTree = 101;
constexpr int RightProducts = 3;  // the contracts form's right: its index in the module's form list
constexpr int RightDownline = 104;
constexpr int RightPayOuts = 108;
constexpr int RightCarreerSettings = 109;
constexpr int RightCompany = 110;
constexpr int RightDealers = 111;
constexpr int RightAccountsWrite = 112;
constexpr int RightPayOutsWrite = 113;
constexpr int RightCalcParams = 114;

// The persons module's right: asked of the main data module, or the calculation module where only it runs.
bool HasRight(int ARight) {
  // The main data module answers when it is loaded; with neither module loaded every right is
  // denied.
  if (dmPluginQVNWMMain) return dmPluginQVNWMMain->HasRight(ARight);
  return dmPluginNWMCalculations && dmPluginNWMCalculations->HasRight(ARight);
}

std::unique_ptr<TQVRecordSet> MakeRecordSet(const char* ASchema) {
  return std::make_unique<TQVRecordSet>(HostDatabaseRef(), QLatin1String(ASchema));
}

// The value typed into a grid cell for a field of ARows, read as the user writes numbers; Null for empty
// text. Text that is no number is refused naming the row's caption.
QVariant TypedValue(const TQVRecordSet& ARows, const QString& AField, const QVariant& AValue, const QString& ACaption) {
  // The field comes from the catalogue schema of the record set, so the conversion follows the
  // column's declared type.
  return TypedFieldValue(ARows.Database().Catalogue().Schema(ARows.SchemaName()).Field(AField), AValue, ACaption);
}
}  // namespace

// ---- TPersonCarreerPlanSettings

void TPersonCarreerPlanSettings::LoadModules() {
  // Row 0 is the person's own level; one row per career module of the calculation module follows,
  // in the order it lists them.
  BeginReset();
  FItems.clear();
  FItems.append({0, QString(), FOwner->Text(QStringLiteral("IDS_LEVELACP"))});
  if (dmPluginNWMCalculations)
    for (TCalcModule* module : dmPluginNWMCalculations->CalcModules().OfType(TModuleTypeSet{motCareer}))
      FItems.append({0, module->ModuleID(), module->Title()});
  EndReset();
}

void TPersonCarreerPlanSettings::LoadForRecordSet(TQVCustomRecordSet* AAddressRecordSet, bool AForce) {
  if (!AAddressRecordSet) return;
  TQVRecordSet& levels = FOwner->CarreerLevels();
  const qint64 person = FOwner->ActivePersonID();
  const int filter = levels.Filters().IndexOf(QStringLiteral("addressid"));
  // Not forced and already open on this person: the loaded levels are kept.
  if (!AForce && levels.Active() && VarToInt64Def(levels.Filters()[filter].Value, 0) == person) return;
  levels.SetFilter(QStringLiteral("addressid"), person);
  levels.Active() ? levels.Refresh() : levels.Open();
  BeginReset();
  // Every level is reset to 0 first, so a module without a stored row shows 0.
  for (TPersonCarrerLevel& item : FItems) item.Level = 0;
  if (!FItems.isEmpty() && AAddressRecordSet->ActiveRecNo() >= 0)
    FItems[0].Level = int(VarToInt64Def(AAddressRecordSet->Value(QStringLiteral("level")), 0));
  for (int row = 0; row < levels.RecordCount(); ++row) {
    const QString ident = levels.Value(row, QStringLiteral("modulident")).toString();
    // Each stored row sets every item with its module ident; matching starts at 1, so row 0 is
    // never touched here.
    for (int i = 1; i < FItems.size(); ++i)
      if (FItems[i].ModulIdent == ident) FItems[i].Level = int(VarToInt64Def(levels.Value(row, QStringLiteral("level")), 0));
  }
  EndReset();
}

QString TPersonCarreerPlanSettings::ColumnCaption(int ATag) const {
  return FOwner->Text(ATag == 0 ? QStringLiteral("colCarreerPlan") : QStringLiteral("colLevel"));
}

QVariant TPersonCarreerPlanSettings::Value(int ARow, int ATag) const {
  if (ARow < 0 || ARow >= FItems.size()) return {};
  return ATag == 0 ? QVariant(FItems[ARow].ModuleCaption) : QVariant(FItems[ARow].Level);
}

// The person's own level is his calculation settings' (the structure's right, which also places partners);
// a career type's level of his takes the career levels' right.
bool TPersonCarreerPlanSettings::IsEditable(int ARow, int ATag) const {
  return ATag == 1 && (ARow == 0 ? FOwner->StructureEditable() : FOwner->CarreerEditable()) && FOwner->ActivePersonID() >= 0;
}

void TPersonCarreerPlanSettings::SetValue(int ARow, int ATag, const QVariant& AValue) {
  // Also raised for a row outside the items, with the same no-right text.
  if (!IsEditable(ARow, ATag) || ARow < 0 || ARow >= FItems.size()) throw EQVUserMessageException(FOwner->Text(QStringLiteral("IDS_NORIGHT")));
  // The text is converted by the level field's type, and a refusal names the row, e.g. the career
  // module's title.
  const QVariant typed = TypedValue(FOwner->CarreerLevels(), QStringLiteral("level"), AValue, FItems[ARow].ModuleCaption);
  const bool given = !typed.isNull();
  // Empty text counts as level 0, which below means no stored level.
  const int level = given ? int(VarToInt64Def(typed, 0)) : 0;
  // A level comes from the career plan (of every career type for his own level, else of the row's type).
  if (given && level != 0) {
    bool planKnown = false;
    // Row 0 asks with an empty ident, the plan of every career type.
    const QList<int> levels = CareerPlanLevels(HostDatabaseRef(), ARow == 0 ? QString() : FItems[ARow].ModulIdent, &planKnown);
    // An unknown plan accepts any level; a known one rejects levels outside it, e.g. level 7
    // against a plan of 1, 2 and 3 lists "1, 2, 3" in the message, and a known empty plan gets its
    // own text.
    if (planKnown && !levels.contains(level)) {
      QStringList known;
      for (int plan : levels) known << QString::number(plan);
      throw EQVUserMessageException(levels.isEmpty() ? FOwner->Text(QStringLiteral("IDS_NEWPARTNERNOPLAN"))
                                                     : FOwner->Text(QStringLiteral("IDS_NEWPARTNERLEVELPLAN")).arg(level).arg(known.join(QStringLiteral(", "))));
    }
  }
  // Row 0 writes the settings row, which EditSettings creates when the person has none yet.
  if (ARow == 0) {
    TQVRecordSet& settings = FOwner->Settings();
    FOwner->EditSettings();
    settings.SetValue(QStringLiteral("level"), level);
    settings.Post();
  } else {
    TQVRecordSet& levels = FOwner->CarreerLevels();
    const QString ident = FItems[ARow].ModulIdent;
    int row = -1;
    // Finds the first stored row of this module.
    for (int i = 0; i < levels.RecordCount() && row < 0; ++i)
      if (levels.Value(i, QStringLiteral("modulident")).toString() == ident) row = i;
    if (given && level != 0) {
      if (row < 0) {
        levels.Append();
        levels.SetValue(QStringLiteral("modulident"), ident);
        // The new row takes the person from the levels set's current addressid filter, the person
        // LoadForRecordSet last filtered on.
        levels.SetValue(QStringLiteral("addressid"), levels.Filters()[levels.Filters().IndexOf(QStringLiteral("addressid"))].Value);
      } else {
        levels.SetRecNo(row);
        levels.Edit();
      }
      levels.SetValue(QStringLiteral("level"), level);
      levels.Post();
    } else if (row >= 0) {
      levels.SetRecNo(row);
      levels.Delete();
      levels.SaveData();
    }
  }
  // The cached level changes only after the store went through, and views are told that just this
  // cell changed.
  FItems[ARow].Level = level;
  Q_EMIT ValueChanged(ARow, ATag);
}

// ---- TPersonCalcParameters

void TPersonCalcParameters::LoadTypes() {
  // The rows are the parameter types themselves; the reset around reopening makes views read the
  // count again.
  BeginReset();
  TQVRecordSet& types = FOwner->CalcParameterTypes();
  types.Active() ? types.Refresh() : types.Open();
  EndReset();
}

void TPersonCalcParameters::Changed() {
  // An empty reset: views re-read every cell after the person's own values have been loaded again.
  BeginReset();
  EndReset();
}

int TPersonCalcParameters::RowCount() const {
  const TQVRecordSet& types = FOwner->CalcParameterTypes();
  // No rows until the types are open.
  return types.Active() ? types.RecordCount() : 0;
}

QString TPersonCalcParameters::ColumnCaption(int ATag) const {
  return FOwner->Text(ATag == 0 ? QStringLiteral("colParameter") : QStringLiteral("colValue"));
}

// Maps a type row to the person's own parameter row by calcparametertypeid, -1 without one.
int TPersonCalcParameters::PersonRow(int ATypeRow) const {
  const TQVRecordSet& params = FOwner->CalcParams();
  if (!params.Active()) return -1;
  const qint64 type = VarToInt64Def(FOwner->CalcParameterTypes().Value(ATypeRow, QStringLiteral("id")), -1);
  for (int i = 0; i < params.RecordCount(); ++i)
    if (VarToInt64Def(params.Value(i, QStringLiteral("calcparametertypeid")), -2) == type) return i;
  return -1;
}

QVariant TPersonCalcParameters::Value(int ARow, int ATag) const {
  const TQVRecordSet& types = FOwner->CalcParameterTypes();
  if (ARow < 0 || ARow >= RowCount()) return {};
  if (ATag == 0) return types.Value(ARow, QStringLiteral("descr"));
  const int own = PersonRow(ARow);
  // The person's own value wins over the type default, e.g. without an own row the defparamvalue
  // shows; a Null result stays Null, anything else becomes a double.
  const QVariant value = own >= 0 ? FOwner->CalcParams().Value(own, QStringLiteral("paramvalue")) : types.Value(ARow, QStringLiteral("defparamvalue"));
  return value.isNull() ? QVariant() : QVariant(value.toDouble());
}

bool TPersonCalcParameters::IsEditable(int, int ATag) const {
  return ATag == 1 && FOwner->CarreerEditable() && FOwner->ActivePersonID() >= 0;
}

void TPersonCalcParameters::SetValue(int ARow, int ATag, const QVariant& AValue) {
  if (!IsEditable(ARow, ATag) || ARow < 0 || ARow >= RowCount()) throw EQVUserMessageException(FOwner->Text(QStringLiteral("IDS_NORIGHT")));
  TQVRecordSet& params = FOwner->CalcParams();
  const int own = PersonRow(ARow);
  // Converted by the type of paramvalue; a refusal names the parameter by its description from
  // column 0.
  const QVariant typed = TypedValue(params, QStringLiteral("paramvalue"), AValue, Value(ARow, 0).toString());
  const bool given = !typed.isNull();
  const double value = typed.toDouble();
  // Empty text removes the person's own value, so the type default shows again.
  if (!given) {
    if (own >= 0) {
      params.SetRecNo(own);
      params.Delete();
      params.SaveData();
    }
  } else {
    if (own < 0) {
      params.Append();
      // A new row takes its owner from the set's current ownerid filter and its type from the
      // chosen type row.
      params.SetValue(QStringLiteral("ownerid"), params.Filters()[params.Filters().IndexOf(QStringLiteral("ownerid"))].Value);
      params.SetValue(QStringLiteral("calcparametertypeid"), FOwner->CalcParameterTypes().Value(ARow, QStringLiteral("id")));
    } else {
      params.SetRecNo(own);
      params.Edit();
    }
    params.SetValue(QStringLiteral("paramvalue"), value);
    params.Post();
  }
  Q_EMIT ValueChanged(ARow, ATag);
}

// ---- TfrmPluginPersons

TfrmPluginPersons::TfrmPluginPersons()
    : qvrsAddresses(MakeRecordSet("adresses")), qvrsAddressFields(MakeRecordSet("nwm_addressfields")), qvrsDealers(MakeRecordSet("adresses")),
      qvrsAccountRecords(MakeRecordSet("nwm_accountrecords")), qvrsPayOutRecords(MakeRecordSet("nwm_payoutrecords")),
      qvrsProductTypes(MakeRecordSet("nwm_producttypes")), qvrsProducts(MakeRecordSet("nwm_products")),
      qvrsFlatPersonStruct(MakeRecordSet("nwm_persons_downline")), qvrsPersonCarreerLevels(MakeRecordSet("nwm_personcarreerlevels")),
      qvrsPersonLevelHistory(MakeRecordSet("nwm_personcarreerlevelhistory")), qvrsPersonCalcParams(MakeRecordSet("nwm_vpcalcparameters")),
      qvrsCalcParameterTypes(MakeRecordSet("nwm_calcparametertypes")), qvrsProvParticipiants(MakeRecordSet("nwm_provparticipiants")) {
  // Both start filtered on 0; SetActiveRecordSet and RefreshDetailPage set the person's id before
  // each real read.
  qvrsAddresses->SetFilter(QStringLiteral("id"), 0);
  qvrsAddressFields->SetFilter(QStringLiteral("addressid"), 0);
  qvrsDealers->AddOrder(QStringLiteral("name"));
  // The filters are rebuilt on every load: by the handler assignment with the main data module,
  // otherwise by id -1.
  qvrsDealers->OnBeforeLoad = [](TQVCustomRecordSet* ASender) {
    ASender->Filters().Clear();
    if (dmPluginQVNWMMain)
      TdmPluginQVNWMMain::AddPersonAssignmentFilter(ASender->Filters(), dmPluginQVNWMMain->HandlerAssignmentDBID());
    else
      ASender->Filters().AddFilter(QStringLiteral("id"), -1);
  };
  qvrsDealers->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    // Moving the dealer row shows that dealer, but only on the dealers page and not while the code
    // itself moves the set.
    if (FPersonsPage == ppDealers && FFilterEditUpdateCount == 0) ShowDealer();
  };

  // Bookings: the person, the period and the account type; the newest first.
  FAccountVariable = qvrsAccountRecords->AddSchemaVariable(QStringLiteral("adressid"), -1);
  qvrsAccountRecords->AddSchemaVariable(QStringLiteral("productid"), 0);
  qvrsAccountRecords->AddOrder(QStringLiteral("valdate"), true);
  qvrsAccountRecords->AddOrder(QStringLiteral("id"), true);
  qvrsAccountRecords->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
    TDBSchemaFilters& filters = ASender->Filters();
    filters.Clear();
    filters.AddFilter(QStringLiteral("adressid"), FActivePersonID);
    // Each date bound is active only when set; e.g. from 1 March with no end gives valdate at or
    // after the start of 1 March and no upper bound.
    filters.AddFilter(QStringLiteral("valdate"), StartOfTheDay(FAccountFrom), qftGreaterEqual).Active = FAccountFrom != MinDateTime;
    filters.AddFilter(QStringLiteral("valdate"), EndOfTheDay(FAccountTo), qftLessEqual).Active = FAccountTo != MinDateTime;
    // A negative account type shows the bookings of every type.
    filters.AddFilter(QStringLiteral("accounttypeid"), FAccountTypeID).Active = FAccountTypeID >= 0;
  };
  qvrsAccountRecords->OnAfterLoad = [this](TQVCustomRecordSet*) { UpdateAccountSum(); };
  // The balance line follows each booking stored or deleted here.
  qvrsAccountRecords->OnAfterPost = [this](TQVCustomRecordSet*, int) { UpdateAccountSum(); };
  qvrsAccountRecords->OnAfterAction = [this](TQVCustomRecordSet*, int AAction, qint64, bool AResult) {
    if (AAction == rsactDelete && AResult) UpdateAccountSum();
  };
  qvrsAccountRecords->OnLookupCustomFilter = [](TQVCustomRecordSet* ASender, int AFieldIndex, TDBSchemaFilters& AFilters) {
    // Only the booking type lookup is narrowed, to the types with usermode 1.
    if (ASender->FieldName(AFieldIndex).compare(QLatin1String("payrecordtypeid"), Qt::CaseInsensitive) != 0) return;
    AFilters.Clear();
    AFilters.AddFilter(QStringLiteral("usermode"), 1);
  };
  qvrsAccountRecords->OnFieldChanged = [](TQVCustomRecordSet* ASender, int ARecNo, int AFieldIndex) {
    const QString field = ASender->FieldName(AFieldIndex).toLower();
    // Keeps dvol the sum of evdvol and uvdvol, e.g. 30 and 20 give 50 with both flags set; events
    // are suspended so these writes do not re-enter the handler.
    if (field != u"evdvol" && field != u"uvdvol") return;
    const double ev = ASender->Value(ARecNo, QStringLiteral("evdvol")).toDouble();
    const double uv = ASender->Value(ARecNo, QStringLiteral("uvdvol")).toDouble();
    ASender->SuspendEvents();
    ASender->SetValue(QStringLiteral("dvol"), ev + uv);
    ASender->SetValue(QStringLiteral("isevbooking"), ev != 0);
    ASender->SetValue(QStringLiteral("isuvbooking"), uv != 0);
    ASender->ResumeEvents();
  };
  qvrsAccountRecords->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) {
    ASender->SetValue(QStringLiteral("adressid"), FActivePersonID);
    ASender->SetValue(QStringLiteral("valdate"), Date());
    // A hand booking is in the person's currency (the base currency for a person without one).
    if (dmPluginNWMCalculations) {
      qint64 currency = dmPluginNWMCalculations->Lookups().GetPersonCurrencyDBID(FActivePersonID);
      // A person without a currency, 0 or less, falls back to the base currency; with neither the
      // field stays unset.
      if (currency < 1) currency = dmPluginNWMCalculations->Currencies().GetBaseCurrencyDBID();
      if (currency > 0) ASender->SetValue(QStringLiteral("currencyid"), currency);
    }
  };
  // A booking names its account and its booking type: without either it would count in the balance of no
  // account the payouts read.
  qvrsAccountRecords->OnCheckRecord = [this](TQVCustomRecordSet* ASender, int ARecNo, bool& AResult, int& AWrongField, QString& AError) {
    // Account type is checked before booking type; the first one not above 0 marks its field and
    // stops the check.
    for (const auto& [field, text] : {std::pair{"accounttypeid", "IDS_BKNOACCOUNT"}, std::pair{"payrecordtypeid", "IDS_BKNOPAYTYPE"}}) {
      if (VarToInt64Def(ASender->Value(ARecNo, QLatin1String(field)), -1) > 0) continue;
      AResult = false;
      AWrongField = ASender->IndexOfField(QLatin1String(field));
      AError = Text(QLatin1String(text));
      return;
    }
  };
  qvrsAccountRecords->OnAction = [this](TQVCustomRecordSet* ASender, int AAction) {
    // Only manual bookings, those without a positive calcpassid, may be edited or deleted.
    if ((AAction == rsactDelete || AAction == rsactEdit) && !IsManualBooking(ASender->RecNo()))
      throw EQVUserMessageException(Text(QStringLiteral("IDS_CANTCHGCPBK")));
  };

  FAddressVariable = qvrsPayOutRecords->AddSchemaVariable(QStringLiteral("addressid"), -1);
  qvrsPayOutRecords->SetFilter(QStringLiteral("addressid"), -1);
  qvrsPayOutRecords->AddOrder(QStringLiteral("valdate"), true);
  qvrsPayOutRecords->OnAction = [this](TQVCustomRecordSet* Sender, int AAction) {
    // A payout belonging to a calculation pass is refused before it is deleted.
    if (AAction == rsactDelete) CheckPayOutDelete(Sender->RecNo());
  };

  qvrsProductTypes->AddOrder(QStringLiteral("descr"));
  qvrsProductTypes->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    // Moving to another product type reloads the products only while the products page is shown.
    if (FDetailPage == dpProducts) ShowProductsOfType();
  };
  qvrsProducts->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
    TDBSchemaFilters& filters = ASender->Filters();
    filters.Clear();
    const TQVRecordSet& types = *qvrsProductTypes;
    // Without a valid current type the products are filtered on type -1.
    const qint64 type = types.Active() && types.RecNo() >= 0 && types.RecNo() < types.RecordCount()
                            ? VarToInt64Def(types.Value(QStringLiteral("id")), -1)
                            : -1;
    filters.AddFilter(QStringLiteral("prtypeid"), type);
    // The owner filter is active only on the selling partners page.
    filters.AddFilter(QStringLiteral("ownerid"), FActivePersonID).Active = FPersonsPage == ppSellingPartners;
  };

  // Downline: below the person (or from it), sales partners only.
  qvrsFlatPersonStruct->SetParentField(QStringLiteral("bossid"));
  qvrsFlatPersonStruct->AddOrder(QStringLiteral("bossid"));
  qvrsFlatPersonStruct->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
    TDBSchemaFilters& root = ASender->RootFilters();
    root.Clear();
    // Exactly one root filter is active: the person as root when FIncludeSelf is set, otherwise
    // the persons whose bossid is the person.
    root.AddFilter(QStringLiteral("adressid"), FActivePersonID).Active = FIncludeSelf;
    root.AddFilter(QStringLiteral("bossid"), FActivePersonID).Active = !FIncludeSelf;
    ASender->Filters().Clear();
    // Without the main data module the downline is filtered on assignment -1.
    ASender->Filters().AddFilter(QStringLiteral("ptypeid"), dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1);
  };

  qvrsPersonCarreerLevels->SetFilter(QStringLiteral("addressid"), 0);
  qvrsPersonLevelHistory->SetFilter(QStringLiteral("addressid"), 0);
  qvrsPersonLevelHistory->AddOrder(QStringLiteral("reachdate"), true);
  qvrsPersonLevelHistory->SetReadOnly(true);
  qvrsPersonCalcParams->SetFilter(QStringLiteral("ownerid"), 0);
  // Each load of the person's parameters tells the parameter model to redraw.
  qvrsPersonCalcParams->OnAfterLoad = [this](TQVCustomRecordSet*) { FPersonCalcParameters.Changed(); };
  qvrsProvParticipiants->AddSchemaVariable(QStringLiteral("addressid"), -1);
  qvrsProvParticipiants->SetFilter(QStringLiteral("addressid"), -1);
  qvrsProvParticipiants->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) {
    ASender->SetValue(QStringLiteral("addressid"), FActivePersonID);
  };
  // A participant is a person of the structure, chosen by name.
  qvrsProvParticipiants->OnLookupCustomFilter = [](TQVCustomRecordSet* ASender, int AFieldIndex, TDBSchemaFilters& AFilters) {
    if (ASender->FieldName(AFieldIndex).compare(QLatin1String("participiantaddressid"), Qt::CaseInsensitive) == 0)
      AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_persons"), QStringLiteral("adressid"));
  };
  qvrsCalcParameterTypes->AddOrder(QStringLiteral("descr"));

  btnRepAccount.TemplateSourceIdentifier = QStringLiteral("0");
  btnRepAccount.CRMDeliveryEnabled = true;
  btnRepAccount.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool&, TReportButton::TReportInstanceData&) {
    if (!dmPluginNWMCalculations) return;
    TdmPluginNWMCalculations::TReportParameters& parameters = dmPluginNWMCalculations->ReportParameters();
    parameters.AddressAssignmentID = -1;
    parameters.DealerAssignmentID = -1;
    parameters.AddressID = FActivePersonID;
    // MinDateTime passes through as an open bound; other dates are widened to whole days.
    parameters.FromDate = FAccountFrom == MinDateTime ? MinDateTime : StartOfTheDay(FAccountFrom);
    parameters.ToDate = FAccountTo == MinDateTime ? MinDateTime : EndOfTheDay(FAccountTo);
  };
  btnRepAccount.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    // The statement is delivered to the active person, who is also the only id passed.
    AData[QStringLiteral("recipient")] = FActivePersonID;
    AData[QStringLiteral("ids")] = QVariantList{FActivePersonID};
  };
  btnRepDownline.TemplateSourceIdentifier = QStringLiteral("1");
  btnRepDownline.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool&, TReportButton::TReportInstanceData&) {
    if (!dmPluginNWMCalculations) return;
    TdmPluginNWMCalculations::TReportParameters& parameters = dmPluginNWMCalculations->ReportParameters();
    parameters.ToDate = FDownlineDate;
    parameters.DownlineRS = qvrsFlatPersonStruct.get();
    parameters.AddressID = FActivePersonID;
  };

  // The tree takes its texts from this form's texts, in the form's language.
  FTree.OnGetTranslation = [this](TCustomPersonStructureViewer*, const QString& AKey, QString& AText) { AText = Text(AKey); };
  FTree.OnPersonClick = [this](TCustomPersonStructureViewer*, qint64 AID) {
    // Ignored while the code sets the tree's selection and outside the selling partners page.
    if (FFilterEditUpdateCount > 0 || FPersonsPage != ppSellingPartners) return;
    try {
      ShowSellingPartner(AID);
    } catch (...) {
      // The person whose edits could not be stored stays shown, and chosen in the tree.
      if (FActivePersonID != AID && FTree.SelectedID() != FActivePersonID) {
        // The counter mutes the OnPersonClick this re-selection would cause.
        ++FFilterEditUpdateCount;
        FTree.SetSelectedID(FActivePersonID);
        --FFilterEditUpdateCount;
      }
      throw;
    }
  };
  // A reloaded structure tells the views to update, e.g. the person count.
  FTree.OnAfterLoad = [this](TCustomPersonStructureViewer*) { Changed(); };
}

// Detaches the tree from the structure it was given before the members are destroyed.
TfrmPluginPersons::~TfrmPluginPersons() { FTree.SetPersonStructure(nullptr); }

QString TfrmPluginPersons::Text(const QString& AKey) const { return PersonsFormTexts().Text(AKey, FLanguage); }

QString TfrmPluginPersons::HiddenTabsText() const {
  // The rights are named under the plugin's module GUID, taken from whichever data module is
  // loaded.
  const TPluginBaseDataModule* module = dmPluginQVNWMMain ? static_cast<const TPluginBaseDataModule*>(dmPluginQVNWMMain)
                                                          : static_cast<const TPluginBaseDataModule*>(dmPluginNWMCalculations);
  if (!module || !module->Plugin()) return {};
  const TGUID guid = module->Plugin()->ModuleGUID();
  const struct {
    bool Shown;
    const char* Tab;
    int Right;
  } tabs[] = {{FAccountsVisible, "tbsAccount", RightAccounts},
              {FPayOutsVisible, "tbsPayOuts", RightPayOuts},
              {FProductsAllowed, "tbsProducts", RightProducts},
              {FDownlineVisible, "tbsStruct", RightDownline}};
  QStringList hidden;
  for (const auto& tab : tabs) {
    if (tab.Shown) continue;
    const auto right = TUserRights::Find(guid, tab.Right);
    // Each hidden tab becomes one part naming the tab, the right's caption and the right's name,
    // or its number when the right is not found.
    hidden << Text(QStringLiteral("IDS_HIDDENTAB"))
                  .arg(Text(QLatin1String(tab.Tab)), TUserRights::Caption(guid, tab.Right, FLanguage),
                       right ? TUserRights::Name(*right) : QString::number(tab.Right));
  }
  // The parts are joined with "; " into one text; with no hidden tab the text is empty.
  return hidden.isEmpty() ? QString() : Text(QStringLiteral("IDS_HIDDENTABS")).arg(hidden.join(QStringLiteral("; ")));
}

void TfrmPluginPersons::InitializeUIState() {
  FTree.SetCanEdit(HasRight(RightEditTree));
  FAccountsVisible = HasRight(RightAccounts);
  FProductsAllowed = HasRight(RightProducts);
  FDownlineVisible = HasRight(RightDownline);
  FPayOutsVisible = HasRight(RightPayOuts);
  FCarreerEditable = HasRight(RightCarreerSettings);
  FStructureEditable = HasRight(RightEditTree);
  FCalcParamsVisible = HasRight(RightCalcParams);
  // Dealers need both the right and an installation running the finance calculations mode.
  FDealersVisible = HasRight(RightDealers) && InstallationPluginModes().Contains(nwmFinanceCalculations);
  FCompanyVisible = HasRight(RightCompany);
  // Without the write right the bookings can be read but not changed; payouts follow the same rule
  // below.
  qvrsAccountRecords->SetReadOnly(!HasRight(RightAccountsWrite));
  FPayOutsWritable = HasRight(RightPayOutsWrite);
  qvrsPayOutRecords->SetReadOnly(!FPayOutsWritable);
  FPersonCalcParameters.LoadTypes();
  FPersonCarreerPlanSettings.LoadModules();
  // Product types are opened once and then kept open across calls.
  if (!qvrsProductTypes->Active()) qvrsProductTypes->Open();
  btnRepAccount.ReportingPlugin = btnRepDownline.ReportingPlugin =
      dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginPersons.get() : nullptr;
}

void TfrmPluginPersons::AfterShow(bool AFirst) {
  // Allows detail loading, which RefreshDetailPage checks first.
  FDetailLoadingOK = true;
  if (AFirst) {
    const TDateTime today = Date();
    // On the first show the bookings period is the current month, e.g. on 14 May from 1 May to 31
    // May, and the downline date is 1 May.
    FAccountFrom = StartOfTheMonth(today);
    FAccountTo = StartOfTheDay(EndOfTheMonth(today));
    FDownlineDate = StartOfTheMonth(today);
    FAccountSumText = QStringLiteral("0.00");
  }
  // Without the main data module no tree is set and no person is chosen.
  if (!dmPluginQVNWMMain) return;
  // Raised while the structure is set so the tree's events from it do not switch persons; lowered
  // on both paths.
  ++FFilterEditUpdateCount;
  try {
    TPersonStructure* structure = dmPluginQVNWMMain->VPPersonStructure();
    if (structure) structure->CheckForRefresh();
    FTree.SetPersonStructure(structure);
  } catch (...) {
    --FFilterEditUpdateCount;
    throw;
  }
  --FFilterEditUpdateCount;
  if (FTree.SelectedID() < 0) FTree.SelectFirst();
  // A first show or no person yet takes the tree's selection; otherwise the current person's page
  // is reloaded.
  if (FActivePersonID < 0 || AFirst)
    ShowSellingPartner(FTree.SelectedID());
  else
    RefreshDetailPage(true);
}

void TfrmPluginPersons::EditSettings() {
  TQVRecordSet& settings = *qvrsAddressFields;
  // An edit or insert already under way is kept as it is.
  if (settings.State() == rsInsert || settings.State() == rsEdit) return;
  // An existing settings row is edited in place.
  if (settings.RecordCount() > 0) {
    settings.SetRecNo(0);
    settings.Edit();
    return;
  }
  settings.Append();
  settings.SuspendEvents();
  // The person's link is the new row's default: the row counts as changed only with the user's change.
  settings.LoadDefaultValues([&settings, this] { settings.SetValue(QStringLiteral("addressid"), FActivePersonID); });
  settings.ResumeEvents();
}

void TfrmPluginPersons::SaveFormData() {
  // A row made for a person without settings is written only once the user changed it, as a booking, a
  // payout or a participation appended and left untouched. A refused post raises and keeps the row being
  // edited with the user's values.
  for (TQVRecordSet* rows : {qvrsAddressFields.get(), qvrsAccountRecords.get(), qvrsPayOutRecords.get(), qvrsProvParticipiants.get()}) {
    // Closed sets have nothing pending and are skipped.
    if (!rows->Active()) continue;
    try {
      rows->PostPending();
    } catch (const EDatabaseRefusal& e) {
      // The settings another clerk changed meanwhile: said naming the partner, with the way on.
      if (rows != qvrsAddressFields.get() || e.Kind() != EDatabaseRefusal::drChangedByOther) throw;
      const QString name = HeaderText();
      // Named by the header text, or by the person's id when the address has no name.
      throw EQVUserMessageException(Text(QStringLiteral("IDS_SETTINGSCHANGEDBYOTHER")).arg(name.isEmpty() ? QString::number(FActivePersonID) : name));
    }
  }
}

void TfrmPluginPersons::DiscardSettings() {
  TQVRecordSet& settings = *qvrsAddressFields;
  // Any unsaved settings change is dropped before the page reloads the stored row.
  if (settings.State() == rsEdit || settings.State() == rsInsert) settings.Cancel();
  if (FDetailPage == dpSettings) RefreshDetailPage(true);
  Changed();
}

void TfrmPluginPersons::SetPersonsPage(TPersonsPage APage) {
  FPersonsPage = APage;
  switch (APage) {
    case ppCompany: ShowCompany(); break;
    case ppDealers: ShowDealer(); break;
    // The selling partners page shows the person chosen in the tree.
    case ppSellingPartners: ShowSellingPartner(FTree.SelectedID()); break;
  }
}

void TfrmPluginPersons::SetDetailPage(TDetailPage APage) {
  // The rows being edited on the tab left are settled first (asked about; an untouched new one dropped).
  AskSave();
  FDetailPage = APage;
  // Pending rows are posted before the new page loads.
  SaveFormData();
  RefreshDetailPage(false);
}

QString TfrmPluginPersons::HeaderText() const {
  const TQVRecordSet& address = *qvrsAddresses;
  if (FActivePersonID < 0 || !address.Active() || address.RecordCount() == 0) return {};
  const QString company = address.Value(0, QStringLiteral("companyname")).toString().trimmed();
  const QString name = (address.Value(0, QStringLiteral("firstname")).toString() + u' ' + address.Value(0, QStringLiteral("name")).toString()).trimmed();
  // Company C and name N give "C (N)"; with only one of them set, that one is the header.
  if (!company.isEmpty() && !name.isEmpty()) return company + QStringLiteral(" (") + name + u')';
  return company.isEmpty() ? name : company;
}

void TfrmPluginPersons::ShowSellingPartner(qint64 AID) { SetActiveRecordSet(AID, ppSellingPartners); }

void TfrmPluginPersons::ShowDealer() {
  TQVRecordSet& dealers = *qvrsDealers;
  if (!dealers.Active()) {
    ++FFilterEditUpdateCount;  // opening moves to the first row: shown below
    try {
      dealers.Open();
    } catch (...) {
      --FFilterEditUpdateCount;
      throw;
    }
    --FFilterEditUpdateCount;
  }
  // No valid dealer row shows id -1.
  const bool row = dealers.RecNo() >= 0 && dealers.RecNo() < dealers.RecordCount();
  SetActiveRecordSet(row ? VarToInt64Def(dealers.Value(QStringLiteral("id")), -1) : -1, ppDealers);
}

void TfrmPluginPersons::ShowCompany() { SetActiveRecordSet(dmPluginQVNWMMain ? dmPluginQVNWMMain->CompanyDBID() : -1, ppCompany); }

QString TfrmPluginPersons::CompanyText() const {
  const QString missing = TAdrivoPlugin::CompanyMissingText(HostDatabaseRef());
  // While the company is missing its text is shown instead of the header.
  return missing.isEmpty() ? HeaderText() : missing;
}

bool TfrmPluginPersons::MayChooseCompany() {
  const TUserAccess* user = TUserAccess::Current();
  // Without a current user the choice is allowed.
  return !user || user->IsAdministrator();
}

QString TfrmPluginPersons::ChooseCompanyRefusal() const { return MayChooseCompany() ? QString() : Text(QStringLiteral("IDS_COMPANYADMIN")); }

void TfrmPluginPersons::ChooseCompany(qint64 AAddressID) {
  if (!MayChooseCompany()) throw ERightMissing(ChooseCompanyRefusal());
  TAdrivoPlugin::SetCompanyAddressID(HostDatabaseRef(), AAddressID);
  // Reloads the company page only when it is the one shown.
  if (FPersonsPage == ppCompany) ShowCompany();
  Changed();
}

void TfrmPluginPersons::OpenOrRefresh(TQVCustomRecordSet& ARecordSet) { ARecordSet.Active() ? ARecordSet.Refresh() : ARecordSet.Open(); }

void TfrmPluginPersons::AskSave() {
  // A handler that declines aborts the change that asked.
  if (OnAskSave && !OnAskSave()) throw EAbort();
}

void TfrmPluginPersons::SetActiveRecordSet(qint64 AID, TPersonsPage AKind) {
  // Asking and posting come first: an abort or a refused post leaves the previous person active
  // and loaded.
  AskSave();
  SaveFormData();
  FActivePersonID = AID;
  if (FPersonsPage != AKind) FPersonsPage = AKind;
  qvrsAddresses->SetFilter(QStringLiteral("id"), AID);
  OpenOrRefresh(*qvrsAddresses);
  RefreshDetailPage(true);
  Changed();
}

void TfrmPluginPersons::RefreshDetailPage(bool AForce) {
  // Nothing loads before the first AfterShow.
  if (!FDetailLoadingOK) return;
  const qint64 person = FActivePersonID;
  // True when the set is closed, lacks the filter or is filtered on another person; a Null filter
  // reads as -2, so it never equals a person id, not even -1.
  const auto filterDiffers = [person](TQVRecordSet& ASet, const char* AField) {
    const int i = ASet.Filters().IndexOf(QLatin1String(AField));
    return !ASet.Active() || i < 0 || VarToInt64Def(ASet.Filters()[i].Value, -2) != person;
  };
  switch (FDetailPage) {
    case dpSettings: {
      if (AForce || filterDiffers(*qvrsAddressFields, "addressid")) {
        qvrsAddressFields->SetFilter(QStringLiteral("addressid"), person);
        OpenOrRefresh(*qvrsAddressFields);
      }
      // A person without calculation settings gets its row with the first change (also after an untouched
      // one was dropped on leaving the tab).
      if (qvrsAddressFields->RecordCount() == 0 && qvrsAddressFields->State() == rsBrowse && person >= 0 && !qvrsAddressFields->ReadOnly())
        EditSettings();
      FPersonCarreerPlanSettings.LoadForRecordSet(qvrsAddressFields.get(), AForce);
      if (AForce || filterDiffers(*qvrsPersonLevelHistory, "addressid")) {
        qvrsPersonLevelHistory->SetFilter(QStringLiteral("addressid"), person);
        OpenOrRefresh(*qvrsPersonLevelHistory);
      }
      // The person's parameters load only when the user may see them.
      if (FCalcParamsVisible && (AForce || filterDiffers(*qvrsPersonCalcParams, "ownerid"))) {
        qvrsPersonCalcParams->SetFilter(QStringLiteral("ownerid"), person);
        OpenOrRefresh(*qvrsPersonCalcParams);
      }
      if (AForce || filterDiffers(*qvrsProvParticipiants, "addressid")) {
        // Variable 0 is the only schema variable this set has, its addressid.
        qvrsProvParticipiants->SetSchemaVariable(0, person);
        qvrsProvParticipiants->SetFilter(QStringLiteral("addressid"), person);
        OpenOrRefresh(*qvrsProvParticipiants);
      }
      break;
    }
    case dpAccounts:
      if (FAccountsVisible) {
        // The variable is set before the reload, where OnBeforeLoad rebuilds the filters from the
        // person and period.
        qvrsAccountRecords->SetSchemaVariable(FAccountVariable, person);
        RefreshBookings();
      }
      break;
    case dpProducts: ShowProductsOfType(); break;
    case dpDownline:
      // The downline filters are rebuilt from the person in its OnBeforeLoad.
      if (FDownlineVisible) OpenOrRefresh(*qvrsFlatPersonStruct);
      break;
    case dpPayOuts:
      if (FPayOutsVisible) {
        qvrsPayOutRecords->SetSchemaVariable(FAddressVariable, person);
        qvrsPayOutRecords->SetFilter(QStringLiteral("addressid"), person);
        OpenOrRefresh(*qvrsPayOutRecords);
      }
      break;
  }
}

QString TfrmPluginPersons::CountText() const {
  const int count = FTree.PersonStructure() ? FTree.PersonStructure()->Count() : 0;
  const QString name = dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerTypeName() : Text(QStringLiteral("tbsVPs"));
  // The kind, then the number: "Salesman: 4" where "4 Salesman" would need a plural the kind's name lacks.
  return QStringLiteral("%1: %2").arg(name).arg(count);
}

QString TfrmPluginPersons::ProductsCaption() const {
  // Selling partners show the products they sold; the other pages show the products they support.
  return Text(FPersonsPage == ppSellingPartners ? QStringLiteral("IDS_SelledProd") : QStringLiteral("IDS_SupportProd"));
}

bool TfrmPluginPersons::CanRemoveFromStruct() const { return FTree.CanEdit() && FTree.SelectedID() >= 0; }

void TfrmPluginPersons::RemoveFromStruct() {
  if (!CanRemoveFromStruct()) return;
  // Removes only after the tree's confirmation.
  if (FTree.Confirm(Text(QStringLiteral("IDS_RealyMovePer")))) FTree.RemoveSelFromStruct();
}

void TfrmPluginPersons::SetAccountFilter(TDateTime AFrom, TDateTime ATo, qint64 AAccountTypeID) {
  FAccountFrom = AFrom;
  FAccountTo = ATo;
  FAccountTypeID = AAccountTypeID;
  // Reloads only when the bookings are shown and open; otherwise the new filter applies at the
  // next load through OnBeforeLoad.
  if (FFilterEditUpdateCount == 0 && FDetailPage == dpAccounts && FAccountsVisible && qvrsAccountRecords->Active()) RefreshBookings();
}

void TfrmPluginPersons::RefreshBookings() { OpenOrRefresh(*qvrsAccountRecords); }

void TfrmPluginPersons::UpdateAccountSum() {
  // The balance over every booking of the person, whatever the bookings' filter.
  TQVRecordSet sums(HostDatabaseRef(), QStringLiteral("nwm_account_sum"));
  sums.SetFilter(QStringLiteral("adressid"), FActivePersonID);
  sums.Open();
  // Each total adds up its column over every row the sum view returns for the person.
  double amount = 0, dvol = 0, evdvol = 0, uvdvol = 0, shares = 0;
  for (int row = 0; row < sums.RecordCount(); ++row) {
    amount += sums.Value(row, QStringLiteral("amount")).toDouble();
    dvol += sums.Value(row, QStringLiteral("dvol")).toDouble();
    evdvol += sums.Value(row, QStringLiteral("evdvol")).toDouble();
    uvdvol += sums.Value(row, QStringLiteral("uvdvol")).toDouble();
    shares += sums.Value(row, QStringLiteral("shares")).toDouble();
  }
  IMainInterface* main = HostMainInterface();
  // Uses the host's format; without a main interface English for "en" and German for any other
  // language.
  const TFormatSettings format = main ? main->FormatSettings() : FLanguage == u"en" ? TFormatSettings::English() : TFormatSettings::German();
  QString currency;
  // The currency is the display text of the person's settings row, empty without one.
  if (qvrsAddressFields->Active() && qvrsAddressFields->RecordCount() > 0) currency = qvrsAddressFields->DisplayText(0, QStringLiteral("currencyid"));
  QString text = Format(Text(QStringLiteral("IDS_TOTAMLABEL")), {amount, currency}, format) + QStringLiteral(" | ") +
                 Format(Text(QStringLiteral("IDS_TOTDVOLLABEL")), {dvol}, format) + QStringLiteral(" | ") +
                 Format(Text(QStringLiteral("IDS_TOTEVDVOLLABEL")), {evdvol}, format) + QStringLiteral(" | ") +
                 Format(Text(QStringLiteral("IDS_TOTUVDVOLLABEL")), {uvdvol}, format);
  // Shares are appended only when their total is not 0.
  if (shares != 0) text += QStringLiteral(" | ") + Format(Text(QStringLiteral("IDS_TOTSHARESLABEL")), {shares}, format);
  FAccountSumText = text;
  Changed();
}

bool TfrmPluginPersons::IsManualBooking(int ARecNo) const {
  const TQVRecordSet& bookings = *qvrsAccountRecords;
  if (ARecNo < 0 || ARecNo >= bookings.RecordCount()) return false;
  // A Null or non-positive calcpassid counts as a manual booking.
  return VarToInt64Def(bookings.Value(ARecNo, QStringLiteral("calcpassid")), 0) <= 0;
}

qint64 TfrmPluginPersons::BookingContractID(int ARecNo) const {
  const TQVRecordSet& bookings = *qvrsAccountRecords;
  if (ARecNo < 0 || ARecNo >= bookings.RecordCount()) return -1;
  return VarToInt64Def(bookings.Value(ARecNo, QStringLiteral("productid")), -1);
}

void TfrmPluginPersons::CheckPayOutDelete(int ARecNo) const {
  const TQVRecordSet& payouts = *qvrsPayOutRecords;
  if (ARecNo < 0 || ARecNo >= payouts.RecordCount()) return;
  const qint64 pass = VarToInt64Def(payouts.Value(ARecNo, QStringLiteral("calcpassid")), 0);
  // Payouts outside any calculation pass may be deleted.
  if (pass <= 0) return;
  // The pass is named by the day it calculated to (when it ran, for a pass without one), as the pass list
  // shows it; its number only when it is gone.
  QString name = QString::number(pass);
  TQVRecordSet passes(payouts.Database(), QStringLiteral("nwm_calcpasses"));
  passes.SetFilter(QStringLiteral("id"), pass);
  passes.Open();
  if (passes.RecordCount() > 0) {
    IMainInterface* main = HostMainInterface();
    const TFormatSettings format = main ? main->FormatSettings() : FLanguage == u"en" ? TFormatSettings::English() : TFormatSettings::German();
    // calctodate is tried first and passdate second; the first one after MinDateTime names the
    // pass.
    for (const char* field : {"calctodate", "passdate"}) {
      const TDateTime date = VarToDateTimeDef(passes.Value(0, QLatin1String(field)));
      if (date <= MinDateTime) continue;
      name = DateToStr(date, format);
      break;
    }
  }
  // The text's "%s" is replaced literally, e.g. with the pass's date.
  throw EQVUserMessageException(Text(QStringLiteral("IDS_CANTDLCPBK")).replace(QStringLiteral("%s"), name));
}

void TfrmPluginPersons::SetIncludeSelfInDownline(bool AInclude) {
  // An unchanged choice does not reload.
  if (FIncludeSelf == AInclude) return;
  FIncludeSelf = AInclude;
  if (FDetailPage == dpDownline && FDownlineVisible) OpenOrRefresh(*qvrsFlatPersonStruct);
}

void TfrmPluginPersons::SelectDownlinePerson(int ARecNo) {
  const TQVRecordSet& downline = *qvrsFlatPersonStruct;
  if (ARecNo < 0 || ARecNo >= downline.RecordCount()) return;
  const qint64 id = VarToInt64Def(downline.Value(ARecNo, QStringLiteral("id")), -1);
  if (id < 0) return;
  // The tree is moved to the person before it is shown.
  FTree.RefreshView(id);
  ShowSellingPartner(id);
}

void TfrmPluginPersons::ShowProductsOfType() {
  TQVRecordSet& types = *qvrsProductTypes;
  const bool row = types.Active() && types.RecNo() >= 0 && types.RecNo() < types.RecordCount();
  const qint64 type = row ? VarToInt64Def(types.Value(QStringLiteral("id")), -1) : -1;
  const QString schema = row ? types.Value(QStringLiteral("dbschema")).toString().trimmed() : QString();
  // Closed first, so a type without a schema or a hidden products page leaves no earlier products
  // open.
  qvrsProducts->Close();
  if (type < 0 || schema.isEmpty() || !ProductsVisible()) return;
  // Each product type keeps its products in its own schema, named by its dbschema.
  qvrsProducts->SetSchemaName(schema);
  qvrsProducts->Open();
}

void TfrmPluginPersons::ExportStatementQVXML(const QString& AFileName) {
  if (!dmPluginQVNWMMain || AFileName.isEmpty()) return;
  const int i = qvrsAddresses->Filters().IndexOf(QStringLiteral("id"));
  // Exports the person the address set is filtered on, over the bookings period widened to whole
  // days.
  dmPluginQVNWMMain->ExportVPAsCommissions(AFileName, VarToInt64Def(qvrsAddresses->Filters()[i].Value, -1),
                                           FAccountFrom == MinDateTime ? MinDateTime : StartOfTheDay(FAccountFrom),
                                           FAccountTo == MinDateTime ? MinDateTime : EndOfTheDay(FAccountTo));
}
