/*
 * Drives the settings form through two record sets: the product-type settings of this module's
 * calculation item (filtered by calc_module, ordered by description, then id) and the calculation
 * rows of the current product type. Nothing is read before AfterShow opens the product types. Each
 * change of current product type reloads the rows, and just before each load the rows' filter and
 * schema variable take the current id. A field change re-evaluates the trader-split visibility.
 * Adding, copying and deleting a row each end in MoveCalcSetting(mdRenumber), which writes any
 * changed calcorder values in one transaction and reloads.
 */
#include "host/data/WriteRights.h"
#include "trading/percent/_PCMConfig.h"

#include "trading/percent/_dmPluginPCMMain.h"

#include "host/data/CatalogueSchema.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"

namespace {
const QString CalcOrderField = QStringLiteral("calcorder");
const QString ProductTypeField = QStringLiteral("producttypeid");
}  // namespace

// These fields are also loaded, after id and descr, so every field the viewer edits is present in
// the product-type set.
const QStringList TPCMConfig::DetailFields{QStringLiteral("pcm_invmode"), QStringLiteral("pcm_bookingtype"),
                                           QStringLiteral("pcm_bookingfmtstr"), QStringLiteral("pcm_bookingfmtstri"),
                                           QStringLiteral("pcm_bookingfmtstrl")};

TPCMConfig::TPCMConfig(TDatabase& ADb) : FDb(ADb), FLang(QStringLiteral(":/nwm/percent/language.json")) {
  FLang.SetLanguage(TCVBLang::ActiveLanguage());
  qvrsProductTypeCalcSettings = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("pcm_producttypecalcsettings"));
  QStringList fields{QStringLiteral("id"), QStringLiteral("descr")};
  fields += DetailFields;
  qvrsProductTypeCalcSettings->SetSelectFields(fields);
  qvrsProductTypeCalcSettings->Filters().AddFilter(QStringLiteral("calc_module"), QLatin1String(TdmPluginPCMMain::CalcItemIdentifier));
  qvrsProductTypeCalcSettings->AddOrder(QStringLiteral("descr"));
  qvrsProductTypeCalcSettings->AddOrder(QStringLiteral("id"));
  // A new current product type must reload its rows, and an edit of pcm_bookingtype can change the
  // split visibility; both handlers go through these two hooks.
  qvrsProductTypeCalcSettings->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) { ProductTypeChanged(); };
  qvrsProductTypeCalcSettings->OnFieldChanged = [this](TQVCustomRecordSet*, int, int) { UpdateHandlerSplit(); };

  qvrsCalcSettings = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("pcm_calcsettings"));
  // Both start at 0 and are overwritten by CustomFilter before every load, so the value here never
  // reaches a query.
  qvrsCalcSettings->Filters().AddFilter(ProductTypeField, 0);
  qvrsCalcSettings->AddSchemaVariable(ProductTypeField, 0);
  qvrsCalcSettings->AddOrder(CalcOrderField);
  qvrsCalcSettings->AddOrder(QStringLiteral("id"));
  qvrsCalcSettings->SetLoadLookupValues(QStringLiteral("payrecordtypeid"), true);
  // Hooking the load means every Refresh or Open reads the rows of the product type that is
  // current at that moment.
  qvrsCalcSettings->OnBeforeLoad = [this](TQVCustomRecordSet*) { CustomFilter(); };
}

TPCMConfig::~TPCMConfig() = default;

void TPCMConfig::AfterShow() {
  FShown = true;
  // A second show refreshes the already open set. The direct ProductTypeChanged call then makes
  // the rows and the split visibility follow the current product type.
  qvrsProductTypeCalcSettings->Active() ? qvrsProductTypeCalcSettings->Refresh() : qvrsProductTypeCalcSettings->Open();
  ProductTypeChanged();
}

qint64 TPCMConfig::CurrentProductTypeID() const {
  const int recNo = qvrsProductTypeCalcSettings->ActiveRecNo();
  return recNo >= 0 ? qvrsProductTypeCalcSettings->Value(recNo, QStringLiteral("id")).toLongLong() : 0;
}

// Without a current product type the rows are closed, else read for it.
void TPCMConfig::ProductTypeChanged() {
  // Before the first AfterShow no rows are read; only the split visibility is recomputed.
  if (FShown) {
    if (CurrentProductTypeID() <= 0)
      qvrsCalcSettings->Close();
    else
      qvrsCalcSettings->Refresh();
  }
  UpdateHandlerSplit();
}

void TPCMConfig::CustomFilter() {
  const qint64 productType = CurrentProductTypeID();
  // Index 0 is the producttypeid filter added in the constructor, the only filter on this set.
  qvrsCalcSettings->Filters()[0].Value = productType;
  qvrsCalcSettings->SetSchemaVariable(0, productType);
}

void TPCMConfig::UpdateHandlerSplit() {
  const int recNo = qvrsProductTypeCalcSettings->ActiveRecNo();
  // A null pcm_bookingtype converts to 0, so it hides the split, as does having no current product
  // type.
  const bool visible = recNo >= 0 && qvrsProductTypeCalcSettings->Value(recNo, QStringLiteral("pcm_bookingtype")).toInt() == 1;
  FHandlerSplitVisible = visible;
  if (OnHandlerSplitVisibleChanged)
    OnHandlerSplitVisibleChanged(visible);
}

QString TPCMConfig::ReadOnlyReason() const { return ChangeRefusal(FDb, CalcSettings().SchemaName()); }

