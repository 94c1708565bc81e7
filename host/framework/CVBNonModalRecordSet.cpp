/*
 * Provides a record set that an editor can show without blocking, a host that hands out such sets
 * per key, and an editor's view of one set. The host keeps one cached set per key and owns every
 * set it creates. When the cached set is held by an open editor, the host creates an extra,
 * uncached set that frees itself once its editor closes. ExecuteAction opens the main interface's
 * record editor on the set and tracks whether that editor is open. TCVBRecordEditor keeps its
 * designer form in the set's FDesignerForm, so a later editor with the same identifier re-uses the
 * form.
 */
#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/FieldChoices.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/framework/QVFormDesigner.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <algorithm>

TCVBNonModalRecordSet::TCVBNonModalRecordSet(TDatabase& ADb) : TQVRecordSet(ADb) {}
// The form's objects follow this set's rows: they go before the set.
TCVBNonModalRecordSet::~TCVBNonModalRecordSet() { FDesignerForm.reset(); }

void TCVBNonModalRecordSet::DoFieldChanged(int RecNo, int FieldIndex) {
  TQVRecordSet::DoFieldChanged(RecNo, FieldIndex);
  // The script hook runs after the base class has handled the change, with the changed field's
  // index.
  ExecuteScriptForRecord(RecNo, QStringLiteral("DoFieldValueChanged"), {FieldIndex});
}

void TCVBNonModalRecordSet::InitByDBID(int AAction, qint64 ADBID) {
  // A pending edit or insert is dropped before the set reopens on the new row.
  if (State() == rsEdit || State() == rsInsert)
    Cancel();
  Close();
  Filters().Clear();
  // Adding filters on id -1, which opens no stored row, so AppendRow below starts from an empty
  // set.
  Filters().AddFilter(QStringLiteral("id"), AAction == rsaAdd ? qint64(-1) : ADBID);
  Open();
  if (AAction != rsaAdd) {
    if (RecordCount() == 0)
      throw Exception(QStringLiteral("Record set \"%1\": there is no row %2 to edit").arg(SchemaName()).arg(ADBID));
    First();
    return;
  }
  AppendRow();  // writes the schema variables
  // Each default is passed to the script as a "name=value" line, but is written only into fields
  // the set actually has.
  LoadDefaultValues([this, AAction] {
    QStringList defaults;
    for (auto it = DefaultValues.begin(); it != DefaultValues.end(); ++it) {
      defaults.append(it.key() + u'=' + VarToStr(it.value()));
      if (IndexOfField(it.key()) >= 0)
        SetValue(it.key(), it.value());
    }
    ExecuteScriptForRecord(RecNo(), QStringLiteral("DoRecordDefaultValuesLoaded"), {defaults.join(u'\n'), AAction, false});
  });
  DefaultValuesLoaded();
  DoDefaultValuesLoaded(RecNo());
}

qint64 TCVBNonModalRecordSet::ActiveRowID() const {
  // A set with 3 rows at RecNo 3 answers the inserted row's id while inserting and -1 in browse
  // mode.
  if (!Active() || RecNo() < 0 || (RecNo() >= RecordCount() && State() != rsInsert))
    return -1;
  return VarToInt64Def(Value(QStringLiteral("id")), -1);
}

bool TCVBNonModalRecordSet::ExecuteAction(int AAction, const TRecordSetActionPositionSender* ASender, int AModal,
                                          const std::function<void(bool)>& AFinishEvent) {
  Q_UNUSED(AAction);
  IMainInterface* main = HostMainInterface();
  IRecordEditorService* editor = main ? main->RecordEditor() : nullptr;
  if (!editor)
    return false;
  // The guard's destructor decrements on every exit, exceptions included, so FExecuting counts
  // ExecuteAction calls still running.
  struct TExecuting {
    int& Count;
    ~TExecuting() { --Count; }
  } executing{++FExecuting};
  // A modal editor neither sets FEditorOpen nor reaches OnEditorClosed.
  if (AModal != rsmNonModal)
    return editor->EditRecord(*this, ASender, AModal, [AFinishEvent](bool ASaved) {
      if (AFinishEvent)
        AFinishEvent(ASaved);
    });
  FEditorOpen = true;
  // If the editor closes while EditRecord is still running, FExecuting is still above 0, so
  // OnEditorClosed is skipped for that close.
  const bool shown = editor->EditRecord(*this, ASender, AModal, [this, AFinishEvent](bool ASaved) {
    FEditorOpen = false;
    if (AFinishEvent)
      AFinishEvent(ASaved);
    // Last: the host may free this set here.
    if (OnEditorClosed && FExecuting == 0)
      OnEditorClosed(this);
  });
  if (!shown)
    FEditorOpen = false;
  return shown;
}

TCVBNonModalRecordSetHost::~TCVBNonModalRecordSetHost() = default;

TCVBNonModalRecordSet* TCVBNonModalRecordSetHost::GetRecordSet(qint64 AKey, bool& AFromCache) {
  TCVBNonModalRecordSet* kept = FCached.value(AKey);
  // A cached set is handed out again only while no editor holds it.
  AFromCache = kept && !kept->EditorOpen();
  if (AFromCache)
    return kept;
  // FOwned owns every set created; FCached only points into it.
  FOwned.push_back(CreateRecordSet());
  TCVBNonModalRecordSet* created = FOwned.back().get();
  // The first set for a key becomes the cached one; any later set for that key releases itself
  // when its editor closes.
  if (!kept) {
    FCached.insert(AKey, created);
  } else {
    // The kept set is held by an open editor: this one lives until its own editor closes.
    created->OnEditorClosed = [this](TCVBNonModalRecordSet* ASender) { Release(ASender); };
  }
  return created;
}

