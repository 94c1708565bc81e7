#pragma once
// The base of every calculator: an object a calculation item creates to carry out one calculation
// step inside a pass. It remembers the item, the pass and the calc-to date while the step runs, logs
// and reports progress through the engine's call-back interface, and finds contracts among contract
// infos by normalised contract or proposal number.

#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/NWMCalcItem.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QList>

#include <functional>

class TCustomNWMCalculator : public TUncountedInterfacedObject {
public:
  // AOwner is referenced, not owned; interfaces the calculator does not have are asked of it.
  explicit TCustomNWMCalculator(IInterface* AOwner);
  ~TCustomNWMCalculator() override;

  // Stores the item, pass and date of the step, then runs it; exceptions of the step pass.
  bool Execute(TNWMCalcItem* ACalcItem, qint64 ACalcPass, TDateTime ACalcToDate);
  // The step itself; the base has none.
  virtual bool Calculate();

  // Valid only while a step runs.
  void WriteLog(const QString& AMsg, TLogType ALogType, TQVCalcErrorJumpType ACalcErrorJumpType = cejNone,
                qint64 AJumpDBID = -1);
  // Does nothing outside a step.
  void DoProgress(int ACurrent, int AMax, const QString& ACaption);
  // The owner's text of a language key (through its text look-up); the key itself when the owner has none.
  QString GetText(const QString& AKey) const;
  static QString ReFormatPayrecordType(const QString& APayRecordTypeStr, const QString& AEmpty);

  // Only "0"-"9", "A"-"Z" and "a"-"z" are kept, in upper case: "ab-12/3 x" is "AB123X".
  static QString GetNativeContractNo(const QString& AContractNo);
  // The first item (by index) of the customer (list or id) and society whose normalised contract or
  // proposal number equals the normalised PNumber; nullptr when none.
  static IntfPtr<IContracInfoItem> SearchContractItem(const QString& PNumber, const TSortedIntegerList* ACustomerIDList,
                                                      qint64 ACustomerID, qint64 ASociety,
                                                      IContractInfos* ContractInfos, bool AIgnoreSociety,
                                                      bool AIgnoreCustomer);
  // Of the customer's items (of the product type and society when above 0) the one that starts latest;
  // AVisible, when given, passes the contracts (by id) that may be found.
  static IntfPtr<IContracInfoItem> SearchContractItemWithoutNumber(const TSortedIntegerList* ACustomerIDList,
                                                                   qint64 ACustomerID, qint64 ASociety,
                                                                   qint64 ProductTypeID,
                                                                   IContractInfos* ContractInfos,
                                                                   const std::function<bool(qint64)>& AVisible = {});

  TDateTime CalcToDate = MinDateTime;
  qint64 CalcPass() const { return FCalcPass; }
  TNWMCalcItem* CalcItem() const { return FCalcItem; }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  IntfPtr<INWMCalcExtFunc> ExtFunc() const;

  IInterface* FOwner;
  qint64 FCalcPass = -1;
  TNWMCalcItem* FCalcItem = nullptr;
};

// Contract-info items ordered latest start date first; start dates less than a day apart compare equal.
class TConctractInfoList : public QList<IntfPtr<IContracInfoItem>> {
public:
  // Whole days of Right's start date minus Left's, cut towards zero.
  static int Compare(IContracInfoItem* Left, IContracInfoItem* Right);
  // The item that starts latest; nullptr for an empty list.
  IntfPtr<IContracInfoItem> Latest() const;
};
