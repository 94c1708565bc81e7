#pragma once
// What the contract editing controls of one record set know of each other: the products control is found
// by its interface, so that the pay-mode and coverage controls make it save before they reload.
#include "host/data/QVRecordSetControl.h"
#include "host/rtl/Interfaces.h"

class IQVContractProductsControl : public virtual IInterface {
public:
  NWM_IID("{EA5187D3-AB86-484D-ABC8-8336823622B7}");
  // Writes the edited products at once.
  virtual void SaveData() = 0;
};

// The products control behind a control of the record set, nullptr for any other control. The controls
// live in one library, so the control object is reached from its record-set side directly.
inline IQVContractProductsControl* ContractProductsControlOf(IQVRecordSetControl* AControl) {
  auto* object = dynamic_cast<IInterface*>(AControl);
  void* found = nullptr;
  if (!object || object->QueryInterface(IQVContractProductsControl::IID, &found) != S_OK) return nullptr;
  auto* control = static_cast<IQVContractProductsControl*>(found);
  control->_Release();  // an uncounted component: the reference is not kept
  return control;
}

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
