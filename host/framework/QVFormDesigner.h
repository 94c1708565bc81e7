#pragma once
// Designed forms as plain classes, and the modules' clients of the form designer.
//
// A designed form works on one main record (its main data object: a record set and the mode the form
// shows it in) and places fields of further tables, which the modules register under captions. The
// objects a module attaches to a form are owned by it and go with it. A module answers the designer
// through a TQVFormDesignerClient: its items name the forms it serves (identifier, main table), and
// its events load a form, re-use a form loaded before and print one. The record editor loads the form
// of the record set it edits through the client holding the set's form-designer identifier
// (docs/designed-forms.md). No layout is stored here and there is no design tool.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPluginBaseDataModule;
class TQVCustomRecordSet;

// Modes of a form's main data object: 2 is the mode in which rows are entered.
enum TQVDesignerDataMode { dmBrowse = 1, dmDataEntry = 2 };

// The base of the objects modules attach to forms: created with a component owner (a data module),
// freed by the form that owns it.
class NWM_FRAMEWORK_EXPORT TPluginBaseComponent {
public:
  explicit TPluginBaseComponent(TPluginBaseDataModule* AOwner) : FOwner(AOwner) {}
  virtual ~TPluginBaseComponent() = default;
  TPluginBaseComponent(const TPluginBaseComponent&) = delete;
  TPluginBaseComponent& operator=(const TPluginBaseComponent&) = delete;
  TPluginBaseDataModule* Owner() const { return FOwner; }

private:
  TPluginBaseDataModule* FOwner;
};

// The main data object of a form: the record set holding the main record, and the form's mode.
class NWM_FRAMEWORK_EXPORT TQVDesignerMainData {
public:
  TQVDesignerMainData(TQVCustomRecordSet& ARecordSet, int AMode) : FRecordSet(&ARecordSet), FMode(AMode) {}
  // The record interface of the main record.
  TQVCustomRecordSet* RecordSet() const { return FRecordSet; }
  int Mode() const { return FMode; }
  void SetMode(int AMode) { FMode = AMode; }

private:
  TQVCustomRecordSet* FRecordSet;
  int FMode;
};

class NWM_FRAMEWORK_EXPORT TQVDesignerForm {
public:
  TQVDesignerForm(const QString& AIdentifier, const QString& AMainTable);
  ~TQVDesignerForm();
  TQVDesignerForm(const TQVDesignerForm&) = delete;
  TQVDesignerForm& operator=(const TQVDesignerForm&) = delete;

  const QString& Identifier() const { return FIdentifier; }
  const QString& MainTable() const { return FMainTable; }

  // Objects the form owns, in the order they were registered; freed with the form, last first.
  void AddOwnedObject(std::unique_ptr<TPluginBaseComponent> AObject);
  int OwnedObjectCount() const { return int(FOwned.size()); }
  TPluginBaseComponent* OwnedObject(int AIndex) const;

  // Tables the form's fields may show, by caption (each caption once; the record set stays its owner's).
  void RegisterTable(const QString& ACaption, TQVCustomRecordSet* ARecordSet);
  TQVCustomRecordSet* Table(const QString& ACaption) const;
  QStringList TableCaptions() const;
  // The text a table's page shows in the user's language; a table without one shows its caption.
  void SetTableText(const QString& ACaption, const TLangText& AText);
  QString TableText(const QString& ACaption, const QString& ALanguage) const;

  // The main data object, nullptr when the form has none.
  TQVDesignerMainData* MainData() const { return FMainData.get(); }
  void SetMainData(TQVCustomRecordSet& ARecordSet, int AMode);
  void ClearMainData() { FMainData.reset(); }

  // A new main record was stored by the form's OK, in its transaction, before the pages are saved: the
  // objects that keep rows for it (a page's rows added while it had no id) give them its id. Handlers
  // are the owned objects' and go with the form.
  using TMainStored = std::function<void(qint64 AID)>;
  void AddMainStoredHandler(TMainStored AHandler) { FMainStored.push_back(std::move(AHandler)); }
  void MainStored(qint64 AID) const;

private:
  QString FIdentifier;
  QString FMainTable;
  std::vector<std::unique_ptr<TPluginBaseComponent>> FOwned;
  QList<std::pair<QString, TQVCustomRecordSet*>> FTables;
  QList<std::pair<QString, TLangText>> FTableTexts;
  std::unique_ptr<TQVDesignerMainData> FMainData;
  std::vector<TMainStored> FMainStored;
};

// A module's client of the form designer. Clients are found by the identifiers of their items while
// they live.
class NWM_FRAMEWORK_EXPORT TQVFormDesignerClient {
public:
  struct TItem {
    QString Schema;
    QString Identifier;
    QString MainTable;
    QString Caption;
  };
  using TLoadEvent = std::function<void(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, int AAction)>;
  using TPrintEvent = std::function<void(TQVFormDesignerClient* Sender, int AItem, TQVDesignerForm* AForm, bool RecNoOnly,
                                         const QString& ATemplateName, bool& APrinted)>;

