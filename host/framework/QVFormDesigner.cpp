/*
 * Ties designed forms to their record sets and components, registers form-designer clients and
 * JSON form definitions, and builds an editor from a definition. A TQVDesignerForm holds its
 * tables by caption, their texts, the main record set and the objects it owns. Clients kept in a
 * mutex-guarded list answer for form items by identifier and pass load, reuse and print requests
 * to their call-backs. Definitions parsed from JSON are kept per owner in a second guarded list.
 * TQVDesignedFormEditor creates a definition's components, binds their properties to the form's
 * tables and to each other, works out the fields left to edit and the pages to show, and saves or
 * cancels everything together.
 */
#include "host/framework/QVFormDesigner.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QMutex>

TQVDesignerForm::TQVDesignerForm(const QString& AIdentifier, const QString& AMainTable)
    : FIdentifier(AIdentifier), FMainTable(AMainTable) {}

TQVDesignerForm::~TQVDesignerForm() {
  // The main data is destroyed first; then the owned objects are destroyed one by one, in the
  // reverse order they were added.
  FMainData.reset();
  while (!FOwned.empty())
    FOwned.pop_back();
}

void TQVDesignerForm::AddOwnedObject(std::unique_ptr<TPluginBaseComponent> AObject) {
  // A null object is ignored, so it takes no index.
  if (AObject)
    FOwned.push_back(std::move(AObject));
}

TPluginBaseComponent* TQVDesignerForm::OwnedObject(int AIndex) const {
  // An index out of range gives nullptr instead of throwing.
  return AIndex >= 0 && AIndex < OwnedObjectCount() ? FOwned[size_t(AIndex)].get() : nullptr;
}

void TQVDesignerForm::RegisterTable(const QString& ACaption, TQVCustomRecordSet* ARecordSet) {
  if (!ARecordSet)
    throw Exception(QStringLiteral("Form \"%1\": table \"%2\" has no record set").arg(FIdentifier, ACaption));
  // Captions are compared exactly here, so "Lines" and "lines" are two tables.
  if (Table(ACaption))
    throw Exception(QStringLiteral("Form \"%1\": a table \"%2\" is registered already").arg(FIdentifier, ACaption));
  FTables.append({ACaption, ARecordSet});
}

TQVCustomRecordSet* TQVDesignerForm::Table(const QString& ACaption) const {
  for (const auto& [caption, recordSet] : FTables)
    if (caption == ACaption)
      return recordSet;
  return nullptr;
}

// Texts are only appended; for a caption set twice, TableText uses the first.
void TQVDesignerForm::SetTableText(const QString& ACaption, const TLangText& AText) { FTableTexts.append({ACaption, AText}); }

QString TQVDesignerForm::TableText(const QString& ACaption, const QString& ALanguage) const {
  for (const auto& [caption, text] : FTableTexts)
    if (caption == ACaption)
      return text.In(ALanguage);
  // A caption without a text is shown as it is.
  return ACaption;
}

QStringList TQVDesignerForm::TableCaptions() const {
  QStringList captions;
  for (const auto& table : FTables)
    captions.append(table.first);
  return captions;
}

void TQVDesignerForm::SetMainData(TQVCustomRecordSet& ARecordSet, int AMode) {
  FMainData = std::make_unique<TQVDesignerMainData>(ARecordSet, AMode);
}

void TQVDesignerForm::MainStored(qint64 AID) const {
  // Every handler gets the id, in list order.
  for (const TMainStored& handler : FMainStored)
    handler(AID);
}

namespace {
QMutex gClientsLock;
QList<TQVFormDesignerClient*>& Clients() {
  static QList<TQVFormDesignerClient*> clients;
  return clients;
}
}

TQVFormDesignerClient::TQVFormDesignerClient(TPluginBaseDataModule* AOwner) : FOwner(AOwner) {
  QMutexLocker lock(&gClientsLock);
  Clients().append(this);
}

TQVFormDesignerClient::~TQVFormDesignerClient() {
  QMutexLocker lock(&gClientsLock);
  Clients().removeAll(this);
}

