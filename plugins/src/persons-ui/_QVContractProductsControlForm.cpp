/*
 * Keeps one contract's typed products for editing. TContractProductsDataSource holds them as
 * in-memory item rows and serves the grid's columns, captions, hints and edits.
 * TQVContractProductsControlForm moves them between that source and a products record set. For a
 * contract in a memory table, the rows come from and go to the contract row's detail set;
 * otherwise they come from a products record set filtered on the master field by the contract id.
 * After a save the DoContractProductsChanged script runs. Lookup sets of product types, states and
 * type links feed the pick lists, filtered by the contract's prtypeid and societyid.
 */
#include "plugins/src/persons-ui/_QVContractProductsControlForm.h"

#include "plugins/src/persons-ui/_QVContractDetailRecordSets.h"

#include "host/calc/HostScriptClasses.h"
#include "host/data/Database.h"
#include "host/framework/TypedNumbers.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <QSet>

namespace {

const QString ProductField = QStringLiteral("contracttypedproductid");
const QString StateField = QStringLiteral("contracttypedproductstateid");
const QString ProductsChangedEvent = QStringLiteral("DoContractProductsChanged");

// Dates at or before the smallest date are no date: an empty cell.
QVariant DateValue(TDateTime AValue) {
  return AValue <= MinDateTime ? QVariant(QDate()) : QVariant(DateTimeToQDate(AValue));
}

// Reverses DateValue. Null, empty, or a null QDate or QDateTime gives MinDateTime, which SaveToRS
// writes as null. Any other value must convert to a double, taken as the date number, or an
// Exception quotes its text.
TDateTime DateOfValue(const QVariant& AValue) {
  if (VarIsNullOrEmpty(AValue)) return MinDateTime;
  if (AValue.typeId() == QMetaType::QDate) return AValue.toDate().isNull() ? MinDateTime : QDateToDateTime(AValue.toDate());
  if (AValue.typeId() == QMetaType::QDateTime) return AValue.toDateTime().isNull() ? MinDateTime : QDateTimeToDateTime(AValue.toDateTime());
  bool ok = false;
  const double value = AValue.toDouble(&ok);
  if (!ok) throw Exception(QStringLiteral("\"%1\" is no date").arg(AValue.toString()));
  return value;
}

// A number typed into the column captioned ACaption, as the user writes numbers; 0 when empty.
double NumberOf(const QVariant& AValue, const QString& ACaption) {
  double value = 0;
  // ReadTypedNumber fills value only on success; a false result gives 0, the same as an empty
  // cell.
  return ReadTypedNumber(AValue, ACaption, value) ? value : 0;
}

// Null, empty or unconvertible values give 0, which means no product or no state throughout this
// file.
qint64 IDOf(const QVariant& AValue) { return VarIsNullOrEmpty(AValue) ? 0 : VarToInt64Def(AValue, 0); }

}  // namespace

// Maps a data-source column tag to its cpc column constant. cptDelete and unknown tags give -1, so
// the delete column has no column number here.
int ContractProductsColumnOfTag(int ATag) {
  switch (ATag) {
    case cptProduct: return cpcProduct;
    case cptBegin: return cpcBeginDate;
    case cptEnd: return cpcEndDate;
    case cptStatus: return cpcStatus;
    case cptAmount: return cpcAmount;
    case cptPremium: return cpcPremiumAmount;
    case cptCoverage: return cpcCoverageAmount;
    case cptDeductible: return cpcDeductibleAmount;
    default: return -1;
  }
}

// --- Texts ---