bool TCVBNonModalRecordSetHost::IsCached(const TCVBNonModalRecordSet* ARecordSet) const {
  for (auto it = FCached.begin(); it != FCached.end(); ++it)
    if (it.value() == ARecordSet)
      return true;
  return false;
}

void TCVBNonModalRecordSetHost::Release(TCVBNonModalRecordSet* ARecordSet) {
  // Null and cached sets are never freed here; only Clear frees a cached set.
  if (!ARecordSet || IsCached(ARecordSet))
    return;
  const auto it = std::find_if(FOwned.begin(), FOwned.end(), [&](const auto& AOwned) { return AOwned.get() == ARecordSet; });
  if (it != FOwned.end())
    FOwned.erase(it);
}

void TCVBNonModalRecordSetHost::Clear() {
  // The map is emptied before the sets it points to are destroyed.
  FCached.clear();
  FOwned.clear();
}

TCVBRecordEditor::TCVBRecordEditor(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender)
    : FRecordSet(ARecordSet) {
  // A field becomes read-only only if the set has it and the sender does not also list it among
  // its editable Fields.
  if (ASender)
    for (const QString& field : ASender->ReadOnlyFields)
      if (FRecordSet.IndexOfField(field) >= 0 && !ASender->Fields.contains(field, Qt::CaseInsensitive))
        FReadOnlyFields.append(field);
  if (ASender && !ASender->Fields.isEmpty()) {
    FFields = ASender->Fields;
  } else {
    const TCatalogueSchema* schema = FRecordSet.Database().Catalogue().FindSchema(FRecordSet.SchemaName());
    for (int i = 0; i < FRecordSet.FieldCount(); ++i) {
      const QString name = FRecordSet.FieldName(i);
      // With a catalogue schema the host's own fields are hidden; without one, only id and the row
      // version field are hidden.
      if (schema ? !IsHostField(*schema, name) : name != QStringLiteral("id") && name != TCatalogueSchema::RowVersionField())
        FFields.append(name);
    }
  }
  LoadDesignerForm();
}

void TCVBRecordEditor::LoadDesignerForm() {
  int item = -1;
  TQVFormDesignerClient* client = TQVFormDesignerClient::FindByIdentifier(FRecordSet.FormDesignerIdentifier, item);
  if (!client)
    return;
  const QString mainTable = client->Items[item].MainTable;
  const int action = FRecordSet.State() == rsInsert ? rsaAdd : rsaEdit;
  std::unique_ptr<TQVDesignerForm>& form = FRecordSet.FDesignerForm;
  // The kept form is re-used only if its identifier still matches, compared case-insensitively.
  const bool reUse = form && form->Identifier().compare(FRecordSet.FormDesignerIdentifier, Qt::CaseInsensitive) == 0;
  if (!reUse)
    form = std::make_unique<TQVDesignerForm>(FRecordSet.FormDesignerIdentifier, mainTable);
  if (mainTable.isEmpty())
    form->ClearMainData();
  else
    form->SetMainData(FRecordSet, dmDataEntry);
  if (reUse) {
    client->ReUseLoadedForm(item, *form, action);
    return;
  }
  try {
    client->LoadForm(item, *form, action);
  } catch (...) {
    form.reset(); // a form half loaded is not kept for the next editor
    throw;
  }
}

TQVDesignerForm* TCVBRecordEditor::Form() const {
  TQVDesignerForm* form = FRecordSet.FDesignerForm.get();
  int item = -1;
  // Null when no form is kept, no client knows the identifier, or the identifier changed after the
  // form was loaded.
  if (!form || !TQVFormDesignerClient::FindByIdentifier(FRecordSet.FormDesignerIdentifier, item) ||
      form->Identifier().compare(FRecordSet.FormDesignerIdentifier, Qt::CaseInsensitive) != 0)
    return nullptr;
  return form;
}

bool TCVBRecordEditor::PrintForm(const QString& ATemplateName, bool ARecNoOnly) {
  int item = -1;
  TQVFormDesignerClient* client = TQVFormDesignerClient::FindByIdentifier(FRecordSet.FormDesignerIdentifier, item);
  if (!client || !Form())
    return false;
  bool printed = false;
  client->PrintForm(item, *Form(), ARecNoOnly, ATemplateName, printed);
  return printed;
}

void TCVBRecordEditor::EnsureEditing() {
  // The set switches to edit mode on the first write; an insert already in progress is left as it
  // is.
  if (FRecordSet.State() == rsBrowse)
    FRecordSet.Edit();
}

void TCVBRecordEditor::SetValue(const QString& AField, const QVariant& AValue) {
  EnsureEditing();
  FRecordSet.SetValue(AField, AValue);
}

QList<TFieldChoice> TCVBRecordEditor::Choices(const QString& AField) const {
  if (!FieldHasChoices(FRecordSet, AField))
    return {};
  // At Eof or on an inactive set, the choices are asked for with row -1.
  const int recNo = FRecordSet.Active() && !FRecordSet.Eof() ? FRecordSet.RecNo() : -1;
  return FieldChoices(FRecordSet, recNo, AField);
}

qint64 TCVBRecordEditor::Post() {
  // Posts only a pending edit or insert; the answer is the row's id, or -1 by the rules of
  // ActiveRowID.
  if (FRecordSet.State() == rsEdit || FRecordSet.State() == rsInsert)
    FRecordSet.Post();
  return FRecordSet.ActiveRowID();
}

void TCVBRecordEditor::Cancel() { FRecordSet.Cancel(); }
