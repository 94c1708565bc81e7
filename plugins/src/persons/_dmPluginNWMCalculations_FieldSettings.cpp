// The calculation data module's field settings of the product field schemas, their look-up handlers,
// report template sources and pick lists.
#include "_dmPluginNWMCalculations.h"

#include "_dmPluginQVNWMMain.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVFieldCategories.h"
#include "host/script/TSystemScriptNameSpace.h"
#include "host/script/TSystemScriptRepository.h"

namespace {
// Only catalogue schemas in this group are treated as product field schemas.
const QString ProductFieldSchemaGroup = QStringLiteral("NWM_PRF");
const QString InsPersonsHandler = QStringLiteral("LookupDataHandlerInsPersons");
const QString ContractFieldsHandler = QStringLiteral("QVLookupDataHandlerClientContractFields");
const QString InsurersHandler = QStringLiteral("LookupDataHandlerInsurers");
// The main data module's handler offering the partners of the sales structure ("Berater-Zuordnung").
const QString SellingPartnerHandler = QStringLiteral("{0659073E-6BD4-4733-B07E-C16467745EED}");
}  // namespace

void TdmPluginNWMCalculations::AddTemplateSource(int ANumber, const QString& AIdentifier, const QString& ACaption,
                                                 const QString& ACaptionEn) {
  // Each source goes into both the contract list and the single-contract template lists.
  FContListsSources.append({ANumber, AIdentifier, ACaption, ACaptionEn});
  FContractsSingleSources.append({ANumber, AIdentifier, ACaption, ACaptionEn});
}

void TdmPluginNWMCalculations::CreateFieldSettings() {
  // Registry entries owned by this module are removed before the owned settings are destroyed, so
  // the registry keeps no dangling pointers and a second call rebuilds the lists without
  // duplicates.
  if (THostRegistries* registries = THostRegistries::Current()) {
    const auto mine = [this](const auto& AItem) { return AItem.Owner == this; };
    registries->FieldSettings.RemoveWhere(mine);
    registries->LookupHandlers.RemoveWhere(mine);
  }
  FSchemaFieldSetings.clear();
  FFieldSettingsOwned.clear();
  FContListsSources.clear();
  FContractsSingleSources.clear();
  // Template sources carry both captions: the reports menu shows them in the language of the moment.
  const TLanguageTable& texts = siLang.Table();
  // The first template source has the fixed number 4010 and identifier "0", ahead of the numbers
  // of the schemas' reports.
  AddTemplateSource(4010, QStringLiteral("0"), texts.Text(QStringLiteral("IDS_CREPALL"), QStringLiteral("de")),
                    texts.Text(QStringLiteral("IDS_CREPALL"), QStringLiteral("en")));
  RegisterLookupHandlers(QStringLiteral("nwm_products"));
  RegisterLookupHandlers(QStringLiteral("nwm_products_allfields"));
  RegisterSellingPartnerHandler(QStringLiteral("nwm_products"));
  // The valid tables are refilled with the SQL name of each product field schema in the loop
  // below.
  FUserFieldType.ValidSQLTables.clear();
  TCatalogue& catalogue = Database().Catalogue();
  QStringList schemaPicks;
  for (const TCatalogueSchema* schema : catalogue.Schemas()) {
    if (schema->Group != ProductFieldSchemaGroup)
      continue;
    // The caption in the module's language where its language table has one.
    const QString captionKey = QStringLiteral("cap.") + schema->Name;
    // The caption comes from the language table, else the schema caption, else the name. For
    // example, "insurance_car" with neither gives the pick "insurance_car=insurance_car".
    const QString caption = siLang.Table().Contains(captionKey) ? siLang.Text(captionKey)
                            : schema->Caption.isEmpty()         ? schema->Name
                                                                : schema->Caption;
    schemaPicks.append(schema->Name + u'=' + caption);
    FUserFieldType.ValidSQLTables.append(schema->SqlName());
    // A schema with a report number adds a template source whose number and identifier are both
    // that number.
    if (schema->ReportNumber > 0) {
      const bool own = texts.Contains(captionKey);
      AddTemplateSource(schema->ReportNumber, QString::number(schema->ReportNumber), own ? texts.Text(captionKey, QStringLiteral("de")) : caption,
                        own ? texts.Text(captionKey, QStringLiteral("en")) : caption);
    }
    // A schema with a "shipperiodid" field gets the main module's period list, but only when that
    // module exists.
    if (schema->FindField(QStringLiteral("shipperiodid")) && dmPluginQVNWMMain) {
      QStringList periods;
      dmPluginQVNWMMain->FillShipedPeriods(periods, false, false, true);
      catalogue.SetValueList(schema->Name, QStringLiteral("shipperiodid"), periods);
    }
    RegisterLookupHandlers(schema->Name);
    // Only schemas with field categories get field settings, and so only they can be found by
    // GetFieldSettingsBySchema.
    if (schema->FieldCategories)
      AddFieldSettings(*schema, caption);
  }
  // The same "name=caption" picks serve the schema choice of product types and of premium company
  // assignments.
  catalogue.SetValueList(QStringLiteral("nwm_producttypes"), QStringLiteral("dbschema"), schemaPicks);
  catalogue.SetValueList(QStringLiteral("nwm_productpremiumcompassignments"), QStringLiteral("dbschema"), schemaPicks);
  DeclareUserFieldType();
  // The user field type is declared after the loop, which has filled ValidSQLTables, so it carries
  // the complete table list.
  FillContractTemplateSources();
}

