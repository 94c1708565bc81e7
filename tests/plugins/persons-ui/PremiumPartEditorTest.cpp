// The premium part editor: items built from a product type's premium components, values by value type,
// commission rates, the layout of an item's edits and the captions from the host's texts.
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControl.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Builds one insert with every map entry as a field, and returns Execute's result, which the tests
// use as the new row's id.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Component owner for the tests: only the language can be changed; there is no main interface and
// the plugin GUID is empty.
class TestOwner : public IPluginComponentOwner, public TUncountedInterfacedObject {
public:
  QString Language = QStringLiteral("de");
  IMainInterface* GetMainInterface() override { return nullptr; }
  TGUID GetPluginGUID() override { return {}; }
  QString GetLanguage() override { return Language; }

protected:
  // IPluginComponentOwner is answered first, and every other interface is left to the base object.
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IPluginComponentOwner>(this, AIID, AObj) || TUncountedInterfacedObject::GetInterface(AIID, AObj);
  }
};

class PremiumPartEditorTest : public DbTest {
protected:
  // These catalogues provide the address, persons and calculation tables that the editor reads.
  QStringList Catalogues() const override {
    return {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
            QStringLiteral("plugins/src/persons/data/calculation.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    // Two product types; components reach each type only through rows in the assignments table.
    PT = Insert(db(), "nwm_producttypes", {{"descr", "life"}});
    Other = Insert(db(), "nwm_producttypes", {{"descr", "car"}});
    // Record order = id order: "base" (net only), "fee" (all three types), a second component on amount
    // field 2 (skipped), and one of another product type.
    Base = Component(PT, 2, 1, {{"descr", "Base premium"}, {"shortdescr", "Base"}});
    // Fee's premiumcomptypeid of 3 is expected back from the item as cpctFeePercent.
    Fee = Component(PT, 3, 7, {{"descr", "Fee"}, {"premiumcomptypeid", 3}, {"comoccurencetypes", 1}});
    Component(PT, 2, 7, {{"descr", "Same field"}});
    Component(Other, 4, 1, {{"descr", "Car part"}});
    // Ordered by id, so the items follow the order in which the components were inserted.
    Components = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_productpremiumcomp"));
    Components->AddOrder(QStringLiteral("id"));
    Assignments = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_productpremiumcompassignments"));
    Types = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_producttypes"));
    // The editor only reads these three record sets; the test owns them and resets them in
    // TearDown.
    Editor.SetPremiumCompRS(Components.get());
    Editor.SetPremiumCompPartAssignmentRS(Assignments.get());
    Editor.SetProductTypesRS(Types.get());
  }
  void TearDown() override {
    Components.reset();
    Assignments.reset();
    Types.reset();
    DbTest::TearDown();
  }
  // Sets the field number and parts on a copy of the values, inserts the component, and assigns it
  // to the product type.
  qint64 Component(qint64 AType, int AField, int AParts, QVariantMap AValues) {
    AValues.insert("contractamounttypeno", AField);
    AValues.insert("amountparts", AParts);
    const qint64 id = Insert(db(), "nwm_productpremiumcomp", AValues);
    Insert(db(), "nwm_productpremiumcompassignments", {{"prtypeid", AType}, {"productpremiumcompid", id}});
    return id;
  }
  // One line per item in the form "field caption WxH", so a whole layout can be compared at once.
  QStringList Items() const {
    QStringList items;
    for (int i = 0; i < Editor.ItemCount(); ++i) {
      TCVBPremiumPartUIItem* item = Editor.PartItem(i);
      items << QStringLiteral("%1 %2 %3x%4").arg(item->AmountTypeNo()).arg(item->Caption()).arg(item->Width()).arg(item->Height());
    }
    return items;
  }

  qint64 PT = 0, Other = 0, Base = 0, Fee = 0;
  std::unique_ptr<TQVRecordSet> Components, Assignments, Types;
  TCVBCustomPremiumAmountPartControl Editor;
};

TEST_F(PremiumPartEditorTest, ItemsFollowTheProductTypesComponents) {
  // The defaults, 150 by 44, apply before any product type is active.
  EXPECT_EQ(Editor.DefaultItemWidth(), 150);
  EXPECT_EQ(Editor.DefaultItemHeight(), 44);
  Editor.SetActiveProductTypeID(PT);
  // The second component on field 2 gets no item; one value type ends the caption with ":"; three value
  // types make every item 3 x 75 wide and 64 high.
  EXPECT_EQ(Items(), QStringList({"2 Base: 225x64", "3 Fee 225x64"}));
  // Fee's three value types are the most among PT's active components, which is why every item
  // above is 225 wide.
  EXPECT_EQ(Editor.MaxActiveAmountPartsCount(), 3);
  // ItemByID finds an item by its component id; Fee's item is the second one.
  EXPECT_EQ(Editor.ItemByID(Fee), Editor.PartItem(1));
  EXPECT_EQ(Editor.PartItem(1)->PremCompType(), cpctFeePercent);

  // The same id while nothing refreshed keeps the items and their values.
  TCVBPremiumPartUIItem* base = Editor.PartItem(0);
  // A value entered here would be lost if the same id rebuilt the items.
  base->SetValue(apvNetto, 12.5, true);
  // The same id with no refresh in between keeps the very same item object.
  Editor.SetActiveProductTypeID(PT);
  EXPECT_EQ(Editor.PartItem(0), base);
  EXPECT_EQ(base->GetValue(apvNetto), QVariant(12.5));

  // Other has only "Car part", with a single value type, so its item is 1 × 75 wide and 44 high.
  Editor.SetActiveProductTypeID(Other);
  EXPECT_EQ(Items(), QStringList({"4 Car part: 75x44"}));
  // A stored component change refreshes the record set: the same id rebuilds.
  Insert(db(), "nwm_productpremiumcompassignments", {{"prtypeid", Other}, {"productpremiumcompid", Fee}});
  // The new assignment was inserted after the record set was read, so this call rebuilds: Fee's
  // three types widen both items to 225 by 64.
  Editor.SetActiveProductTypeID(Other);
  EXPECT_EQ(Items(), QStringList({"3 Fee 225x64", "4 Car part: 225x64"}));

  // Both 0 and -1 clear the items; PT is made active first, so each pass starts with items
  // present.
  for (qint64 none : {0, -1}) {
    Editor.SetActiveProductTypeID(PT);
    Editor.SetActiveProductTypeID(none);
    EXPECT_EQ(Editor.ItemCount(), 0) << none;
  }
}

// Without an assignment record set, switching types is ignored: PT's two items stay and the active
// id remains PT.
TEST_F(PremiumPartEditorTest, WithoutComponentRecordSetsNothingChanges) {
  Editor.SetActiveProductTypeID(PT);
  Editor.SetPremiumCompPartAssignmentRS(nullptr);
  Editor.SetActiveProductTypeID(Other);
  EXPECT_EQ(Editor.ItemCount(), 2);
  EXPECT_EQ(Editor.ActiveProductTypeID(), PT);
}

// Values by value type for parts that lack some types.
TEST(PremiumPartItemTest, ValuesOfTypesThePartLacks) {
  // Parts holds the value types the item has; Source is the type the commission value is read
  // from.
  struct Case {
    const char* Name;
    TContractAmountPartValueTypeSet Parts;
    TContractAmountPartValueType Source;
    QVariant Net, Gross, Com;  // entered into the edits the part has
    QVariant ExpNet, ExpGross, ExpCom;
    bool ExpNull;
  };
  const QVariant null;
  // For example, "gross only, source net" reads the missing net as 0.0 and derives commission 0
  // from it, while "empty net decides" reports the item as null even though gross holds 20.
  const Case cases[] = {
      {"net only, source net", {apvNetto}, apvNetto, 10.0, null, null, 10.0, 10.0, 10.0, false},
      {"net only, source gross", {apvNetto}, apvGross, 10.0, null, null, 10.0, 10.0, 10.0, false},
      {"net only, source commission", {apvNetto}, apvComPremium, 10.0, null, null, 10.0, 10.0, null, false},
      {"gross and commission", {apvGross, apvComPremium}, apvNetto, null, 20.0, 5.0, 0.0, 20.0, 5.0, false},
      {"gross only, source net", {apvGross}, apvNetto, null, 20.0, null, 0.0, 20.0, 0.0, false},
      {"empty net decides", {apvNetto, apvGross}, apvNetto, null, 20.0, null, null, 20.0, null, true},
      {"no value types", {}, apvNetto, null, null, null, 0.0, null, 0.0, true},
  };
  // Every case gets a fresh editor and item, so no value carries over from the case before.
  for (const Case& c : cases) {
    TCVBCustomPremiumAmountPartControl editor;
    auto* item = editor.AddItem<TCVBPremiumPartUIItem>();
    item->SetAmountParts(c.Parts);
    item->SetComPremiumSource(c.Source);
    // All three values are entered, even for types the part lacks; the expectations show what the
    // item gives back for each.
    item->SetValue(apvNetto, c.Net, true);
    item->SetValue(apvGross, c.Gross, true);
    item->SetValue(apvComPremium, c.Com, true);
    EXPECT_EQ(item->GetValue(apvNetto), c.ExpNet) << c.Name;
    EXPECT_EQ(item->GetValue(apvGross), c.ExpGross) << c.Name;
    EXPECT_EQ(item->GetValue(apvComPremium), c.ExpCom) << c.Name;
    EXPECT_EQ(item->IsNull(), c.ExpNull) << c.Name;
  }
}

TEST(PremiumPartItemTest, LayoutOfTheEdits) {
  TCVBCustomPremiumAmountPartControl editor;
  auto* item = editor.AddItem<TCVBPremiumPartUIItem>();
  item->SetAmountParts({apvNetto});
  // One edit: no captions, margins 3, the width left of the button.
  EXPECT_EQ(item->VisibleCount(), 1);
  // A single edit shows no caption.
  EXPECT_FALSE(item->ValueControl(apvNetto)->CaptionVisible());
  EXPECT_EQ(item->Margin(), 3);
  // 150 wide, minus 25 for the button, minus a margin of 3 on each side, gives 119.
  EXPECT_EQ(item->ValueControl(apvNetto)->Width(), 150 - 25 - 6);
  EXPECT_EQ(item->ValueControl(apvNetto)->Height(), TPartValueEdit::EditHeight);

  item->SetAmountParts({apvNetto, apvGross, apvComPremium});
  EXPECT_EQ(item->VisibleCount(), 3);
  EXPECT_EQ(item->Margin(), 10);
  // Three edits share the 119: 119 / 3 = 39 each, placed 3 apart, so they start at 0, 42 and 84.
  const int width = (150 - 25 - 6) / 3;
  EXPECT_EQ(item->ValueControl(apvNetto)->Left(), 0);
  EXPECT_EQ(item->ValueControl(apvGross)->Left(), width + 3);
  EXPECT_EQ(item->ValueControl(apvComPremium)->Left(), 2 * width + 6);
  EXPECT_TRUE(item->ValueControl(apvGross)->CaptionVisible());
  EXPECT_EQ(item->ValueControl(apvGross)->Height(), TPartValueEdit::EditHeight + TPartValueEdit::CaptionHeight);

  // The owner hides a value type: two edits share the width; a resize places them again.
  editor.SetVisibleAmountParts({apvNetto, apvComPremium});
  // Hiding gross on the editor hides it on every item.
  EXPECT_EQ(item->VisibleCount(), 2);
  EXPECT_FALSE(item->ValueControl(apvGross)->Visible());
  // 231 − 25 − 6 = 200, split into two edits of 100, so the second starts at 103.
  item->SetSize(231, 64);
  EXPECT_EQ(item->ValueControl(apvComPremium)->Left(), 100 + 3);
  EXPECT_EQ(item->ValueControl(apvComPremium)->Width(), 100);
}

TEST(PremiumPartItemTest, EditsReportValuesAndRatesAndReadOnlyTakesNoInput) {
  TCVBCustomPremiumAmountPartControl editor;
  QStringList told;
  // Both handlers log the item's id, so the order of the reports can be compared.
  editor.OnValueChanged = [&](TCVBItemUIControl*, TCVBCustomUIItem* AItem) { told << QStringLiteral("value %1").arg(AItem->ID()); };
  editor.OnCommissionValueChanged = [&](TCVBItemUIControl*, TCVBCustomUIItem* AItem) { told << QStringLiteral("rate %1").arg(AItem->ID()); };
  auto* item = editor.AddItem<TCVBPremiumPartUIItem>();
  item->SetID(7);
  item->SetAmountParts({apvNetto});

  item->SetValue(apvNetto, 5.0, false);  // the owner shows a value: nothing told, italic
  EXPECT_TRUE(item->ValueControl(apvGross)->Italic());
  // Entering the value already shown reports nothing; entering 6 reports once.
  item->ValueControl(apvNetto)->EditValue(5.0);  // unchanged
  item->ValueControl(apvNetto)->EditValue(6.0);
  // Four rate calls follow: a new rate reports, the same rate does not, clearing it to null
  // reports, and switching commission values to used reports once but not twice.
  item->SetCommissionValue(ccvRateAcquisition, 2.5);
  item->SetCommissionValue(ccvRateAcquisition, 2.5);  // unchanged
  item->SetCommissionValue(ccvRateAcquisition, QVariant());
  item->SetCommissionValuesUsed(true);
  item->SetCommissionValuesUsed(true);
  EXPECT_EQ(told, QStringList({"value 7", "rate 7", "rate 7", "rate 7"}));

  // Read-only propagates to the item: the edit's input is dropped, the value stays 6 and nothing
  // is reported.
  editor.SetReadOnly(true);
  EXPECT_TRUE(item->ReadOnly());
  item->ValueControl(apvNetto)->EditValue(8.0);
  EXPECT_EQ(item->GetValue(apvNetto), QVariant(6.0));
  EXPECT_EQ(told.size(), 4);

  // Default rates come from the handler (0 without); occurrences are limited to the part's.
  EXPECT_EQ(item->GetDefaultCommissionAmount(ccvRateRecurring), 0.0);
  // The handler gives ANo × 10 + AType, so with amount type 4 the expected 41 is 40 plus
  // ccvRateRecurring's value.
  item->OnGetDefaultCommissionValue = [](TCVBPremiumPartUIItem*, int ANo, double& AValue, TContractCommissionAmountPartValueType AType) {
    AValue = ANo * 10 + AType;
  };
  item->SetAmountTypeNo(4);
  EXPECT_EQ(item->GetDefaultCommissionAmount(ccvRateRecurring), 41.0);
  // Payment occurrences are cut down to the commission's: {acquisition, recurring} limited to
  // {recurring} leaves {recurring}.
  item->SetComOccurenceTypes({prtRecurring});
  item->SetPaymentOccurenceTypes({prtAcquisition, prtRecurring});
  EXPECT_EQ(item->PaymentOccurenceTypes(), TPaymentOccurenceTypeSet({prtRecurring}));
}

TEST(PremiumPartItemTest, CaptionsAndHintsInTheOwnersLanguage) {
  TestOwner owner;
  for (const auto& [language, caption, hint] :
       {std::tuple{"de", "Brutto:", "Bruttoprämie"}, std::tuple{"en", "Gross:", "Gross premium"}}) {
    // A fresh editor per language makes the texts come from the owner's current language.
    owner.Language = QString::fromLatin1(language);
    TCVBCustomPremiumAmountPartControl editor;
    editor.SetPluginComponentOwner(&owner);
    auto* item = editor.AddItem<TCVBPremiumPartUIItem>();
    EXPECT_EQ(item->ValueControl(apvGross)->Caption(), QString::fromUtf8(caption));
    EXPECT_EQ(item->ValueControl(apvGross)->Hint(), QString::fromUtf8(hint));
    // The display format is expected to be the same in both languages.
    EXPECT_EQ(item->ValueControl(apvGross)->DisplayFormat(), "#,##0.##");
  }
}

// A call-out that counts what it is shown.
class CountingCallOut : public TCustomPremiumAmountPartCallOutForm {
public:
  // Records each language the form is given and each refresh, as the item's id or "nil" when it
  // has none.
  QStringList Seen;
  void SetLanguage(const QString& ALanguage) override { Seen << ALanguage; }

protected:
  void RefreshUI() override { Seen << (UIItem() ? QString::number(UIItem()->ID()) : QStringLiteral("nil")); }
};

class EditorWithCallOut : public TCVBCustomPremiumAmountPartControl {
protected:
  // The override hands the editor a counting form instead of its own.
  std::unique_ptr<TCustomPremiumAmountPartCallOutForm> CreateCallOutForm() override {
    return std::make_unique<CountingCallOut>();
  }
};

TEST(PremiumPartItemTest, TheButtonShowsTheItemInTheCallOut) {
  TestOwner owner;
  owner.Language = QStringLiteral("en");
  EditorWithCallOut editor;
  editor.SetPluginComponentOwner(&owner);
  auto* item = editor.AddItem<TCVBPremiumPartUIItem>();
  item->SetID(3);
  TCVBPremiumPartUIItem* requested = nullptr;
  QObject::connect(&editor, &TCVBCustomPremiumAmountPartControl::CallOutRequested, [&](TCVBPremiumPartUIItem* AItem) { requested = AItem; });
  // The button emits CallOutRequested with the item; the form is then seen getting the language
  // "en" and a refresh with item 3, and Clear adds a refresh with no item.
  item->ShowCallOut();
  EXPECT_EQ(requested, item);
  editor.Clear();
  auto* form = static_cast<CountingCallOut*>(editor.CallOutForm());
  EXPECT_EQ(form->Seen, QStringList({"en", "3", "nil"}));
  EXPECT_EQ(form->UIItem(), nullptr);

  // Without a call-out form the button does nothing.
  TCVBCustomPremiumAmountPartControl plain;
  // The plain editor supplies no call-out form of its own, so no signal is expected.
  auto* other = plain.AddItem<TCVBPremiumPartUIItem>();
  requested = nullptr;
  QObject::connect(&plain, &TCVBCustomPremiumAmountPartControl::CallOutRequested, [&](TCVBPremiumPartUIItem* AItem) { requested = AItem; });
  other->ShowCallOut();
  EXPECT_EQ(requested, nullptr);
}

}  // namespace