int TQVFormDesignerClient::IndexOfItem(const QString& AIdentifier) const {
  // Identifiers are matched without regard to case, and the first matching item wins.
  for (int i = 0; i < Items.size(); ++i)
    if (Items[i].Identifier.compare(AIdentifier, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TQVFormDesignerClient::CheckItem(int AItem) const {
  // Each request checks its item before the call-back runs, so a bad index throws even when no
  // call-back is set.
  if (AItem < 0 || AItem >= Items.size())
    throw Exception(QStringLiteral("Form designer client: no item %1 (%2 items)").arg(AItem).arg(Items.size()));
}

void TQVFormDesignerClient::LoadForm(int AItem, TQVDesignerForm& AForm, int AAction) {
  CheckItem(AItem);
  if (OnLoadForm)
    OnLoadForm(this, AItem, &AForm, AAction);
}

void TQVFormDesignerClient::ReUseLoadedForm(int AItem, TQVDesignerForm& AForm, int AAction) {
  CheckItem(AItem);
  if (OnReUseLoadedForm)
    OnReUseLoadedForm(this, AItem, &AForm, AAction);
}

void TQVFormDesignerClient::PrintForm(int AItem, TQVDesignerForm& AForm, bool ARecNoOnly, const QString& ATemplateName,
                                      bool& APrinted) {
  CheckItem(AItem);
  if (OnPrintForm)
    OnPrintForm(this, AItem, &AForm, ARecNoOnly, ATemplateName, APrinted);
}

TQVFormDesignerClient* TQVFormDesignerClient::FindByIdentifier(const QString& AIdentifier, int& AItem) {
  AItem = -1;
  // An empty identifier matches no item and leaves AItem at -1.
  if (AIdentifier.isEmpty())
    return nullptr;
  QMutexLocker lock(&gClientsLock);
  // Clients are asked in the order they were made, and the first one that has the identifier
  // answers.
  for (TQVFormDesignerClient* client : Clients()) {
    const int item = client->IndexOfItem(AIdentifier);
    if (item >= 0) {
      AItem = item;
      return client;
    }
  }
  return nullptr;
}

// ---- Definitions ----

namespace {
QString DefinitionError(const QString& AIdentifier, const QString& AText) {
  return AIdentifier.isEmpty() ? QStringLiteral("Form definition: %1").arg(AText)
                               : QStringLiteral("Form definition \"%1\": %2").arg(AIdentifier, AText);
}

// Accepts only an object with exactly one entry, named table or component, whose value is a
// string: {"table": "Lines"} passes, while {"table": 3} and {"table": "Lines", "x": 1} do not.
bool IsReference(const QJsonValue& AValue, QString& AKind, QString& ATarget) {
  if (!AValue.isObject())
    return false;
  const QJsonObject object = AValue.toObject();
  if (object.size() != 1)
    return false;
  AKind = object.begin().key();
  if (AKind != QLatin1String("table") && AKind != QLatin1String("component"))
    return false;
  ATarget = object.begin().value().toString();
  return object.begin().value().isString();
}

struct TStoredDefinition {
  TDeclarationOwner Owner;
  TDesignedFormDefinition Definition;
};

QList<TStoredDefinition>& Definitions() {
  static QList<TStoredDefinition> definitions;
  return definitions;
}

QMutex& DefinitionsLock() {
  static QMutex lock;
  return lock;
}
}

TDesignedFormDefinition TDesignedFormDefinition::FromJson(const QByteArray& AJson) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(AJson, &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(DefinitionError({}, QStringLiteral("not JSON (%1 at %2)").arg(error.errorString()).arg(error.offset)));
  if (!document.isObject())
    throw Exception(DefinitionError({}, QStringLiteral("not a JSON object")));
  const QJsonObject root = document.object();
  TDesignedFormDefinition result;
  // The identifier is trimmed, so one made of spaces only counts as missing.
  result.Identifier = root.value(QStringLiteral("identifier")).toString().trimmed();
  if (result.Identifier.isEmpty())
    throw Exception(DefinitionError({}, QStringLiteral("\"identifier\" is missing")));
  const QString& id = result.Identifier;
  // Only identifier, fields and components are allowed at the top level; any other entry stops the
  // parse.
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != QLatin1String("identifier") && it.key() != QLatin1String("fields") && it.key() != QLatin1String("components"))
      throw Exception(DefinitionError(id, QStringLiteral("unknown entry \"%1\"").arg(it.key())));
  const QJsonValue fields = root.value(QStringLiteral("fields"));
  // An absent list counts as empty; a list that is present must be an array.
  if (!fields.isUndefined() && !fields.isArray())
    throw Exception(DefinitionError(id, QStringLiteral("\"fields\" is not a list of field names")));
  for (const QJsonValue& field : fields.toArray()) {
    if (!field.isString() || field.toString().trimmed().isEmpty())
      throw Exception(DefinitionError(id, QStringLiteral("\"fields\" holds something that is no field name")));
    result.Fields << field.toString().trimmed();
  }
  const QJsonValue components = root.value(QStringLiteral("components"));
  if (!components.isUndefined() && !components.isArray())
    throw Exception(DefinitionError(id, QStringLiteral("\"components\" is not a list")));
  for (const QJsonValue& value : components.toArray()) {
    // An entry that is not an object reads as an empty one and fails the name and class check.
    const QJsonObject object = value.toObject();
    TDesignedFormComponent component;
    component.Name = object.value(QStringLiteral("name")).toString().trimmed();
    component.ClassName = object.value(QStringLiteral("class")).toString().trimmed();
    if (component.Name.isEmpty() || component.ClassName.isEmpty())
      throw Exception(DefinitionError(id, QStringLiteral("a component needs a \"name\" and a \"class\"")));
    // Component names must be unique without regard to case, so Grid and grid clash.
    for (const TDesignedFormComponent& other : result.Components)
      if (other.Name.compare(component.Name, Qt::CaseInsensitive) == 0)
        throw Exception(DefinitionError(id, QStringLiteral("two components are named \"%1\"").arg(component.Name)));
    const QJsonValue properties = object.value(QStringLiteral("properties"));
    if (!properties.isUndefined() && !properties.isObject())
      throw Exception(DefinitionError(id, QStringLiteral("component \"%1\": \"properties\" is not an object").arg(component.Name)));
    const QJsonObject props = properties.toObject();
    for (auto it = props.begin(); it != props.end(); ++it) {
      QString kind, target;
      // Plain values of any non-object kind, arrays included, pass as they are; an object must be
      // a single table or component reference.
      if (it.value().isObject() && !IsReference(it.value(), kind, target))
        throw Exception(DefinitionError(id, QStringLiteral("component \"%1\": property \"%2\" is neither a value nor a "
                                                           "{\"table\": caption} or {\"component\": name}")
                                                .arg(component.Name, it.key())));
      component.Properties.append({it.key(), it.value().toVariant()});
    }
    result.Components << component;
  }
  return result;
}

// Registering replaces any definition with the same identifier, compared without case and whatever
// its owner, and puts the new one last.
void TDesignedFormDefinitions::Register(TDeclarationOwner AOwner, const TDesignedFormDefinition& ADefinition) {
  if (ADefinition.Identifier.isEmpty())
    throw Exception(DefinitionError({}, QStringLiteral("\"identifier\" is missing")));
  QMutexLocker lock(&DefinitionsLock());
  Definitions().removeIf([&](const TStoredDefinition& AStored) {
    return AStored.Definition.Identifier.compare(ADefinition.Identifier, Qt::CaseInsensitive) == 0;
  });
  Definitions().append({AOwner, ADefinition});
}

void TDesignedFormDefinitions::RegisterFile(TDeclarationOwner AOwner, const QString& AFileName) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Form definition \"%1\" cannot be read: %2").arg(AFileName, file.errorString()));
  try {
    Register(AOwner, TDesignedFormDefinition::FromJson(file.readAll()));
  } catch (const Exception& e) {
    // Parse and register errors are thrown again with the file name appended. A file that cannot
    // be opened fails before this point and is reported without that wrapper.
    throw Exception(QStringLiteral("%1 (%2)").arg(e.Message(), AFileName));
  }
}

