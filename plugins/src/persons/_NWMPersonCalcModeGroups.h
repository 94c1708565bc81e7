#pragma once
// What a person's calculation mode group names for its bookings: the storno booking rule and the
// payment splitter type. A person without a group, or whose group row is gone, has neither (-1).
#include <QString>

class TNWMPersonAccountServices;

class TNWMPersonCalcModeGroups {
public:
  static qint64 GetPersonStornoBookingRuleID(TNWMPersonAccountServices& AServices, qint64 APersonDBID);
  static qint64 GetPersonPaymentSplitterTypeID(TNWMPersonAccountServices& AServices, qint64 APersonDBID);

private:
  static qint64 GroupValue(TNWMPersonAccountServices& AServices, qint64 APersonDBID, const QString& AField);
};