const TLanguageTable& ContractProductsTexts() {
  // The table is built once on the first call and shared afterwards; each entry holds a key with
  // its German and English text.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("gvContractProductsColumnProducts", "Produkt", "Product");
    add("gvContractProductsColumnBegin", "Beginn", "Begin");
    add("gvContractProductsColumnEnd", "Ende", "End");
    add("gvContractProductsColumnStatus", "Status", "Status");
    add("gvContractProductsColumnAmount", "Betrag", "Amount");
    add("gvContractProductsColumnPremiumAmount", "Prämie", "Premium");
    add("gvContractProductsColumnCoverageAmount", "Deckung", "Coverage");
    add("gvContractProductsColumnDeductibleAmount", "Selbstbehalt", "Deductible");
    add("gvContractProductsColumnDelete", "Löschen", "Delete");
    add("DeleteHint", "Produkt entfernen", "Remove product");
    add("NewItemRow", "Hier klicken um neues Produkt hinzuzufügen", "Click here to add a new product");
    add("EmptyText", "<Keine Produkte ausgewählt>", "<No products selected>");
    add("Today", "Heute", "Today");
    add("Clear", "Löschen", "Clear");
    add("IDS_READONLY", "Die Produkte dieses Vertrags können nicht geändert werden.", "The products of this contract cannot be changed.");
    return t;
  }();
  return table;
}

// --- TContractProductsDataSource ---

TContractProductsDataSource::TContractProductsDataSource(TQVContractProductsControlForm* AOwner) : FOwner(AOwner) {}

// This order is the grid's column order, with cptDelete last.
QList<int> TContractProductsDataSource::ColumnTags() const {
  return {cptProduct, cptBegin, cptEnd, cptStatus, cptAmount, cptPremium, cptCoverage, cptDeductible, cptDelete};
}

QString TContractProductsDataSource::ColumnCaption(int ATag) const {
  switch (ATag) {
    case cptProduct: return FOwner->Text(QStringLiteral("gvContractProductsColumnProducts"));
    case cptDelete: return FOwner->Text(QStringLiteral("gvContractProductsColumnDelete"));
    case cptBegin: return FOwner->Text(QStringLiteral("gvContractProductsColumnBegin"));
    case cptEnd: return FOwner->Text(QStringLiteral("gvContractProductsColumnEnd"));
    case cptStatus: return FOwner->Text(QStringLiteral("gvContractProductsColumnStatus"));
    case cptAmount: return FOwner->Text(QStringLiteral("gvContractProductsColumnAmount"));
    case cptPremium: return FOwner->Text(QStringLiteral("gvContractProductsColumnPremiumAmount"));
    case cptCoverage: return FOwner->Text(QStringLiteral("gvContractProductsColumnCoverageAmount"));
    case cptDeductible: return FOwner->Text(QStringLiteral("gvContractProductsColumnDeductibleAmount"));
    default: return {};
  }
}

QVariant TContractProductsDataSource::Value(int ARow, int ATag) const {
  // An out-of-range row gives an invalid QVariant rather than failing.
  if (ARow < 0 || ARow >= RowCount()) return {};
  const TProductItemData& item = *FItems.at(size_t(ARow));
  switch (ATag) {
    case cptProduct: return item.FProductDBID;
    // Dates leave as QDate; MinDateTime and earlier become an empty date.
    case cptBegin: return DateValue(item.FStartDate);
    case cptEnd: return DateValue(item.FStopDate);
    case cptStatus: return item.FProductStateID;
    case cptAmount: return item.FAmount;
    case cptPremium: return item.FPremiumAmount;
    case cptCoverage: return item.FCoverageAmount;
    case cptDeductible: return item.FDeductibleAmount;
    default: return {};
  }
}

QString ContractProductsMonthText(const QDate& ADate, const QString& ALanguage) {
  // Invalid dates and dates on or before 1 January 1900 show as "-"; all others show as month and
  // year with the pattern mmm yyyy in the language's format settings.
  if (!ADate.isValid() || ADate <= QDate(1900, 1, 1)) return QStringLiteral("-");
  const TFormatSettings format = ALanguage == QLatin1String("de") ? TFormatSettings::German() : TFormatSettings::English();
  return FormatDateTime(QStringLiteral("mmm yyyy"), QDateToDateTime(ADate), format);
}

QString TContractProductsDataSource::Hint(int ARow, int ATag) const {
  if (ATag == cptDelete) return FOwner->Text(QStringLiteral("DeleteHint"));
  // Date columns show their caption, ": " and the month text of the cell's date; all other columns
  // show only their caption.
  if (ATag == cptBegin || ATag == cptEnd) return ColumnCaption(ATag) + QStringLiteral(": ") + ContractProductsMonthText(Value(ARow, ATag).toDate(), FOwner->Language());
  return ColumnCaption(ATag);
}

