/*
 * Shows the fields of a record set's current row as one labelled TQVFieldEdit per field in a form
 * layout, and writes the user's changes back. The viewer registers as a control of its record set
 * and follows it through the Notify methods, which rebuild the edits or refresh them through
 * ShowValues. A change goes from an edit's ValueChanged through UserChanged to the record set.
 * Meanwhile FChanging names that field so refreshes caused by field rules leave it alone, and
 * FShowing keeps values the viewer sets itself from counting as the user's. A change its edit has
 * not confirmed is held until Post, Cancel or another row.
 */
#include "host/ui/QVDetailViewer.h"
#include "host/ui/FormErrors.h"
#include "host/data/DatabaseRefusal.h"
#include <QKeyEvent>
#include <QRegularExpression>

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/TypedNumbers.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordSetModel.h"

#include <QDate>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>

TQVDetailViewer::TQVDetailViewer(QWidget* AParent) : QWidget(AParent), FLayout(new QFormLayout(this)) {
  // The user's date and number formats, as every other view of the host shows them.
  if (IMainInterface* main = HostMainInterface()) FFormat = main->FormatSettings();
}

TQVDetailViewer::~TQVDetailViewer() {
  // Unregistered so the record set stops notifying a viewer that is gone.
  if (FRecordSet) FRecordSet->UnRegisterControl(this);
}

void TQVDetailViewer::SetRecordSet(TQVCustomRecordSet* ARecordSet) {
  // The same record set again is neither registered twice nor rebuilt.
  if (FRecordSet == ARecordSet) return;
  if (FRecordSet) FRecordSet->UnRegisterControl(this);
  FRecordSet = ARecordSet;
  if (FRecordSet) FRecordSet->RegisterControl(this);
  Rebuild();
}

void TQVDetailViewer::SetFields(const QStringList& AFields) {
  FFields = AFields;
  // Captions come only from a field view; a plain list uses the record set's own captions, and an
  // empty list shows every field.
  FCaptions.clear();
  Rebuild();
}

void TQVDetailViewer::SetFieldView(const QString& AView) {
  if (!FRecordSet) throw Exception(QStringLiteral("The detail viewer has no record set to show the field view \"%1\"").arg(AView));
  const TCatalogueFieldView* view = FRecordSet->Database().Catalogue().FieldView(AView);
  if (!view) throw Exception(QStringLiteral("There is no field view \"%1\"").arg(AView));
  FFields.clear();
  FCaptions.clear();
  for (const TCatalogueField& field : view->Fields) {
    FFields << field.Name;
    // Keyed in lower case, as Rebuild looks captions up that way.
    if (!field.Caption.isEmpty()) FCaptions.insert(field.Name.toLower(), field.Caption);
  }
  Rebuild();
}

void TQVDetailViewer::SetFieldsByCategory(const TQVFieldCategory& ACategory) { SetFields(ACategory.Fields()); }

void TQVDetailViewer::SetReadOnly(bool AReadOnly) {
  FReadOnly = AReadOnly;
  // Re-applies read-only to every edit while keeping text the user is still typing.
  ShowValues({}, true);
}

void TQVDetailViewer::SetFieldReadOnly(const QString& AField, bool AReadOnly) {
  FFieldReadOnly.insert(AField.toLower(), AReadOnly);
  ShowValues({}, true);
}

void TQVDetailViewer::SetFieldChoices(const QString& AField, const QList<TFieldChoice>& AChoices) {
  // Kept by lower-case name so the choices outlive a Rebuild and take precedence over the record
  // set's look-ups in ShowValues.
  FOwnChoices.insert(AField.toLower(), AChoices);
  if (TQVFieldEdit* edit = FieldEdit(AField)) edit->SetChoices(AChoices);
}

void TQVDetailViewer::LanguageChanged() { Rebuild(); }

void TQVDetailViewer::SetFormatSettings(const TFormatSettings& ASettings) {
  FFormat = ASettings;
  for (TQVFieldEdit* edit : FEdits) edit->SetFormatSettings(ASettings);
}

