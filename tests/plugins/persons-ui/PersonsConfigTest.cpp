// The settlement configuration without a screen: the typed products and states of a product line (its own,
// every line's and those linked to it), the premium components narrowed by ticked lines, the extra panels
// of a line's field schema, the columns and tabs by installation mode, and the settings written on close
// (an emptied choice writes -1; the outbox a folder that can be made).
#include "plugins/src/persons-ui/_frmPluginPersonsConfig.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/modules/CRMPlugin.h"
#include "host/rtl/Variant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

class PersonsConfigTest : public NWMCalculationsFixture {
protected:
  // Adds one file to the catalogues the fixture loads. The schemas, captions and panel settings
  // names expected below must be defined there or in the fixture's own catalogues.
  QStringList ExtraCatalogues() const override { return {QStringLiteral("tests/data/plugins/persons/product_line_panels.json")}; }
  // The installation's modes are saved before any test changes them, so that TearDown can put them
  // back.
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FModes = InstallationPluginModes();
  }
  // The modes are set before the main module is built. The default covers finance calculations
  // plus persons, and with it the tests below see every column and tab.
  void CreateMainModule(const TNWMPluginModeSet& AModes = TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons}) {
    SetInstallationPluginModes(AModes);
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  }
  // Teardown runs in the reverse order of setup: the main module goes first, then the saved modes
  // are restored, then the fixture's own teardown runs.
  void TearDown() override {
    FMainDm.reset();
    SetInstallationPluginModes(FModes);
    NWMCalculationsFixture::TearDown();
  }
  // Collects one field from every row and sorts the values, so expectations do not depend on the
  // record set's order. QString sorting puts "Jeder Sparte (-1)" before "Jeder Sparte (0)" because
  // '-' sorts before '0'.
  static QStringList Column(const TQVRecordSet& ASet, const QString& AField) {
    QStringList values;
    for (int row = 0; row < ASet.RecordCount(); ++row) values << ASet.Value(row, AField).toString();
    std::sort(values.begin(), values.end());
    return values;
  }
  // Owned by the fixture. It is reset in TearDown and before each rebuild in
  // ColumnsAndTabsByInstallationMode, so only one main module exists at a time.
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  TNWMPluginModeSet FModes;
};

