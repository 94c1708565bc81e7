#include "plugins/src/persons-ui/_frmPluginPersons.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/shared/_PersonStructure.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
constexpr int RightEditTree = 101;
constexpr int RightPayOuts = 108;
constexpr int RightPayOutsWrite = 113;

bool HasRight(int ARight) { return dmPluginQVNWMMain && dmPluginQVNWMMain->HasRight(ARight); }
}  // namespace

TfrmPluginPersons::TfrmPluginPersons()
    : qvrsPayOutRecords(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_payoutrecords"))) {
  FAddressVariable = qvrsPayOutRecords->AddSchemaVariable(QStringLiteral("addressid"), -1);
  qvrsPayOutRecords->SetFilter(QStringLiteral("addressid"), -1);
  qvrsPayOutRecords->AddOrder(QStringLiteral("valdate"), true);
  qvrsPayOutRecords->OnAction = [this](TQVCustomRecordSet* Sender, int AAction) {
    if (AAction == rsactDelete) CheckPayOutDelete(Sender->RecNo());
  };
  FTree.OnGetTranslation = [this](TCustomPersonStructureViewer*, const QString& AKey, QString& AText) { AText = Text(AKey); };
  FTree.OnPersonClick = [this](TCustomPersonStructureViewer*, qint64 AID) {
    if (FFilterEditUpdateCount == 0) ShowSellingPartner(AID);
  };
  FTree.OnAfterLoad = [this](TCustomPersonStructureViewer*) {
    if (OnChanged) OnChanged();
  };
}

TfrmPluginPersons::~TfrmPluginPersons() { FTree.SetPersonStructure(nullptr); }

QString TfrmPluginPersons::Text(const QString& AKey) const { return PersonsFormTexts().Text(AKey, FLanguage); }

void TfrmPluginPersons::InitializeUIState() {
  FTree.SetCanEdit(HasRight(RightEditTree));
  FPayOutsVisible = HasRight(RightPayOuts);
  FPayOutsWritable = HasRight(RightPayOutsWrite);
  qvrsPayOutRecords->SetReadOnly(!FPayOutsWritable);
}

void TfrmPluginPersons::AfterShow(bool AFirst) {
  if (!dmPluginQVNWMMain) return;
  ++FFilterEditUpdateCount;
  try {
    TPersonStructure* structure = dmPluginQVNWMMain->VPPersonStructure();
    if (structure) structure->CheckForRefresh();
    FTree.SetPersonStructure(structure);
  } catch (...) {
    --FFilterEditUpdateCount;
    throw;
  }
  --FFilterEditUpdateCount;
  if (FTree.SelectedID() < 0) FTree.SelectFirst();
  if (AFirst || FActivePersonID < 0) ShowSellingPartner(FTree.SelectedID());
}

QString TfrmPluginPersons::HeaderText() const {
  TPersonStructure* structure = FTree.PersonStructure();
  TPersonItem* person = structure ? structure->ItemByID(FActivePersonID) : nullptr;
  return person ? person->Caption() : QString();
}

void TfrmPluginPersons::ShowSellingPartner(qint64 AID) {
  FActivePersonID = AID;
  TQVRecordSet& payouts = *qvrsPayOutRecords;
  payouts.SetSchemaVariable(FAddressVariable, AID);
  payouts.SetFilter(QStringLiteral("addressid"), AID);
  if (FPayOutsVisible) {
    if (payouts.Active())
      payouts.Refresh();
    else
      payouts.Open();
  }
  if (OnChanged) OnChanged();
}

QString TfrmPluginPersons::CountText() const {
  const int count = FTree.PersonStructure() ? FTree.PersonStructure()->Count() : 0;
  const QString name = dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerTypeName() : Text(QStringLiteral("tbsVPs"));
  return QStringLiteral("%1 %2").arg(count).arg(name);
}

bool TfrmPluginPersons::CanRemoveFromStruct() const { return FTree.CanEdit() && FTree.SelectedID() >= 0; }

void TfrmPluginPersons::RemoveFromStruct() {
  if (!CanRemoveFromStruct()) return;
  if (FTree.Confirm(Text(QStringLiteral("IDS_RealyMovePer")))) FTree.RemoveSelFromStruct();
}

void TfrmPluginPersons::CheckPayOutDelete(int ARecNo) const {
  const TQVRecordSet& payouts = *qvrsPayOutRecords;
  if (ARecNo < 0 || ARecNo >= payouts.RecordCount()) return;
  if (VarToInt64Def(payouts.Value(ARecNo, QStringLiteral("calcpassid")), 0) > 0)
    throw EQVUserMessageException(Text(QStringLiteral("IDS_CANTDLCPBK")).replace(QStringLiteral("%s"), payouts.DisplayText(ARecNo, QStringLiteral("calcpassid"))));
}