  explicit TQVFormDesignerClient(TPluginBaseDataModule* AOwner);
  ~TQVFormDesignerClient();
  TQVFormDesignerClient(const TQVFormDesignerClient&) = delete;
  TQVFormDesignerClient& operator=(const TQVFormDesignerClient&) = delete;

  TPluginBaseDataModule* Owner() const { return FOwner; }
  QList<TItem> Items;
  TLoadEvent OnLoadForm;
  TLoadEvent OnReUseLoadedForm;
  TPrintEvent OnPrintForm;

  int IndexOfItem(const QString& AIdentifier) const;
  // The designer's calls; an item out of range raises.
  void LoadForm(int AItem, TQVDesignerForm& AForm, int AAction);
  void ReUseLoadedForm(int AItem, TQVDesignerForm& AForm, int AAction);
  // APrinted comes in as the host sets it; the client's event may change it.
  void PrintForm(int AItem, TQVDesignerForm& AForm, bool ARecNoOnly, const QString& ATemplateName, bool& APrinted);

  // The living client holding an item with that identifier (AItem: its index), or nullptr.
  static TQVFormDesignerClient* FindByIdentifier(const QString& AIdentifier, int& AItem);

private:
  void CheckItem(int AItem) const;
  TPluginBaseDataModule* FOwner;
};

// ---- Definitions of designed forms and the editor that applies them (docs/designed-forms.md) ----

class TPluginBasePanelComponent;

// A palette component of a designed form: made by class name through the component class list. Its
// non-default properties: a plain value, {"table": caption} (a table of the form; "" the main record) or
// {"component": name} (another component of the form).
struct NWM_FRAMEWORK_EXPORT TDesignedFormComponent {
  QString Name;
  QString ClassName;
  QList<std::pair<QString, QVariant>> Properties;  // in the order they are set
};

// What a designed form shows: the main record's fields (in order; none named: every field the record
// editor shows) and its palette components. Identifier: a designer item's identifier, or a base table's
// name for the default of forms over that table.
struct NWM_FRAMEWORK_EXPORT TDesignedFormDefinition {
  QString Identifier;
  QStringList Fields;
  QList<TDesignedFormComponent> Components;

  // Reads a definition (JSON); raises naming what is wrong.
  static TDesignedFormDefinition FromJson(const QByteArray& AJson);
};

// The definitions the host knows, registered by modules (withdrawn with the module) or the host.
class NWM_FRAMEWORK_EXPORT TDesignedFormDefinitions {
public:
  // Registers (or replaces) the definition of its identifier for AOwner.
  static void Register(TDeclarationOwner AOwner, const TDesignedFormDefinition& ADefinition);
  // Reads a JSON definition (a file or a Qt resource) and registers it; raises naming the file.
  static void RegisterFile(TDeclarationOwner AOwner, const QString& AFileName);
  static void RemoveOwner(TDeclarationOwner AOwner);
  // The definition of the form's identifier, else the default of its main table; nullopt when none.
  static std::optional<TDesignedFormDefinition> Find(const QString& AIdentifier, const QString& AMainTable);
};

// A designed form being edited: applies a definition to a loaded form (components made, their properties
// set, Loaded called), names the main fields to show (those a component claims left out) and the pages
// (the form's tables in registration order, each tracking its changes), and saves or cancels them all.
class NWM_FRAMEWORK_EXPORT TQVDesignedFormEditor {
public:
  struct TComponent {
    QString Name;
    QString ClassName;
    TPluginBasePanelComponent* Component = nullptr;
  };

  // AEditorFields: the fields the record editor shows for the main record. Raises on a definition that
  // does not fit the form (no component made is left behind).
  TQVDesignedFormEditor(TQVDesignerForm& AForm, const TDesignedFormDefinition& ADefinition, const QStringList& AEditorFields);
  ~TQVDesignedFormEditor();
  TQVDesignedFormEditor(const TQVDesignedFormEditor&) = delete;
  TQVDesignedFormEditor& operator=(const TQVDesignedFormEditor&) = delete;

  TQVDesignerForm& Form() const { return FForm; }
  const QList<TComponent>& Components() const { return FComponents; }
  // The main record's fields shown as field edits, and those left out because a component shows them.
  const QStringList& Fields() const { return FFields; }
  const QStringList& ClaimedFields() const { return FClaimed; }
  // Pages: the form's table captions in registration order, less the tables the user may not read.
  const QStringList& Pages() const { return FPages; }

  // OK: one transaction scope around the saves of the components that save with the form, each table's
  // SaveData (their controls told 8 first) and APostMain (the main record, last; a new main record first,
  // so that the pages' rows can name it: the form's MainStored). A failure rolls all back, leaves every
  // change pending (a new main record being inserted again) and raises.
  void Save(const std::function<void()>& APostMain);
  // Cancel: every component and table drops its changes.
  void Cancel();

private:
  TQVCustomRecordSet* TableOf(const QString& ACaption) const;
  TPluginBasePanelComponent* ComponentNamed(const QString& AName) const;

  TQVDesignerForm& FForm;
  QList<TComponent> FComponents;
  QStringList FFields;
  QStringList FClaimed;
  QStringList FPages;
};