TEST_F(PersonsConfigTest, TypedProductsAndStatesFollowTheProductLine) {
  CreateMainModule();
  // Two product lines, Leben and Kfz. Their ids are what the typed products and states below are
  // tied to through prtypeid.
  const qint64 life = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben")}});
  const qint64 car = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Kfz")}});
  // Inserts a typed product for line AType and returns its id. The values 0 and -1 are both
  // expected, in the cases below, to show under every line.
  const auto typed = [this](const char* ADescr, qint64 AType) {
    return Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QLatin1String(ADescr)}, {QStringLiteral("prtypeid"), AType}});
  };
  typed("Risiko", life);
  typed("Jeder Sparte (0)", 0);
  typed("Jeder Sparte (-1)", -1);
  typed("Haftpflicht", car);
  // Insassen belongs to Kfz. The link row inserted next ties it to Leben as well, so it is
  // expected under both lines.
  const qint64 linked = typed("Insassen", car);
  Insert(QStringLiteral("nwm_producttypeproducts"), {{QStringLiteral("prtypeid"), life}, {QStringLiteral("contracttypedproductid"), linked}});
  // States tied to one line, or to 0 for every line. Ruhend is therefore expected under Leben and
  // under Kfz.
  for (auto [descr, type] : {std::pair{"aktiv", life}, std::pair{"ruhend", qint64(0)}, std::pair{"storniert", car}})
    Insert(QStringLiteral("nwm_contracttypedproductstates"), {{QStringLiteral("descr"), QLatin1String(descr)}, {QStringLiteral("prtypeid"), type}});

  TfrmPluginPersonsConfig form;
  // Both InitializeUIState and AfterShow(true) are called before the product lines are browsed.
  form.InitializeUIState();
  form.AfterShow(true);
  struct TCase {
    qint64 Line;
    QStringList Products, States;
  };
  // Leben gets its own Risiko, both every-line products and the linked Insassen. Kfz gets
  // Haftpflicht, Insassen and the every-line products. Each line's own product is missing from the
  // other line's list.
  const TCase cases[] = {
      {life, {"Insassen", "Jeder Sparte (-1)", "Jeder Sparte (0)", "Risiko"}, {"aktiv", "ruhend"}},
      {car, {"Haftpflicht", "Insassen", "Jeder Sparte (-1)", "Jeder Sparte (0)"}, {"ruhend", "storniert"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    // Locating a line moves the focus, and the typed products and states are expected to follow
    // it.
    ASSERT_TRUE(form.Products().Locate(QStringLiteral("id"), c.Line));
    EXPECT_EQ(Column(form.TypedProducts(), QStringLiteral("descr")), c.Products);
    EXPECT_EQ(Column(form.TypedProductStates(), QStringLiteral("descr")), c.States);
  }
  // A new typed product belongs to the focused line; its coverages and further lines follow it.
  form.TypedProducts().Append();
  EXPECT_EQ(VarToInt64Def(form.TypedProducts().Value(QStringLiteral("prtypeid")), -1), car);
  form.TypedProducts().SetValue(QStringLiteral("descr"), QStringLiteral("Kasko"));
  form.TypedProducts().Post();
  // Kept so the stored coverage can be matched to the product it was appended under.
  const qint64 kasko = form.TypedProductID();
  form.Coverages().Append();
  form.Coverages().SetValue(QStringLiteral("descr"), QStringLiteral("Teilkasko"));
  form.Coverages().Post();
  // The table is read directly, not through the form, to check what was actually stored.
  TQVRecordSet coverages(db(), QStringLiteral("nwm_contracttypedproductcoveragetypes"));
  coverages.Open();
  ASSERT_EQ(coverages.RecordCount(), 1);
  EXPECT_EQ(VarToInt64Def(coverages.Value(0, QStringLiteral("contracttypedproductid")), -1), kasko);
  // Focusing another typed product of the same line must hide Kasko's coverage.
  ASSERT_TRUE(form.TypedProducts().Locate(QStringLiteral("id"), linked));
  EXPECT_EQ(form.Coverages().RecordCount(), 0);
}

TEST_F(PersonsConfigTest, PremiumComponentsOfTheTickedProductLines) {
  CreateMainModule();
  const qint64 group = Insert(QStringLiteral("nwm_producttypegroups"), {{QStringLiteral("descr"), QStringLiteral("Sach")}});
  // Leben holds field schema test_policyfields; Kfz belongs to group Sach. These are the three
  // ways a component is assigned below.
  const qint64 life = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben")},
                                                                  {QStringLiteral("dbschema"), QStringLiteral("test_policyfields")}});
  const qint64 car = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Kfz")}, {QStringLiteral("producttypegroupid"), group}});
  const auto component = [this](const char* ADescr) {
    return Insert(QStringLiteral("nwm_productpremiumcomp"), {{QStringLiteral("descr"), QLatin1String(ADescr)}});
  };
  const qint64 ofLife = component("Beitrag Leben");
  const qint64 ofGroup = component("Beitrag Sach");
  const qint64 ofSchema = component("Beitrag Policen");
  // Ohne Zuweisung has no assignment, so it appears only while the filter is off.
  component("Ohne Zuweisung");
  const QString assignments = QStringLiteral("nwm_productpremiumcompassignments");
  Insert(assignments, {{QStringLiteral("productpremiumcompid"), ofLife}, {QStringLiteral("prtypeid"), life}});
  Insert(assignments, {{QStringLiteral("productpremiumcompid"), ofGroup}, {QStringLiteral("producttypegroupid"), group}});
  // An assignment by dbschema applies to every line whose field schema has that name; here that is
  // Leben.
  Insert(assignments, {{QStringLiteral("productpremiumcompid"), ofSchema}, {QStringLiteral("dbschema"), QStringLiteral("test_policyfields")}});

  TfrmPluginPersonsConfig form;
  form.AfterShow(true);
  struct TCase {
    const char* Name;
    bool Active;
    QList<qint64> Ticked;
    QStringList Components;
  };
  // With the filter off, the ticked list is ignored. With it on and nothing ticked, no component
  // is shown, not all of them. Kfz shows only its group's component.
  const TCase cases[] = {
      {"filter off: every component", false, {life}, {"Beitrag Leben", "Beitrag Policen", "Beitrag Sach", "Ohne Zuweisung"}},
      {"no line ticked: none", true, {}, {}},
      {"a line: its own and its field schema's", true, {life}, {"Beitrag Leben", "Beitrag Policen"}},
      {"a line of a group: the group's", true, {car}, {"Beitrag Sach"}},
      {"both lines", true, {life, car}, {"Beitrag Leben", "Beitrag Policen", "Beitrag Sach"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each call sets both the active flag and the ticked lines, so the cases do not depend on each
    // other's order.
    form.SetPremiumProductTypeFilter(c.Active, c.Ticked);
    EXPECT_EQ(Column(form.PremiumComponents(), QStringLiteral("descr")), c.Components);
  }
  // The assignments follow the focused component; a new one gets it.
  form.SetPremiumProductTypeFilter(false, {});
  ASSERT_TRUE(form.PremiumComponents().Locate(QStringLiteral("id"), ofGroup));
  // Only Beitrag Sach's group assignment is shown for it.
  EXPECT_EQ(form.PremiumComponentAssignments().RecordCount(), 1);
  // A new assignment is pre-filled with the focused component's id; Cancel leaves nothing stored.
  form.PremiumComponentAssignments().Append();
  EXPECT_EQ(VarToInt64Def(form.PremiumComponentAssignments().Value(QStringLiteral("productpremiumcompid")), -1), ofGroup);
  form.PremiumComponentAssignments().Cancel();
}

// A line's field view that is no product field schema (the contracts table itself, as the example
// organisation stores it) is offered as it stands, with its caption, so that the line shows it; the
// field schemas come first, a new line takes the first.
TEST_F(PersonsConfigTest, TheFieldViewOffersTheSchemaALineHolds) {
  CreateMainModule();
  // nwm_products is held as a field view although it is no product field schema. Old_fields is
  // expected with its own name as caption.
  Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Kfz")}, {QStringLiteral("dbschema"), QStringLiteral("nwm_products")}});
  Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Alt")}, {QStringLiteral("dbschema"), QStringLiteral("old_fields")}});
  TfrmPluginPersonsConfig form;
  // Each choice has the form "name=caption".
  const QStringList choices = form.ColumnChoices(QStringLiteral("nwm_producttypes"), QStringLiteral("dbschema"));
  // At least one product field schema is expected before the two values the lines hold.
  ASSERT_GE(choices.size(), 3);
  // The held values come last, in this order, and nwm_products carries the caption Contracts.
  EXPECT_EQ(choices.mid(choices.size() - 2), (QStringList{"nwm_products=Contracts", "old_fields=old_fields"}));
  // Because the field schemas come first, the default for a new line is never the contracts table.
  EXPECT_FALSE(choices.first().startsWith(QStringLiteral("nwm_products=")));
}

TEST_F(PersonsConfigTest, ExtraPanelsOfTheLinesFieldSchema) {
  CreateMainModule();
  // Policen has the field schema test_policyfields, and Ohne Felder has none.
  const qint64 policies = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Policen")},
                                                                      {QStringLiteral("dbschema"), QStringLiteral("test_policyfields")}});
  const qint64 bare = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Ohne Felder")}});
  const QString options = QStringLiteral("nwm_contracttypedlookupdata");
  // Gold belongs to Policen and Silber to every line (0), both for optionid. Andere Sparte belongs
  // to another line, and Anderes Feld to another field; neither may appear in the chooser below.
  for (auto [descr, type, field] : {std::tuple{"Gold", policies, "optionid"}, std::tuple{"Silber", qint64(0), "optionid"},
                                    std::tuple{"Andere Sparte", bare, "optionid"}, std::tuple{"Anderes Feld", policies, "pnumber"}})
    Insert(options, {{QStringLiteral("descr"), QLatin1String(descr)}, {QStringLiteral("prtypeid"), type}, {QStringLiteral("contractfieldname"), QLatin1String(field)}});

  TfrmPluginPersonsConfig form;
  // Switches to English so the captions compared below are the English ones.
  form.SetLanguage(QStringLiteral("en"));
  form.AfterShow(true);
  struct TCase {
    qint64 Line;
    QStringList Captions;
    QStringList Settings;
  };
  // The choice field's settings are named by its position in the field schema.
  const TCatalogueSchema& policyFields = db().Catalogue().Schema(QStringLiteral("test_policyfields"));
  int optionIndex = -1;
  // Keeps the last match. If optionid were missing, the index would stay -1 and the expected name
  // would end in _-1.
  for (int i = 0; i < policyFields.Fields.size(); ++i)
    if (policyFields.Fields[i].Name == u"optionid") optionIndex = i;
  // For Policen the order is the schema's own panel, then the every-line panel, then the chooser
  // for optionid. Ohne Felder has only the every-line panel.
  const TCase cases[] = {
      {policies, {"Policy extras", "Extras of every line", "Chooser-Field 'optionid'"},
       {"APL_test_policyextras", "APL_test_lineextras", QStringLiteral("APL_test_policyfields_%1").arg(optionIndex)}},
      {bare, {"Extras of every line"}, {"APL_test_lineextras"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    ASSERT_TRUE(form.Products().Locate(QStringLiteral("id"), c.Line));
    QStringList captions, settings;
    // The panel list is read again after each Locate, because it is expected to change with the
    // focused line.
    for (const auto& item : form.AdvProductSettings()) {
      captions << item->Caption();
      settings << item->SettingsName();
    }
    EXPECT_EQ(captions, c.Captions);
    EXPECT_EQ(settings, c.Settings);
  }
  // The choice field's panel: the options of the line and of every line, for that field; a new one takes both.
  ASSERT_TRUE(form.Products().Locate(QStringLiteral("id"), policies));
  // For Policen the chooser panel is the last one in the list.
  TQVRecordSet& optionRows = form.AdvProductSettings().back()->RecordSet();
  // Silber comes in through prtypeid 0. Andere Sparte and Anderes Feld are filtered out by line
  // and by field.
  EXPECT_EQ(Column(optionRows, QStringLiteral("descr")), (QStringList{"Gold", "Silber"}));
  // A new option is pre-filled with both the focused line and the chooser's field name.
  optionRows.Append();
  EXPECT_EQ(VarToInt64Def(optionRows.Value(QStringLiteral("prtypeid")), -1), policies);
  EXPECT_EQ(optionRows.Value(QStringLiteral("contractfieldname")).toString(), QStringLiteral("optionid"));
  optionRows.Cancel();
  // Emptying the line's field schema leaves the panels of every line only.
  form.Products().Edit();
  // The panels are expected to be rebuilt as soon as the value is set, before any Post. The Cancel
  // that follows restores the stored schema.
  form.Products().SetValue(QStringLiteral("dbschema"), QVariant());
  ASSERT_EQ(form.AdvProductSettings().size(), 1u);
  EXPECT_EQ(form.AdvProductSettings().front()->SettingsName(), QStringLiteral("APL_test_lineextras"));
  form.Products().Cancel();
  // A new line takes the first field schema offered (of the product field schemas).
  const QStringList schemas = form.ColumnChoices(QStringLiteral("nwm_producttypes"), QStringLiteral("dbschema"));
  ASSERT_TRUE(schemas.contains(QStringLiteral("test_policyfields=Test policies")));
  form.Products().Append();
  // section(u'=', 0, 0) keeps the name before '=', which is what the dbschema field stores.
  EXPECT_EQ(form.Products().Value(QStringLiteral("dbschema")).toString(), schemas.first().section(u'=', 0, 0));
  form.Products().Cancel();
}

// Each case rebuilds the main module with only its own modes and builds a fresh form over it.
TEST_F(PersonsConfigTest, ColumnsAndTabsByInstallationMode) {
  struct TCase {
    const char* Name;
    TNWMPluginModeSet Modes;
    QStringList PayRecordFields;
    bool Statements, Handler;
  };
  // Persons alone shows two descriptive columns and no statement or assignment pages. Insurance
  // drops iswinbook, calcmfdown, gouppayment and calcshares, and hides the handler. Finance shows
  // everything.
  const TCase cases[] = {
      {"no calculation: descriptions only, no statements nor assignments", TNWMPluginModeSet{nwmPersons}, {"descr", "rep_descr"}, false, false},
      {"insurance: no finance columns", TNWMPluginModeSet{nwmInsuranceCalculations},
       {"descr", "calc_module", "calc_modulecareer", "calc_modulecareerneg", "handlevirt", "usermode", "rep_descr", "shortdescr", "occurencetypes"}, true, false},
      {"finance: every column", TNWMPluginModeSet{nwmFinanceCalculations},
       {"descr", "calc_module", "calc_modulecareer", "calc_modulecareerneg", "handlevirt", "iswinbook", "usermode", "calcmfdown", "gouppayment",
        "calcshares", "rep_descr", "shortdescr", "occurencetypes"}, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FMainDm.reset();
    CreateMainModule(c.Modes);
    TfrmPluginPersonsConfig form;
    // Only InitializeUIState is called; columns and page visibility are checked without AfterShow.
    form.InitializeUIState();
    EXPECT_EQ(form.PayRecordTypeFields(), c.PayRecordFields);
    // The ship types and assignments pages are expected to share one visibility rule.
    EXPECT_EQ(form.PageVisible(TfrmPluginPersonsConfig::cpShipTypes), c.Statements);
    EXPECT_EQ(form.PageVisible(TfrmPluginPersonsConfig::cpAssignments), c.Statements);
    EXPECT_EQ(form.HandlerAssignmentVisible(), c.Handler);
    // Handler_id and calc_module are in the product type details only when the handler assignment
    // shows, which is finance mode here.
    EXPECT_EQ(form.ProductTypeDetailFields().contains(QStringLiteral("handler_id")), c.Handler);
    EXPECT_EQ(form.ProductTypeDetailFields().contains(QStringLiteral("calc_module")), c.Handler);
  }
}

// "Neu" then "Speichern" on the contract states: a state without a name is refused naming the field, in
// the form's language, and stays being edited; with a name it is stored.
TEST_F(PersonsConfigTest, AContractStateNeedsAName) {
  CreateMainModule();
  TfrmPluginPersonsConfig form;
  form.InitializeUIState();
  form.AfterShow(true);
  // The states page is selected before its record set is used. The set is opened by hand if
  // selecting the page did not open it.
  form.SetPage(TfrmPluginPersonsConfig::cpStates);
  TQVRecordSet& states = form.ContractStates();
  if (!states.Active()) states.Open();
  // The message is checked by prefix in each language, because the text may continue after the
  // field's name.
  for (const auto& [language, message] : {std::pair{"de", "'Bezeichnung' muss ausgefüllt werden"}, std::pair{"en", "'Description' must be filled in"}}) {
    form.SetLanguage(QLatin1String(language));
    states.Append();
    // A name of spaces only is expected to count as no name.
    states.SetValue(QStringLiteral("descr"), QStringLiteral("  "));
    try {
      states.Post();
      ADD_FAILURE() << "stored without a name";
    } catch (const ERecordCheckError& e) {
      // The error must point at the descr column, so the field can be named and focused.
      EXPECT_EQ(e.FieldIndex(), states.IndexOfField(QStringLiteral("descr")));
      EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(message))) << e.Message().toStdString();
    }
    // After the refusal the row stays in insert state. Cancel discards it before the next
    // language's attempt.
    EXPECT_EQ(states.State(), rsInsert);
    states.Cancel();
  }
  // Reads the stored names through SQL, independent of the form's record set.
  const auto stored = [this] {
    TClientSQL sql(db(), QStringLiteral("nwm_contractstates"), csaSelect);
    sql.AddField(QStringLiteral("descr"));
    sql.Execute();
    QStringList names;
    for (const QVariantList& row : sql.Rows()) names << row[0].toString();
    return names;
  };
  // Neither refused attempt may have left a row behind.
  EXPECT_TRUE(stored().isEmpty());
  states.Append();
  states.SetValue(QStringLiteral("descr"), QStringLiteral("ruhend"));
  states.Post();
  EXPECT_EQ(stored(), QStringList{"ruhend"});
}

