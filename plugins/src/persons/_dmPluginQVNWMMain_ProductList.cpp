// A contract's typed products from a product list: product types and states found (or created) by name or
// code, rows added or changed, the others removed on request, then the contract's "DoContractProductsChanged".
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/calc/HostScriptClasses.h"
#include "host/calc/NamedVariantListRecords.h"
#include "host/data/Database.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostDatabase.h"
#include "host/qvxml/IWritableNamedVariantListData.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The default mapping column. Names are compared with it when no mapping field is given. When
// AddNamedRow creates a row under another column, it also writes the text here, so every created
// row has a description.
const QString DescrField = QStringLiteral("descr");
// Only a type mapping by this column is matched as a comma list, so one type row such as "A1,B2"
// answers to either code. States are never matched this way.
const QString ProviderCodeField = QStringLiteral("providercode");

// True when the record carries a field of that name (compared without case), whatever its value. A
// listed but empty "startdate" still counts, and ListDate writes it as MinDateTime.
bool HasValue(INamedVariantListData& ARecord, const QString& AName) {
  for (int i = 0; i < ARecord.GetCount(); ++i)
    if (ARecord.GetName(i).compare(AName, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Societies and product types: a positive id asks for rows of that id, otherwise rows without one.
bool SameOwner(const TQVCustomRecordSet& ARecordSet, int ARow, const QString& AField, qint64 AID) {
  // A null or unconvertible owner reads as 0. With AID 5 only rows of owner 5 pass. With AID 0 or
  // -1, rows whose owner is 0, negative or missing pass.
  const qint64 value = VarToInt64Def(ARecordSet.Value(ARow, AField), 0);
  return AID > 0 ? value == AID : value <= 0;
}

// Scans rows in record order and returns the first whose society and product type fit and whose
// column text matches, or -1 if none does. With duplicate names the earliest row wins.
int FindNamedRow(TQVCustomRecordSet& ARecordSet, const QString& AText, const QString& AColumn, bool AAsList,
                 qint64 ASocietyID, qint64 AProductTypeID) {
  for (int row = 0; row < ARecordSet.RecordCount(); ++row) {
    if (!SameOwner(ARecordSet, row, QStringLiteral("societyid"), ASocietyID) ||
        !SameOwner(ARecordSet, row, QStringLiteral("prtypeid"), AProductTypeID))
      continue;
    if (TdmPluginQVNWMMain::MatchProductText(AText, VarToStr(ARecordSet.Value(row, AColumn)), AAsList))
      return row;
  }
  return -1;
}

// Appends and posts at once, then returns the record number the set reports after Post; callers
// use it as the row index for Value. Owner ids are written as given, so -1 is stored for no
// society or no product type.
int AddNamedRow(TQVCustomRecordSet& ARecordSet, const QString& AText, const QString& AColumn, qint64 ASocietyID,
                qint64 AProductTypeID, const QVariant& AAmountTypeNo) {
  ARecordSet.Append();
  ARecordSet.SetValue(AColumn, AText);
  if (AColumn.compare(DescrField, Qt::CaseInsensitive) != 0)
    ARecordSet.SetValue(DescrField, AText);
  ARecordSet.SetValue(QStringLiteral("societyid"), ASocietyID);
  ARecordSet.SetValue(QStringLiteral("prtypeid"), AProductTypeID);
  // An invalid QVariant, which FindTypedProductState passes, leaves the amount type unset.
  if (AAmountTypeNo.isValid())
    ARecordSet.SetValue(QStringLiteral("contractamounttypeno"), AAmountTypeNo);
  ARecordSet.Post();
  return ARecordSet.RecNo();
}

// Null, empty or blank values, values the conversion rejects and conversions that throw all give
// MinDateTime, so one bad date never stops the list.
TDateTime ListDate(const QVariant& AValue) {
  if (VarIsNullOrEmpty(AValue) || VarToStr(AValue).trimmed().isEmpty())
    return MinDateTime;
  try {
    return VarToDateTimeDef(AValue, MinDateTime);
  } catch (const Exception&) {
    return MinDateTime;
  }
}

// Text that does not convert gives 0 instead of an error: "abc" becomes 0, while "12.5" becomes
// 12.5.
double ListNumber(const QVariant& AValue) {
  bool ok = false;
  const double value = AValue.toDouble(&ok);
  return ok ? value : 0;
}

} // namespace

// In list mode, true when any comma entry of AText equals an entry of AListText, ignoring case:
// "A1,B2" against "b2,C3" matches at "B2". Entries are not trimmed, so "A1, B2" yields " B2",
// which does not equal "B2".
bool TdmPluginQVNWMMain::MatchProductText(const QString& AText, const QString& AListText, bool AAsList) {
  if (AAsList && !AText.isEmpty() && !AListText.isEmpty()) {
    // Only commas separate: a blank after a comma belongs to the code.
    const QStringList left = AText.split(QLatin1Char(','));
    const QStringList right = AListText.split(QLatin1Char(','));
    for (const QString& entry : left)
      if (right.contains(entry, Qt::CaseInsensitive))
        return true;
    return false;
  }
  // With list mode off, or either side empty, the compare is exact and case-sensitive.
  return AText == AListText;
}

// Returns the row index of a type, or -1 when none is found and ACreate is false. A row is added
// only after the look-up failed, so one call never creates a name twice.
int TdmPluginQVNWMMain::FindTypedProductType(TQVCustomRecordSet& ARecordSet, const QString& AText, int AAmountTypeNo,
                                             const QString& AMappingField, bool ACreate, qint64 ASocietyID,
                                             qint64 AProductTypeID) {
  const QString column = AMappingField.isEmpty() ? DescrField : AMappingField;
  const bool asList = column.compare(ProviderCodeField, Qt::CaseInsensitive) == 0;
  const int row = FindNamedRow(ARecordSet, AText, column, asList, ASocietyID, AProductTypeID);
  if (row >= 0 || !ACreate)
    return row;
  // The int always becomes a valid QVariant, so a created type always gets contractamounttypeno,
  // set to 0 when the record named none.
  return AddNamedRow(ARecordSet, AText, column, ASocietyID, AProductTypeID, AAmountTypeNo);
}

// Like FindTypedProductType, but states are matched only exactly, even by provider code, and are
// created without an amount type.
int TdmPluginQVNWMMain::FindTypedProductState(TQVCustomRecordSet& ARecordSet, const QString& AText,
                                              const QString& AMappingField, bool ACreate, qint64 ASocietyID,
                                              qint64 AProductTypeID) {
  const QString column = AMappingField.isEmpty() ? DescrField : AMappingField;
  const int row = FindNamedRow(ARecordSet, AText, column, false, ASocietyID, AProductTypeID);
  if (row >= 0 || !ACreate)
    return row;
  return AddNamedRow(ARecordSet, AText, column, ASocietyID, AProductTypeID, QVariant());
}

// Runs the script on the single row of AID, read without access filter, and posts any edit or
// insert the script left open. Returns false when no such row exists, otherwise the script call's
// result.
bool TdmPluginQVNWMMain::ExecuteRecordScript(const QString& ASchemaName, const QString& AScriptName,
                                             const QVariantList& AParams, qint64 AID) {
  TQVRecordSet row(HostDatabaseRef(), ASchemaName);
  row.SetAccessMode(amNoAccessFilter);
  row.Filters().AddFilter(QStringLiteral("id"), AID);
  row.Open();
  if (row.RecordCount() == 0)
    return false;
  const bool handled = row.ExecuteScriptForRecord(0, AScriptName, AParams);
  if (row.State() == rsEdit || row.State() == rsInsert)
    row.Post();
  return handled;
}

// The names of a product list separated by "," or ";": a name in double or single quotes (as the export
// writes a name holding a blank or a separator) keeps its separators and loses its quotes, a doubled
// quote inside standing for one; names are trimmed, empty ones dropped.
static QStringList SplitProductList(const QString& AList) {
  // Example: A; "B,C" ;'D''s' gives A, B,C and D's.
  QStringList names;
  QString name;
  QChar quote;
  const auto add = [&] {
    if (const QString trimmed = name.trimmed(); !trimmed.isEmpty())
      names << trimmed;
    name.clear();
  };
  for (qsizetype i = 0; i < AList.size(); ++i) {
    const QChar c = AList[i];
    // Inside quotes every character but the quote is taken. An unclosed quote takes the rest of
    // the list into the name.
    if (!quote.isNull()) {
      if (c != quote)
        name += c;
      else if (i + 1 < AList.size() && AList[i + 1] == quote)
        name += AList[++i];
      else
        quote = QChar();
    } else if ((c == u'"' || c == u'\'') && name.trimmed().isEmpty()) {
      quote = c;
    } else if (c == u',' || c == u';') {
      add();
    } else {
      name += c;
    }
  }
  // Flushes the last name, which has no separator after it.
  add();
  return names;
}

// Each name becomes a record holding only contracttypedproductid. Names are therefore matched by
// descr, and products get no state name, dates or amounts.
void TdmPluginQVNWMMain::AddContractProductList(qint64 AContractID, const QString& AProductList, qint64 AProductTypeID,
                                                qint64 AContractSocietyID, bool AReplaceExisting) {
  IntfPtr<TNamedVariantListRecords> list(NewInterfaced<TNamedVariantListRecords>());
  for (const QString& name : SplitProductList(AProductList))
    list->Add()->SetValue(QStringLiteral("contracttypedproductid"), name);
  AddContractProductList(AContractID, list.get(), AProductTypeID, AContractSocietyID, AReplaceExisting, QString());
}

void TdmPluginQVNWMMain::AddContractProductList(qint64 AContractID, INamedVariantListRecords* AList, qint64 AProductTypeID,
                                                qint64 AContractSocietyID, bool AReplaceExisting,
                                                const QString& AMappingField) {
  const int count = AList ? AList->GetCount() : 0;
  // A null list counts as empty. Without replacement an empty list changes nothing. With
  // replacement it still runs on, and every product of the contract is deleted.
  if (AContractID <= 0 || (!AReplaceExisting && count == 0))
    return;
  // Every record names its product before anything is written.
  QList<IntfPtr<INamedVariantListData>> records;
  // The error message counts records from 1, e.g. record 2 of 3.
  for (int i = 0; i < count; ++i) {
    IntfPtr<INamedVariantListData> record = AList->GetRecord(i);
    if (!record || VarToStr(record->GetValueByName(QStringLiteral("contracttypedproductid"))).trimmed().isEmpty())
      throw Exception(QStringLiteral("Product list of contract %1: record %2 of %3 names no product; nothing was written")
                          .arg(AContractID)
                          .arg(i + 1)
                          .arg(count));
    records << record;
  }

  // Only this contract's products are loaded. Types and states are read unfiltered, so rows of
  // every society and product type can be searched and extended.
  TQVRecordSet products(HostDatabaseRef(), QStringLiteral("nwm_contracttypedproducts"));
  products.SetAccessMode(amNoAccessFilter);
  products.Filters().AddFilter(QStringLiteral("contractid"), AContractID);
  products.Open();
  TQVRecordSet types(HostDatabaseRef(), QStringLiteral("nwm_contracttypedproducttypes"));
  types.SetAccessMode(amNoAccessFilter);
  TQVRecordSet states(HostDatabaseRef(), QStringLiteral("nwm_contracttypedproductstates"));
  states.SetAccessMode(amNoAccessFilter);
  // Lookups are turned off for the owner and default-state columns, which are read here only as
  // raw ids.
  for (const char* field : {"societyid", "prtypeid", "newcontracttypedproductstateid"})
    types.SetLoadLookupValues(QLatin1String(field), false);
  for (const char* field : {"societyid", "prtypeid"})
    states.SetLoadLookupValues(QLatin1String(field), false);
  types.Open();
  states.Open();

  bool changedAny = false;
  QSet<qint64> kept;
  for (const IntfPtr<INamedVariantListData>& record : records) {
    const QString name = VarToStr(record->GetValueByName(QStringLiteral("contracttypedproductid"))).trimmed();
    const int amountTypeNo = int(VarToInt64Def(record->GetValueByName(QStringLiteral("contractamounttypeno")), 0));
    // Looks first for a type of the contract's society, then for one without society, which is
    // created when missing. A created type therefore never belongs to a society but keeps
    // AProductTypeID.
    int typeRow = FindTypedProductType(types, name, amountTypeNo, AMappingField, false, AContractSocietyID, AProductTypeID);
    if (typeRow < 0)
      typeRow = FindTypedProductType(types, name, amountTypeNo, AMappingField, true, -1, AProductTypeID);
    const qint64 typeID = types.Value(typeRow, QStringLiteral("id")).toLongLong();

    const QString stateName = VarToStr(record->GetValueByName(QStringLiteral("contracttypedproductstateid"))).trimmed();
    qint64 stateID = -1;
    // A state is sought in three steps: the contract's society with the product type, then no
    // society with the product type, then no society and no product type, where a missing state is
    // created.
    if (!stateName.isEmpty()) {
      int stateRow = FindTypedProductState(states, stateName, AMappingField, false, AContractSocietyID, AProductTypeID);
      if (stateRow < 0)
        stateRow = FindTypedProductState(states, stateName, AMappingField, false, -1, AProductTypeID);
      if (stateRow < 0)
        stateRow = FindTypedProductState(states, stateName, AMappingField, true, -1, -1);
      if (stateRow >= 0)
        stateID = states.Value(stateRow, QStringLiteral("id")).toLongLong();
    }
    // With no state named, or no positive id found, the type's default state is used, or -1 when
    // the type has none.
    if (stateID <= 0)
      stateID = VarToInt64Def(types.Value(typeRow, QStringLiteral("newcontracttypedproductstateid")), -1);

    bool changed = false;
    // An existing product of this type keeps its state unless a state was named. The type's
    // default state only reaches new rows.
    if (products.Locate(QStringLiteral("contracttypedproductid"), typeID)) {
      products.Edit();
      if (!stateName.isEmpty() && stateID > 0) {
        products.SetValue(QStringLiteral("contracttypedproductstateid"), stateID);
        changed = true;
      }
    } else {
      products.Append();
      products.SetValue(QStringLiteral("contractid"), AContractID);
      products.SetValue(QStringLiteral("contracttypedproductid"), typeID);
      products.SetValue(QStringLiteral("contracttypedproductstateid"), stateID);
      changed = true;
    }
    // A date or amount is written only when the record carries that field, so absent fields leave
    // an existing product's values as they are.
    for (const char* field : {"startdate", "stopdate"})
      if (HasValue(*record, QLatin1String(field))) {
        const TDateTime date = ListDate(record->GetValueByName(QLatin1String(field)));
        products.SetValue(QLatin1String(field), date);
        changed = true;
      }
    for (const char* field : {"premiumamount", "coverageamount", "deductibleamount", "amount"})
      if (HasValue(*record, QLatin1String(field))) {
        products.SetValue(QLatin1String(field), ListNumber(record->GetValueByName(QLatin1String(field))));
        changed = true;
      }
    // When nothing was set, Cancel undoes the Edit, yet the row still counts as kept.
    if (changed)
      products.Post();
    else
      products.Cancel();
    changedAny = changedAny || changed;
    // After Post or Cancel the current row is this product, so its id is read here. The id is
    // written back into records that allow it and keeps the row from deletion.
    const qint64 id = products.Value(QStringLiteral("id")).toLongLong();
    if (IntfPtr<IWritableNamedVariantListData> writable = IntfPtr<IWritableNamedVariantListData>::queryFrom(record.get()))
      writable->SetValueByName(QStringLiteral("id"), id);
    kept.insert(id);
  }

  // All deletes run in one transaction. Rows are visited from the last down, so deleting a row
  // does not shift rows still to be checked.
  if (AReplaceExisting) {
    TScopedTransaction scope(HostDatabaseRef());
    for (int row = products.RecordCount() - 1; row >= 0; --row)
      if (!kept.contains(products.Value(row, QStringLiteral("id")).toLongLong())) {
        products.SetRecNo(row);
        products.Delete();
        changedAny = true;
      }
    scope.Commit();
  }

  // The contract's script runs only when a product was added, changed or deleted. It receives the
  // products record set as a variant tied to the life token.
  if (changedAny) {
    const auto life = std::make_shared<int>(0);
    ExecuteRecordScript(QStringLiteral("nwm_products_allfields"), QStringLiteral("DoContractProductsChanged"),
                        {DataRecordToVar(&products, TObjectLife(life))}, AContractID);
  }
}
