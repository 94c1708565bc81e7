#pragma once
// What a control that follows the pay-mode control's shown period asks of it (the coverage control).
#include "host/rtl/DateTime.h"

#include <QObject>
#include <functional>

// The period a pay-mode control shows, for the controls that follow it.
class IQVContractPeriodView {
public:
  virtual ~IQVContractPeriodView() = default;
  // False when no period is shown; else whether it is the contract's first period and its start.
  virtual bool ShownPeriod(bool& AIsFirst, TDateTime& AStart) = 0;
  // Handlers told, in the order added, when the shown period changed (the sender: the pay-mode control).
  virtual void AddPeriodChangeListener(QObject* AListener, std::function<void(QObject* ASender)> AHandler) = 0;
  virtual void RemovePeriodChangeListener(QObject* AListener) = 0;
};