// Insurance field schemas other than the general one keep no fields of their own for the advanced view.
void TdmPluginNWMCalculations::AddFieldSettings(const TCatalogueSchema& ASchema, const QString& ACaption) {
  auto settings = std::make_unique<TQVFieldCategories>(Database());
  settings->SchemaName = ASchema.Name;
  settings->Indentifier = ASchema.Name;
  settings->Caption = ACaption;
  // For example, "insurance_car" gets an empty advanced schema, while "insurance_productfields"
  // and non-insurance schemas keep their own name.
  const bool plainInsurance = ASchema.Name.contains(QStringLiteral("insurance_")) && ASchema.Name != QStringLiteral("insurance_productfields");
  settings->ADVFieldsSchemaName = plainInsurance ? QString() : ASchema.Name;
  settings->GeneralFields = false;
  // Category titles are formatted through the "IDS_FSLT" text, with the category's title as the
  // argument.
  settings->OnGetCategoryTitle = [this](const TQVFieldCategories& ASender, int AIndex) {
    return GetTextFmt(QStringLiteral("IDS_FSLT"), {ASender.Category(AIndex).Title});
  };
  // The list and the registry hold plain pointers; ownership moves to FFieldSettingsOwned, and
  // clearing that list frees the settings.
  FSchemaFieldSetings.append(settings.get());
  if (THostRegistries* registries = THostRegistries::Current())
    registries->FieldSettings.Add(settings->Indentifier, {this, settings.get()});
  FFieldSettingsOwned.push_back(std::move(settings));
}

// A contract's selling partner ("Berater") is a partner of the sales structure: the look-up offers those
// alone, never a customer or an insurer (a run stops at a contract whose partner is none).
void TdmPluginNWMCalculations::RegisterSellingPartnerHandler(const QString& ASchema) {
  const TCatalogueSchema* schema = Database().Catalogue().FindSchema(ASchema);
  const TCatalogueField* owner = schema ? schema->FindField(QStringLiteral("ownerid")) : nullptr;
  // Only an "ownerid" field that looks up "adresses" gets the handler; other schemas register
  // none.
  if (owner && owner->IsLookup() && owner->LookupTable.compare(QStringLiteral("adresses"), Qt::CaseInsensitive) == 0)
    Registries().LookupHandlers.Add(SellingPartnerHandler, {this, SellingPartnerHandler, schema->Name, owner->Name});
}