void TDesignedFormDefinitions::RemoveOwner(TDeclarationOwner AOwner) {
  QMutexLocker lock(&DefinitionsLock());
  // Drops every definition that owner registered.
  Definitions().removeIf([&](const TStoredDefinition& AStored) { return AStored.Owner == AOwner; });
}

std::optional<TDesignedFormDefinition> TDesignedFormDefinitions::Find(const QString& AIdentifier, const QString& AMainTable) {
  QMutexLocker lock(&DefinitionsLock());
  // The form identifier is tried before the main table name, and an empty key is skipped; a copy
  // of the definition is returned while the lock is held.
  for (const QString& key : {AIdentifier, AMainTable}) {
    if (key.isEmpty())
      continue;
    for (const TStoredDefinition& stored : Definitions())
      if (stored.Definition.Identifier.compare(key, Qt::CaseInsensitive) == 0)
        return stored.Definition;
  }
  return std::nullopt;
}

// ---- The editor of a designed form ----

TQVDesignedFormEditor::TQVDesignedFormEditor(TQVDesignerForm& AForm, const TDesignedFormDefinition& ADefinition,
                                             const QStringList& AEditorFields)
    : FForm(AForm) {
  // Each failure throws with the definition's identifier in the message.
  const auto fail = [&](const QString& AText) { throw Exception(DefinitionError(ADefinition.Identifier, AText)); };
  try {
    // Made first, so that a component may name one defined after it.
    for (const TDesignedFormComponent& definition : ADefinition.Components) {
      // Components are created in definition order and named after it; the list keeps the name,
      // class and pointer together, at the same index as the definition.
      TPluginBasePanelComponent* component = TPluginComponentClasses::Create(definition.ClassName);
      component->setObjectName(definition.Name);
      FComponents.append({definition.Name, definition.ClassName, component});
    }
    for (int i = 0; i < ADefinition.Components.size(); ++i) {
      TPluginBasePanelComponent* component = FComponents[i].Component;
      for (const auto& [name, value] : ADefinition.Components[i].Properties) {
        // A JSON reference object arrives here as a QVariantMap; any other value is set as a plain
        // property.
        const QVariantMap reference = value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
        if (reference.contains(QStringLiteral("table"))) {
          const QString caption = reference.value(QStringLiteral("table")).toString();
          TQVCustomRecordSet* recordSet = TableOf(caption);
          // An empty table caption means the form's main record set, so {"table": ""} fails only
          // when the form has no main data.
          if (!recordSet)
            fail(caption.isEmpty() ? QStringLiteral("component \"%1\": the form has no main record").arg(FComponents[i].Name)
                                   : QStringLiteral("component \"%1\": the form has no table \"%2\"").arg(FComponents[i].Name, caption));
          component->SetRecordSetProperty(name, recordSet);
        } else if (reference.contains(QStringLiteral("component"))) {
          const QString other = reference.value(QStringLiteral("component")).toString();
          TPluginBasePanelComponent* target = ComponentNamed(other);
          if (!target)
            fail(QStringLiteral("component \"%1\": there is no component \"%2\"").arg(FComponents[i].Name, other));
          component->SetComponentProperty(name, target);
        } else {
          component->SetDesignedProperty(name, value);
        }
      }
    }
    // Loaded is called on every component only after all properties, references included, have
    // been set.
    for (const TComponent& component : FComponents)
      component.Component->Loaded();

    // The fields components show themselves are left out of the field edits.
    for (const TComponent& component : FComponents) {
      IntfPtr<IPluginComponentInfo> info;
      if (Supports(component.Component, info)) {
        QStringList own;
        // The component is handed the list's address as a 64-bit integer and may add to it the
        // fields it shows itself; duplicates across components are dropped without regard to case.
        info->GetInfo(pciAddOwnFields, QVariant(qint64(reinterpret_cast<qintptr>(&own))));
        for (const QString& field : own)
          if (!FClaimed.contains(field, Qt::CaseInsensitive))
            FClaimed << field;
      }
    }
    // With editor fields Name, Code and Price, no field list in the definition and a component
    // claiming code, the field edits are Name and Price. A listed field that the editor lacks
    // stops construction.
    const QStringList wanted = ADefinition.Fields.isEmpty() ? AEditorFields : ADefinition.Fields;
    for (const QString& field : wanted) {
      if (!AEditorFields.contains(field, Qt::CaseInsensitive))
        fail(QStringLiteral("the main record has no field \"%1\" to show").arg(field));
      if (!FClaimed.contains(field, Qt::CaseInsensitive))
        FFields << field;
    }

    // The pages show their rows and keep their changes until OK saves them or the form is cancelled. A
    // table the user may not read is no page of his: it is not read, shown or saved.
    for (const QString& caption : FForm.TableCaptions()) {
      TQVCustomRecordSet* table = FForm.Table(caption);
      if (!table->Database().MayRead(table->SchemaName()))
        continue;
      FPages << caption;
      if (!table->Active())
        table->Open();
      // Change tracking is switched on only for a table that is not tracking yet and has no
      // pending changes; a table with pending changes keeps its options as they are.
      if (!table->TrackChanges() && !table->HasPendingChanges())
        table->SetOptions(table->Options() | TQVCustomRecordSet::rsoTrackChanges);
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the components made so far are
    // deleted here before the error goes on.
    for (const TComponent& component : FComponents)
      delete component.Component;
    throw;
  }
}

TQVDesignedFormEditor::~TQVDesignedFormEditor() {
  // Every component is told of the teardown before any is deleted, so none is deleted while
  // another still expects it; then they are deleted newest first.
  for (const TComponent& component : FComponents)
    component.Component->BeforeUnInit();
  while (!FComponents.isEmpty())
    delete FComponents.takeLast().Component;
}

TQVCustomRecordSet* TQVDesignedFormEditor::TableOf(const QString& ACaption) const {
  // An empty caption names the main record set, or gives nullptr when the form has none.
  if (ACaption.isEmpty())
    return FForm.MainData() ? FForm.MainData()->RecordSet() : nullptr;
  return FForm.Table(ACaption);
}

TPluginBasePanelComponent* TQVDesignedFormEditor::ComponentNamed(const QString& AName) const {
  for (const TComponent& component : FComponents)
    if (component.Name.compare(AName, Qt::CaseInsensitive) == 0)
      return component.Component;
  return nullptr;
}

void TQVDesignedFormEditor::Save(const std::function<void()>& APostMain) {
  TQVCustomRecordSet* main = TableOf(QString());
  QList<TQVCustomRecordSet*> tables;
  for (const QString& caption : FPages)
    tables << FForm.Table(caption);
  // The transaction runs on the main record set's database, or else on the first page's.
  TDatabase* db = main ? &main->Database() : (tables.isEmpty() ? nullptr : &tables.first()->Database());
  // With neither a main record set nor pages there is nothing to wrap in a transaction: components
  // that save with the form save, then the main post runs.
  if (!db) {
    for (const TComponent& component : FComponents)
      if (component.Component->Options() & ppcoSavesWithForm)
        component.Component->SaveData();
    if (APostMain)
      APostMain();
    return;
  }
  TScopedTransaction scope(*db);
  // A new main record is stored first: nothing was stored for it before OK, and its pages' rows take its id.
  const bool newMain = main && main->State() == rsInsert && APostMain;
  if (newMain) {
    APostMain();
    const TCatalogueSchema* schema = main->Database().Catalogue().FindSchema(main->SchemaName());
    // The key is reported only when the schema has a key field and a record is current; a key that
    // does not convert is reported as -1.
    if (schema && schema->HasKey() && main->ActiveRecNo() >= 0)
      FForm.MainStored(VarToInt64Def(main->Value(schema->KeyField), -1));
  }
  for (const TComponent& component : FComponents)
    if (component.Component->Options() & ppcoSavesWithForm)
      component.Component->SaveData();
  // Only pages that track changes save, and these include the pages the constructor switched to
  // tracking.
  for (TQVCustomRecordSet* table : tables)
    if (table->TrackChanges())
      table->SaveData();
  // An existing main record is posted last, after its components and pages.
  if (APostMain && !newMain)
    APostMain();
  // Commit is reached only when every step before it returned without throwing.
  scope.Commit();
}

void TQVDesignedFormEditor::Cancel() {
  // Components are cancelled with false and the pages drop their tracked changes; nothing here
  // touches the main record set.
  for (const TComponent& component : FComponents)
    if (component.Component->Options() & ppcoSavesWithForm)
      component.Component->CancelChanges(false);
  for (const QString& caption : FPages) {
    TQVCustomRecordSet* table = FForm.Table(caption);
    if (table->TrackChanges())
      table->CancelChanges();
  }
}
