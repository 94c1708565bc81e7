/*
 * Loads, shows and edits the product coverages of a contract's active record. The form reads the
 * coverage rows from the database (FCoverage, filtered by contract id) or from a memory contract's
 * detail set. Build lists every coverage type of every product, instance by instance, in groups
 * (grid or list) keyed by coverage group, instance, view type and caption, then joins each loaded
 * row to its type item. An item keeps all of its rows (RecList) and shows one of them (DataRecNo),
 * chosen for the period the pay-mode control shows. Editing a row of another period first copies
 * it into a new row dated with the shown period. SaveData writes the changes in one transaction
 * and runs a contract script.
 */
#include "plugins/src/persons-ui/_QVContractProductCoverageControlForm.h"

#include "host/framework/LanguageTable.h"

#include "plugins/src/persons-ui/_QVContractDetailRecordSets.h"

#include "host/calc/HostScriptClasses.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/TypedNumbers.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

namespace {

const QString CoverageTypeField = QStringLiteral("contracttypedproductcoveragetypeid");
const QString InstanceNoField = QStringLiteral("instanceno");
const QString PeriodDateField = QStringLiteral("perioddate");
const QString CoverageCaptionField = QStringLiteral("coveragecaption");
const QString ProductField = QStringLiteral("contracttypedproductid");
const QString GroupField = QStringLiteral("contracttypedproductcoveragegroupid");
const QString SettingsSection = QStringLiteral("CoverageGroups");

// A row without a period date counts as the smallest date, the date used for rows of a contract's
// first period.
TDateTime RowDate(const TQVCustomRecordSet& ARows, int ARecNo) {
  const QVariant value = ARows.Value(ARecNo, PeriodDateField);
  return value.isNull() ? MinDateTime : TDateTime(value.toDouble());
}

// Days only; every date at or before the smallest date is the smallest date.
double CoverageDay(TDateTime AValue) { return AValue <= MinDateTime ? MinDateTime : double(DateOf(AValue)); }

// Columns a grid group shows when its coverage group has no layout; the coverage-type column is
// always added in front separately.
const QStringList DefaultGridLayout = {CoverageTypeField, QStringLiteral("contracttypedproductcoveragestate"),
                                       QStringLiteral("coverageamount"), QStringLiteral("deductibleamount")};

}  // namespace

// Replaces each character that is neither an ASCII letter or digit nor an underscore with an
// underscore, one for one. "Dental care" becomes "Dental_care", and a non-ASCII letter such as ä
// becomes "_".
QString MakeCompName(const QString& AText) {
  QString name;
  for (const QChar c : AText)
    name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' ? c : QChar(u'_');
  return name;
}

