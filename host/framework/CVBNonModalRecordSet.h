#pragma once
// Record sets that editor windows work on, possibly while the user goes on elsewhere (non-modal), and
// the host that hands them out by key, keeping one per key for reuse.
//
// The editor itself is a service of the main interface (IRecordEditorService): the desktop client puts
// its window over it; the server and the command line offer none, so every action answers false there.
#include "host/data/QVRecordSet.h"
#include "host/framework/FieldChoices.h"
#include "host/framework/FrameworkExport.h"
#include "host/framework/RecordEditorService.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class TQVDesignerForm;

// The actions the callers use: 3 adds a row, 5 edits one.
enum TRecordSetAction { rsaAdd = 3, rsaEdit = 5 };
// Modal types: 2 opens the editor non-modally; every other type edits modally.
enum TRSActionModalType { rsmModal = 0, rsmNonModal = 2 };

// Where the editor opens and which fields it shows (none: every field); with AOnlyItsFields the editor
// offers those fields alone. ReadOnlyFields are shown above them for the reader, not to be changed.
struct TRecordSetActionPositionSender {
  int X = 0;
  int Y = 0;
  QStringList Fields;
  bool OnlyItsFields = false;
  QStringList ReadOnlyFields;
};

class NWM_FRAMEWORK_EXPORT TCVBNonModalRecordSet : public TQVRecordSet {
public:
  explicit TCVBNonModalRecordSet(TDatabase& ADb);
  ~TCVBNonModalRecordSet() override;

  // Schema variables (the record set's own, AddSchemaVariable/SetSchemaVariable): a new row takes each in
  // its field of that name.
  QVariantMap DefaultValues;  // further values of a new row, by field name
  QString FormDesignerIdentifier;

  // Action 5: the row of ADBID, current; action 3: no rows read, a new row holding the schema variables'
  // values and the default values (written while the row's state says its defaults are loading), then the
  // record script event "DoRecordDefaultValuesLoaded" (defaults as "name=value" lines, action, overwrite
  // False) in the same state.
  void InitByDBID(int AAction, qint64 ADBID);
  // Opens the editor through the main interface's record editor; false without one.
  bool ExecuteAction(int AAction, const TRecordSetActionPositionSender* ASender, int AModal,
                     const std::function<void(bool ASaved)>& AFinishEvent);
  bool EditorOpen() const { return FEditorOpen; }
  // The id of the active row (the new row's once it is saved), -1 when none.
  qint64 ActiveRowID() const;
  // Called when a non-modal editor of this set has closed, after the finish event.
  std::function<void(TCVBNonModalRecordSet* Sender)> OnEditorClosed;
  // The designed form a record editor loaded for this set, kept with it: the next editor of the set
  // re-uses it. nullptr before.
  TQVDesignerForm* DesignerForm() const { return FDesignerForm.get(); }

protected:
  virtual void DoDefaultValuesLoaded(int RecNo) { Q_UNUSED(RecNo); }
  // After the field-changed event, the record script event "DoFieldValueChanged" (field index).
  void DoFieldChanged(int RecNo, int FieldIndex) override;

private:
  bool FEditorOpen = false;
  int FExecuting = 0;
  std::unique_ptr<TQVDesignerForm> FDesignerForm;
  friend class TCVBRecordEditor;
};

class NWM_FRAMEWORK_EXPORT TCVBNonModalRecordSetHost {
public:
  explicit TCVBNonModalRecordSetHost(TDatabase& ADb) : FDb(ADb) {}
  virtual ~TCVBNonModalRecordSetHost();

  // The set kept for AKey, or a new one kept for it (AFromCache says which). While an editor holds the
  // kept set, a new set is handed out that is not kept: it is freed when its editor closes (or by
  // Release), so two editors never share one set.
  TCVBNonModalRecordSet* GetRecordSet(qint64 AKey, bool& AFromCache);
  bool IsCached(const TCVBNonModalRecordSet* ARecordSet) const;
  // Frees a set the host does not keep; a kept one stays.
  void Release(TCVBNonModalRecordSet* ARecordSet);
  void Clear();

protected:
  virtual std::unique_ptr<TCVBNonModalRecordSet> CreateRecordSet() { return std::make_unique<TCVBNonModalRecordSet>(FDb); }
  TDatabase& FDb;

private:
  QHash<qint64, TCVBNonModalRecordSet*> FCached;
  std::vector<std::unique_ptr<TCVBNonModalRecordSet>> FOwned;
};

// A record editor as a plain class: the fields the editor shows, their values, the look-up choices,
// post and cancel. The desktop window and scripted tests drive it alike. A set with a form-designer
// identifier that a living designer client holds gets its designed form: loaded by the first editor,
// re-used by the next ones, its main data the edited set in data-entry mode (none when the client's
// item names no main table).
class NWM_FRAMEWORK_EXPORT TCVBRecordEditor {
public:
  TCVBRecordEditor(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender);
  const QStringList& Fields() const { return FFields; }
  // Fields shown, not to be changed: the sender's read-only fields the record set has.
  const QStringList& ReadOnlyFields() const { return FReadOnlyFields; }
  QVariant Value(const QString& AField) const { return FRecordSet.Value(AField); }
  void SetValue(const QString& AField, const QVariant& AValue);
  // What the field may be set to in the current row (FieldChoices): its value list in the active language,
  // or the rows of its look-up the user may see that the look-up handler a module declared for the field
  // (if any) allows. Empty for a field without choices.
  QList<TFieldChoice> Choices(const QString& AField) const;
  // Stores the row; answers its id.
  qint64 Post();
  void Cancel();
  TCVBNonModalRecordSet& RecordSet() { return FRecordSet; }
  // The designed form of the set, nullptr when no living client holds the set's identifier.
  TQVDesignerForm* Form() const;
  // Prints the designed form through its client: whether it was printed (false without a form).
  bool PrintForm(const QString& ATemplateName, bool ARecNoOnly = true);

private:
  void EnsureEditing();
  void LoadDesignerForm();

  TCVBNonModalRecordSet& FRecordSet;
  QStringList FFields;
  QStringList FReadOnlyFields;
};