bool TContractProductsDataSource::IsEditable(int ARow, int ATag) const {
  // Editing requires the form's edit permission and an existing row; the delete column is never
  // edited through values.
  return FOwner->CanEdit() && ARow >= 0 && ARow < RowCount() && ATag != cptDelete;
}

void TContractProductsDataSource::SetValue(int ARow, int ATag, const QVariant& AValue) {
  // Every refused edit, including an out-of-range row, throws the read-only text, so callers
  // always see that one message.
  if (!IsEditable(ARow, ATag)) throw Exception(FOwner->Text(QStringLiteral("IDS_READONLY")));
  TProductItemData& item = *FItems.at(size_t(ARow));
  switch (ATag) {
    case cptProduct: {
      const qint64 product = IDOf(AValue);
      item.SetProductDBID(product);
      // A newly chosen product gets its type's initial state only when the row has no state yet.
      // Choosing another product later, or clearing it to 0, leaves the state unchanged.
      if (item.FProductStateID <= 0 && product > 0) item.SetProductStateID(FOwner->NewProductStateOf(product));
      break;
    }
    case cptBegin: item.SetStartDate(DateOfValue(AValue)); break;
    case cptEnd: item.SetStopDate(DateOfValue(AValue)); break;
    case cptStatus:
      // An editor that delivers no value keeps the status.
      if (VarIsNullOrEmpty(AValue)) return;
      item.SetProductStateID(IDOf(AValue));
      break;
    case cptAmount: item.SetAmount(NumberOf(AValue, ColumnCaption(ATag))); break;
    case cptPremium: item.SetPremiumAmount(NumberOf(AValue, ColumnCaption(ATag))); break;
    case cptCoverage: item.SetCoverageAmount(NumberOf(AValue, ColumnCaption(ATag))); break;
    case cptDeductible: item.SetDeductibleAmount(NumberOf(AValue, ColumnCaption(ATag))); break;
    // Unknown tags and the delete column change nothing and do not mark the source modified.
    default: return;
  }
  // This source-wide flag is what the form's AfterPost reads and resets.
  FModified = true;
  Q_EMIT ValueChanged(ARow, ATag);
}

void TContractProductsDataSource::LoadFromRS(TQVCustomRecordSet& ARecordSet) {
  // BeginReset and EndReset bracket the rebuild so that views drop their rows before the list
  // changes.
  BeginReset();
  FItems.clear();
  // Optional fields are looked up by name. A missing field reads as 0 or MinDateTime, so record
  // sets with fewer columns still load.
  const auto has = [&](const char* AField) { return ARecordSet.IndexOfField(QLatin1String(AField)) >= 0; };
  const auto number = [&](int ARecNo, const char* AField) {
    return has(AField) ? ARecordSet.Value(ARecNo, QLatin1String(AField)).toDouble() : 0.0;
  };
  const auto date = [&](int ARecNo, const char* AField) {
    if (!has(AField)) return MinDateTime;
    const QVariant value = ARecordSet.Value(ARecNo, QLatin1String(AField));
    // A null date becomes MinDateTime; any other value is taken as a date number.
    return value.isNull() ? MinDateTime : TDateTime(value.toDouble());
  };
  for (int recNo = 0; recNo < ARecordSet.RecordCount(); ++recNo) {
    auto item = std::make_unique<TProductItemData>();
    // The product field, unlike the others, is read without checking that it exists.
    item->FProductDBID = VarToInt64Def(ARecordSet.Value(recNo, ProductField), 0);
    item->FStartDate = date(recNo, "startdate");
    item->FStopDate = date(recNo, "stopdate");
    item->FProductStateID = has("contracttypedproductstateid") ? VarToInt64Def(ARecordSet.Value(recNo, StateField), 0) : 0;
    item->FAmount = number(recNo, "amount");
    item->FPremiumAmount = number(recNo, "premiumamount");
    item->FCoverageAmount = number(recNo, "coverageamount");
    item->FDeductibleAmount = number(recNo, "deductibleamount");
    FItems.push_back(std::move(item));
  }
  // The source counts as unmodified right after loading.
  FModified = false;
  EndReset();
}