// Empty or blank text gives no edits. Invalid JSON or a non-array throws with the parser's offset.
// Entries that are not objects are skipped but still count in i, so objects at array indexes 0 and
// 2 get Left 0 and 20. Alignment defaults to right, and "client" gets Left 0. showcaption defaults
// to true, and HasShowCaption records whether the entry gave it. A missing width gives -1. Only
// the first added edit has LeftMargin 0; every later one has 5.
QList<TCoverageEditSpec> ParseCoverageTypeLayout(const QString& ALayout, const QString& ACoverageCaption) {
  QList<TCoverageEditSpec> edits;
  if (ALayout.trimmed().isEmpty()) return edits;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(ALayout.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(QStringLiteral("Coverage layout, offset %1: %2").arg(error.offset).arg(error.errorString()));
  if (!doc.isArray()) throw Exception(QStringLiteral("Coverage layout: a JSON array is expected"));
  const QJsonArray array = doc.array();
  for (int i = 0; i < array.size(); ++i) {
    if (!array.at(i).isObject()) continue;
    const QJsonObject o = array.at(i).toObject();
    TCoverageEditSpec edit;
    edit.FieldName = o.value(QStringLiteral("fieldname")).toString();
    edit.Caption = o.value(QStringLiteral("caption")).toString();
    edit.Caption.replace(QStringLiteral("%coveragecaption%"), ACoverageCaption);
    edit.HasShowCaption = o.contains(QStringLiteral("showcaption"));
    edit.ShowCaption = o.value(QStringLiteral("showcaption")).toBool(true);
    edit.EditParam = o.value(QStringLiteral("editparam")).toString();
    edit.ReadOnly = o.value(QStringLiteral("readonly")).toBool(false);
    edit.Width = o.contains(QStringLiteral("width")) ? o.value(QStringLiteral("width")).toInt() : -1;
    const QString align = o.value(QStringLiteral("align")).toString();
    edit.Align = align == QStringLiteral("left")     ? TCoverageEditSpec::alLeft
                 : align == QStringLiteral("client") ? TCoverageEditSpec::alClient
                                                     : TCoverageEditSpec::alRight;
    edit.Left = edit.Align == TCoverageEditSpec::alClient ? 0 : i * 10;
    edit.LeftMargin = edits.isEmpty() ? 0 : 5;
    edits.append(edit);
  }
  return edits;
}

// --- TCoverageListDataSource ---

QList<int> TCoverageListDataSource::ColumnTags() const {
  // A grid group's columns give the tags; a list group has the caption column only.
  QList<int> tags;
  if (auto* grid = qobject_cast<TContractCoverageGridGroupBox*>(FOwner))
    for (const auto& column : grid->Columns()) tags << column.Tag;
  else
    tags << cctCaption;
  return tags;
}

QString TCoverageListDataSource::ColumnCaption(int ATag) const {
  // Only grid groups have column captions; for a list group, or an unknown tag, the caption is
  // empty.
  if (auto* grid = qobject_cast<TContractCoverageGridGroupBox*>(FOwner))
    for (const auto& column : grid->Columns())
      if (column.Tag == ATag) return FOwner->Form()->FieldCaption(column.Field);
  return {};
}

// Rows out of range give null. An item has a row when DataRecNo lies within the coverage data. The
// caption joins the row's own caption with the type caption, so "Front teeth" and "Dental" give
// "Front teeth (Dental)", and either one alone is shown as it is. Other tags are field indexes
// into the coverage data: id fields come back as int64 (0 when not numeric) and date-time fields
// as QDate.
QVariant TCoverageListDataSource::Value(int ARow, int ATag) const {
  if (ARow < 0 || ARow >= RowCount()) return {};
  const TCoverageTypeItem& item = *FRecords.at(size_t(ARow));
  TQVCustomRecordSet* rows = FOwner->Form()->CoverageData();
  const bool hasRow = rows && item.DataRecNo >= 0 && item.DataRecNo < rows->RecordCount();
  if (ATag == cctHasRow) return hasRow;
  if (ATag == cctCaption) {
    const QString c = hasRow ? rows->Value(item.DataRecNo, CoverageCaptionField).toString() : QString();
    const QString d = FOwner->Form()->CoverageTypeCaption(item.CoverTypeDBID);
    if (c.isEmpty()) return d;
    if (d.isEmpty()) return c;
    return QStringLiteral("%1 (%2)").arg(c, d);
  }
  if (!hasRow || ATag < 0 || ATag >= rows->FieldCount()) return {};
  const QVariant value = rows->Value(item.DataRecNo, rows->FieldName(ATag));
  if (value.isNull()) return {};
  if (FOwner->Form()->IsIDField(ATag)) return VarToInt64Def(value, 0);
  if (rows->Field(ATag).Type == TDbType::DateTime) return DateTimeToQDate(value.toDouble());
  return value;
}

// Every column but the row flag is editable on an editable form, even for an item without a row;
// SetValue creates the row.
bool TCoverageListDataSource::IsEditable(int ARow, int ATag) const {
  return ARow >= 0 && ARow < RowCount() && ATag != cctHasRow && FOwner->Form()->CanEdit();
}

// Before writing, InvalidateDataRecord with the check on makes sure the item shows a row of the
// shown period, copying the current row or creating a new one if it does not. Empty id input
// becomes 0, a null QDate becomes null, and other values are converted to the field's type, with
// the column caption used in conversion messages. A failed write cancels the edit and passes the
// exception on.
void TCoverageListDataSource::SetValue(int ARow, int ATag, const QVariant& AValue) {
  if (!IsEditable(ARow, ATag)) throw Exception(FOwner->Form()->Text(QStringLiteral("IDS_READONLY")));
  TCoverageTypeItem& item = *FRecords.at(size_t(ARow));
  TQVContractProductCoverageControlForm* form = FOwner->Form();
  form->InvalidateDataRecord(item, *FOwner, true);
  TQVCustomRecordSet& rows = *form->CoverageData();
  rows.SetRecNo(item.DataRecNo);
  rows.Edit();
  try {
    if (ATag == cctCaption) {
      rows.SetValue(CoverageCaptionField, AValue.toString());
    } else {
      QVariant value = AValue;
      if (form->IsIDField(ATag)) value = VarIsNullOrEmpty(AValue) ? qint64(0) : VarToInt64Def(AValue, 0);
      else if (AValue.typeId() == QMetaType::QDate) value = AValue.toDate().isNull() ? QVariant() : QVariant(QDateToDateTime(AValue.toDate()));
      else value = TypedFieldValue(rows.Field(ATag), value, ColumnCaption(ATag));
      rows.SetValue(rows.FieldName(ATag), value);
    }
    rows.Post();
  } catch (...) {
    rows.Cancel();
    throw;
  }
  Q_EMIT ValueChanged(ARow, ATag);
}

// DataRecNo is set to -1 before RecNoDeleted shifts the numbers of all items, so it cannot be
// shifted by mistake. The item then gets the remaining row for the shown period, or -1 when none
// is left. With RecList {2, 5, 7}, deleting row 5 leaves {2, 6}.
void TCoverageListDataSource::DeleteCoverage(int ARow) {
  if (ARow < 0 || ARow >= RowCount() || !FOwner->Form()->CanEdit()) return;
  TCoverageTypeItem& item = *FRecords.at(size_t(ARow));
  TQVContractProductCoverageControlForm* form = FOwner->Form();
  TQVCustomRecordSet* rows = form->CoverageData();
  if (!rows || item.DataRecNo < 0) return;
  const int recNo = item.DataRecNo;
  rows->SetRecNo(recNo);
  rows->Delete();
  item.RecList.removeAll(recNo);
  item.DataRecNo = -1;
  form->RecNoDeleted(recNo);
  item.DataRecNo = form->SelectPeriodRecNo(item.RecList, form->ShownPeriodDate());
  Refresh();
}

// Returns the first item of the type, or nullptr when the group has none.
TCoverageTypeItem* TCoverageListDataSource::ItemOfType(qint64 ACoverTypeDBID) const {
  for (const auto& item : FRecords)
    if (item->CoverTypeDBID == ACoverTypeDBID) return item.get();
  return nullptr;
}

// Appends without reset signals; Build adds its items and then refreshes each group through
// UpdateByContent.
TCoverageTypeItem* TCoverageListDataSource::AddActiveCover(qint64 ACoverTypeDBID) {
  FRecords.push_back(std::make_unique<TCoverageTypeItem>());
  FRecords.back()->CoverTypeDBID = ACoverTypeDBID;
  return FRecords.back().get();
}

void TCoverageListDataSource::ClearItems() {
  BeginReset();
  FRecords.clear();
  EndReset();
}

void TCoverageListDataSource::Refresh() {
  BeginReset();
  EndReset();
}

// --- Groups ---

TContractCoverageGroupBox::TContractCoverageGroupBox(TQVContractProductCoverageControlForm* AForm)
    : FForm(AForm), FDataSource(std::make_unique<TCoverageListDataSource>(this)) {}

TContractCoverageGroupBox::~TContractCoverageGroupBox() = default;

void TContractCoverageGroupBox::TakeCoverageType(qint64 ACoverTypeDBID) {
  // lower_bound keeps the list sorted ascending without duplicates: a type already present is not
  // inserted again.
  const auto at = std::lower_bound(FCoverageTypeIDList.begin(), FCoverageTypeIDList.end(), ACoverTypeDBID);
  if (at == FCoverageTypeIDList.end() || *at != ACoverTypeDBID) FCoverageTypeIDList.insert(at, ACoverTypeDBID);
}

void TContractCoverageGroupBox::UpdateByContent() {
  FDataSource->Refresh();
  Q_EMIT Changed();
}

// The new row number is compared before it is stored, so the result tells the caller whether any
// item moved and a refresh is needed.
bool TContractCoverageGroupBox::ViewPeriodChanged() {
  const TDateTime shown = FForm->ShownPeriodDate();
  bool changed = false;
  for (int row = 0; row < FDataSource->RowCount(); ++row) {
    TCoverageTypeItem* item = FDataSource->Item(row);
    const int recNo = FForm->SelectPeriodRecNo(item->RecList, shown);
    changed = changed || recNo != item->DataRecNo;
    item->DataRecNo = recNo;
  }
  return changed;
}

void TContractCoverageGridGroupBox::UpdateByContent() {
  TQVCustomRecordSet* rows = FForm->CoverageData();
  // The columns are built once, the first time data exists, and kept after that. The layout's
  // fieldname entries set their order, or the default list is used. The type caption comes first
  // (tag cctCaption); then each listed field that exists in the rows, other than the type field,
  // gets its field index as tag. Widths are read from the settings under group name and column
  // name, defaulting to 100.
  if (FColumns.isEmpty() && rows) {
    QStringList layout;
    const QString text = FTypeGroupID > 0 ? FForm->GroupLayout(FTypeGroupID) : QString();
    const QJsonDocument doc = text.trimmed().isEmpty() ? QJsonDocument() : [&] {
      // A group layout that is no valid JSON stops this group's build with the parser's error.
      QJsonParseError error;
      QJsonDocument d = QJsonDocument::fromJson(text.toUtf8(), &error);
      if (error.error != QJsonParseError::NoError)
        throw Exception(QStringLiteral("Coverage group \"%1\", layout offset %2: %3").arg(FCaption).arg(error.offset).arg(error.errorString()));
      return d;
    }();
    // Any JSON array, even an empty one, replaces the default columns; valid JSON that is not an
    // array falls back to them.
    if (doc.isArray())
      for (const QJsonValue& v : doc.array()) layout << v.toObject().value(QStringLiteral("fieldname")).toString();
    else
      layout = DefaultGridLayout;
    const auto width = [&](const QString& AName) {
      return FForm->SettingsStore ? int(FForm->SettingsStore->ReadInt64(SettingsSection, FName + u'/' + AName, 100)) : 100;
    };
    const QString typeName = MakeCompName(QStringLiteral("Col_") + CoverageTypeField);
    FColumns.append({typeName, CoverageTypeField, cctCaption, width(typeName)});
    for (const QString& field : layout) {
      const int index = rows->IndexOfField(field);
      if (index < 0 || field.compare(CoverageTypeField, Qt::CaseInsensitive) == 0) continue;
      const QString name = MakeCompName(QStringLiteral("Col_") + field);
      FColumns.append({name, field, index, width(name)});
    }
    Q_EMIT FDataSource->CaptionsChanged();
  }
  TContractCoverageGroupBox::UpdateByContent();
}

// Out-of-range indexes and unchanged widths are ignored; any other change marks the settings for
// the next save.
void TContractCoverageGridGroupBox::SetColumnWidth(int AIndex, int AWidth) {
  if (AIndex < 0 || AIndex >= FColumns.size() || FColumns[AIndex].Width == AWidth) return;
  FColumns[AIndex].Width = AWidth;
  FSettingsChanged = true;
}

// AForce writes every width even when nothing changed; without a store nothing is written and the
// flag stays as it is.
void TContractCoverageGridGroupBox::CheckAndSaveToSaveSettings(bool AForce) {
  if (!FForm->SettingsStore || (!FSettingsChanged && !AForce)) return;
  for (const auto& column : FColumns) FForm->SettingsStore->WriteInt64(SettingsSection, FName + u'/' + column.Name, column.Width);
  FSettingsChanged = false;
}

void TCustomContractCoverageListItem::SetCoverTypeDBID(qint64 AID) {
  // The content is rebuilt only when the type really changes.
  if (FCoverTypeDBID == AID) return;
  FCoverTypeDBID = AID;
  RebuildContent();
}

void TContractCoverageListItem::RebuildContent() {
  // Cleared first, so a layout that fails to parse leaves the item without edits.
  FEdits.clear();
  TQVContractProductCoverageControlForm* form = FGroup->Form();
  try {
    FEdits = ParseCoverageTypeLayout(form->CoverageTypeLayout(FCoverTypeDBID), form->CoverageTypeCaption(FCoverTypeDBID));
  } catch (const Exception& e) {
    // Told to the user; the item stays empty and the load goes on.
    if (form->OnLayoutError) form->OnLayoutError(e.Message());
  }
}

void TContractCoverageListItem::SetDataRecordSet(TQVCustomRecordSet* ARecordSet, int ARecNo) {
  FRecordSet = ARecordSet;
  FRecNo = ARecNo;
}

QVariant TContractCoverageListItem::FieldValue(const QString& AFieldName) const {
  // Null without a record set, with the row out of range or for a field the rows do not have.
  if (!FRecordSet || FRecNo < 0 || FRecNo >= FRecordSet->RecordCount() || FRecordSet->IndexOfField(AFieldName) < 0) return {};
  return FRecordSet->Value(FRecNo, AFieldName);
}

// Writes to the row given by SetDataRecordSet. Without a valid row the call does nothing; on a
// read-only form it throws. A null QDate is stored as null, and a failed post cancels the edit
// before the exception passes on.
void TContractCoverageListItem::SetFieldValue(const QString& AFieldName, const QVariant& AValue) {
  if (!FRecordSet || FRecNo < 0 || FRecNo >= FRecordSet->RecordCount()) return;
  if (!FGroup->Form()->CanEdit()) throw Exception(FGroup->Form()->Text(QStringLiteral("IDS_READONLY")));
  FRecordSet->SetRecNo(FRecNo);
  FRecordSet->Edit();
  try {
    FRecordSet->SetValue(AFieldName, AValue.typeId() == QMetaType::QDate
                                         ? (AValue.toDate().isNull() ? QVariant() : QVariant(QDateToDateTime(AValue.toDate())))
                                         : AValue);
    FRecordSet->Post();
  } catch (...) {
    FRecordSet->Cancel();
    throw;
  }
}

// All items are hidden first; then each coverage reuses a hidden item of its type or gets a new
// one. InvalidateDataRecord with the check off creates a row only for a coverage without one, so
// each shown item is bound to a row.
void TCustomContractCoverageListGroupBox::UpdateByContent() {
  for (auto& item : FItems) item->SetVisible(false);
  for (int row = 0; row < FDataSource->RowCount(); ++row) {
    TCoverageTypeItem* coverage = FDataSource->Item(row);
    TCustomContractCoverageListItem* listItem = nullptr;
    for (auto& item : FItems)
      if (item->CoverTypeDBID() == coverage->CoverTypeDBID && !item->Visible()) {
        listItem = item.get();
        break;
      }
    if (!listItem) {
      FItems.push_back(CreateListItem());
      listItem = FItems.back().get();
      listItem->SetCoverTypeDBID(coverage->CoverTypeDBID);
    }
    FForm->InvalidateDataRecord(*coverage, *this, false);
    listItem->SetVisible(true);
    listItem->SetDataRecordSet(FForm->CoverageData(), coverage->DataRecNo);
  }
  TContractCoverageGroupBox::UpdateByContent();
}

std::unique_ptr<TCustomContractCoverageListItem> TContractCoverageListGroupBox::CreateListItem() {
  return std::make_unique<TContractCoverageListItem>(this);
}

// --- TQVContractProductCoverageControlForm ---

TQVContractProductCoverageControlForm::TQVContractProductCoverageControlForm(QObject* AParent) : QObject(AParent) {
  // Field changes count as modifications only outside a load, so rows written during Build do not
  // mark the form modified.
  FCoverageDataNotifier.OnFieldChanged = [this](TQVRecordSetNotifier*, int, int) {
    if (!FLoading) FModified = true;
  };
}

TQVContractProductCoverageControlForm::~TQVContractProductCoverageControlForm() = default;

void TQVContractProductCoverageControlForm::SetContractRecordSet(TQVCustomRecordSet* ARecordSet) {
  FContractRecordSet = ARecordSet;
  // Record sets and groups are rebuilt only when the contract's database differs from the one in
  // use.
  if (ARecordSet && FDb != &ARecordSet->Database()) MakeRecordSets(ARecordSet->Database());
}

// Detaches the shown data and empties the groups before the old record sets are replaced, so no
// item keeps row numbers of a destroyed set. Filter 0 is the master field, set to -1 until a
// contract loads; the setters and loads change Filters()[0] and rely on it staying the only filter
// added here. The look-up tables get their fixed cache identifiers.
void TQVContractProductCoverageControlForm::MakeRecordSets(TDatabase& ADb) {
  SetCoverageData(nullptr);
  for (auto& group : FGroupControls) group->DataSource()->ClearItems();
  FDb = &ADb;
  FCoverage = std::make_unique<TQVRecordSet>(ADb, FStorageSchemaName);
  FCoverage->SetOptions(TQVCustomRecordSet::rsoTrackChanges);
  FCoverage->Filters().AddFilter(FStorageMasterFieldName, -1);
  FCoverage->AddOrder(QStringLiteral("id"));
  for (const char* field : {"contractid", "crmactionid", "contracttypedproductid", "contracttypedproductcoveragetypeid"})
    FCoverage->SetLoadLookupValues(QLatin1String(field), false);
  FProducts = std::make_unique<TQVRecordSet>(ADb, FProductsStorageSchemaName);
  FProducts->Filters().AddFilter(FProductsMasterFieldName, -1);
  for (const char* field : {"contractid", "crmactionid", "contracttypedproductid", "contracttypedproductstateid"})
    FProducts->SetLoadLookupValues(QLatin1String(field), false);
  FProductTypes = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_contracttypedproducttypes"));
  FProductTypes->SetCacheIdentifier(QStringLiteral("{7C1D2E43-5A6B-4C7D-8E9F-0A1B2C3D4E01}"));
  FCoverageTypes = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_contracttypedproductcoveragetypes"));
  FCoverageTypes->SetCacheIdentifier(QStringLiteral("{7C1D2E43-5A6B-4C7D-8E9F-0A1B2C3D4E02}"));
  FCoverageGroups = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_contracttypedproductcoveragegroup"));
  FCoverageGroups->SetCacheIdentifier(QStringLiteral("{7C1D2E43-5A6B-4C7D-8E9F-0A1B2C3D4E03}"));
}

void TQVContractProductCoverageControlForm::SetStorageSchemaName(const QString& AName) {
  FStorageSchemaName = AName;
  if (FCoverage) FCoverage->SetSchemaName(AName);
}

void TQVContractProductCoverageControlForm::SetStorageMasterFieldName(const QString& AName) {
  FStorageMasterFieldName = AName;
  if (FCoverage) FCoverage->Filters()[0].FieldName = AName;
}

void TQVContractProductCoverageControlForm::SetProductsStorageSchemaName(const QString& AName) {
  FProductsStorageSchemaName = AName;
  if (FProducts) FProducts->SetSchemaName(AName);
}

void TQVContractProductCoverageControlForm::SetProductsMasterFieldName(const QString& AName) {
  FProductsMasterFieldName = AName;
  if (FProducts) FProducts->Filters()[0].FieldName = AName;
}

int TQVContractProductCoverageControlForm::ActiveRecNo() const {
  return FContractRecordSet ? FContractRecordSet->ActiveRecNo() : -1;
}

qint64 TQVContractProductCoverageControlForm::ActiveContractID() const {
  const int recNo = ActiveRecNo();
  return recNo >= 0 ? VarToInt64Def(FContractRecordSet->Value(recNo, QStringLiteral("id")), -1) : -1;
}

// Needs an active contract row and loaded coverage data, and both the contract row and the
// coverage set must be writable by the user.
bool TQVContractProductCoverageControlForm::CanEdit() const {
  const int recNo = ActiveRecNo();
  return recNo >= 0 && FCoverageData && FContractRecordSet->IsRecordUserWriteable(recNo) &&
         FCoverageData->IsRecordUserWriteable(-1);
}

void TQVContractProductCoverageControlForm::SetCoverageData(TQVCustomRecordSet* ARecordSet) {
  FCoverageData = ARecordSet;
  FCoverageDataNotifier.SetRecordSet(ARecordSet);
}

// Covers three cases: no contract or record sets (close and build empty), a memory contract (its
// detail set, or a clear when it has none) and a database contract. An unsaved contract sets
// rsoNoLoad, so its coverage rows are not read. FLoading is reset when an exception passes;
// FModified is cleared only after a successful load.
void TQVContractProductCoverageControlForm::LoadRecordSetData() {
  FLoading = true;
  try {
    if (!FContractRecordSet || !FCoverage) {
      if (FCoverage) {
        if (FCoverage->HasPendingChanges()) FCoverage->CancelChanges();
        FCoverage->Filters()[0].Value = -1;
        FCoverage->Close();
      }
      Build(nullptr);
    } else if (FContractRecordSet->MemoryTable()) {
      TQVCustomRecordSet* detail = ContractDetailRecordSet(*FContractRecordSet, ActiveRecNo(), FStorageSchemaName);
      if (detail)
        Build(detail);
      else {
        // ClearData handles FLoading on its own, so the flag is dropped first.
        FLoading = false;
        ClearData();
      }
    } else {
      const int recNo = ActiveRecNo();
      const bool unsaved = recNo >= 0 && (FContractRecordSet->GetRecordState(recNo) & rsfUnsaved);
      FCoverage->SetOptions(unsaved ? (FCoverage->Options() | rsoNoLoad) : (FCoverage->Options() & ~int(rsoNoLoad)));
      // A reload drops what was not saved.
      if (FCoverage->HasPendingChanges()) FCoverage->CancelChanges();
      // Changes that are still pending are cancelled before the filter moves, so they are never
      // saved under the next contract's id.
      FCoverage->Filters()[0].Value = ActiveContractID();
      FCoverage->Refresh();
      Build(FCoverage.get());
    }
  } catch (...) {
    FLoading = false;
    throw;
  }
  FLoading = false;
  FModified = false;
}

int TQVContractProductCoverageControlForm::CoverageTypeRow(qint64 ACoverTypeDBID) const {
  // A linear search over the cached type rows; -1 when the table is not open or the id is unknown.
  if (!FCoverageTypes || !FCoverageTypes->Active()) return -1;
  for (int r = 0; r < FCoverageTypes->RecordCount(); ++r)
    if (VarToInt64Def(FCoverageTypes->Value(r, QStringLiteral("id")), 0) == ACoverTypeDBID) return r;
  return -1;
}

QString TQVContractProductCoverageControlForm::CoverageTypeCaption(qint64 ACoverTypeDBID) const {
  const int r = CoverageTypeRow(ACoverTypeDBID);
  return r < 0 ? QString() : FCoverageTypes->Value(r, QStringLiteral("descr")).toString();
}

QString TQVContractProductCoverageControlForm::CoverageTypeLayout(qint64 ACoverTypeDBID) const {
  const int r = CoverageTypeRow(ACoverTypeDBID);
  return r < 0 ? QString() : FCoverageTypes->Value(r, QStringLiteral("visiblefields")).toString();
}

QString TQVContractProductCoverageControlForm::GroupLayout(qint64 AGroupID) const {
  if (!FCoverageGroups || !FCoverageGroups->Active()) return {};
  for (int r = 0; r < FCoverageGroups->RecordCount(); ++r)
    if (VarToInt64Def(FCoverageGroups->Value(r, QStringLiteral("id")), 0) == AGroupID)
      return FCoverageGroups->Value(r, QStringLiteral("visiblefields")).toString();
  return {};
}

namespace {
// The control's texts and its captions of the coverage fields, in German and English.
const TLanguageTable& CoverageTexts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("IDS_READONLY", "Die Deckungen dieses Vertrags können nicht geändert werden.", "The coverages of this contract cannot be changed.");
    add("IDS_NOCONTRACT", "Es ist kein Vertrag geladen.", "No contract is loaded.");
    add("field:contracttypedproductcoveragetypeid", "Deckung", "Coverage");
    add("field:coveragecaption", "Bezeichnung", "Caption");
    add("field:contracttypedproductcoveragestate", "Status", "State");
    add("field:coverageamount", "Deckungssumme", "Coverage amount");
    add("field:deductibleamount", "Selbstbehalt", "Deductible");
    add("field:perioddate", "Periode", "Period");
    add("field:instanceno", "Instanz", "Instance");
    return t;
  }();
  return table;
}
}  // namespace

