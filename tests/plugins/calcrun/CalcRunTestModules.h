#pragma once
// Two deliverables built only for the tests and the engine benchmark, loaded through the host like any
// other, that take part in a run as the general calculation module's items will. The executor module
// books every contract of the database through INWMCalcExtFunc, then the payouts and the product-type
// total it is told; the forward module's gross item books a gross booking through the record it
// receives, and its career item books the seller's and each boss's share onto their accounts up the
// upline through the record, after passing part of the seller's share to its provision participants.
// What they do is read from the global settings section "CALCRUN":
//   PAYRECORDTYPE, AMOUNT   the contract-account bookings (pay record type forwarding to RUNGROSS)
//   CAREERTYPE              the gross bookings' pay record type (forwarding to RUNCAREER)
//   SHARES                  "seller%,boss%": the career item's shares of the gross amount
//   ACCOUNTTYPE             the account type of the career bookings
//   PAYOUTS                 "person:amount:debitaccounttype;..." booked after the contracts
//   PAYOUTTYPE, DEBITTYPE   the payouts' pay record types
//   PRODUCTTYPE             "producttype:total:shares" booked last
//   EXEC                    "false": the executor answers False; "raise": it raises
//   EXEC2                   empty: the second executor is not ready; "ok" or "false": its answer
//   UNDO                    "refuse": the executor refuses to undo a pass
//   GROSS, CAREER           "refuse": the item answers False
//   SCRIPTEXEC              the script text of the executor "RUNSCRIPT" (not ready without one): its
//                           function Execute(CalcPass: Int64): Boolean runs the pass
//   SCRIPTGROSS             the script text of the gross item "RUNSCRIPTGROSS": its function
//                           Gross(Rec: DINWMCalcRecord): Boolean takes each forwarded booking
#include "host/calc/NWMCalcClient.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"

class TdmCalcRunTestModule : public TPluginBaseDataModule {
public:
  explicit TdmCalcRunTestModule(TClientPluginBase* AOwner);
  ~TdmCalcRunTestModule() override;
  static const TDataModuleClass ClassRef;

private:
  QString Setting(const char* AKey) const;
  void SetUpExecutors();
  void SetUpForwardItems();
  bool BookContracts(INWMCalcExtFunc& AEngine, TDateTime AValDate);
  bool BookPayouts(INWMCalcExtFunc& AEngine, TDateTime AValDate);
  bool BookProductType(INWMCalcExtFunc& AEngine, TDateTime AValDate);
  bool BookGross(INWMCalcRecord& ARecord);
  bool BookCareer(INWMCalcRecord& ARecord, IPersonStructure* AStruct);

  TNWMCalcClient FClient;
};
