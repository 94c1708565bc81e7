/*
 * Keeps the calculation items of registered clients in one vector ordered by priority and drives
 * their start and stop. RegisterCalcClient inserts each of a client's items before the first held
 * item of equal or higher priority. UnregisterCalcClient removes every item of that client, and
 * every insertion or removal sets FChanged. Start logs and starts the items in order and unwinds
 * on a refusal or a cancel.
 */
#include "_NWMCalcModules.h"

#include "_dmPluginNWMCalculations.h"
#include "host/rtl/Exceptions.h"

TCalcModule::TCalcModule(INWMCalcClient* ACalcClient, INWMCalc* ACalc) : FCalc(ACalc), FCalcClient(ACalcClient) {}

TCalcModules::TCalcModules(TdmPluginNWMCalculations* ANWMCalculations) : FNWMCalculations(ANWMCalculations) {}

void TCalcModules::CheckIndex(int Index) const {
  // Add performs no range check; RegisterCalcClient only passes positions from 0 to Count().
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("Calculation modules: index %1 out of range (%2 items)").arg(Index).arg(Count()));
}

TCalcModule* TCalcModules::Items(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].get();
}

TCalcModule* TCalcModules::Add(int Position, INWMCalcClient* ACalcClient, INWMCalc* ACalc) {
  auto item = std::make_unique<TCalcModule>(ACalcClient, ACalc);
  TCalcModule* result = item.get();
  FItems.insert(FItems.begin() + Position, std::move(item));
  FChanged = true;
  return result;
}

void TCalcModules::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
  FChanged = true;
}

void TCalcModules::Clear() {
  if (FItems.empty())
    return;
  FItems.clear();
  FChanged = true;
}

TCalcModule* TCalcModules::ByModuleID(const QString& AModuleID) const {
  // An empty id names no item, not one that happens to have no identifier.
  if (AModuleID.isEmpty())
    return nullptr;
  for (const auto& item : FItems)
    if (item->ModuleID() == AModuleID)
      return item.get();
  return nullptr;
}

QList<TCalcModule*> TCalcModules::OfType(TModuleTypeSet ATypes) const {
  QList<TCalcModule*> result;
  for (const auto& item : FItems)
    if (ATypes.Contains(item->ModuleType()))
      result.append(item.get());
  return result;
}

void TCalcModules::RegisterCalcClient(INWMCalcClient* AClient) {
  const int n = AClient->Get_Count();
  for (int i = 0; i < n; ++i) {
    const int priority = AClient->Get_Calc(i)->Get_Priority();
    int position = 0;
    // Example: with held priorities 1, 5, 5, a new item of priority 5 stops at position 1, ahead
    // of both 5s.
    while (position < Count() && FItems[size_t(position)]->FCalc->Get_Priority() < priority)
      ++position;
    Add(position, AClient, AClient->Get_Calc(i));
  }
}

void TCalcModules::UnregisterCalcClient(INWMCalcClient* AClient) {
  // Walks backwards so that Delete's shift of the later items skips none.
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[size_t(i)]->FCalcClient.get() == AClient)
      Delete(i);
}

void TCalcModules::Start() {
  for (int i = 0; i < Count(); ++i) {
    INWMCalc* calc = FItems[size_t(i)]->FCalc.get();
    FNWMCalculations->WriteLog(FNWMCalculations->GetTextFmt("IDS_STMD", {calc->Get_Title()}), ltHint);
    // A cancel asked in a start handler stops the items started so far, as a refusal does.
    const bool started = calc->Do_Start();
    if (started && !FNWMCalculations->CancelRequested())
      continue;
    // If item i started but a cancel was asked, i itself is stopped too; if it refused, only the
    // items before it are. E.g. a refusal at i=2 stops items 1 and 0.
    for (int j = started ? i : i - 1; j >= 0; --j)
      FItems[size_t(j)]->FCalc->Do_Stop();
    Abort();
  }
}

void TCalcModules::Stop() {
  for (int i = 0; i < Count(); ++i)
    FItems[size_t(i)]->FCalc->Do_Stop();
}