TEST_F(PersonsConfigTest, SettingsReadOnShowAndWrittenOnClose) {
  CreateMainModule();
  const qint64 partners = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Berater")}});
  const qint64 dealers = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Händler")}});
  const qint64 active = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("aktiv")}});
  const qint64 open = Insert(QStringLiteral("nwm_claimstates"), {{QStringLiteral("descr"), QStringLiteral("offen")}});
  // The settings are written into the modules before the form is shown. The initial claim state
  // lives on the fixture's FDm; the others live on the main module.
  FMainDm->SetSellingPartnerAssignmentDBID(partners);
  FMainDm->SetHandlerAssignmentDBID(dealers);
  FMainDm->SetDefaultContractStateNew(active);
  FDm->SetInitialClaimStateID(open);

  TfrmPluginPersonsConfig form;
  // AfterShow(true) reads the settings in from the modules.
  form.AfterShow(true);
  TfrmPluginPersonsConfig::TSettings& settings = form.Settings();
  EXPECT_EQ(settings.StructAssignment, partners);
  EXPECT_EQ(settings.HandlerAssignment, dealers);
  EXPECT_EQ(settings.DefaultContractStateNew, active);
  // The quit state was never set, so it reads back as -1.
  EXPECT_EQ(settings.DefaultContractStateQuit, -1);
  EXPECT_EQ(settings.InitialClaimStateID, open);

  // Emptied choices write -1; texts as entered. A later show keeps what the user changed.
  settings.StructAssignment = -1;
  // The value 0 is expected to be written as -1, the same as an emptied choice.
  settings.HandlerAssignment = 0;
  settings.DefaultContractStateNew = -1;
  settings.DefaultContractStateQuit = active;
  settings.InitialClaimStateID = -1;
  settings.DefaultBookingText = QStringLiteral("Provision %s");
  settings.PersonSaveDir = QStringLiteral("Berater/%s");
  // AfterShow(false) is a later show, so it must keep the user's edits rather than read the
  // settings again.
  form.AfterShow(false);
  EXPECT_EQ(form.Settings().DefaultBookingText, QStringLiteral("Provision %s"));
  // FormClose writes every setting back to the modules.
  form.FormClose();
  EXPECT_EQ(FMainDm->SellingPartnerAssignmentDBID(), -1);
  EXPECT_EQ(FMainDm->HandlerAssignmentDBID(), -1);
  EXPECT_EQ(FMainDm->DefaultContractStateNew(), -1);
  EXPECT_EQ(FMainDm->DefaultContractStateQuit(), active);
  EXPECT_EQ(FDm->InitialClaimStateID(), -1);
  EXPECT_EQ(FMainDm->DefaultBookingText(), QStringLiteral("Provision %s"));
  EXPECT_EQ(FMainDm->PersonReportSavePath(), QStringLiteral("Berater/%s"));

  // The CRM outbox: a new folder is made and stored whole; a file in its place is refused, named, and the
  // folder set before stays.
  QTemporaryDir base;
  form.AfterShow(true);
  // Neither crm nor outbox exists yet, so the whole path has to be created.
  form.Settings().OutboxFolder = base.filePath(QStringLiteral("crm/outbox"));
  form.FormClose();
  EXPECT_TRUE(QFileInfo(base.filePath(QStringLiteral("crm/outbox"))).isDir());
  // The folder is stored with the platform's native separators.
  EXPECT_EQ(TCRMPlugin::OutboxFolder(HostGlobalSettingsRef()), QDir::toNativeSeparators(base.filePath(QStringLiteral("crm/outbox"))));
  // An empty file is created at a path where a folder is expected.
  QFile plain(base.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // The scripted service is moved into FMain, which then owns it. The raw pointer said is kept
  // only to check the expected messages afterwards.
  auto messages = std::make_unique<TScriptedMessageService>();
  TScriptedMessageService* said = messages.get();
  FMain->SetMessages(std::move(messages));
  // This exact English message must be shown, which is why the form's language is set to en just
  // below.
  said->Expect(QStringLiteral("The outbox folder was not saved: \"%1\" is no folder").arg(plain.fileName()));
  form.SetLanguage(QStringLiteral("en"));
  form.Settings().OutboxFolder = plain.fileName();
  form.FormClose();
  // Every expected message must actually have been shown.
  EXPECT_TRUE(said->Unanswered().isEmpty()) << said->Unanswered().join(u',').toStdString();
  // The refused path must leave the folder stored earlier in place.
  EXPECT_EQ(TCRMPlugin::OutboxFolder(HostGlobalSettingsRef()), QDir::toNativeSeparators(base.filePath(QStringLiteral("crm/outbox"))));
}

