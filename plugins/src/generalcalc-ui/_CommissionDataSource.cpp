/*
 * Serves the commission control grid from the TCommissionAssignmentCalculator it owns: the rows
 * are the calculator's filtered items, each cell comes from GetValue by column tag, and
 * DisplayText turns those values into amounts, percentages, dates, pay record type captions and
 * premium model texts. When the calculator reports changed items, the grid is reset, except while
 * a load started by SetPeriod is running. SetPeriod wraps the whole load in one reset and then
 * drops the cached look-up texts. Rows are reported only while the view is active and no load
 * runs.
 */
#include "plugins/src/generalcalc-ui/_CommissionDataSource.h"

#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

namespace {
// Without a main interface the invariant formats are used.
TFormatSettings Formats() {
  IMainInterface* main = HostMainInterface();
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}
}  // namespace

TcxCommissionDataSource::TcxCommissionDataSource(TdmCalvaneMain& ADm, QObject* AParent)
    : TCustomDataSource(AParent), FDm(ADm), FCommissionCalculator(std::make_unique<TCommissionAssignmentCalculator>(&ADm)) {
  FCommissionCalculator->SetCalcClient(&ADm.NWMCalcClientCommissions);
  // Changes reported during SetPeriod's load are skipped, because SetPeriod's guard resets the
  // grid once the load ends.
  FCommissionCalculator->OnItemsChanged = [this](TCommissionAssignmentCalculator*) {
    if (FLoading)
      return;
    BeginReset();
    EndReset();
    if (OnItemsChanged)
      OnItemsChanged();
  };
}

TcxCommissionDataSource::~TcxCommissionDataSource() = default;

const QList<const char*>& TcxCommissionDataSource::Bands() {
  // Index 0 is nullptr, so band 0 gets an empty caption from BandCaption.
  static const QList<const char*> bands = {nullptr, "bndComList", "bndCheck", "bndExpected"};
  return bands;
}

const QList<TcxCommissionDataSource::TColumn>& TcxCommissionDataSource::Columns() {
  // Each entry holds the tag GetValue answers, the caption key, the long caption key, the band
  // index and whether the column starts hidden. Captions repeat across bands (colAmount under tags
  // 232 and 1), and their long captions tell them apart.
  static const QList<TColumn> columns = {
      {211, "colStatus", nullptr, 0, false},
      {112, "colComNumber", nullptr, 1, false},
      {110, "colComCustomer", nullptr, 1, false},
      {111, "colComSociety", nullptr, 1, false},
      {105, "colComDescr", nullptr, 1, false},
      {101, "colComValDate", "colComValDateLong", 1, true},
      {118, "colPeriodFrom", "colComPeriodFromLong", 1, true},
      {106, "colComPremium", "colComPremiumLong", 1, false},
      {107, "colComRate", "colComRateLong", 1, true},
      {115, "colComType", nullptr, 1, true},
      {103, "colComCurrency", nullptr, 1, false},
      {232, "colAmount", nullptr, 1, false},
      {230, "colPayRecordType", "colIncomePayRecordTypeLong", 1, false},
      {233, "colPeriodFrom", "colIncomePeriodFromLong", 1, false},
      {234, "colIncomeCount", "colIncomeCountLong", 1, false},
      {235, "colCancellation", "colCancellationLong", 1, false},
      {202, "colFulfilled", "colFulfilledLong", 2, false},
      {201, "colDifference", "colDifferenceLong", 2, false},
      {203, "colEffectiveRate", "colEffectiveRateLong", 2, false},
      {204, "colDeviation", "colDeviationLong", 2, false},
      {1, "colAmount", "colExpectedAmountLong", 3, false},
      {2, "colPayRecordType", "colExpectedPayRecordTypeLong", 3, false},
      {12, "colPeriodFrom", "colExpectedPeriodFromLong", 3, false},
      {19, "colPeriodTo", "colExpectedPeriodToLong", 3, false},
      {5, "colContractNumber", nullptr, 3, false},
      {18, "colProposalNumber", nullptr, 3, false},
      {6, "colSociety", nullptr, 3, false},
      {13, "colProductType", nullptr, 3, false},
      {3, "colCustomer", nullptr, 3, false},
      {8, "colPaymentMode", nullptr, 3, false},
      {10, "colNetPremium", nullptr, 3, false},
      {15, "colPremiumModel", nullptr, 3, false},
      {16, "colAdvisor", nullptr, 3, false},
  };
  return columns;
}

void TcxCommissionDataSource::SetIsViewActive(bool AValue) {
  if (FIsViewActive == AValue)
    return;
  // Resetting around the flag makes the grid ask RowCount again, and RowCount is 0 while inactive.
  BeginReset();
  FIsViewActive = AValue;
  EndReset();
}

void TcxCommissionDataSource::SetPeriod(TDateTime AStart, TDateTime AEnd) {
  BeginReset();
  // FLoading makes RowCount answer 0 and mutes the calculator's item-change callback for the
  // length of the load.
  FLoading = true;
  // The guard's destructor runs even when Load throws, so BeginReset and EndReset stay paired.
  // Clearing FLookupTexts makes premium model texts be read again after the reload.
  struct TDone {
    TcxCommissionDataSource* Source;
    ~TDone() {
      Source->FLoading = false;
      Source->FLookupTexts.clear();
      Source->EndReset();
      if (Source->OnItemsChanged)
        Source->OnItemsChanged();
    }
  } done{this};
  // The period must be set on the calculator before Load(true).
  FCommissionCalculator->FCalcFromDate = AStart;
  FCommissionCalculator->CalcToDate = AEnd;
  FCommissionCalculator->Load(true);
}

