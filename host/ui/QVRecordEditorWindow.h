#pragma once
// The desktop record editor: a window over TCVBRecordEditor with a field edit per field, behind the main
// interface's record-editor service. OK stores the row (a failed save keeps the window open with every
// change); Cancel, Esc and closing the window end it with 2, asking first when the user changed a value
// (Yes: as OK; No: dropped; Cancel: the window stays). Its captions follow the
// user's switch of language.
#include "host/ui/UiExport.h"

#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/RecordEditorService.h"

#include <QDialog>
#include <QList>
#include <memory>

class TQVFieldEdit;
class TQVDesignedFormEditor;
class TQVDesignedFormWidget;
class QLabel;
class QPushButton;
class QVBoxLayout;

class NWM_UI_EXPORT TQVRecordEditorWindow : public QDialog {
  Q_OBJECT
public:
  TQVRecordEditorWindow(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, QWidget* AParent = nullptr);
  ~TQVRecordEditorWindow() override;

  TCVBRecordEditor& Editor() { return FEditor; }
  TQVFieldEdit* FieldEdit(const QString& AField) const;
  // The last save's error, shown in the window; empty after a save that succeeded.
  QString LastError() const { return FLastError; }
  // Why the row is shown read-only (the table's write right the user lacks), empty when it may be changed.
  QString ReadOnlyReason() const { return FReadOnlyReason; }
  // The designed form shown below the fields (nullptr when the row has none or no definition applies).
  TQVDesignedFormEditor* DesignedForm() const { return FDesigned.get(); }
  TQVDesignedFormWidget* DesignedFormWidget() const { return FDesignedWidget; }

  // The user changed a value (typed text not handed on yet included).
  bool HasPendingChanges() const;
  void accept() override;
  void reject() override;

private:
  void ShowValues();
  // The value an edit hands over as the field takes it (a date as a date-time, a typed number read in the
  // user's formats); raises naming the field when it is no number.
  QVariant TypedValue(TQVFieldEdit* AEdit, const QVariant& AValue);
  // The window's title, the fields' captions and choices (value lists, look-ups) and the buttons in the
  // active language.
  void ApplyLanguage();
  // The window's size: the fields' own, at most nine tenths of the screen (the fields then scroll).
  void FitToScreen(QWidget* AContent, QWidget* AButtons);
  // Designed forms: the definition applied to the editor's form, the fields shown, the form's widgets,
  // OK and cancel through the designed form.
  void LoadDesignedForm();
  QStringList ShownFields() const;
  void AddDesignedForm(QVBoxLayout* ALayout);
  void PostAll();
  void CancelAll();

  TCVBRecordEditor FEditor;
  QList<TQVFieldEdit*> FEdits;
  QLabel* FError;
  QLabel* FReadOnly;
  QPushButton* FOk = nullptr;
  QString FReadOnlyReason;
  QString FSchemaName;
  QString FLastError;
  bool FShowing = false;
  bool FChanged = false;
  std::unique_ptr<TQVDesignedFormEditor> FDesigned;
  TQVDesignedFormWidget* FDesignedWidget = nullptr;
};

// The service the desktop client installs (IMainInterface::RecordEditor).
class NWM_UI_EXPORT TQtRecordEditorService : public IRecordEditorService {
public:
  bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int AModal,
                  const std::function<void(bool ASaved)>& AOnClose) override;
};
