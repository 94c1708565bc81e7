#pragma once
// The quit-contract dialog ("Ablauf bearbeiten"): the persons forms register its class; until then (and
// in the server, which carries no forms) the data module shows none.
#include <functional>
#include <memory>

class TQVCustomRecordSet;

class INWMQuitContractDialog {
public:
  virtual ~INWMQuitContractDialog() = default;
  virtual void LinkContractRecordSet(TQVCustomRecordSet& AContractRecordSet) = 0;
  // The modal result: 1 confirmed (OK), anything else not.
  virtual int ShowModal() = 0;
};

using TNWMQuitContractDialogClass = std::function<std::unique_ptr<INWMQuitContractDialog>()>;

// Registers the dialog class "TfrmPluginNWMQuitContract" (an empty class withdraws it).
void RegisterQuitContractDialogClass(TNWMQuitContractDialogClass AClass);
const TNWMQuitContractDialogClass& QuitContractDialogClass();
