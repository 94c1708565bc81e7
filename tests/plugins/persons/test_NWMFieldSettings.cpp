// Field settings of the product field schemas: which schemas carry them, their categories per product
// type with stored or automatic field groups, the report template sources, the pick lists and look-up
// handlers, the system-script method list, and edits through a product field schema.
#include "NWMCalculationsFixture.h"

namespace {

using NWMFieldSettingsTest = NWMCalculationsFixture;

// The settings are built first. The catalogue pick lists, the template sources and the look-up
// handlers are then read from what that build produced.
TEST_F(NWMFieldSettingsTest, ProductFieldSchemasGetSettingsSourcesPickListsAndHandlers) {
  FDm->CreateFieldSettings();
  QStringList settings;
  // Each entry is shown as schema, identifier, caption and the schema of its additional fields.
  // The motor vehicle schema's last part is empty.
  for (const TQVFieldCategories* s : FDm->SchemaFieldSettings())
    settings.append(s->SchemaName + u'|' + s->Indentifier + u'|' + s->Caption + u'|' + s->ADVFieldsSchemaName);
  EXPECT_EQ(settings, (QStringList{"insurance_productfields|insurance_productfields|Insurance policies|insurance_productfields",
                                   "insurance_productfields_vmv|insurance_productfields_vmv|Motor vehicle insurance|",
                                   "finance_productfields|finance_productfields|Financial contracts|finance_productfields",
                                   "test_policyfields|test_policyfields|Test policies|test_policyfields"}))
      << "the credit schema carries no categories; other groups are no product field schemas";
  EXPECT_EQ(FDm->GetFieldSettingsBySchema(QStringLiteral("insurance_productfields_credit")), nullptr);
  // A schema name in other case finds nothing.
  EXPECT_EQ(FDm->GetFieldSettingsBySchema(QStringLiteral("INSURANCE_PRODUCTFIELDS")), nullptr) << "matched exactly";
  ASSERT_NE(FRegistries->FieldSettings.Find(QStringLiteral("test_policyfields")), nullptr);

  // Template sources carry both captions (the reports menu shows the one of the moment); a schema without
  // a text of the module's own has its catalogue caption in both.
  QStringList sources;
  // Each source is shown as number, identifier, German caption and English caption. The entry for
  // all branches has identifier 0; every other identifier equals its number.
  for (const auto& source : FDm->ContListsTemplateSources())
    sources.append(QString::number(source.Number) + u'|' + source.Identifier + u'|' + source.Caption + u'|' + source.CaptionEn);
  EXPECT_EQ(sources, (QStringList{"4010|0|Alle Sparten|All branches", "4011|4011|Versicherungsverträge|Insurance policies",
                                  "4012|4012|Motorfahrzeugversicherungen|Motor vehicle insurance",
                                  "4013|4013|Finanzverträge|Financial contracts", "4020|4020|Test policies|Test policies"}));
  // The single-contract list has one source for each list source.
  EXPECT_EQ(FDm->ContractsSingleTemplateSources().size(), sources.size());

  // The credit schema is in the pick lists, although it carries no field settings.
  const QStringList picks{"insurance_productfields=Insurance policies", "insurance_productfields_vmv=Motor vehicle insurance",
                          "insurance_productfields_credit=Credit insurance", "finance_productfields=Financial contracts",
                          "test_policyfields=Test policies"};
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwm_producttypes"), QStringLiteral("dbschema")), picks);
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwm_productpremiumcompassignments"), QStringLiteral("dbschema")), picks);
  // There is one table for each picked schema, in the same order: the four product schemas are
  // over nwm_products, and the test schema is over test_policies.
  EXPECT_EQ(FDm->UserFieldType().ValidSQLTables,
            (QStringList{"nwm_products", "nwm_products", "nwm_products", "nwm_products", "test_policies"}));

  QStringList handlers;
  for (const TLookupHandlerDeclaration& h : FRegistries->LookupHandlers.Items())
    handlers.append(h.Identifier + u'|' + h.Schema + u'.' + h.Field);
  EXPECT_TRUE(handlers.contains("LookupDataHandlerInsPersons|test_policyfields.insuredpersonid")) << handlers.join(u' ').toStdString();
  EXPECT_TRUE(handlers.contains("QVLookupDataHandlerClientContractFields|test_policyfields.optionid")) << handlers.join(u' ').toStdString();

  // A second start's build replaces the first's.
  FDm->CreateFieldSettings();
  EXPECT_EQ(FDm->SchemaFieldSettings().size(), 4);
  EXPECT_EQ(FDm->ContListsTemplateSources().size(), sources.size());
}

// Dental has stored groups. Eyes has none, so it gets one group named after the type that holds
// all the schema's fields. Credit's schema carries no settings and adds no category.
TEST_F(NWMFieldSettingsTest, ProductTypesAddCategoriesWithStoredOrAutomaticGroupsInBothLanguages) {
  FDm->CreateFieldSettings();
  Insert("nwm_producttypes", {{"descr", "Dental"}, {"dbschema", "test_policyfields"}, {"globalrecuid", "{D}"}});
  Insert("nwm_producttypes", {{"descr", "Eyes"}, {"dbschema", "test_policyfields"}, {"globalrecuid", "{E}"}});
  Insert("nwm_producttypes", {{"descr", "Credit"}, {"dbschema", "insurance_productfields_credit"}, {"globalrecuid", "{C}"}});
  // In group Main, optionid has order 0 and pnumber has order 1, so Main lists optionid first.
  // More has group index 1 and follows Main.
  for (const auto& [group, index, field, order] : {std::tuple{"Main", 0, "pnumber", 1}, {"Main", 0, "optionid", 0}, {"More", 1, "shipperiodid", 0}})
    Insert("main_fieldsettings", {{"aidentifier", "test_policyfields"}, {"catidentifier", "{D}"}, {"groupname", group},
                                  {"groupindex", index}, {"fieldname", field}, {"ordindex", order}});
  FDm->LoadProductSettings(false);
  TQVFieldCategories* settings = FDm->GetFieldSettingsBySchema(QStringLiteral("test_policyfields"));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(Categories(*settings), (QStringList{"Fields for 'Dental': Main[optionid,pnumber] More[shipperiodid]",
                                                "Fields for 'Eyes': Eyes[pnumber,insuredpersonid,optionid,shipperiodid]"}));
  ASSERT_NE(settings->CategoryByIdentifier(QStringLiteral("{E}")), nullptr);
  EXPECT_EQ(settings->CategoryByIdentifier(QStringLiteral("{X}")), nullptr);

  // Rows stored meanwhile are read on a reload only; the language is the one active.
  Insert("main_fieldsettings", {{"aidentifier", "test_policyfields"}, {"catidentifier", "{E}"}, {"groupname", "Only"}, {"fieldname", "pnumber"}});
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  FDm->SetLanguage();
  FDm->LoadProductSettings(false);
  // Under the German override the reload with false rebuilds the categories from the rows now
  // stored, so Eyes shows only the new group.
  EXPECT_EQ(Categories(*settings)[1], "Felder für 'Eyes': Only[pnumber]") << "categories are added again and read";
  FDm->LoadProductSettings(true);
  // A reload with true still leaves one category per product type, not duplicates.
  EXPECT_EQ(Categories(*settings).size(), 2);
}

// Fields of a product field schema are the base table's columns: the schema reads and writes its rows.
TEST_F(NWMFieldSettingsTest, AnEditThroughAProductFieldSchemaLandsInTheContractRow) {
  // acomment is not a field of the motor vehicle schema, so the edit through the schema must leave
  // it as it is.
  const qint64 contract = Insert("nwm_products", {{"pnumber", "V-7"}, {"acomment", "kept"}});
  const TCatalogueSchema* schema = db().Catalogue().FindSchema(QStringLiteral("insurance_productfields_vmv"));
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->Field(QStringLiteral("insuredaddressid")).Caption, "Vehicle holder");
  EXPECT_EQ(schema->FindField(QStringLiteral("acomment")), nullptr);
  TQVRecordSet rows(db(), QStringLiteral("insurance_productfields_vmv"));
  rows.Filters().AddFilter(QStringLiteral("id"), contract);
  rows.Open();
  ASSERT_EQ(rows.RecordCount(), 1);
  EXPECT_EQ(rows.AsString(QStringLiteral("pnumber")), "V-7");
  rows.Edit();
  rows.SetValue(QStringLiteral("pnumber"), QStringLiteral("V-8"));
  rows.Post();
  // The schema edit changed pnumber in the base row and left acomment untouched.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_products"), {QStringLiteral("pnumber"), QStringLiteral("acomment")}), QStringList{"V-8 kept"});
  rows.Append();
  rows.SetValue(QStringLiteral("pnumber"), QStringLiteral("V-9"));
  rows.Post();
  // A row appended through the schema becomes a new nwm_products row.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_products"), {QStringLiteral("pnumber")}), (QStringList{"V-8", "V-9"}));
}

