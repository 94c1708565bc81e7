/*
 * Keeps the parts (the detail record set) filtered to the id of the focused master row. The
 * constructor hooks the master's record change to ShowDetails and the detail's append and edit to
 * a check that a master is focused. ShowDetails re-reads the parts only when that id changed, and
 * posts any pending part first. Deleting a master is split over two events: CheckDelete, on the
 * delete action, either refuses a master that other rows name or opens a transaction in FDeleting
 * and deletes its parts; EndDelete, after the action, commits that transaction only when the
 * delete succeeded.
 */
#include "plugins/src/persons-ui/_NWMMasterDetailSettings.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

TNWMMasterDetailSettings::TNWMMasterDetailSettings(const QString& AMasterSchema, const QString& ADetailSchema, const QString& ALinkField,
                                                   std::function<QString(const QString&)> ATexts)
    : FMaster(std::make_unique<TQVRecordSet>(HostDatabaseRef(), AMasterSchema)),
      FDetail(std::make_unique<TQVRecordSet>(HostDatabaseRef(), ADetailSchema)), FLinkField(ALinkField), FTexts(std::move(ATexts)) {
  FMaster->AddOrder(QStringLiteral("descr"));
  // The link field starts at -1, the id MasterID reports when no master is focused; FVariable
  // keeps the variable's index for ShowDetails.
  FVariable = FDetail->AddSchemaVariable(FLinkField, -1);
  FDetail->SetFilter(FLinkField, -1);
  FMaster->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    if (FMaster->Active()) ShowDetails();
  };
  // CheckDelete may throw to stop the delete; EndDelete gets the action's result afterwards, and
  // the two share FDeleting.
  FMaster->OnAction = [this](TQVCustomRecordSet*, int AAction) {
    if (AAction == rsactDelete) CheckDelete();
  };
  FMaster->OnAfterAction = [this](TQVCustomRecordSet*, int AAction, qint64, bool AResult) {
    if (AAction == rsactDelete) EndDelete(AResult);
  };
  FDetail->OnAction = [this](TQVCustomRecordSet*, int AAction) {
    if (AAction != rsactAppend && AAction != rsactEdit) return;
    // -1 also covers a master still being inserted, which has no id yet, so its parts wait until
    // it is posted.
    if (MasterID() < 0) throw EQVUserMessageException(FTexts(QStringLiteral("IDS_NOMASTER")));
    // A master posted since the parts were read (a new one keeps its row): its parts first.
    if (AAction == rsactAppend) ShowDetails();
  };
}

// The handler is unhooked first because it captures this, so ShowDetails cannot run while the
// object goes; an unfinished delete's transaction is dropped without Commit.
TNWMMasterDetailSettings::~TNWMMasterDetailSettings() {
  FMaster->OnAfterRecordChange = nullptr;
  FDeleting.reset();
}

void TNWMMasterDetailSettings::Open() {
  if (FMaster->Active())
    FMaster->Refresh();
  else
    FMaster->Open();
  // ShowDetails re-reads the parts only when the focused id changed, so a refresh that keeps the
  // same master leaves the parts as they were.
  ShowDetails();
}

void TNWMMasterDetailSettings::Close() {
  FDetail->Close();
  FMaster->Close();
}

qint64 TNWMMasterDetailSettings::MasterID() const {
  // Closed, past the last row, or a new row being inserted without an id: -1; an id value that
  // does not convert also gives -1.
  if (!FMaster->Active() || FMaster->Eof() || FMaster->State() == rsInsert) return -1;
  return VarToInt64Def(FMaster->Value(QStringLiteral("id")), -1);
}

void TNWMMasterDetailSettings::ShowDetails() {
  const qint64 id = MasterID();
  // Moving from master 7 to 7 returns here; moving from 7 to 9 reads the parts of 9.
  if (FDetail->Active() && VarToInt64Def(FDetail->SchemaVariable(FVariable), -1) == id) return;
  // A part being edited or typed is posted while the variable still holds the old id, so it stays
  // with the master it was entered for.
  if (FDetail->State() == rsEdit || FDetail->State() == rsInsert) FDetail->Post();
  FDetail->SetSchemaVariable(FVariable, id);
  FDetail->SetFilter(FLinkField, id);
  if (FDetail->Active())
    FDetail->Refresh();
  else
    FDetail->Open();
}

// Runs one select per field whose look-up is the master's table, in every table except the detail,
// and counts the rows holding AID; a table with two such fields counts a row that names the master
// in both fields twice.
int TNWMMasterDetailSettings::NamingRowCount(qint64 AID) const {
  TDatabase& db = FMaster->Database();
  int count = 0;
  for (const TCatalogueSchema* schema : db.Catalogue().Schemas()) {
    if (schema->Kind != TCatalogueSchema::skTable || schema->Name == FDetail->SchemaName()) continue;
    for (const TCatalogueField& field : schema->Fields) {
      if (field.LookupTable != FMaster->SchemaName()) continue;
      TClientSQL sql(db, schema->Name, csaSelect);
      sql.AddField(schema->KeyField);
      sql.Filters().AddFilter(field.Name, AID);
      sql.Execute();
      count += int(sql.Rows().size());
    }
  }
  return count;
}

// Before the master's row goes: refused while named; else its parts go, in a transaction the delete ends.
void TNWMMasterDetailSettings::CheckDelete() {
  // Any scope left from an earlier delete goes first, so each delete starts without an open
  // transaction.
  FDeleting.reset();
  const qint64 id = MasterID();
  // No id (nothing focused or a new row): no check is made and no parts are deleted.
  if (id < 0) return;
  const int naming = NamingRowCount(id);
  if (naming > 0)
    throw EQVUserMessageException(
        FTexts(QStringLiteral("IDS_MASTERNAMED")).arg(FMaster->Value(QStringLiteral("descr")).toString()).arg(naming));
  // The scope stays open in FDeleting after this returns, so the master's own delete runs inside
  // it and EndDelete settles both.
  FDeleting = std::make_unique<TScopedTransaction>(FMaster->Database());
  try {
    TClientSQL sql(FMaster->Database(), FDetail->SchemaName(), csaDelete);
    sql.Filters().AddFilter(FLinkField, id);
    sql.Execute();
  } catch (...) {
    FDeleting.reset();
    throw;
  }
}

void TNWMMasterDetailSettings::EndDelete(bool ADone) {
  if (!FDeleting) return;
  // Moved out first, so FDeleting is empty even when Commit throws.
  std::unique_ptr<TScopedTransaction> scope = std::move(FDeleting);
  if (ADone) scope->Commit();
  // Left without Commit: the parts are back.
}
