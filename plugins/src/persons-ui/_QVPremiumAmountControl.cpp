/*
 * Wraps the inner form as a contract control bound to a record set. The base class drives binding,
 * loading and clearing, and each hook here hands the call to the form, which holds all the state.
 * The form's Changed signal is passed on as the component's Changed, and the two field-name
 * properties are stored only in the form.
 */
#include "plugins/src/persons-ui/_QVPremiumAmountControl.h"

#include "plugins/src/persons-ui/_QVPremiumAmountControlForm.h"

namespace {
// A named factory that makes a new control for an owner; as a namespace-scope object it is built
// during static initialisation.
const TQVContractControlClass gClass(QStringLiteral("TQVPremiumAmountControl"),
                                     [](QObject* AOwner) -> TPluginBasePanelComponent* { return new TQVPremiumAmountControl(AOwner); });
}

TQVPremiumAmountControl::TQVPremiumAmountControl(QObject* AOwner)
    : TQVContractControlBase(AOwner), FUIForm(std::make_unique<TQVPremiumAmountControlForm>(this)) {
  // The owner is set before the language so that the form's part editor gets the owner too.
  FUIForm->SetPluginComponentOwner(this);
  FUIForm->SetLanguage(GetLanguage());
  QObject::connect(FUIForm.get(), &TQVPremiumAmountControlForm::Changed, this, &TPluginBasePanelComponent::Changed);
}

// Unbinds in the body, while FUIForm still exists; the unique_ptr member is destroyed only after
// this body has run.
TQVPremiumAmountControl::~TQVPremiumAmountControl() { SetBoundRecordSet(nullptr); }

QString TQVPremiumAmountControl::ProductTypeFieldName() const { return FUIForm->ProductTypeFieldName(); }
void TQVPremiumAmountControl::SetProductTypeFieldName(const QString& AName) { FUIForm->SetProductTypeFieldName(AName); }
QString TQVPremiumAmountControl::ProviderFieldName() const { return FUIForm->ProviderFieldName(); }
void TQVPremiumAmountControl::SetProviderFieldName(const QString& AName) { FUIForm->SetProviderFieldName(AName); }

void TQVPremiumAmountControl::BindInnerForm(TQVCustomRecordSet* ARecordSet) {
  if (FUIForm) FUIForm->SetRecordSet(ARecordSet);
}

// Property names are matched without regard to case; any other name goes to the base class.
void TQVPremiumAmountControl::SetDesignedProperty(const QString& AName, const QVariant& AValue) {
  if (AName.compare(QStringLiteral("ProductTypeFieldName"), Qt::CaseInsensitive) == 0)
    SetProductTypeFieldName(AValue.toString());
  else if (AName.compare(QStringLiteral("ProviderFieldName"), Qt::CaseInsensitive) == 0)
    SetProviderFieldName(AValue.toString());
  else
    TQVContractControlBase::SetDesignedProperty(AName, AValue);
}

// Loads are refused while the form is filling its items or writing an edit back.
bool TQVPremiumAmountControl::IsLoadBlocked() const { return FUIForm->IsUpdateLocked(); }

void TQVPremiumAmountControl::LoadRecord(int ARecNo) { FUIForm->LoadRecordToUI(ARecNo); }

// Record number -1 makes the form clear its items.
void TQVPremiumAmountControl::ClearRecord() { FUIForm->LoadRecordToUI(-1); }

void TQVPremiumAmountControl::InnerLanguageChanged(const QString& ALanguage) { FUIForm->SetLanguage(ALanguage); }