void TContractProductsDataSource::SaveToRS(TQVCustomRecordSet& ARecordSet, const QString& AMasterFieldName, qint64 AMasterID) {
  // These are the products still present in the grid; rows without a product (0) keep no stored
  // row.
  QSet<qint64> products;
  for (const auto& item : FItems)
    if (item->FProductDBID > 0) products.insert(item->FProductDBID);
  // Walking backwards keeps the lower record numbers valid while rows are deleted. For example,
  // stored products 7 and 9 with grid products 9 and 12 delete the stored row for 7.
  for (int recNo = ARecordSet.RecordCount() - 1; recNo >= 0; --recNo) {
    if (products.contains(VarToInt64Def(ARecordSet.Value(recNo, ProductField), 0))) continue;
    ARecordSet.SetRecNo(recNo);
    ARecordSet.Delete();
  }
  const auto set = [&](const char* AField, const QVariant& AValue) {
    if (ARecordSet.IndexOfField(QLatin1String(AField)) >= 0) ARecordSet.SetValue(QLatin1String(AField), AValue);
  };
  // MinDateTime and earlier are written as null, which LoadFromRS turns back into MinDateTime.
  const auto dateVar = [](TDateTime AValue) { return AValue <= MinDateTime ? QVariant() : QVariant(AValue); };
  for (const auto& item : FItems) {
    if (item->FProductDBID <= 0) continue;  // a row without product is not written
    bool changed = item->FModified;
    // Rows are matched by product id. An existing row is rewritten only if its item is modified; a
    // new row always gets every field and the master id.
    if (ARecordSet.Locate(ProductField, item->FProductDBID)) {
      if (!changed) continue;
      ARecordSet.Edit();
    } else {
      ARecordSet.Append();
      // The master field is set only on new rows; located rows already carry it.
      ARecordSet.SetValue(AMasterFieldName, AMasterID);
      changed = true;
    }
    set("contracttypedproductid", item->FProductDBID);
    set("startdate", dateVar(item->FStartDate));
    set("stopdate", dateVar(item->FStopDate));
    set("contracttypedproductstateid", item->FProductStateID > 0 ? QVariant(item->FProductStateID) : QVariant());
    set("amount", item->FAmount);
    set("premiumamount", item->FPremiumAmount);
    set("coverageamount", item->FCoverageAmount);
    set("deductibleamount", item->FDeductibleAmount);
    ARecordSet.Post();
    // The flag is cleared after each post, so a failure on a later row leaves earlier items
    // unmodified; SaveData restores the flags it recorded in that case.
    item->FModified = false;
  }
}

// New rows start with no product and both dates at MinDateTime, which shows as empty; SaveToRS
// skips them until a product is chosen.
int TContractProductsDataSource::AppendRecord() {
  const int row = RowCount();
  BeginInsertRows(row, row);
  FItems.push_back(std::make_unique<TProductItemData>());
  FItems.back()->FStartDate = MinDateTime;
  FItems.back()->FStopDate = MinDateTime;
  EndInsertRows(row, row);
  return row;
}

void TContractProductsDataSource::DeleteRecord(int ARow) {
  // Out-of-range rows are ignored.
  if (ARow < 0 || ARow >= RowCount()) return;
  BeginRemoveRows(ARow, ARow);
  // The row's product leaves the grid, so the next SaveToRS deletes its stored row.
  FItems.erase(FItems.begin() + ARow);
  EndRemoveRows(ARow, ARow);
}

void TContractProductsDataSource::Clear() {
  BeginReset();
  FItems.clear();
  FModified = false;
  EndReset();
}

// Returns the first row holding that product, or -1.
int TContractProductsDataSource::GetIndexByProduct(qint64 AProductID) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->FProductDBID == AProductID) return int(i);
  return -1;
}

// --- TQVContractProductsControlForm ---

void TQVContractProductsControlForm::SetLanguage(const QString& ALanguage) {
  // An empty or unchanged language is ignored, so captions are re-announced only on a real change.
  if (ALanguage.isEmpty() || ALanguage == FLanguage) return;
  FLanguage = ALanguage;
  // Both the data source's captions and the form are announced, because column titles and hints
  // are read through Text in the current language.
  Q_EMIT FDataSource->CaptionsChanged();
  Q_EMIT Changed();
}

