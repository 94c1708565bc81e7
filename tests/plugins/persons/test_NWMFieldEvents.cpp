// Record script events of claim, contract and premium invoice rows as the calculation data module answers
// them, and the events the editors' record sets raise: the module's answers first, then the table's
// system script, which may call the call-back interface.
#include "NWMCalculationsFixture.h"

#include "plugins/src/persons/_NWMFieldsFunctionDispatcher.h"
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"
#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"

#include "host/calc/HostScriptClasses.h"
#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/QVPopupMenu.h"
#include "host/qvxml/NamedVariantList.h"

namespace {

// Modal editors that set the given values and save.
class TSavingEditor : public IRecordEditorService {
public:
  QVariantMap Values;
  // Stands in for the modal editor: it opens an editor on the record set, writes every entry of
  // Values into it, posts, and reports a saved close through AOnClose(true). It never waits for
  // input, so the editor methods of the module run straight through in a test.
  bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int AModal,
                  const std::function<void(bool)>& AOnClose) override {
    TCVBRecordEditor editor(ARecordSet, ASender);
    for (auto it = Values.begin(); it != Values.end(); ++it)
      editor.SetValue(it.key(), it.value());
    // The post comes before AOnClose, so the row is already stored when the caller hears that the
    // editor has closed.
    editor.Post();
    AOnClose(true);
    return true;
  }
};

class NWMFieldEventsTest : public NWMCalculationsFixture {
protected:
  // The initial claim type, cover type and state 7, 8 and 9 are the defaults that the claim cases
  // expect, such as "7 8 9" when defaults overwrite. The two RTTI modules are registered so that
  // scripts can reach them, and their ids are kept so that TearDown can remove them.
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FDm->SetInitialClaimTypeID(7);
    FDm->SetInitialClaimCoverTypeID(8);
    FDm->SetInitialClaimStateID(9);
    // "FinanceCore" in scripts.
    FModules = {fsRTTIModules().Add<TCVBRecordFormulaProcessorDefRTTIFunctions>(QStringLiteral("TCVBRecordFormulaProcessorDefRTTIFunctions")),
                fsRTTIModules().Add<TNWMCalcDefRTTIFunctions>(QStringLiteral("TNWMCalcDefRTTIFunctions"))};
  }
  // The modules are removed before the base teardown, so no registration outlives this fixture.
  void TearDown() override {
    for (TfsRTTIModuleId id : FModules)
      fsRTTIModules().Remove(id);
    NWMCalculationsFixture::TearDown();
  }
  QList<TfsRTTIModuleId> FModules;
  // Asks the module's dispatcher directly, with a row of "test_eventrows" as the record.
  bool Call(const QString& AIdent, const QString& AEvent, TQVRecordSet& ARows, const QVariantList& AExtra) {
    // The shared int is handed over as the object life of the record variant, and it stays alive
    // until Call returns.
    const auto life = std::make_shared<int>(0);
    IntfPtr<TNamedVariantList> list(NewInterfaced<TNamedVariantList>());
    list->Append(QStringLiteral("record"), DataRecordToVar(&ARows, TObjectLife(life)));
    list->Append(QStringLiteral("recno"), ARows.RecNo());
    // Extras follow "record" and "recno" as param2, param3 and so on. For example, three extras
    // become param2, param3 and param4.
    for (int i = 0; i < AExtra.size(); ++i)
      list->Append(QStringLiteral("param%1").arg(i + 2), AExtra[i]);
    // The dispatcher's boolean is returned unchanged, so a test can tell a handled event from one
    // that is not handled.
    return FDm->FieldsFunctionDispatcher().CallFunction(AIdent, AEvent, list.get());
  }
  // Each table gets one script named "events" in that table's namespace.
  void StoreScript(const QString& ATable, const QString& AText) {
    Insert(QStringLiteral("main_systemscripts"),
           {{"namespace", TSystemScriptRepository::TableNameSpace(ATable)}, {"name", "events"}, {"scripttext", AText}});
  }
};