// Texts come from the table for FLanguage; the table is built once on first use.
QString TQVContractProductCoverageControlForm::Text(const QString& AKey) const { return CoverageTexts().Text(AKey, FLanguage); }

void TQVContractProductCoverageControlForm::SetLanguage(const QString& ALanguage) {
  // An empty language is ignored, so the current one stays in use.
  if (ALanguage.isEmpty() || ALanguage == FLanguage) return;
  FLanguage = ALanguage;
  for (const auto& group : FGroupControls) Q_EMIT group->DataSource()->CaptionsChanged();
  Q_EMIT Changed();
}

QString TQVContractProductCoverageControlForm::FieldCaption(const QString& AFieldName) const {
  // The control's own captions win, keyed by the lower-cased name: "CoverageAmount" looks up
  // "field:coverageamount". Then the catalogue caption of the coverage schema is used, and finally
  // the field name itself.
  const QString key = QStringLiteral("field:") + AFieldName.toLower();
  if (CoverageTexts().Contains(key)) return Text(key);
  if (!FDb) return AFieldName;
  const QString caption = FDb->Catalogue().Caption(FCoverageData ? FCoverageData->SchemaName() : FStorageSchemaName, AFieldName);
  return caption.isEmpty() ? AFieldName : caption;
}

bool TQVContractProductCoverageControlForm::IsIDField(int AFieldIndex) const {
  return FCoverageData && AFieldIndex >= 0 && AFieldIndex < FCoverageData->FieldCount() &&
         FCoverageData->Field(AFieldIndex).Type == TDbType::Id;
}