TQVContractProductsControlForm::TQVContractProductsControlForm(QObject* AParent)
    : QObject(AParent), FDataSource(std::make_unique<TContractProductsDataSource>(this)) {
  // Only fields of the active contract row matter; changes on other rows are ignored.
  FContractNotifier.OnFieldChanged = [this](TQVRecordSetNotifier*, int ARecNo, int AFieldIndex) {
    // A new product type or provider changes what the pick lists offer.
    if (!FContractRecordSet || ARecNo != ActiveRecNo()) return;
    const QString field = FContractRecordSet->FieldName(AFieldIndex);
    if (field == QStringLiteral("prtypeid") || field == QStringLiteral("societyid")) Q_EMIT Changed();
  };
}

TQVContractProductsControlForm::~TQVContractProductsControlForm() = default;

void TQVContractProductsControlForm::SetContractRecordSet(TQVCustomRecordSet* ARecordSet) {
  FContractRecordSet = ARecordSet;
  FContractNotifier.SetRecordSet(ARecordSet);
  // The lookup and products record sets are rebuilt only when the database differs, so rebinding
  // within the same database, or unbinding, keeps them. Loading from the database needs them to
  // exist first.
  if (ARecordSet && FDb != &ARecordSet->Database()) MakeRecordSets(ARecordSet->Database());
}

void TQVContractProductsControlForm::MakeRecordSets(TDatabase& ADb) {
  FDb = &ADb;
  // This uses the storage schema and master field names as they are now; later setters patch the
  // existing set.
  FProducts = std::make_unique<TQVRecordSet>(ADb, FStorageSchemaName);
  FProducts->SetOptions(TQVCustomRecordSet::rsoTrackChanges);
  // Filter 0 is the master-field filter that other methods address as Filters()[0]; its value -1
  // selects no contract until LoadRecordSetData sets the active id.
  FProducts->Filters().AddFilter(FStorageMasterFieldName, -1);
  FProducts->SetLoadLookupValues(FStorageMasterFieldName, false);
  FProducts->SetLoadLookupValues(ProductField, false);
  FProductTypes = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_contracttypedproducttypes"));
  FProductTypes->SetSelectFields({QStringLiteral("prtypeid"), QStringLiteral("societyid"), QStringLiteral("descr"),
                                  QStringLiteral("itemcolor"), QStringLiteral("newcontracttypedproductstateid")});
  // Each lookup set gets its own cache identifier.
  FProductTypes->SetCacheIdentifier(QStringLiteral("{5B0E3C52-6D0B-4F5C-9E1A-2C7B4E8D1A01}"));
  FProductStates = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_contracttypedproductstates"));
  FProductStates->SetSelectFields({QStringLiteral("prtypeid"), QStringLiteral("societyid"), QStringLiteral("descr"),
                                   QStringLiteral("itemcolor")});
  FProductStates->SetCacheIdentifier(QStringLiteral("{5B0E3C52-6D0B-4F5C-9E1A-2C7B4E8D1A02}"));
  FAdvProductTypes = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_producttypeproducts"));
  FAdvProductTypes->SetSelectFields({QStringLiteral("prtypeid"), ProductField});
  FAdvProductTypes->SetLoadLookupValues(QStringLiteral("prtypeid"), false);
  FAdvProductTypes->SetLoadLookupValues(ProductField, false);
  FAdvProductTypes->SetCacheIdentifier(QStringLiteral("{5B0E3C52-6D0B-4F5C-9E1A-2C7B4E8D1A03}"));
}

void TQVContractProductsControlForm::SetStorageSchemaName(const QString& AName) {
  FStorageSchemaName = AName;
  if (FProducts) FProducts->SetSchemaName(AName);
}

void TQVContractProductsControlForm::SetStorageMasterFieldName(const QString& AName) {
  FStorageMasterFieldName = AName;
  if (!FProducts) return;
  // This is filter 0, the master filter added in MakeRecordSets.
  FProducts->Filters()[0].FieldName = AName;
  FProducts->SetLoadLookupValues(AName, false);
}

