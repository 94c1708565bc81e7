#pragma once
// The rows of the expected-payments grid of a premium period: one row per expected payment, columns told
// apart by their tag (0 due date, 1 state, 2 amount mode, 3 amount, 4 pay record type, 5 commission). The
// pay-mode control's table model reads and writes through it.
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <QVariant>
#include <functional>

class TContractPayModePeriodItemDataSource {
public:
  enum TColumnTag { ctDate = 0, ctState = 1, ctAmountMode = 2, ctAmount = 3, ctPayRecordType = 4, ctCommission = 5 };

  TContractPayModePeriodItem* PeriodItem() const { return FPeriodItem; }
  // Tells the grid that all data changed.
  void SetPeriodItem(TContractPayModePeriodItem* AValue);
  std::function<void()> OnDataChanged;

  // The period's expected payments; 0 without a period.
  int RecordCount() const;
  // Null for another tag, without a period or for an empty value.
  QVariant GetValue(int ARecord, int ATag) const;
  // Stores the value inside the payment's update bracket, so it is written once; a changed payment
  // becomes etChanged (an exception etExceptionChanged). A date outside the allowed days or an amount mode
  // outside 0 to 8 raises EQVUserMessageException and changes and writes nothing.
  void SetValue(int ARecord, int ATag, const QVariant& AValue);

private:
  TContractPayModePeriodItem* FPeriodItem = nullptr;
};