TQVFieldEdit* TQVDetailViewer::FieldEdit(const QString& AField) const {
  for (TQVFieldEdit* edit : FEdits)
    if (edit->FieldName().compare(AField, Qt::CaseInsensitive) == 0) return edit;
  return nullptr;
}

QStringList TQVDetailViewer::ShownFields() const {
  QStringList fields;
  for (TQVFieldEdit* edit : FEdits) fields << edit->FieldName();
  return fields;
}

void TQVDetailViewer::Rebuild() {
  while (FLayout->rowCount() > 0) FLayout->removeRow(0);
  FEdits.clear();
  // Without an open record set the viewer stays empty; opening the set later rebuilds it through
  // the notifications.
  if (!FRecordSet || !FRecordSet->Active()) return;
  QStringList fields = FFields;
  if (fields.isEmpty())
    for (int i = 0; i < FRecordSet->FieldCount(); ++i) fields << FRecordSet->FieldName(i);
  for (const QString& name : fields) {
    const int index = FRecordSet->IndexOfField(name);
    if (index < 0) continue;
    TCatalogueField field = FRecordSet->Field(index);
    if (const QString caption = FCaptions.value(name.toLower()); !caption.isEmpty()) field.Caption = caption;
    // The translator gets the view's caption when one was set, otherwise the field's own.
    if (CaptionTranslator) field.Caption = CaptionTranslator(FRecordSet->SchemaName(), field.Name, field.Caption);
    auto* edit = new TQVFieldEdit(field, {}, this);
    edit->setObjectName(QStringLiteral("edt_") + field.Name);
    edit->SetFormatSettings(FFormat);
    // The caption goes into the form's label column.
    QLabel* caption = edit->CaptionLabel();
    // The label is reparented to the viewer so the form layout can place it in its label column.
    caption->setParent(this);
    FLayout->addRow(caption, edit);
    connect(edit, &TQVFieldEdit::ValueChanged, this, [this, fieldName = field.Name](const QVariant& AValue) { UserChanged(fieldName, AValue); });
    FEdits << edit;
  }
  ShowValues();
}

bool TQVDetailViewer::FieldReadOnly(const QString& AField) const {
  if (FReadOnly || FFieldReadOnly.value(AField.toLower())) return true;
  // A row being inserted has no row number yet, so -1 is passed.
  const int row = FRecordSet->State() == rsInsert ? -1 : FRecordSet->RecNo();
  if (FRecordSet->ReadOnly() || !FRecordSet->IsRecordUserWriteable(row)) return true;
  // Skips only the catalogue marks below; the viewer's, the record set's and the row's own
  // read-only still apply.
  if (IgnoreReadOnlyMarks) return false;
  const TCatalogueSchema& schema = FRecordSet->Database().Catalogue().Schema(FRecordSet->SchemaName());
  const TCatalogueField& field = FRecordSet->Field(FRecordSet->IndexOfField(AField));
  return field.Kind == TCatalogueField::ReadOnlyKind || AField.compare(schema.KeyField, Qt::CaseInsensitive) == 0 ||
         AField.compare(TCatalogueSchema::RowVersionField(), Qt::CaseInsensitive) == 0;
}

