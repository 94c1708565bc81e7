// The calculation data module's pop-up menus.
#include "_dmPluginNWMCalculations.h"

#include "_NWMCalcLookups.h"
#include "_NWMThreadedClone.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/QVPopupMenu.h"
#include "host/rtl/Variant.h"

// Adds one item per contract state, walked on a TNWMThreadedClone of Lookups().ContractStates().
// Tag holds the state id (-1 when unreadable), and every item shares AOnClickEvent, so Tag is the
// only value that differs per state.
void TdmPluginNWMCalculations::FillContractStatePopUpMenu(TQVPopupMenu& AMenu, TQVMenuItem& ARootItem,
                                                          const std::function<void(TQVMenuItem* Sender)>& AOnClickEvent) {
  TNWMThreadedClone states(Lookups().ContractStates());
  for (states->First(); !states->Eof(); states->Next()) {
    TQVMenuItem* item = ARootItem.Add(AMenu.NewItem(false));
    item->Tag = VarToInt64Def(states->Value(QStringLiteral("id")), -1);
    item->Caption = states->AsString(QStringLiteral("descr"));
    item->OnClick = AOnClickEvent;
  }
}