QString TcxCommissionDataSource::BandCaption(int ABand) const {
  const char* key = Bands().value(ABand);
  return key ? FDm.GetText(QLatin1String(key)) : QString();
}

int TcxCommissionDataSource::RowCount() const {
  return FIsViewActive && !FLoading ? FCommissionCalculator->FiltredCount() : 0;
}

QList<int> TcxCommissionDataSource::ColumnTags() const {
  QList<int> tags;
  for (const TColumn& column : Columns())
    tags.append(column.Tag);
  return tags;
}

QString TcxCommissionDataSource::ColumnCaption(int ATag) const {
  for (const TColumn& column : Columns())
    if (column.Tag == ATag)
      return FDm.GetText(QLatin1String(column.Caption));
  return QString();
}

QString TcxCommissionDataSource::ColumnLongCaption(int ATag) const {
  for (const TColumn& column : Columns())
    if (column.Tag == ATag)
      return FDm.GetText(QLatin1String(column.LongCaption ? column.LongCaption : column.Caption));
  return QString();
}

bool TcxCommissionDataSource::IsColumnHidden(int ATag) const {
  for (const TColumn& column : Columns())
    if (column.Tag == ATag)
      return column.Hidden;
  return false;
}

TCommissionAssignmentItem* TcxCommissionDataSource::Item(int ARow) const {
  // The bounds come from RowCount, so an inactive or loading view gives nullptr for every row.
  return ARow >= 0 && ARow < RowCount() ? FCommissionCalculator->GetFiltredItems(ARow) : nullptr;
}

QVariant TcxCommissionDataSource::Value(int ARow, int ATag) const {
  TCommissionAssignmentItem* item = Item(ARow);
  return item ? FCommissionCalculator->GetValue(item, ATag) : QVariant();
}

QString TcxCommissionDataSource::LookupText(const QString& ATable, const QVariant& AID) const {
  const qint64 id = VarToInt64Def(AID, 0);
  // An id that is missing, non-numeric or not positive gives an empty text without a query.
  if (id <= 0)
    return QString();
  // The key joins table and id, for example "nwm_contractpaymodemodels/7", so equal ids from
  // different tables never collide.
  const QString key = ATable + u'/' + QString::number(id);
  auto found = FLookupTexts.constFind(key);
  if (found != FLookupTexts.constEnd())
    return *found;
  TClientSQL sql(HostDatabaseRef(), ATable, csaSelect);
  sql.AddField(QStringLiteral("descr"));
  sql.Filters().AddFilter(QStringLiteral("id"), id);
  sql.Execute();
  // When no row is found, an empty text is cached, so the same id is not queried again until
  // SetPeriod clears the cache.
  const QString text = sql.Rows().isEmpty() ? QString() : sql.Rows().first().value(0).toString();
  FLookupTexts.insert(key, text);
  return text;
}

QString TcxCommissionDataSource::DisplayText(int ARow, int ATag) const {
  const QVariant value = Value(ARow, ATag);
  const TFormatSettings formats = Formats();
  switch (ATag) {
  case 202:
  case 203:
    // A null percentage shows "-". Otherwise 12.5 shows as "12.50%", and a negative value keeps
    // its minus sign.
    return value.isNull() ? QStringLiteral("-") : FormatFloat(QStringLiteral(",0.00'%';-,0.00'%'"), value.toDouble(), formats);
  case 204:
    // Tag 204 always shows a sign, so 3 gives "+3.0%" and -3 gives "-3.0%".
    return value.isNull() ? QStringLiteral("-") : FormatFloat(QStringLiteral("+,0.0'%';-,0.0'%'"), value.toDouble(), formats);
  case 1:
  case 10:
  case 106:
  case 201:
  case 232:
  case 235:
    // Amounts show thousand separators and two decimals, and a null amount shows as empty.
    return value.isNull() ? QString() : FormatFloat(QStringLiteral(",0.00;-,0.00"), value.toDouble(), formats);
  case 2:
  case 230: {
    const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClientCommissions.GetPlugin();
    // The caption comes from the commissions calc engine. It is empty when there is no plugin or
    // the id is not positive.
    return engine && VarToInt64Def(value, 0) > 0 ? engine->Get_PayRecordTypeCaption(VarToInt64Def(value, 0)) : QString();
  }
  case 15:
    return LookupText(QStringLiteral("nwm_contractpaymodemodels"), value);
  case 211: {
    static const char* const states[] = {"IDS_COMSTATE0", "IDS_COMSTATE1", "IDS_COMSTATE2"};
    // States 0 to 2 pick a text key. A null state or one outside that range shows as empty.
    const int state = value.toInt();
    return value.isNull() || state < 0 || state > 2 ? QString() : FDm.GetText(QLatin1String(states[state]));
  }
  case 12:
  case 19:
  case 101:
  case 118:
  case 233:
    // Date columns show the date part in the user's format.
    return value.isNull() ? QString() : DateToStr(VarToDateTimeDef(value), formats);
  default:
    return value.isNull() ? QString() : value.toString();
  }
}