TDateTime TQVContractProductCoverageControlForm::ShownPeriodDate() const {
  bool first = false;
  TDateTime start = MinDateTime;
  // Without a source, or without a period, today's date is used. The first period maps to the
  // smallest date, which CoverageDay and RowDate also use for rows with no period date.
  if (!ShownPeriodSource || !ShownPeriodSource(first, start)) return Date();
  return first ? MinDateTime : start;
}

// Products and coverage types are reread on each call, and each item gets one entry per instance
// of its type.
void TQVContractProductCoverageControlForm::Build(TQVCustomRecordSet* ACoverageRows) {
  // 1. Look-ups.
  for (TQVRecordSet* rs : {FCoverageTypes.get(), FCoverageGroups.get(), FProductTypes.get()})
    if (rs) rs->CheckForRefresh();
  // 2. The contract's products.
  QList<qint64> products;
  if (FContractRecordSet && FContractRecordSet->MemoryTable()) {
    if (TQVCustomRecordSet* detail = ContractDetailRecordSet(*FContractRecordSet, ActiveRecNo(), FProductsStorageSchemaName))
      for (int r = 0; r < detail->RecordCount(); ++r) products << VarToInt64Def(detail->Value(r, ProductField), 0);
  } else if (FContractRecordSet && FProducts) {
    const qint64 id = ActiveContractID();
    // A contract without a positive id sets rsoNoLoad, so no products are read; the filter is
    // changed and refreshed only when it names another contract.
    FProducts->SetOptions(id > 0 ? (FProducts->Options() & ~int(rsoNoLoad)) : (FProducts->Options() | rsoNoLoad));
    if (!FProducts->Active() || VarToInt64Def(FProducts->Filters()[0].Value, 0) != id) {
      FProducts->Filters()[0].Value = id;
      FProducts->Refresh();
    } else {
      FProducts->CheckForRefresh();
    }
    for (int r = 0; r < FProducts->RecordCount(); ++r) products << VarToInt64Def(FProducts->Value(r, ProductField), 0);
  } else if (FProducts) {
    FProducts->Filters()[0].Value = -1;
    FProducts->Close();
  }
  // 3. Every coverage type of every product, in each of its instances.
  for (auto& group : FGroupControls) group->DataSource()->ClearItems();
  if (FCoverageTypes)
    for (const qint64 product : products)
      for (int t = 0; t < FCoverageTypes->RecordCount(); ++t) {
        if (VarToInt64Def(FCoverageTypes->Value(t, ProductField), 0) != product) continue;
        const qint64 type = VarToInt64Def(FCoverageTypes->Value(t, QStringLiteral("id")), 0);
        const int count = int(VarToInt64Def(FCoverageTypes->Value(t, QStringLiteral("instcount")), 0));
        // Instance j of a type goes to the group for that instance, so a type with instcount 2
        // gets an item in two groups.
        for (int j = 0; j < count; ++j) GroupFor(j, type)->DataSource()->AddActiveCover(type);
      }
  // 4. The loaded rows join their coverages; each shows its last row.
  SetCoverageData(ACoverageRows);
  if (ACoverageRows)
    for (int r = 0; r < ACoverageRows->RecordCount(); ++r) {
      const qint64 type = VarToInt64Def(ACoverageRows->Value(r, CoverageTypeField), 0);
      const int instance = int(VarToInt64Def(ACoverageRows->Value(r, InstanceNoField), 0));
      // GroupFor creates a group for a row's type even when no product lists that type; ItemOfType
      // then finds nothing, and the row joins no item.
      if (TCoverageTypeItem* item = GroupFor(instance, type)->DataSource()->ItemOfType(type)) {
        item->RecList << r;
        // In the database case rows are ordered by id, so DataRecNo ends on the highest-id row of
        // the type and instance until ViewPeriodChanged chooses again.
        item->DataRecNo = r;
      }
    }
  // 5. Groups show their content; a group is visible when it has coverages.
  FHasVisibleContent = false;
  for (auto& group : FGroupControls) {
    group->UpdateByContent();
    group->FVisible = group->Active();
    FHasVisibleContent = FHasVisibleContent || group->FVisible;
  }
  // 6.
  if (FHasVisibleContent != FHasVisibleItems) {
    FHasVisibleItems = FHasVisibleContent;
    if (OnItemVisibilityChanged) OnItemVisibilityChanged(this);
  }
  Q_EMIT Changed();
}

