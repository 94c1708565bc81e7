// The products and coverage controls with the persons data modules: a product change writes the contract's
// product summary through the module's event handler, and a form script reads whether the coverage control
// shows coverages and hears when that changes.
#include "NWMCalculationsFixture.h"

#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControlRTTI.h"
#include "plugins/src/persons-ui/_QVContractProductsControl.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/QVFormDesigner.h"
#include "host/rtl/Variant.h"
#include "host/script/TfsScript.h"

namespace {

// Fixture on top of NWMCalculationsFixture that adds the main data module, one product type
// "Dental" with one coverage type, and one contract "C-1"; ContractRs is filtered to that
// contract's id and stays closed until a test opens it, so each test decides what exists before
// the controls first see the data.
class ContractControlsHost : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // The module is built on FPlugin from the base fixture, so it has to come after the base
    // SetUp.
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    Product = Insert("nwm_contracttypedproducttypes", {{"descr", "Dental"}});
    // Coverage type "Teeth" belongs to "Dental" with one instance, so the coverage control has
    // something to show once the contract links the product.
    Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "Teeth"}, {"contracttypedproductid", Product}, {"instcount", 1}});
    Contract = Insert("nwm_products", {{"pnumber", "C-1"}});
    ContractRs = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
    ContractRs->Filters().AddFilter(QStringLiteral("id"), Contract);
  }
  void TearDown() override {
    // Released in reverse order of creation and before the base TearDown, so neither object
    // outlives the data it was built on.
    ContractRs.reset();
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  std::unique_ptr<TQVRecordSet> ContractRs;
  qint64 Product = 0, Contract = 0;
};

TEST_F(ContractControlsHost, AProductChangeWritesTheContractsProductSummary) {
  TQVContractProductsControl products;
  products.SetContractRecordSet(ContractRs.get());
  ContractRs->Open();
  // Picking the product and saving should leave aggproducts holding just that type's id as text;
  // for example, a product id of 1 gives "1".
  products.UIForm()->ChooseProduct(-1, Product);
  products.SaveData();
  EXPECT_EQ(ContractRs->AsString(QStringLiteral("aggproducts")), QString::number(Product));  // the products current today
}

// The script's main block records the first state and hooks Changed, which then appends one entry
// per change; "False;True;False;" means no items at first, items once the product is linked and
// the record set opens, and none after ClearData.
TEST_F(ContractControlsHost, AScriptReadsHasVisibleItemsAndHearsItsChange) {
  TQVContractProductCoverageControl coverage;
  coverage.SetContractRecordSet(ContractRs.get());
  TfsScript script;
  TFunctions module(&script);
  // The control is registered under its base panel type but named
  // "TQVContractProductCoverageControl", so the script can reach HasVisibleItems and
  // OnItemVisibilityChanged.
  script.AddObject(QStringLiteral("Coverage"), static_cast<TPluginBasePanelComponent*>(&coverage),
                   QStringLiteral("TQVContractProductCoverageControl"));
  script.Lines = QStringLiteral("var Seen: String;\n"
                                "procedure Changed(Sender: TObject); begin Seen := Seen + BoolToStr(Coverage.HasVisibleItems, True) + ';'; end;\n"
                                "begin Seen := BoolToStr(Coverage.HasVisibleItems, True) + ';'; Coverage.OnItemVisibilityChanged := Changed; end.")
                     .split(u'\n');
  ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
  script.Execute();
  // The link is stored only after the script has run, so that the switch to visible items reaches
  // the hooked handler.
  Insert("nwm_contracttypedproducts", {{"contractid", Contract}, {"contracttypedproductid", Product}});
  ContractRs->Open();  // the contract's coverages appear
  // Clearing the shown data produces the third change, back to no visible items.
  coverage.UIForm()->ClearData();
  EXPECT_EQ(script.GetVariable(QStringLiteral("Seen")).toString(), QStringLiteral("False;True;False;"));
}

TEST_F(ContractControlsHost, TheContractFormShowsPayModeProductsAndCoverageLinkedToThePayMode) {
  const auto definition = TDesignedFormDefinitions::Find(QString(), QStringLiteral("nwm_products"));
  ASSERT_TRUE(definition.has_value());
  Insert("nwm_contracttypedproducts", {{"contractid", Contract}, {"contracttypedproductid", Product}});
  TQVDesignerForm form(QString(), QStringLiteral("nwm_products"));
  form.SetMainData(*ContractRs, 0);
  // The editor gets both pnumber and paymentmodid, but the check below shows it keeps only pnumber
  // as a plain field.
  TQVDesignedFormEditor editor(form, *definition, {QStringLiteral("pnumber"), QStringLiteral("paymentmodid")});
  QStringList classes;
  for (const auto& component : editor.Components()) classes << component.ClassName;
  // The order matters: the lookups below take the coverage control at index 2, the products
  // control at index 1 and the pay-mode control at index 0.
  EXPECT_EQ(classes, (QStringList{"TQVContractPayModeDataControl", "TQVContractProductsControl", "TQVContractProductCoverageControl"}));
  auto* coverage = qobject_cast<TQVContractProductCoverageControl*>(editor.Components()[2].Component);
  ASSERT_NE(coverage, nullptr);
  // The coverage control is linked to the pay-mode control of this same form.
  EXPECT_EQ(coverage->PayModeDataControl(), editor.Components()[0].Component);
  EXPECT_EQ(editor.Fields(), QStringList{"pnumber"});  // the pay-mode control shows the pay mode itself
  ContractRs->Open();
  // The record set opens only after the form is built; the product link inserted above then gives
  // coverage items and one products row.
  EXPECT_TRUE(coverage->HasVisibleItems());
  auto* products = qobject_cast<TQVContractProductsControl*>(editor.Components()[1].Component);
  ASSERT_NE(products, nullptr);
  EXPECT_EQ(products->UIForm()->DataSource()->RowCount(), 1);
}

}  // namespace