void TPCMConfig::SetProductTypeValue(const QString& AField, const QVariant& AValue) {
  TQVRecordSet& set = *qvrsProductTypeCalcSettings;
  // Without a current product type nothing is written; an edit already in progress is continued
  // rather than restarted.
  if (set.ActiveRecNo() < 0)
    return;
  if (set.State() == rsBrowse)
    set.Edit();
  try {
    set.SetValue(AField, AValue);
    set.Post();
  } catch (...) {
    // A refused Post cancels the edit so the set is back in browse before the exception reaches
    // the caller.
    set.Cancel();
    throw;
  }
}

void TPCMConfig::MoveCalcSetting(TMoveDirection ADirection) {
  TQVRecordSet& set = *qvrsCalcSettings;
  if (!set.Active())
    return;
  // A pending row edit is stored first, so the numbering below reads the stored values.
  if (set.State() != rsBrowse)
    set.Post();
  const int count = set.RecordCount();
  const int current = set.ActiveRecNo();
  // The id is kept because the Refresh below may put the current row at a different index.
  const qint64 currentID = current >= 0 ? set.Value(current, QStringLiteral("id")).toLongLong() : 0;
  // The new number of every row, by row: first in the loaded order, then the swap.
  QList<int> order;
  for (int i = 0; i < count; ++i)
    order.append(i);
  // Example: three rows with the second current and mdUp gives order [1, 0, 2], so row 0 gets
  // number 1 and row 1 gets number 0.
  if (ADirection == mdUp && current > 0)
    std::swap(order[current], order[current - 1]);
  else if (ADirection == mdDown && current >= 0 && current < count - 1)
    std::swap(order[current], order[current + 1]);
  QList<QPair<qint64, int>> changes;
  for (int i = 0; i < count; ++i)
    if (set.Value(i, CalcOrderField).toInt() != order[i] || set.Value(i, CalcOrderField).isNull())
      changes.append({set.Value(i, QStringLiteral("id")).toLongLong(), order[i]});
  if (changes.isEmpty())
    return;
  {
    TScopedTransaction scope(FDb);
    for (const auto& change : changes) {
      // Edit acts on the active record, so each changed row is located by id first; the writes
      // only take effect together at scope.Commit.
      set.Locate(QStringLiteral("id"), change.first);
      set.Edit();
      set.SetValue(CalcOrderField, change.second);
      set.Post();
    }
    scope.Commit();
  }
  // The reload sorts by the new numbers; the previous current row is then found again by id.
  set.Refresh();
  if (currentID > 0)
    set.Locate(QStringLiteral("id"), currentID);
}

void TPCMConfig::AddCalcSetting() {
  TQVRecordSet& set = *qvrsCalcSettings;
  // The rows are inactive before AfterShow or when no product type is current, so there is nothing
  // to add to.
  if (!set.Active())
    throw EQVUserMessageException(FLang.Text(QStringLiteral("IDS_NOPRODUCTTYPE")));
  set.Append();
  // The new row gets a number at the end; the renumbering that follows makes the numbers
  // contiguous again.
  set.SetValue(CalcOrderField, set.RecordCount() - 1);
  set.Post();
  MoveCalcSetting(mdRenumber);
}

void TPCMConfig::DeleteCalcSetting() {
  TQVRecordSet& set = *qvrsCalcSettings;
  if (!set.Active() || set.ActiveRecNo() < 0)
    return;
  set.Delete();
  // Closes the gap the deleted row leaves, e.g. 0, 2 becomes 0, 1.
  MoveCalcSetting(mdRenumber);
}

void TPCMConfig::CopyCalcSetting() {
  TQVRecordSet& set = *qvrsCalcSettings;
  const int source = set.Active() ? set.ActiveRecNo() : -1;
  if (source < 0)
    return;
  QVariantMap values;
  for (int i = 0; i < set.FieldCount(); ++i) {
    const QString name = set.Field(i).Name;
    // The id and the row version are left out so the copy is stored as its own row; its calcorder
    // is set below.
    if (name != QLatin1String("id") && name != TCatalogueSchema::RowVersionField())
      values.insert(name, set.Value(source, name));
  }
  set.Append();
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    set.SetValue(it.key(), it.value());
  set.SetValue(CalcOrderField, set.RecordCount() - 1);
  set.Post();
  MoveCalcSetting(mdRenumber);
}

TChoiceList TPCMConfig::ValueList(const QString& AField) const {
  // Each value maps to the text of the prefix plus the number, e.g. pcm_invmode gives 1 to 3 with
  // IDS_INVMODE1 to IDS_INVMODE3. Any other field gives an empty list.
  const auto list = [this](const QString& APrefix, int AFirst, int ALast) {
    TChoiceList choices;
    for (int value = AFirst; value <= ALast; ++value)
      choices.append({value, FLang.Text(APrefix + QString::number(value))});
    return choices;
  };
  if (AField == QLatin1String("pcm_invmode"))
    return list(QStringLiteral("IDS_INVMODE"), 1, 3);
  if (AField == QLatin1String("pcm_bookingtype"))
    return list(QStringLiteral("IDS_BOOKINGTYPE"), 0, 1);
  if (AField == QLatin1String("percentmode"))
    return list(QStringLiteral("IDS_PERCENTMODE"), 0, 2);
  if (AField == QLatin1String("bookingmode"))
    return list(QStringLiteral("IDS_BM"), 1, 4);
  return {};
}