int TQVContractProductsControlForm::ActiveRecNo() const {
  return FContractRecordSet ? FContractRecordSet->ActiveRecNo() : -1;
}

qint64 TQVContractProductsControlForm::ContractValue(const QString& AField) const {
  const int recNo = ActiveRecNo();
  // The result is 0 when there is no active record or the contract lacks the field.
  if (recNo < 0 || FContractRecordSet->IndexOfField(AField) < 0) return 0;
  return VarToInt64Def(FContractRecordSet->Value(recNo, AField), 0);
}

void TQVContractProductsControlForm::UpdateEditState() {
  // FCanEdit needs an active contract row the user can write, an open products set, and write
  // access reported by that set.
  const int recNo = ActiveRecNo();
  // The products table's own write access stands in for the schema's access mode.
  FCanEdit = recNo >= 0 && FContractRecordSet->IsRecordUserWriteable(recNo) && FProducts && FProducts->Active() &&
             FProducts->IsRecordUserWriteable(-1);
}

void TQVContractProductsControlForm::LoadRecordSetData() {
  // Without a contract set or a products set, the products set is reset to no contract and closed,
  // and the grid is emptied.
  if (!FContractRecordSet || !FProducts) {
    if (FProducts) {
      FProducts->Filters()[0].Value = -1;
      FProducts->Close();
    }
    FDataSource->Clear();
    UpdateEditState();
  } else if (FContractRecordSet->MemoryTable()) {
    // The rows of a contract kept in memory are the contract row's own detail set.
    if (TQVCustomRecordSet* detail = ContractDetailRecordSet(*FContractRecordSet, ActiveRecNo(), FStorageSchemaName))
      FDataSource->LoadFromRS(*detail);
    else
      FDataSource->Clear();
    // For memory contracts only the contract row must be writable; the products table is not
    // consulted.
    FCanEdit = ActiveRecNo() >= 0 && FContractRecordSet->IsRecordUserWriteable(ActiveRecNo());
  } else {
    const int recNo = ActiveRecNo();
    // No active record, or an id that cannot be read, gives -1, which matches no stored rows.
    const qint64 id = recNo >= 0 ? VarToInt64Def(FContractRecordSet->Value(recNo, QStringLiteral("id")), -1) : -1;
    const bool unsaved = recNo >= 0 && (FContractRecordSet->GetRecordState(recNo) & rsfUnsaved);
    // An unsaved contract has no stored products, so rsoNoLoad keeps Refresh from querying; a
    // saved contract clears the flag.
    FProducts->SetOptions(unsaved ? (FProducts->Options() | rsoNoLoad) : (FProducts->Options() & ~int(rsoNoLoad)));
    // Pending changes of the previous contract are dropped before the filter moves, so they do not
    // carry over.
    if (FProducts->HasPendingChanges()) FProducts->CancelChanges();
    FProducts->Filters()[0].Value = id;
    FProducts->Refresh();
    FDataSource->LoadFromRS(*FProducts);
    UpdateEditState();
  }
  FModified = false;
  Q_EMIT Changed();
}

void TQVContractProductsControlForm::ClearData() {
  FDataSource->Clear();
  UpdateEditState();
  FModified = false;
  Q_EMIT Changed();
}