void TQVDetailViewer::ShowValues(const QString& AChanging, bool AKeepTyped) {
  if (!FRecordSet) return;
  // A current row exists while inserting or while the set is not past its end; without one, every
  // edit is cleared and made read-only.
  const bool row = FRecordSet->Active() && (FRecordSet->State() == rsInsert || !FRecordSet->Eof());
  FShowing = true;
  for (TQVFieldEdit* edit : FEdits) {
    const QString& name = edit->FieldName();
    const TCatalogueField& field = FRecordSet->Field(FRecordSet->IndexOfField(name));
    // During the user's change only the other fields' values are refreshed, and not where the user
    // has typed; choices and read-only wait for the next full refresh.
    if (!AChanging.isEmpty()) {
      // While the user's change is written, field rules may change other fields.
      if (name.compare(AChanging, Qt::CaseInsensitive) != 0 && !edit->HasTypedChange())
        edit->SetValue(EditValue(FRecordSet->Value(name), field.Type == TDbType::DateTime, field.DateKind == TDateKind::Date));
      continue;
    }
    // Choices follow the row (look-ups narrowed for it).
    if (const auto own = FOwnChoices.constFind(name.toLower()); own != FOwnChoices.cend()) edit->SetChoices(*own);
    else if (row && FieldHasChoices(*FRecordSet, name)) edit->SetChoices(FieldChoices(*FRecordSet, FRecordSet->RecNo(), name));
    if (!AKeepTyped || !edit->HasTypedChange())
      edit->SetValue(row ? EditValue(FRecordSet->Value(name), field.Type == TDbType::DateTime, field.DateKind == TDateKind::Date) : QVariant());
    edit->SetReadOnly(!row || FieldReadOnly(name));
  }
  FShowing = false;
}

void TQVDetailViewer::UserChanged(const QString& AField, const QVariant& AValue) {
  if (FShowing || !FRecordSet || !FRecordSet->Active()) return;
  QVariant value = AValue;
  // A date edit gives a QDate: an empty one becomes null, any other a date-time, as the record set
  // stores it.
  if (value.typeId() == QMetaType::QDate) value = value.toDate().isNull() ? QVariant() : QVariant(QDateToDateTime(value.toDate()));
  FChanging = AField;
  TQVFieldEdit* edit = FieldEdit(AField);
  // A choice is confirmed as it is made; a typed value as its edit tells.
  const bool confirmed = !edit || edit->ChangeConfirmed();
  try {
    // A number typed as text is read in the user's formats, naming the field as the viewer shows it.
    if (edit) value = TypedFieldValue(FRecordSet->Field(FRecordSet->IndexOfField(AField)), value, edit->CaptionLabel()->text());
    // A browsing row is put into edit before the value is set.
    if (FRecordSet->State() == rsBrowse) FRecordSet->Edit();
    FRecordSet->SetValue(AField, value);
  } catch (const Exception& e) {
    FChanging.clear();
    if (edit && edit->TypedKind()) {
      // The typed text stays in its editor for correcting, still pending.
      edit->KeepTyped();
      ShowError(ErrorText(e));
      return;
    }
    ShowError(ErrorText(e));
    // The re-show is queued, so the stored values come back once control returns to the event
    // loop, after the edit that emitted the change has returned.
    QMetaObject::invokeMethod(this, [this] { ShowValues({}, true); }, Qt::QueuedConnection);
    return;
  }
  // An unconfirmed change is held for a later Post; a confirmed one is posted at once only when
  // PostImmediately is set.
  if (!confirmed) FHeld = true;
  else if (PostImmediately) Post();
  FChanging.clear();
  Q_EMIT FieldValueChanged(AField);
}

bool TQVDetailViewer::Post() {
  if (!FRecordSet || (FRecordSet->State() != rsEdit && FRecordSet->State() != rsInsert)) return true;
  try {
    FRecordSet->Post();
    FHeld = false;
    return true;
  } catch (const ERecordCheckError& e) {
    ShowError(ErrorText(e));
    // A check error names its field by index and a refusal by name; either moves the focus to that
    // field's edit.
    Focus(e.FieldIndex());
  } catch (const EDatabaseRefusal& e) {
    ShowError(ErrorText(e));
    if (!e.Field().isEmpty()) Focus(FRecordSet->IndexOfField(e.Field()));
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    ShowError(ErrorText(e));
  }
  return false;
}

void TQVDetailViewer::Cancel() {
  FHeld = false;
  // Typed text is dropped first, so the re-show below puts the stored values into every edit.
  for (TQVFieldEdit* edit : FEdits) edit->DropText();
  if (FRecordSet && (FRecordSet->State() == rsEdit || FRecordSet->State() == rsInsert)) FRecordSet->Cancel();
  ShowValues();
}