// Reuses a group that already holds the type for this instance. Otherwise the type's coverage
// group gives the caption and view type. Without a matching group row, the caption is the display
// text of the type's product and the view type is grid. The found or new group then takes the
// type.
TContractCoverageGroupBox* TQVContractProductCoverageControlForm::GroupFor(int AInstanceNo, qint64 ACoverTypeDBID) {
  for (auto& group : FGroupControls)
    if (group->InstanceNo() == AInstanceNo && group->CoverageTypeIDList().contains(ACoverTypeDBID)) return group.get();
  const int t = CoverageTypeRow(ACoverTypeDBID);
  const qint64 groupID = t >= 0 ? VarToInt64Def(FCoverageTypes->Value(t, GroupField), 0) : 0;
  QString caption;
  int viewType = 0;
  bool found = false;
  if (groupID > 0 && FCoverageGroups)
    for (int g = 0; g < FCoverageGroups->RecordCount(); ++g)
      if (VarToInt64Def(FCoverageGroups->Value(g, QStringLiteral("id")), 0) == groupID) {
        caption = FCoverageGroups->Value(g, QStringLiteral("descr")).toString();
        viewType = int(VarToInt64Def(FCoverageGroups->Value(g, QStringLiteral("groupuitype")), 0));
        found = true;
        break;
      }
  if (!found && t >= 0) caption = FCoverageTypes->DisplayText(t, ProductField);
  TContractCoverageGroupBox* group = FindGroupControl(caption, viewType, true, AInstanceNo, groupID);
  group->TakeCoverageType(ACoverTypeDBID);
  return group;
}