// Methods whose parameters match, whatever they answer; scripts that do not compile add nothing.
TEST_F(NWMFieldSettingsTest, SystemScriptMethodsAreListedByTheirParameters) {
  // Every stored script goes into the nwm_products namespace under its own name.
  const auto store = [&](const char* AName, const char* AText) {
    Insert("main_systemscripts", {{"namespace", TSystemScriptRepository::TableNameSpace(QStringLiteral("nwm_products"))}, {"name", AName}, {"scripttext", AText}});
  };
  // Premium and Note take a record with its row, another record with its row, and two doubles, so
  // both are listed whether they return a value or not. Wrong has no second record pair and is
  // left out.
  store("a",
        "function Premium(R: DIQVDataRecordEx; RecNo: Integer; O: DIQVDataRecordEx; ORecNo: Integer; A, B: double): double;\n"
        "begin Result := A + B; end;\n"
        "procedure Note(R: DIQVDataRecordEx; RecNo: Integer; O: DIQVDataRecordEx; ORecNo: Integer; A, B: double);\n"
        "begin end;\n"
        "function Wrong(R: DIQVDataRecordEx; RecNo: Integer; A, B: double): double;\n"
        "begin Result := 0; end;\n"
        "begin end.");
  // The script does not compile, so it adds no method.
  store("b", "function Broken(: double; begin end.");
  FDm->FillSystemScriptValueListData();
  // The list begins with an empty entry, and then the matching methods follow in the order they
  // are declared.
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwm_contracttypedlookupdata"), QStringLiteral("systemscriptmethodname")),
            (QStringList{"", "Premium", "Note"}));
}

}  // namespace