// Only the four supported pairs are checked as supported. The rows after them show that a matching
// identifier with another event is not supported, and that identifiers and events match
// case-sensitively.
TEST_F(NWMFieldEventsTest, TheModuleAnswersItsFourEventPairsOnly) {
  auto& dispatcher = FDm->FieldsFunctionDispatcher();
  EXPECT_TRUE(TCustomCVBFunctionDispatcher::RegisteredDispatchers().contains(&dispatcher));
  EXPECT_EQ(dispatcher.NWMCalculationsDM(), FDm.get());
  const struct {
    const char* Ident;
    const char* Event;
    bool Supported;
  } pairs[] = {
      {"nwm_claims_schema", "DoFieldValueChanged", true},
      {"nwm_claims_schema", "DoRecordDefaultValuesLoaded", true},
      {"nwm_products_schema", "DoContractProductsChanged", true},
      {"nwm_contractinvoices_schema", "DoFieldValueChanged", true},
      {"nwm_products_schema", "DoFieldValueChanged", false},
      {"nwm_contractinvoices_schema", "DoRecordDefaultValuesLoaded", false},
      {"nwm_claims_schema", "DoContractProductsChanged", false},
      {"NWM_CLAIMS_SCHEMA", "DoFieldValueChanged", false},
      {"nwm_claims_schema", "dofieldvaluechanged", false},
      {"nwm_claims", "DoFieldValueChanged", false},
  };
  // One row is inserted so that Call has a record and a field index to pass.
  Insert(QStringLiteral("test_eventrows"), {{"contractamount", 100}});
  TQVRecordSet rows(db(), QStringLiteral("test_eventrows"));
  rows.Open();
  for (const auto& pair : pairs) {
    EXPECT_EQ(dispatcher.SupportsFunction(QLatin1String(pair.Ident), QLatin1String(pair.Event)), pair.Supported)
        << pair.Ident << " " << pair.Event;
    if (!pair.Supported)  // the inherited answer: not handled, nothing written
      EXPECT_FALSE(Call(QLatin1String(pair.Ident), QLatin1String(pair.Event), rows, {rows.IndexOfField("contractamount"), 3, true}));
  }
  // No unsupported call put the row into edit, so the rows are still browsing.
  EXPECT_EQ(rows.State(), rsBrowse);
}

// Each case inserts its own row and calls the dispatcher directly, then reads five fields back, so
// one table shows what each event pair writes and what it leaves alone.
TEST_F(NWMFieldEventsTest, ClaimDefaultsInvoiceDifferencesAndProductsFollowTheTable) {
  struct TCase {
    const char* Name;
    QVariantMap Row;
    const char* Ident;
    const char* Event;
    QVariantList Extra;  // a field name is turned into its index
    bool Result;
    // An absent value is shown as "-".
    QString Expected;  // claimtypeid claimcovertypeid claimstateid contractamountdiff aggproducts
  };
  // The three extras of the defaults event are the defaults text, the action (3) and the overwrite
  // flag. With overwrite false the set type 3 stays and only 8 and 9 are filled; with true all
  // three become 7, 8 and 9. The invoice difference is contractamount minus oldcontractamount: 100
  // − 40.5 = 59.5, and 100 when there is no old amount. A change to another field is handled but
  // writes nothing. The products event returns false when there are no product rows, and it leaves
  // aggproducts at "1;2".
  const TCase cases[] = {
      {"defaults keep a set type, fill the rest", {{"claimtypeid", 3}}, "nwm_claims_schema", "DoRecordDefaultValuesLoaded",
       {QString(), 3, false}, true, "3 8 9 - -"},
      {"defaults overwrite", {{"claimtypeid", 3}, {"claimstateid", 4}}, "nwm_claims_schema", "DoRecordDefaultValuesLoaded",
       {QString(), 3, true}, true, "7 8 9 - -"},
      {"a claim's contract", {{"contractid", 5}, {"claimtypeid", 3}}, "nwm_claims_schema", "DoFieldValueChanged", {"contractid"}, true,
       "3 - - - -"},
      {"invoice amount against no old amount", {{"contractamount", 100}}, "nwm_contractinvoices_schema", "DoFieldValueChanged",
       {"contractamount"}, true, "- - - 100 -"},
      {"invoice old amount", {{"contractamount", 100}, {"oldcontractamount", 40.5}}, "nwm_contractinvoices_schema",
       "DoFieldValueChanged", {"oldcontractamount"}, true, "- - - 59.5 -"},
      {"invoice, another field", {{"contractamount", 100}}, "nwm_contractinvoices_schema", "DoFieldValueChanged", {"claimtypeid"}, true,
       "- - - - -"},
      {"products without product rows", {{"aggproducts", "1;2"}}, "nwm_products_schema", "DoContractProductsChanged", {}, false,
       "- - - - 1;2"},
  };
  for (const TCase& c : cases) {
    // The filter on the new id limits the record set to this case's row, although rows from
    // earlier cases stay in the table.
    const qint64 id = Insert(QStringLiteral("test_eventrows"), c.Row);
    TQVRecordSet rows(db(), QStringLiteral("test_eventrows"));
    rows.Filters().AddFilter(QStringLiteral("id"), id);
    rows.Open();
    QVariantList extra = c.Extra;
    // Only a non-empty text is turned into a field index, so the empty defaults text of the
    // defaults cases passes through as text.
    if (!extra.isEmpty() && extra[0].typeId() == QMetaType::QString && !extra[0].toString().isEmpty())
      extra[0] = rows.IndexOfField(extra[0].toString());
    EXPECT_EQ(Call(QLatin1String(c.Ident), QLatin1String(c.Event), rows, extra), c.Result) << c.Name;
    QStringList actual;
    for (const char* field : {"claimtypeid", "claimcovertypeid", "claimstateid", "contractamountdiff", "aggproducts"}) {
      const QVariant value = rows.Value(QLatin1String(field));
      actual.append(value.isNull() ? QStringLiteral("-") : value.toString());
    }
    EXPECT_EQ(actual.join(u' '), c.Expected) << c.Name;
  }
}