TEST_F(PersonsConfigTest, AccountSettingsFollowTheFocusedType) {
  CreateMainModule();
  // Storno has account function 1 and Provision function 0. The settings panel shows only for
  // function 1.
  const qint64 storno = Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Storno")}, {QStringLiteral("accountfunction"), 1}});
  const qint64 profit = Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Provision")}, {QStringLiteral("accountfunction"), 0}});
  TfrmPluginPersonsConfig form;
  form.SetLanguage(QStringLiteral("en"));
  form.AfterShow(true);
  int told = 0;
  // Counts every notification the form sends about its account settings.
  form.OnAccountSettingsChanged = [&told] { ++told; };
  ASSERT_TRUE(form.AccountTypes().Locate(QStringLiteral("id"), storno));
  // The caption is built from the focused type's description.
  EXPECT_EQ(form.AccountSettingsCaption(), QStringLiteral("Storno-Account settings"));
  EXPECT_TRUE(form.AccountSettingsVisible());
  ASSERT_TRUE(form.AccountTypes().Locate(QStringLiteral("id"), profit));
  EXPECT_FALSE(form.AccountSettingsVisible());
  form.AccountTypes().Edit();
  // Changing the function while editing shows the panel at once, before any Post.
  form.AccountTypes().SetValue(QStringLiteral("accountfunction"), 1);
  EXPECT_TRUE(form.AccountSettingsVisible());
  // At least the two moves of focus and the edit must have notified; more calls are allowed.
  EXPECT_GE(told, 3);
  form.AccountTypes().Cancel();
}

}  // namespace