TContractCoverageGroupBox* TQVContractProductCoverageControlForm::FindGroupControl(const QString& ACaptionTemplate, int AViewType,
                                                                                  bool ACreate, int AInstanceNo, qint64 AGroupID) {
  // %instno% becomes the 1-based instance, so instance 0 shows "1".
  QString caption = ACaptionTemplate;
  caption.replace(QStringLiteral("%instno%"), QString::number(AInstanceNo + 1));
  for (auto& group : FGroupControls) {
    // Group ids agree when both are positive and equal, or when both are 0 or below; instance,
    // view type and the final caption must also match.
    const bool idsAgree = (group->TypeGroupID() > 0 && AGroupID > 0 && group->TypeGroupID() == AGroupID) ||
                          (group->TypeGroupID() <= 0 && AGroupID <= 0);
    if (idsAgree && group->InstanceNo() == AInstanceNo && group->GroupViewUIType() == AViewType && group->Caption() == caption)
      return group.get();
  }
  if (!ACreate) return nullptr;
  std::unique_ptr<TContractCoverageGroupBox> group;
  if (AViewType == 0)
    group = std::make_unique<TContractCoverageGridGroupBox>(this);
  else if (AViewType == 1)
    group = std::make_unique<TContractCoverageListGroupBox>(this);
  else
    throw Exception(QStringLiteral("TQVContractProductCoverageControlForm.FindGroupControl: AGroupViewUIType not implemented yet!"));
  group->FTypeGroupID = AGroupID;
  group->FInstanceNo = AInstanceNo;
  group->FCaption = caption;
  // The name keys the column widths in the settings. Group 4, grid view, instance 1 and caption
  // "Dental 2" give "CONTPRODCVR_GRP_4_0_1_Dental_2".
  group->FName = QStringLiteral("CONTPRODCVR_GRP_%1_%2_%3_%4")
                     .arg(AGroupID < 0 ? 0 : AGroupID)
                     .arg(AViewType)
                     .arg(AInstanceNo)
                     .arg(MakeCompName(caption));
  FGroupControls.push_back(std::move(group));
  return FGroupControls.back().get();
}