// The claim editor's new row: the module's defaults first, then the table's script, which sees them and
// the defaults text, action and overwrite flag; a contract editor's field change reaches the script,
// which applies a state's rules through the call-back interface.
TEST_F(NWMFieldEventsTest, EditorsRaiseTheEventsAndScriptsFollowTheModule) {
  QStringList log;
  // Every message that the module writes to its log is collected here, including the one that the
  // script writes through FinanceCore.Do_WriteLog.
  FDm->OnWriteLog = [&](TdmPluginNWMCalculations*, const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) { log.append(AMsg); };
  // The script logs the defaults text, the action and the claim state as it sees them, so the log
  // shows whether the module's defaults were already written.
  StoreScript(QStringLiteral("nwm_claims"), QStringLiteral(
      "function DoRecordDefaultValuesLoaded(R: DIQVDataRecord; RecNo: Integer; Defaults: String; Action: Integer; "
      "Overwrite: Boolean): Boolean;\n"
      "begin FinanceCore.Do_WriteLog('defaults ' + Defaults + ' action ' + IntToStr(Action) + ' state ' + "
      "VarToStr(R.Get_FieldValue('claimstateid', RecNo))); Result := True; end;\n"
      "begin end."));
  // An empty error list means that the script compiled, so a later missing log line cannot be
  // caused by a compile error.
  ASSERT_EQ(FScripts->NameSpace(TSystemScriptRepository::TableNameSpace(QStringLiteral("nwm_claims"))).Errors(), QStringList());
  // The fixture takes ownership of the editor, and the raw pointer is kept so that each later edit
  // can set its own Values.
  auto editor = std::make_unique<TSavingEditor>();
  TSavingEditor* saving = editor.get();
  FMain->SetRecordEditor(std::move(editor));
  saving->Values = {{"title", "Hail"}};
  qint64 claim = -1;
  // The claim is added with claimtypeid 3 as an initial value. The editor adds the title and
  // posts.
  ASSERT_TRUE(FDm->DoAddEditClaim(rsaAdd, claim, 0, 0, -1, -1, {{"claimtypeid", 3}}, rsmModal));
  // The type 3 was kept, and 8 and 9 came from the defaults set in SetUp.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwm_claims"), {QStringLiteral("title"), QStringLiteral("claimtypeid"),
                                                           QStringLiteral("claimcovertypeid"), QStringLiteral("claimstateid")}),
            QStringList{"Hail 3 8 9"});
  ASSERT_EQ(log.size(), 1);
  // The script saw the defaults text "claimtypeid=3", action 3 and state 9. State 9 shows that the
  // module's defaults ran before the script.
  EXPECT_TRUE(log[0].endsWith("defaults claimtypeid=3 action 3 state 9")) << log[0].toStdString();

  // A contract of a product type with a field schema over "nwm_products": the script of "nwm_products".
  const qint64 dated = Insert("nwm_contractstates", {{"descr", "Dated"}, {"contractstatesetfield", "quitdate"}});
  // The product type's dbschema makes the contract's field changes arrive under that schema's
  // field indexes.
  const qint64 type = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}});
  const qint64 contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", type}});
  // The field settings are built so that the product type's schema is known before the probe opens
  // it.
  FDm->CreateFieldSettings();
  // The probe supplies the index of "pnumber" in that schema, which the script compares with
  // FieldIndex (%1). The "Dated" state's id becomes %2.
  TQVRecordSet probe(db(), QStringLiteral("insurance_productfields"));
  probe.Open();
  StoreScript(QStringLiteral("nwm_products"), QStringLiteral(
      "function DoFieldValueChanged(R: DIQVDataRecord; RecNo: Integer; FieldIndex: Integer): Boolean;\n"
      "begin\n"
      "  Result := False;\n"
      "  if FieldIndex = %1 then begin FinanceCore.Do_UpdateContractByStateField(R, RecNo, %2); Result := True; end;\n"
      "end;\nbegin end.").arg(probe.IndexOfField("pnumber")).arg(dated));
  ASSERT_EQ(FScripts->NameSpace(TSystemScriptRepository::TableNameSpace(QStringLiteral("nwm_products"))).Errors(), QStringList());
  // The clock is fixed so that the date the state writes into quitdate can be compared exactly.
  HostClock::setFixed(EncodeDateTime(2026, 6, 1, 10, 30, 0, 0));
  saving->Values = {{"pnumber", "C-1b"}};
  qint64 edited = contract;
  // The editor's change of pnumber raises the field-change event. The script then applies "Dated",
  // whose set field is quitdate, so quitdate becomes the fixed now.
  ASSERT_TRUE(FDm->DoAddEditContract(rsaEdit, edited, 0, 0, -1, -1, {}, rsmModal));
  TQVRecordSet stored(db(), QStringLiteral("nwm_products"));
  stored.Filters().AddFilter(QStringLiteral("id"), contract);
  stored.Open();
  EXPECT_EQ(stored.AsString(QStringLiteral("pnumber")), "C-1b");
  EXPECT_DOUBLE_EQ(stored.AsDateTime(QStringLiteral("quitdate")), EncodeDateTime(2026, 6, 1, 10, 30, 0, 0));
}