bool TQVContractProductsControlForm::SaveData() {
  // For memory contracts the rows go into the contract row's own detail set, with -1 as the master
  // id.
  if (FContractRecordSet && FContractRecordSet->MemoryTable()) {
    if (!FModified) return false;
    TQVCustomRecordSet* detail = ContractDetailRecordSet(*FContractRecordSet, ActiveRecNo(), FStorageSchemaName);
    if (!detail) return false;
    FDataSource->SaveToRS(*detail, FStorageMasterFieldName, -1);
    FModified = false;
    RunProductsChanged(detail);
    return true;
  }
  // Rows written inside a transaction that was rolled back afterwards are still pending: written again.
  if (!FProducts || !FProducts->Active() || (!FModified && !FProducts->HasPendingChanges())) return false;
  // The master id comes from filter 0 as set by LoadRecordSetData; a value of -1 (no active row or
  // no id) or 0 writes nothing.
  const qint64 masterID = VarToInt64Def(FProducts->Filters()[0].Value, -1);
  if (masterID <= 0) return false;
  // This clears rsoNoLoad, which loading sets for an unsaved contract.
  FProducts->SetOptions(FProducts->Options() & ~int(rsoNoLoad));
  // Which rows were changed, to give them back when the write fails.
  std::vector<bool> modified;
  // The snapshot is taken before SaveToRS clears the item flags row by row.
  for (int row = 0; row < FDataSource->RowCount(); ++row) modified.push_back(FDataSource->Item(row)->Modified());
  try {
    FDataSource->SaveToRS(*FProducts, FStorageMasterFieldName, masterID);
    FProducts->SaveData();
  } catch (...) {
    // All or nothing: the stored rows stay as they were, the grid keeps its changes and the form stays
    // modified.
    if (FProducts->State() == rsEdit || FProducts->State() == rsInsert) FProducts->Cancel();
    FProducts->CancelChanges();
    for (int row = 0; row < FDataSource->RowCount(); ++row)
      if (modified[size_t(row)]) FDataSource->Item(row)->MarkModified(true);
    // The exception is rethrown so the caller sees the failure, and FModified stays true for
    // another try.
    throw;
  }
  FModified = false;
  RunProductsChanged(FProducts.get());
  return true;
}

void TQVContractProductsControlForm::RunProductsChanged(TQVCustomRecordSet* AWritten) {
  const int recNo = ActiveRecNo();
  // The event runs only with an active row that has a script for it.
  if (recNo < 0 || !FContractRecordSet->HasScriptForRecord(ProductsChangedEvent)) return;
  // The contract is stored first: the event writes into the stored row (its product summary, ...).
  FContractRecordSet->SaveRecordNumber(recNo, false, false);
  FContractRecordSet->ExecuteScriptForRecord(recNo, ProductsChangedEvent, {DataRecordToVar(AWritten, TObjectLife(FLife))});
}

void TQVContractProductsControlForm::CancelChanges(bool AReload) {
  // Nothing happens unless the products set is open, which also holds for memory contracts.
  if (!FProducts || !FProducts->Active()) return;
  FProducts->CancelChanges();
  ClearData();
  // With AReload the active contract is read again; without it the grid stays empty.
  if (AReload) LoadRecordSetData();
}

void TQVContractProductsControlForm::NotifyChange() {
  FModified = true;
  // FModified is set even when no record set is bound; only the callback needs one.
  if (FContractRecordSet && OnNotifyChange) OnNotifyChange();
}

void TQVContractProductsControlForm::AfterPost() {
  // The change is reported only when the data source changed since the last report; resetting the
  // flag makes the next post report only new changes.
  if (!FDataSource->Modified()) return;
  FDataSource->SetModified(false);
  NotifyChange();
}

void TQVContractProductsControlForm::ChooseProduct(int ARow, qint64 AProductID) {
  if (!FCanEdit) throw Exception(Text(QStringLiteral("IDS_READONLY")));
  // An out-of-range row, for example -1, appends a new row that receives the product.
  if (ARow < 0 || ARow >= FDataSource->RowCount()) ARow = FDataSource->AppendRecord();
  // Going through SetValue gives a new row its product type's initial state.
  FDataSource->SetValue(ARow, cptProduct, AProductID);
  AfterPost();
}

void TQVContractProductsControlForm::DeleteRow(int ARow) {
  // This is a silent no-op when editing is not allowed or the row is out of range, whereas
  // ChooseProduct throws.
  if (!FCanEdit || ARow < 0 || ARow >= FDataSource->RowCount()) return;
  FDataSource->DeleteRecord(ARow);
  NotifyChange();
}

void TQVContractProductsControlForm::RefreshLookups() {
  // CheckForRefresh runs on each lookup set before the pick lists read them.
  for (TQVRecordSet* rs : {FProductTypes.get(), FProductStates.get(), FAdvProductTypes.get()})
    if (rs) rs->CheckForRefresh();
}