// Makes sure the item has a row, of the shown period when ACheck is on. Without coverage data it
// throws. An existing row is kept when no check is asked for or its day equals the shown day.
// Otherwise a new row is appended: a copy of the current row without id and rowversion, or a fresh
// row with contract, type and instance. The new row is dated with the shown period (null for the
// first period) and becomes the item's shown row.
void TQVContractProductCoverageControlForm::InvalidateDataRecord(TCoverageTypeItem& AItem, const TContractCoverageGroupBox& AGroup,
                                                                 bool ACheck) {
  TQVCustomRecordSet* rows = FCoverageData;
  if (!rows) throw Exception(Text(QStringLiteral("IDS_NOCONTRACT")));
  const TDateTime shown = ShownPeriodDate();
  const bool hasRow = AItem.DataRecNo >= 0 && AItem.DataRecNo < rows->RecordCount();
  if (hasRow && (!ACheck || CoverageDay(RowDate(*rows, AItem.DataRecNo)) == CoverageDay(shown))) return;
  QList<QPair<QString, QVariant>> copied;
  if (hasRow) {
    // A copy takes every field of the row but its key and row version.
    const QString key = QStringLiteral("id");
    for (int f = 0; f < rows->FieldCount(); ++f) {
      const QString name = rows->FieldName(f);
      if (name.compare(key, Qt::CaseInsensitive) == 0 || name.compare(QStringLiteral("rowversion"), Qt::CaseInsensitive) == 0) continue;
      copied.append({name, rows->Value(AItem.DataRecNo, name)});
    }
  }
  rows->Append();
  try {
    if (hasRow) {
      for (const auto& [name, value] : copied) rows->SetValue(name, value);
    } else {
      // Without a contract record set the master field gets -1, the same value the filter uses for
      // no contract.
      rows->SetValue(FStorageMasterFieldName, FContractRecordSet ? ActiveContractID() : qint64(-1));
      rows->SetValue(CoverageTypeField, AItem.CoverTypeDBID);
      rows->SetValue(InstanceNoField, AGroup.InstanceNo());
    }
    rows->SetValue(PeriodDateField, shown <= MinDateTime ? QVariant() : QVariant(shown));
    rows->Post();
  } catch (...) {
    rows->Cancel();
    throw;
  }
  AItem.DataRecNo = rows->RecNo();
  AItem.RecList << AItem.DataRecNo;
}

