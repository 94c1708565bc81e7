// The common frame of the contract editing controls: binding, the record set's notifications, the load
// guard, the automatic save of a new contract, the designer's query and record script handlers.
#include "plugins/src/persons-ui/_QVContractControlBase.h"

#include "host/calc/RecordScripts.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "support/ContractFixture.h"

#include <gtest/gtest.h>

namespace {

// A control that writes down what the frame asks of it.
class TRecordingContractControl : public TQVContractControlBase {
public:
  using TQVContractControlBase::TQVContractControlBase;
  // Unbinding here takes the control off the record set's registered controls, as the nil-binding
  // test checks, so a record set that lives on does not keep a destroyed control registered.
  ~TRecordingContractControl() override { SetBoundRecordSet(nullptr); }

  // One entry per call the frame makes, in call order: "bind" or "unbind", "load N", "clear" and
  // "save".
  QStringList Log;
  // The answer to ReloadsOnFieldChange for every field; false by default, so field notifications
  // load nothing until a test sets it.
  bool ReloadOnFieldChange = false;
  // Optional hook run inside LoadRecord with the row number; the load-guard test uses it to change
  // the record set while a load is running.
  std::function<void(int)> DuringLoad;
  // Hands back the entries so far and empties the log, so each expectation sees only the calls
  // made since the previous Take.
  QStringList Take() { return std::exchange(Log, {}); }

protected:
  // A null record set logs "unbind", which the freeing test expects after the bound record set is
  // destroyed.
  void BindInnerForm(TQVCustomRecordSet* ARecordSet) override { Log << (ARecordSet ? "bind" : "unbind"); }
  void LoadRecord(int ARecNo) override {
    Log << QStringLiteral("load %1").arg(ARecNo);
    if (DuringLoad) DuringLoad(ARecNo);
  }
  void ClearRecord() override { Log << "clear"; }
  void SaveOnRecordSetWrite() override { Log << "save"; }
  // The field index is ignored: the same answer for every field.
  bool ReloadsOnFieldChange(int) const override { return ReloadOnFieldChange; }
};

class ContractControlFrameTest : public ContractFixtureTest {
protected:
  void SetUp() override {
    ContractFixtureTest::SetUp();
    // A second product row, so rows 0 and 1 both exist and the tests can move the active row to 1.
    Second = Insert("nwm_products", {{"pnumber", "V-1002"}, {"prtypeid", Ids.ProductType}});
    Contracts = std::make_unique<TQVRecordSet>(db(), "nwm_products");
    // Ordering by id keeps the row numbers the same across refreshes.
    Contracts->AddOrder("id");
  }
  std::unique_ptr<TQVRecordSet> Contracts;
  qint64 Second = 0;
};

TEST_F(ContractControlFrameTest, BindingLoadsNothingAndTheRecordSetsNotificationsReload) {
  TRecordingContractControl control;
  Contracts->Open();
  control.SetBoundRecordSet(Contracts.get());
  EXPECT_EQ(control.Take(), QStringList{"bind"});
  EXPECT_TRUE(Contracts->IsControlRegistered(&control));
  // Bound to row 0 right after binding, although nothing was loaded.
  EXPECT_EQ(control.BoundRecNo(), 0);

  Contracts->Refresh();  // code 3
  EXPECT_EQ(control.Take(), QStringList{"load 0"});
  Contracts->SetRecNo(1);  // row code 1
  EXPECT_EQ(control.Take(), QStringList{"load 1"});
  Contracts->Edit();
  Contracts->SetValue("pnumber", "V-1002a");  // no reload on field changes unless the control asks
  Contracts->Post();                          // row codes 0 (save) and 2 for the active row
  // The save comes before the reload of the active row, in one post.
  EXPECT_EQ(control.Take(), (QStringList{"save", "load 1"}));

  // The table by code, told directly: another row's code 2 and unnamed codes do nothing.
  struct TCase {
    const char* Name;
    // Sends one notification straight to the control, without going through the record set.
    std::function<void()> Tell;
    // The log after that single call; empty means the notification is ignored.
    QStringList Expected;
  } cases[] = {
      {"set opened", [&] { control.NotifyRecordSet(rsnOpened); }, {"load 1"}},
      {"set closed", [&] { control.NotifyRecordSet(rsnClosed); }, {}},
      {"set before save", [&] { control.NotifyRecordSet(rsnBeforeSaveData); }, {"save"}},
      {"row written, another row", [&] { control.NotifyRecord(rnRowUpdated, 0); }, {}},
      {"row written, active row", [&] { control.NotifyRecord(rnRowUpdated, 1); }, {"load 1"}},
      {"row code 7", [&] { control.NotifyRecord(7, 1); }, {}},
      {"field, active row", [&] { control.NotifyFieldChanged(1, 0); }, {}},
  };
  // Take empties the log after each case, so one case's entries cannot leak into the next; the
  // active row stays 1 throughout, so every reload names row 1.
  for (const TCase& c : cases) {
    c.Tell();
    EXPECT_EQ(control.Take(), c.Expected) << c.Name;
  }
  // With field reloads asked for, a change on row 0 still loads nothing; only the active row 1
  // reloads.
  control.ReloadOnFieldChange = true;
  control.NotifyFieldChanged(0, 0);
  EXPECT_EQ(control.Take(), QStringList{});
  control.NotifyFieldChanged(1, 0);
  EXPECT_EQ(control.Take(), QStringList{"load 1"});

  // The neutral answers of the other operations.
  IQVRecordSetControl& asControl = control;
  // The answers of a control that overrides none of these operations: type 0, enabled, no pending
  // changes, not busy.
  EXPECT_EQ(asControl.ControlType(), 0);
  EXPECT_TRUE(asControl.IsControlEnabled());
  EXPECT_FALSE(asControl.HasPendingChanges());
  EXPECT_FALSE(asControl.IsBusy());
}

TEST_F(ContractControlFrameTest, ALoadIgnoresTheNotificationsItRaises) {
  TRecordingContractControl control;
  Contracts->Open();
  control.SetBoundRecordSet(Contracts.get());
  control.Take();
  control.ReloadOnFieldChange = true;
  // Posting inside the load raises the same save and row-written notifications as the post in the
  // first test.
  control.DuringLoad = [&](int) {
    Contracts->Edit();
    Contracts->SetValue("pnumber", "changed by the load");
    Contracts->Post();
  };
  Contracts->Refresh();
  // Without the guard, the row-written notification for the active row would start a second load
  // of row 0 inside the first.
  EXPECT_EQ(control.Take(), (QStringList{"load 0", "save"}));  // no nested load
  // LoadCount is 0 once the load has returned, so the guard is lowered again.
  EXPECT_EQ(control.LoadCount(), 0);
}

TEST_F(ContractControlFrameTest, ANewContractIsSavedBeforeItShowsWhenAutoSaveIsOn) {
  for (bool autoSave : {true, false}) {
    SCOPED_TRACE(autoSave);
    // A new record set each round, so the second round does not see the row the first one
    // appended.
    TQVRecordSet contracts(db(), "nwm_products");
    contracts.Open();
    TRecordingContractControl control;
    control.SetAutoSaveEnabled(autoSave);
    control.SetBoundRecordSet(&contracts);
    control.Take();
    const int before = TableRows(db(), "nwm_products", {"id"}).size();
    contracts.Append();  // the active row moves to the new row
    const int stored = TableRows(db(), "nwm_products", {"id"}).size();
    // With auto-save the new row is stored at once, gets a database id above 0 and is loaded last;
    // without it nothing is stored and the control is only cleared.
    if (autoSave) {
      EXPECT_EQ(stored, before + 1);
      EXPECT_GT(TQVContractControlBase::RecordDBID(&contracts, control.BoundRecNo()), 0);
      EXPECT_EQ(control.Take().last(), QStringLiteral("load %1").arg(control.BoundRecNo()));
    } else {
      EXPECT_EQ(stored, before);
      EXPECT_EQ(control.Take(), QStringList{"clear"});
      // Drops the unsaved row before the record set leaves scope.
      contracts.Cancel();
    }
  }
}

TEST_F(ContractControlFrameTest, ANewRowThatCannotBeSavedFailsWithTheRecordSetsErrorAndLowersTheGuard) {
  TQVRecordSet contracts(db(), "nwm_products");
  contracts.Open();
  TRecordingContractControl control;
  control.SetBoundRecordSet(&contracts);
  // Auto-save is off while appending, so the new row stays unsaved; switching it on afterwards
  // makes the next reload try the save.
  control.SetAutoSaveEnabled(false);
  contracts.Append();
  control.SetAutoSaveEnabled(true);
  control.Take();
  contracts.SetValue("pnumber", "X");
  // Renaming the table makes the database write fail.
  db().Connection().Exec(QStringLiteral("ALTER TABLE nwm_products RENAME TO nwm_products_gone"));
  EXPECT_THROW(control.ReloadActiveRecord(), Exception);
  EXPECT_EQ(control.Take(), QStringList{"save"});  // told before the write; nothing loaded
  // The guard is lowered although the save threw.
  EXPECT_EQ(control.LoadCount(), 0);
}

TEST_F(ContractControlFrameTest, BindingNilOrFreeingTheRecordSetEndsTheBinding) {
  TRecordingContractControl control;
  Contracts->Open();
  control.SetBoundRecordSet(Contracts.get());
  control.SetBoundRecordSet(nullptr);
  EXPECT_FALSE(Contracts->IsControlRegistered(&control));
  // Unbound, the row number is -1, whereas a freshly bound control has 0.
  EXPECT_EQ(control.BoundRecNo(), -1);
  control.Take();
  Contracts->Refresh();
  EXPECT_EQ(control.Take(), QStringList{});

  control.SetBoundRecordSet(Contracts.get());
  // Destroying the bound record set ends the binding: the control logs "unbind" and holds no
  // record set afterwards.
  Contracts.reset();
  EXPECT_EQ(control.BoundRecordSet(), nullptr);
  EXPECT_EQ(control.Take(), (QStringList{"bind", "unbind"}));
  // With nothing bound, the object reference converts to 0.
  EXPECT_EQ(control.GetInfo(pciBoundRecordSet, {}).toLongLong(), 0);
}

TEST_F(ContractControlFrameTest, GetInfoAndTheHostInterfaceHandedToInnerParts) {
  TRecordingContractControl control;
  control.SetBoundRecordSet(Contracts.get());
  // The record set is bound without being opened; the object reference turns back into the same
  // pointer.
  EXPECT_EQ(TQVContractControlBase::FromObjectReference<TQVCustomRecordSet>(control.GetInfo(pciBoundRecordSet, {})),
            Contracts.get());
  // Codes 1 to 3, each asked about the same field name, all answer false on this frame.
  for (quint8 code : {1, 2, 3}) EXPECT_EQ(control.GetInfo(code, QStringLiteral("paymentmodid")), QVariant(false)) << code;
  QStringList fields;
  // The list is passed by object reference; the frame adds no fields and returns an invalid
  // variant.
  EXPECT_FALSE(control.GetInfo(pciAddOwnFields, TQVContractControlBase::ObjectReference(&fields)).isValid());
  EXPECT_TRUE(fields.isEmpty());
  // A code the frame does not know answers an invalid variant.
  EXPECT_FALSE(control.GetInfo(9, {}).isValid());
  EXPECT_TRUE(control.EditsRecordSetData());

  void* info = nullptr;
  // Both plugin interfaces are answered with S_OK.
  EXPECT_EQ(control.QueryInterface(IPluginComponentInfo::IID, &info), S_OK);
  void* owner = nullptr;
  EXPECT_EQ(control.QueryInterface(IPluginComponentOwner::IID, &owner), S_OK);
  // A plain contract control is not a products control: the cast gives null.
  EXPECT_EQ(TQVContractControlBase::AsProductsControl(&control), nullptr);
  control.LanguageChanged(QStringLiteral("en"));
  EXPECT_EQ(control.GetLanguage(), QStringLiteral("en"));
}

// A record set answers whether a record script event has a handler: a dispatcher supporting it.
class TProductsChangedDispatcher : public TCustomCVBFunctionDispatcher {
public:
  bool SupportsFunction(const QString& ASchemaIdent, const QString& AFunctionName) override {
    // Both names must match exactly; QString comparison is case-sensitive.
    return ASchemaIdent == QLatin1String("nwm_products_schema") && AFunctionName == QLatin1String("DoContractProductsChanged");
  }
};

TEST_F(ContractControlFrameTest, ARecordSetAnswersWhetherAnEventHasAHandler) {
  // No dispatcher is registered yet, so no event has a handler.
  EXPECT_FALSE(Contracts->HasScriptForRecord(QStringLiteral("DoContractProductsChanged")));
  TProductsChangedDispatcher dispatcher;
  TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(&dispatcher);
  // Once registered, only the matching event on nwm_products answers true; another event name and
  // the same event on nwm_contractinvoices answer false.
  EXPECT_TRUE(Contracts->HasScriptForRecord(QStringLiteral("DoContractProductsChanged")));
  EXPECT_FALSE(Contracts->HasScriptForRecord(QStringLiteral("DoContractProductCoverageChanged")));
  TQVRecordSet invoices(db(), "nwm_contractinvoices");
  EXPECT_FALSE(invoices.HasScriptForRecord(QStringLiteral("DoContractProductsChanged")));
}

}  // namespace
