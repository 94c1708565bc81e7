#pragma once
// The current row of a record set as a column of field edits (caption and editor per field): the fields
// by a list, a catalogue field view (its captions) or a field category. Value lists and look-ups are
// combo boxes of their choices for the row (a form may give a field its own). The edits follow the
// record set's active row and its changes; a user's change edits the row (posted at once with
// PostImmediately when the user confirmed it, else by Post, which a form's SaveFormData calls). A typed
// value goes into the row as its field edit hands it on (TQVFieldEdit: Enter, Tab, a click into the next
// field of the viewer confirm it; a click elsewhere in the window puts it into the row unposted; a loss of
// the window and every move of the focus the program made keep it typed in its editor, a pending change of
// the form). A post the record set's
// OnCheckRecord refuses shows the message and puts the focus on the field named.
#include "host/ui/UiExport.h"

#include "host/data/QVRecordSetControl.h"
#include "host/framework/FieldChoices.h"
#include "host/rtl/Format.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFormLayout;
class TQVCustomRecordSet;
class TQVFieldEdit;
struct TQVFieldCategory;

class NWM_UI_EXPORT TQVDetailViewer : public QWidget, private IQVRecordSetControl {
  Q_OBJECT
public:
  explicit TQVDetailViewer(QWidget* AParent = nullptr);
  ~TQVDetailViewer() override;

  void SetRecordSet(TQVCustomRecordSet* ARecordSet);
  TQVCustomRecordSet* RecordSet() const { return FRecordSet; }
  // The fields shown, in order (a field the set lacks is passed over); empty: every field of the set.
  void SetFields(const QStringList& AFields);
  void SetFieldView(const QString& AView);
  void SetFieldsByCategory(const TQVFieldCategory& ACategory);
  // The whole viewer read-only, one field read-only, a field's own choices (a combo box of them).
  void SetReadOnly(bool AReadOnly);
  bool ReadOnly() const { return FReadOnly; }
  void SetFieldReadOnly(const QString& AField, bool AReadOnly);
  void SetFieldChoices(const QString& AField, const QList<TFieldChoice>& AChoices);
  // The schema's read-only marks (key, row version, read-only fields) are kept unless this is set.
  bool IgnoreReadOnlyMarks = false;
  // Each change the user confirms is posted at once (a value only moved into the row waits for the form).
  bool PostImmediately = false;
  void SetFormatSettings(const TFormatSettings& ASettings);
  // A field's caption in the form's language (schema, field, the caption it would show); captions are
  // taken again by LanguageChanged.
  std::function<QString(const QString& ASchema, const QString& AField, const QString& ACaption)> CaptionTranslator;
  void LanguageChanged();

  // Posts the row the viewer edits; false (message shown, field focused) when refused.
  bool Post();
  // Drops the row's change not stored yet (also Esc, outside dialogs: there Esc closes the dialog with its question).
  void Cancel();
  // Typed text of the viewer's edits not handed to the row yet; handing it on as confirmed (false when a
  // value is refused: shown, the text kept in its editor); dropping it.
  bool HasEditorChange() const;
  // A value handed on unconfirmed (a click elsewhere in the window) waits in the row, not stored yet.
  bool HasHeldChange() const;
  bool CommitEditors();
  void DropEditors();
  // The edit of a field shown, nullptr when not shown.
  TQVFieldEdit* FieldEdit(const QString& AField) const;
  QStringList ShownFields() const;
  // A refusal is shown through this (default: the host's message service).
  std::function<void(const QString& AMessage)> OnError;

Q_SIGNALS:
  // The user changed a field's value (it is in the row).
  void FieldValueChanged(const QString& AField);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  QString ErrorText(const std::exception& AError) const;
  void NotifyRecordSet(int ACode) override;
  void NotifyRecord(int ACode, int ARecNo) override;
  void NotifyFieldChanged(int ARecNo, int AFieldIndex) override;
  void NotifyReset(int ACode, bool ABefore) override;
  void Rebuild();
  // AChanging: the field the user is changing (its edit and every edit's choices stay as they are).
  // AKeepTyped: edits holding typed text keep it (the row is the same).
  void ShowValues(const QString& AChanging = {}, bool AKeepTyped = false);
  void UserChanged(const QString& AField, const QVariant& AValue);
  bool FieldReadOnly(const QString& AField) const;
  void ShowError(const QString& AMessage);
  void Focus(int AFieldIndex);

  TQVCustomRecordSet* FRecordSet = nullptr;
  QStringList FFields;
  QHash<QString, QString> FCaptions;  // lower-case field: a field view's caption
  QHash<QString, QList<TFieldChoice>> FOwnChoices;
  QHash<QString, bool> FFieldReadOnly;
  bool FReadOnly = false;
  bool FShowing = false;
  QString FChanging;  // the field whose user change is being written
  bool FHeld = false;  // a value handed on unconfirmed went into the row
  TFormatSettings FFormat = TFormatSettings::German();
  QFormLayout* FLayout;
  QList<TQVFieldEdit*> FEdits;
};
