/*
 * Holds the multi-detail editor's logic apart from its widget: the look-up items to offer and the
 * writing of link rows. InitializeUIState must run before LookupItems, because Source throws while
 * neither LookupData nor an own set exists. PostEdit applies the chosen AddIDs and DeleteIDs to
 * each selected master row of RecordSet inside one scoped transaction. When no row is selected it
 * uses the current row instead, and afterwards it sets the result to mrOK.
 */
#include "plugins/src/persons-ui/_frmCVBCustomMultiDetailRecordEditor.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QSet>

TfrmCVBCustomMultiDetailRecordEditor::TfrmCVBCustomMultiDetailRecordEditor() = default;
TfrmCVBCustomMultiDetailRecordEditor::~TfrmCVBCustomMultiDetailRecordEditor() = default;

QString TfrmCVBCustomMultiDetailRecordEditor::Text(const QString& AKey) const { return PersonsFormTexts().Text(AKey, FLanguage); }

// The record set's database when there is one, else the host's; the own look-up set and every link
// statement use the same database.
TDatabase& TfrmCVBCustomMultiDetailRecordEditor::Database() const { return RecordSet ? RecordSet->Database() : HostDatabaseRef(); }

TQVCustomRecordSet& TfrmCVBCustomMultiDetailRecordEditor::Source() const {
  if (LookupData) return *LookupData;
  if (!qvrsLookupData) throw Exception(QStringLiteral("Multi-detail editor: no look-up items"));
  return *qvrsLookupData;
}

void TfrmCVBCustomMultiDetailRecordEditor::InitializeUIState() {
  // A given set is only opened when it is inactive; the own set is created anew on each call,
  // replacing an earlier one.
  if (LookupData) {
    if (!LookupData->Active()) LookupData->Open();
    return;
  }
  qvrsLookupData = std::make_unique<TQVCustomRecordSet>(Database(), LookupSchemaName);
  qvrsLookupData->Open();
}

QList<TfrmCVBCustomMultiDetailRecordEditor::TLookupItem> TfrmCVBCustomMultiDetailRecordEditor::LookupItems() const {
  QList<TLookupItem> items;
  const TQVCustomRecordSet& source = Source();
  // The colour column is read only when its name is set and the source has that field; otherwise
  // every item keeps an invalid QColor.
  const bool colour = !LookupItemColorFieldName.isEmpty() && source.IndexOfField(LookupItemColorFieldName) >= 0;
  for (int row = 0; row < source.RecordCount(); ++row) {
    TLookupItem item;
    // An id that is null or does not convert becomes -1.
    item.ID = VarToInt64Def(source.Value(row, QStringLiteral("id")), -1);
    item.Descr = source.Value(row, QStringLiteral("descr")).toString();
    if (colour) {
      const qint64 rgb = VarToInt64Def(source.Value(row, LookupItemColorFieldName), -1);  // -1: no colour
      // The value is taken as a QRgb, whose alpha part fromRgb ignores, so every colour is opaque.
      if (rgb >= 0) item.Color = QColor::fromRgb(QRgb(rgb));
    }
    items << item;
  }
  return items;
}

void TfrmCVBCustomMultiDetailRecordEditor::PostEdit() {
  ApplyToRecordSet();
  // Set only after ApplyToRecordSet returns, so an exception leaves the result at its previous
  // value.
  FModalResult = mrOK;
}

void TfrmCVBCustomMultiDetailRecordEditor::ApplyToRecordSet() {
  if (!RecordSet) return;
  // With nothing selected the current row is used, unless the set is at Eof; for an empty set no
  // row is applied.
  QSet<int> rows(RecordSet->SelectedRecNos().begin(), RecordSet->SelectedRecNos().end());
  if (rows.isEmpty() && !RecordSet->Eof()) rows.insert(RecordSet->RecNo());
  TScopedTransaction transaction(Database());
  // Rows are applied in record order; a row whose id is missing reaches ApplyToRecord as -1 and is
  // skipped there.
  for (int row = 0; row < RecordSet->RecordCount(); ++row)
    if (rows.contains(row)) ApplyToRecord(VarToInt64Def(RecordSet->Value(row, QStringLiteral("id")), -1));
  transaction.Commit();
}

void TfrmCVBCustomMultiDetailRecordEditor::ApplyToRecord(qint64 AMasterID) {
  if (AMasterID < 1) return;
  TClientSQL links(Database(), LookupLinkSchema, csaSelect);
  links.AddField(QStringLiteral("id"));
  links.AddField(LookupLinkFieldName);
  links.Filters().AddFilter(LookupDataLinkFieldName, AMasterID);
  links.Execute();
  // Maps item id to link row id for this master; row[0] is the link id and row[1] the item id, in
  // the order of the AddField calls.
  QHash<qint64, qint64> linked;  // item id -> link row id
  for (const QVariantList& row : links.Rows()) linked.insert(VarToInt64Def(row[1], -1), VarToInt64Def(row[0], -1));
  // Only unlinked items get an insert, and the new link's id from Execute goes into the map. An
  // item in both AddIDs and DeleteIDs is therefore linked and then deleted again.
  for (qint64 item : AddIDs) {
    if (linked.contains(item)) continue;
    TClientSQL insert(Database(), LookupLinkSchema, csaInsert);
    insert.AddField(LookupDataLinkFieldName, AMasterID);
    insert.AddField(LookupLinkFieldName, item);
    linked.insert(item, insert.Execute());
  }
  for (qint64 item : DeleteIDs) {
    const auto it = linked.constFind(item);
    if (it == linked.constEnd()) continue;
    TClientSQL remove(Database(), LookupLinkSchema, csaDelete);
    // The link row is deleted by its own id, not by master and item, so exactly that one row goes.
    remove.Filters().AddFilter(QStringLiteral("id"), *it);
    remove.Execute();
    linked.remove(item);
  }
}