// A single row is returned whatever its date. Otherwise the latest row on or before the shown day
// wins, and ties go to the later row in the list. With no such row, the earliest row is used. With
// rows on days 10, 20 and 30, shown day 25 picks 20 and shown day 5 picks 10.
int TQVContractProductCoverageControlForm::SelectPeriodRecNo(const QList<int>& ARecList, TDateTime ADate) const {
  if (ARecList.isEmpty() || !FCoverageData) return -1;
  if (ARecList.size() == 1) return ARecList.first();
  const double shown = CoverageDay(ADate);
  int best = -1;
  double bestDay = 0;
  for (const int recNo : ARecList) {
    const double day = CoverageDay(RowDate(*FCoverageData, recNo));
    if (day <= shown && (best < 0 || day >= bestDay)) {
      best = recNo;
      bestDay = day;
    }
  }
  if (best >= 0) return best;
  for (const int recNo : ARecList) {
    const double day = CoverageDay(RowDate(*FCoverageData, recNo));
    if (best < 0 || day < bestDay) {
      best = recNo;
      bestDay = day;
    }
  }
  return best;
}

void TQVContractProductCoverageControlForm::RecNoDeleted(int ARecNo) {
  // Keeps every item's row numbers in step with a record set whose later rows each move up by one
  // after a delete.
  FModified = true;
  for (auto& group : FGroupControls)
    for (int row = 0; row < group->DataSource()->RowCount(); ++row) {
      TCoverageTypeItem* item = group->DataSource()->Item(row);
      for (int& recNo : item->RecList)
        if (recNo > ARecNo) --recNo;
      if (item->DataRecNo > ARecNo) --item->DataRecNo;
    }
}

void TQVContractProductCoverageControlForm::ClearData() {
  // Nothing shown after a clear may be saved to the contract shown before: the coverages go and the
  // filter names no contract.
  FLoading = true;
  if (FCoverage) {
    if (FCoverage->HasPendingChanges()) FCoverage->CancelChanges();
    FCoverage->Filters()[0].Value = -1;
    FCoverage->Close();
  }
  SetCoverageData(nullptr);
  // Groups are kept, emptied and hidden, so their columns and names survive for the next load.
  for (auto& group : FGroupControls) {
    group->DataSource()->ClearItems();
    group->FVisible = false;
  }
  FLoading = false;
  FModified = false;
  FHasVisibleContent = false;
  if (FHasVisibleItems) {
    FHasVisibleItems = false;
    if (OnItemVisibilityChanged) OnItemVisibilityChanged(this);
  }
  Q_EMIT Changed();
}

void TQVContractProductCoverageControlForm::SaveData() {
  // Saving the coverages of a contract kept in memory is not defined; the form stays modified.
  if (FModified && FContractRecordSet && FContractRecordSet->MemoryTable() &&
      ContractDetailRecordSet(*FContractRecordSet, ActiveRecNo(), FStorageSchemaName))
    throw Exception(QStringLiteral("TQVContractProductCoverageControlForm.SaveData (rsoMemoryTable in RecordSet.Options) not implemented yet!"));
  // Saves only a modified form whose coverage set is open for a contract with a positive id.
  // rsoNoLoad, set for an unsaved contract, is dropped so later refreshes read the saved rows. The
  // script gets the coverage data after the write and before the commit, so a failing script also
  // leaves the transaction uncommitted.
  if (FModified && FCoverage && FCoverage->Active() && VarToInt64Def(FCoverage->Filters()[0].Value, -1) > 0) {
    FCoverage->SetOptions(FCoverage->Options() & ~int(rsoNoLoad));
    // One transaction: a failed write leaves the stored rows as they were, the changes pending and the
    // form modified, also when a transaction around this one rolls back later (the contract's save).
    TScopedTransaction scope(FCoverage->Database());
    // The weak pointer to FLife keeps a transaction that ends after the form is gone from writing
    // into it.
    scope.OnEnd([this, alive = std::weak_ptr<int>(FLife)](bool ACommitted) {
      if (!ACommitted && alive.lock()) FModified = true;
    });
    FCoverage->SaveData();
    FModified = false;
    const int recNo = ActiveRecNo();
    if (recNo >= 0)
      FContractRecordSet->ExecuteScriptForRecord(recNo, QStringLiteral("DoContractProductCoverageChanged"),
                                                 {DataRecordToVar(FCoverage.get(), TObjectLife(FLife))});
    scope.Commit();
  }
  // Column widths are written on every save, changed or not.
  for (auto& group : FGroupControls) group->CheckAndSaveToSaveSettings(true);
}

void TQVContractProductCoverageControlForm::CancelChanges(bool AReload) {
  // Without open coverage data nothing is cancelled or cleared.
  if (!FCoverageData || !FCoverageData->Active()) return;
  FCoverageData->CancelChanges();
  ClearData();
  if (AReload) LoadRecordSetData();
}

void TQVContractProductCoverageControlForm::ViewPeriodChanged() {
  // Saving first writes the changes made for the old period before the items choose their rows for
  // the new one.
  SaveData();
  // The period is asked afresh after the save: a script run by it may have reloaded the contract.
  for (auto& group : FGroupControls)
    if (group->ViewPeriodChanged()) group->DataSource()->Refresh();
  Q_EMIT Changed();
}
