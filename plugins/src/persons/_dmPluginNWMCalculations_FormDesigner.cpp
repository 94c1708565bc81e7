// The calculation data module's clients of the form designer: contract forms (one item per product
// type) and claim and premium-invoice forms, each attaching its data object to the forms it loads.
#include "_FormDesignerDataObjects.h"
#include "_dmPluginNWMCalculations.h"

#include "host/data/Catalogue.h"

namespace {
const QString ClaimFormID = QStringLiteral("{DB8C2CC1-EB3E-4795-898A-DA7616A90A9C}");
const QString ContractInvoiceFormID = QStringLiteral("{3669AB88-F566-42C6-BAC5-659AE8AB8C06}");

// The form's first owned object as T, nullptr when it is none or of another class.
template <class T>
T* FirstOwnedObject(TQVDesignerForm* AForm) {
  return dynamic_cast<T*>(AForm->OwnedObject(0));
}

// A form that lacks its data object gets one; a form that has it binds it to its main record again.
template <class T>
void ReUseOrAttach(TdmPluginNWMCalculations* AOwner, TQVDesignerForm* AForm) {
  if (T* objects = FirstOwnedObject<T>(AForm)) {
    objects->ReUse(AForm);
    return;
  }
  (new T(AOwner))->Attach(AForm);  // the form owns it from Attach on
}
}

void TdmPluginNWMCalculations::CreateFormDesignerClients() {
  QVFormDesignerClient = std::make_unique<TQVFormDesignerClient>(this);
  QVFormDesignerClient->OnLoadForm = [this](TQVFormDesignerClient* ASender, int AItem, TQVDesignerForm* AForm, int AAction) {
    QVFormDesignerClientLoadForm(ASender, AItem, AForm, AAction);
  };
  QVFormDesignerClient->OnReUseLoadedForm = [this](TQVFormDesignerClient* ASender, int AItem, TQVDesignerForm* AForm, int AAction) {
    QVFormDesignerClientReUseLoadedForm(ASender, AItem, AForm, AAction);
  };
  QVFormDesignerClient->OnPrintForm = [this](TQVFormDesignerClient* ASender, int AItem, TQVDesignerForm* AForm, bool ARecNoOnly,
                                             const QString& ATemplateName, bool& APrinted) {
    QVFormDesignerClientPrintForm(ASender, AItem, AForm, ARecNoOnly, ATemplateName, APrinted);
  };

  QVFormDesignerClientAdv = std::make_unique<TQVFormDesignerClient>(this);
  QVFormDesignerClientAdv->Items = {
      {QStringLiteral("nwm_claims"), ClaimFormID, QStringLiteral("nwm_claims"), QStringLiteral("Schadenfall")},
      {QStringLiteral("nwm_contractinvoices"), ContractInvoiceFormID, QStringLiteral("nwm_contractinvoices"),
       QStringLiteral("Prämienrechnung")}};
  QVFormDesignerClientAdv->OnLoadForm = [this](TQVFormDesignerClient* ASender, int AItem, TQVDesignerForm* AForm, int AAction) {
    QVFormDesignerClientAdvLoadForm(ASender, AItem, AForm, AAction);
  };
  QVFormDesignerClientAdv->OnReUseLoadedForm = [this](TQVFormDesignerClient* ASender, int AItem, TQVDesignerForm* AForm,
                                                      int AAction) { QVFormDesignerClientAdvReUseLoadedForm(ASender, AItem, AForm, AAction); };
  QVFormDesignerClientAdv->OnPrintForm = [this](TQVFormDesignerClient* ASender, int AItem, TQVDesignerForm* AForm, bool ARecNoOnly,
                                                const QString& ATemplateName, bool& APrinted) {
    QVFormDesignerClientAdvPrintForm(ASender, AItem, AForm, ARecNoOnly, ATemplateName, APrinted);
  };
}

// The contract forms' items follow the product types: identifier the type's "globalrecuid", main table
// the designer table of its contract schema.
void TdmPluginNWMCalculations::UpdateFormDesignerItems() {
  if (!QVFormDesignerClient)
    return;
  QList<TQVFormDesignerClient::TItem> items;
  for (const auto& item : FRegistrations.FormDesignerItems)
    items.append({item.Schema, item.Identifier, item.MainTable, item.Caption});
  QVFormDesignerClient->Items = items;
}

void TdmPluginNWMCalculations::QVFormDesignerClientLoadForm(TQVFormDesignerClient*, int, TQVDesignerForm* AForm, int) {
  (new TFormDesignerDataObjects(this))->Attach(AForm);  // the form owns it from Attach on
}

void TdmPluginNWMCalculations::QVFormDesignerClientReUseLoadedForm(TQVFormDesignerClient*, int, TQVDesignerForm* AForm, int) {
  ReUseOrAttach<TFormDesignerDataObjects>(this, AForm);
}

void TdmPluginNWMCalculations::QVFormDesignerClientPrintForm(TQVFormDesignerClient*, int, TQVDesignerForm* AForm, bool,
                                                             const QString& ATemplateName, bool& APrinted) {
  auto* objects = FirstOwnedObject<TFormDesignerDataObjects>(AForm);
  TQVMirrorRecordSet* contract = objects ? &objects->ContractRSNotify() : nullptr;
  APrinted = contract && contract->Source() && contract->ActiveRowID() > 0 &&
             PrintContractReport(contract->Source(), contract->RecNo(), ATemplateName);
}

void TdmPluginNWMCalculations::QVFormDesignerClientAdvLoadForm(TQVFormDesignerClient*, int AItem, TQVDesignerForm* AForm, int) {
  if (AItem == 0)
    (new TClaimFormDesignerDataObjects(this))->Attach(AForm);
  else if (AItem == 1)
    (new TContractInvoiceFormDesignerDataObjects(this))->Attach(AForm);
}

void TdmPluginNWMCalculations::QVFormDesignerClientAdvReUseLoadedForm(TQVFormDesignerClient*, int AItem, TQVDesignerForm* AForm, int) {
  if (AItem == 0)
    ReUseOrAttach<TClaimFormDesignerDataObjects>(this, AForm);
  else if (AItem == 1)
    ReUseOrAttach<TContractInvoiceFormDesignerDataObjects>(this, AForm);
}

// Claim and invoice forms print nothing of their own: the printed flag stays as the host passed it.
void TdmPluginNWMCalculations::QVFormDesignerClientAdvPrintForm(TQVFormDesignerClient*, int, TQVDesignerForm*, bool, const QString&,
                                                                bool&) {}