// One item per contract state, by caption, under the root item's own items, tagged with the full id.
TEST_F(NWMFieldEventsTest, TheStateMenuListsTheStatesByCaption) {
  const qint64 quit = Insert("nwm_contractstates", {{"descr", "Quit"}});
  // The id lies above 32 bits, so the tag check shows that the full 64-bit id reaches the item.
  const qint64 active = Insert("nwm_contractstates", {{"id", (qint64(1) << 40) + 3}, {"descr", "Active"}});
  TQVPopupMenu menu;
  TQVMenuItem* root = menu.Root.Add(menu.NewItem(false));
  // An item that is already present under the root stays in place: the states are appended after
  // it.
  root->Add(menu.NewItem(false))->Caption = QStringLiteral("kept");
  QList<qint64> clicked;
  FDm->FillContractStatePopUpMenu(menu, *root, [&](TQVMenuItem* AItem) { clicked.append(AItem->Tag); });
  QStringList items;
  for (int i = 0; i < root->Count(); ++i)
    items.append(root->Item(i)->Caption + u'=' + QString::number(root->Item(i)->Tag));
  // The states are ordered by caption, so Active comes before Quit although Quit was inserted
  // first.
  EXPECT_EQ(items, (QStringList{"kept=0", QStringLiteral("Active=%1").arg(active), QStringLiteral("Quit=%1").arg(quit)}));
  // Item 1 is "Active", so the click handler receives the id of Active.
  root->Item(1)->Click();
  EXPECT_EQ(clicked, QList<qint64>{active});
}

}  // namespace