void TdmPluginNWMCalculations::RegisterLookupHandlers(const QString& ASchema) {
  const TCatalogueSchema* schema = Database().Catalogue().FindSchema(ASchema);
  if (!schema)
    return;
  RegisterSellingPartnerHandler(ASchema);
  // Each lookup field gets at most one handler, the first condition that matches its look-up table
  // (and, for insurers, its name).
  for (const TCatalogueField& field : schema->Fields) {
    if (!field.IsLookup())
      continue;
    if (field.LookupTable.compare(QStringLiteral("adrivo_contactpersons_self"), Qt::CaseInsensitive) == 0)
      Registries().LookupHandlers.Add(InsPersonsHandler, {this, InsPersonsHandler, schema->Name, field.Name});
    else if (field.LookupTable.compare(QStringLiteral("nwm_contracttypedlookupdata"), Qt::CaseInsensitive) == 0)
      Registries().LookupHandlers.Add(ContractFieldsHandler, {this, ContractFieldsHandler, schema->Name, field.Name});
    else if (field.Name.compare(QStringLiteral("societyid"), Qt::CaseInsensitive) == 0 &&
             field.LookupTable.compare(QStringLiteral("adresses"), Qt::CaseInsensitive) == 0)
      Registries().LookupHandlers.Add(InsurersHandler, {this, InsurersHandler, schema->Name, field.Name});
  }
}

void TdmPluginNWMCalculations::DeclareUserFieldType() {
  const QString id = QStringLiteral("NWMProductLookup");
  // This module's previous declaration is removed first, so redeclaring replaces it instead of
  // adding a second entry.
  Registries().UserFieldTypes.Remove(id, [this](const TUserFieldTypeDeclaration& AItem) { return AItem.Owner == this; });
  FUserFieldType.Owner = this;
  FUserFieldType.Caption = QStringLiteral("Produkt- und Gesellschaftsabhängiges Auswahlfeld");
  FUserFieldType.FieldTypeData = QStringLiteral("@L;nwm_contracttypedlookupdata;2");
  Registries().UserFieldTypes.Add(id, FUserFieldType);
}

TQVFieldCategories* TdmPluginNWMCalculations::GetFieldSettingsBySchema(const QString& ASchemaName) const {
  // Linear search by schema name; the first match wins, and an unknown name gives null.
  for (TQVFieldCategories* settings : FSchemaFieldSetings)
    if (settings->SchemaName == ASchemaName)
      return settings;
  return nullptr;
}

void TdmPluginNWMCalculations::SetFieldSettingsUpdating(bool AUpdating) {
  for (TQVFieldCategories* settings : FSchemaFieldSetings)
    AUpdating ? settings->BeginUpdate() : settings->EndUpdate();
}

void TdmPluginNWMCalculations::ClearFieldSettingsCategories() {
  for (TQVFieldCategories* settings : FSchemaFieldSetings)
    settings->ClearCategories();
}

void TdmPluginNWMCalculations::ReloadFieldSettings() {
  for (TQVFieldCategories* settings : FSchemaFieldSetings)
    settings->Reload();
}

// Methods a product's typed look-up may name: those of the contracts' system scripts that take the
// record, its row, the option's record and row and two amounts, whatever they answer.
void TdmPluginNWMCalculations::FillSystemScriptValueListData() {
  QStringList methods;
  IMainInterface* main = MainInterface();
  // Without a main interface, repository or namespace, the list keeps only the empty entry added
  // below.
  if (TSystemScriptRepository* repository = main ? main->SystemScriptRepository() : nullptr) {
    const TSystemScriptNameSpace space = repository->NameSpace(TSystemScriptRepository::TableNameSpace(QStringLiteral("nwm_products")));
    if (space.Exists())
      methods = space.FunctionNamesByParameters({QStringLiteral("DIQVDataRecordEx"), QStringLiteral("Integer"), QStringLiteral("DIQVDataRecordEx"),
                                                 QStringLiteral("Integer"), QStringLiteral("double"), QStringLiteral("double")});
  }
  // The empty first entry lets a look-up name no method at all.
  methods.prepend(QString());
  Database().Catalogue().SetValueList(QStringLiteral("nwm_contracttypedlookupdata"), QStringLiteral("systemscriptmethodname"), methods);
}