bool TQVDetailViewer::HasHeldChange() const {
  // True only while the record set really has an unposted change.
  return FHeld && FRecordSet && FRecordSet->Active() && (FRecordSet->State() == rsEdit || FRecordSet->State() == rsInsert) && FRecordSet->Modified();
}

bool TQVDetailViewer::HasEditorChange() const {
  for (const TQVFieldEdit* edit : FEdits)
    if (edit->HasTypedChange()) return true;
  return false;
}

bool TQVDetailViewer::CommitEditors() {
  // Iterates a copy, as each commit runs UserChanged and what follows may change FEdits. It stops
  // at the first edit whose text could not be taken, leaving that text pending.
  for (TQVFieldEdit* edit : QList<TQVFieldEdit*>(FEdits)) {
    edit->CommitText(true);
    if (edit->HasTypedChange()) return false;
  }
  return true;
}

void TQVDetailViewer::DropEditors() {
  for (TQVFieldEdit* edit : FEdits) edit->DropText();
}

// The field named as its edit is captioned here.
QString TQVDetailViewer::ErrorText(const std::exception& AError) const {
  return FormErrorText(AError, [this](const QString&, const QString& AField) {
    const TQVFieldEdit* edit = FieldEdit(AField);
    // The label's trailing colon is cut, so "Amount:" names the field "Amount"; a field with no
    // edit here gives an empty name.
    return edit ? edit->CaptionLabel()->text().remove(QRegularExpression(QStringLiteral(":\\s*$"))) : QString();
  });
}

void TQVDetailViewer::keyPressEvent(QKeyEvent* AEvent) {
  // Esc drops the row's change not stored yet (a field's typing is dropped by its edit first). In a
  // dialog Esc is the dialog's: it closes with its question, and its row stays whole until then.
  if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier && FRecordSet && !qobject_cast<QDialog*>(window()) &&
      (FRecordSet->State() == rsEdit || FRecordSet->State() == rsInsert)) {
    Cancel();
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void TQVDetailViewer::Focus(int AFieldIndex) {
  // A negative index (no field) moves no focus.
  if (AFieldIndex < 0 || !FRecordSet) return;
  if (TQVFieldEdit* edit = FieldEdit(FRecordSet->FieldName(AFieldIndex))) edit->setFocus();
}

void TQVDetailViewer::ShowError(const QString& AMessage) {
  // OnError takes precedence over the host's message window; with neither, nothing is shown.
  if (OnError) OnError(AMessage);
  else if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, AMessage);
}

void TQVDetailViewer::NotifyRecordSet(int ACode) {
  if (ACode == rsnFreed) {
    // The record set is gone, so the pointer is dropped without unregistering and the edits are
    // removed.
    FRecordSet = nullptr;
    while (FLayout->rowCount() > 0) FLayout->removeRow(0);
    FEdits.clear();
  } else if (ACode == rsnOpened || ACode == rsnClosed) {
    Rebuild();
  }
}

void TQVDetailViewer::NotifyRecord(int ACode, int ARecNo) {
  Q_UNUSED(ARecNo);
  // Another row: its values; the same row written or read again: typed text stays in its editor.
  if (ACode == rnActiveChanged) FHeld = false;
  if (ACode == rnActiveChanged) ShowValues(FChanging);
  else if (ACode == rnRowUpdated) ShowValues(FChanging, true);
}

void TQVDetailViewer::NotifyFieldChanged(int ARecNo, int AFieldIndex) {
  Q_UNUSED(AFieldIndex);
  // Only changes to the shown row cause a refresh, and none while the viewer is setting values
  // itself.
  if (!FShowing && FRecordSet && ARecNo == FRecordSet->RecNo()) ShowValues(FChanging, true);
}

void TQVDetailViewer::NotifyReset(int ACode, bool ABefore) {
  if (ABefore) return;
  // The fields are known once the rows are read.
  if (ACode == rrOpen || ACode == rrClose || FEdits.isEmpty()) Rebuild();
  else ShowValues();
}