QList<TContractProductsPickItem> TQVContractProductsControlForm::ProductItems(int AEditRow) {
  QList<TContractProductsPickItem> items;
  // With no active contract or no lookup sets, the list is empty.
  if (ActiveRecNo() < 0 || !FProductTypes) return items;
  RefreshLookups();
  const qint64 prType = ContractValue(QStringLiteral("prtypeid"));
  const qint64 society = ContractValue(QStringLiteral("societyid"));
  QSet<qint64> linked;
  for (int r = 0; r < FAdvProductTypes->RecordCount(); ++r)
    if (VarToInt64Def(FAdvProductTypes->Value(r, QStringLiteral("prtypeid")), 0) == prType)
      linked.insert(VarToInt64Def(FAdvProductTypes->Value(r, ProductField), 0));
  // The edited row's own product stays on offer so its cell can keep its value; passing AEditRow
  // -2 turns the duplicate filter off entirely.
  const qint64 ownProduct = AEditRow >= 0 && AEditRow < FDataSource->RowCount() ? FDataSource->Item(AEditRow)->ProductDBID() : 0;
  for (int r = 0; r < FProductTypes->RecordCount(); ++r) {
    const qint64 id = VarToInt64Def(FProductTypes->Value(r, QStringLiteral("id")), 0);
    const qint64 typePr = VarToInt64Def(FProductTypes->Value(r, QStringLiteral("prtypeid")), 0);
    const qint64 typeSociety = VarToInt64Def(FProductTypes->Value(r, QStringLiteral("societyid")), 0);
    // A type fits when its prtypeid matches the contract's, is 0 or less, or is linked to the
    // contract's product type through FAdvProductTypes; a society of 0 or less fits every
    // contract.
    const bool prTypeFits = typePr == prType || typePr <= 0 || linked.contains(id);
    const bool societyFits = typeSociety == society || typeSociety <= 0;
    if (!prTypeFits || !societyFits) continue;
    // Products already in the grid are left out. For example, with products 3 and 5 chosen and row
    // 1 holding 5, row 1's list offers 5 but not 3.
    if (AEditRow != -2 && id != ownProduct && FDataSource->ContainsProduct(id)) continue;
    items.append({id, FProductTypes->Value(r, QStringLiteral("descr")).toString(),
                  int(VarToInt64Def(FProductTypes->Value(r, QStringLiteral("itemcolor")), -1))});
  }
  return items;
}

QList<TContractProductsPickItem> TQVContractProductsControlForm::StateItems() {
  QList<TContractProductsPickItem> items;
  if (ActiveRecNo() < 0 || !FProductStates) return items;
  RefreshLookups();
  const qint64 prType = ContractValue(QStringLiteral("prtypeid"));
  const qint64 society = ContractValue(QStringLiteral("societyid"));
  for (int r = 0; r < FProductStates->RecordCount(); ++r) {
    const qint64 statePr = VarToInt64Def(FProductStates->Value(r, QStringLiteral("prtypeid")), 0);
    const qint64 stateSociety = VarToInt64Def(FProductStates->Value(r, QStringLiteral("societyid")), 0);
    // States use the same fit rule as product types, without linked types and without duplicate
    // filtering.
    if ((statePr == prType || statePr <= 0) && (stateSociety == society || stateSociety <= 0))
      items.append({VarToInt64Def(FProductStates->Value(r, QStringLiteral("id")), 0),
                    FProductStates->Value(r, QStringLiteral("descr")).toString(),
                    int(VarToInt64Def(FProductStates->Value(r, QStringLiteral("itemcolor")), -1))});
  }
  return items;
}

// Returns the initial state of a product type, or 0 when the type is unknown or has none; SetValue
// uses it when a product is first chosen for a row.
qint64 TQVContractProductsControlForm::NewProductStateOf(qint64 AProductID) {
  if (!FProductTypes) return 0;
  RefreshLookups();
  for (int r = 0; r < FProductTypes->RecordCount(); ++r)
    if (VarToInt64Def(FProductTypes->Value(r, QStringLiteral("id")), 0) == AProductID)
      return VarToInt64Def(FProductTypes->Value(r, QStringLiteral("newcontracttypedproductstateid")), 0);
  return 0;
}
