/*
 * Backs the start page's contract lists with a read-only record set ordered by stop date.
 * TStartPageContracts asks its form for conditions on each load. The due-list subclass's date
 * window therefore applies through virtual dispatch and is recomputed from the current time every
 * time rows are read. Showing the customer and editing the contract reuse the contract due list's
 * helpers on the focused row.
 */
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractList.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_frmPluginContractDueList.h"

#include "host/data/WriteRights.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

namespace {
// The list's record set: its form's conditions join the filters of every load.
class TStartPageContracts : public TQVRecordSet {
public:
  // Holds the form by reference. The form owns this record set, so the reference lives as long as
  // the set does.
  TStartPageContracts(const TfrmPluginNWMStartPageContractList& AForm)
      : TQVRecordSet(HostDatabaseRef(), QLatin1String(TfrmPluginNWMStartPageContractList::Schema)), FForm(AForm) {}

protected:
  void InternalSetFiltersToSchema(TDBSchemaFilters& AFilters) override {
    // The base filters are set first, and the form's conditions are appended after them.
    TQVRecordSet::InternalSetFiltersToSchema(AFilters);
    FForm.ApplyListFilter(AFilters);
  }

private:
  const TfrmPluginNWMStartPageContractList& FForm;
};
}  // namespace

const char* const TfrmPluginNWMStartPageContractList::Schema = "nwm_products_allfields";

// The constructor never opens the record set. The virtual ApplyListFilter first runs at a later
// load, when a due-list object is fully built and its override applies.
TfrmPluginNWMStartPageContractList::TfrmPluginNWMStartPageContractList() : qvrsContracts(std::make_unique<TStartPageContracts>(*this)) {
  qvrsContracts->AddOrder(QStringLiteral("stopdate"));
  qvrsContracts->SetReadOnly(true);
}

TfrmPluginNWMStartPageContractList::~TfrmPluginNWMStartPageContractList() = default;

QString TfrmPluginNWMStartPageContractList::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

QStringList TfrmPluginNWMStartPageContractList::DefaultColumns() {
  return {QStringLiteral("prtypeid"), QStringLiteral("customerid"), QStringLiteral("stopdate"), QStringLiteral("mainsettlementmonth"),
          QStringLiteral("mainsettlementday"), QStringLiteral("contractstateid"), QStringLiteral("societyid")};
}

void TfrmPluginNWMStartPageContractList::ApplyListFilter(TDBSchemaFilters& AFilters) const {
  // An archived date at or below MinDateTime counts as no archive date.
  AFilters.AddFilter(QStringLiteral("archiveddate"), MinDateTime, qftLessEqual);  // not archived
  IMainInterface* main = HostMainInterface();
  // User mode 1 returns before the owner condition, so that mode sees all owners' contracts.
  if (main && main->UserMode() == 1) return;
  const TUserAccess* user = TUserAccess::Current();
  AFilters.AddFilter(QStringLiteral("ownerid"), user ? user->AddressID() : qint64(-1));  // no address: none of his own
}

QString TfrmPluginNWMStartPageContractList::ReadRefusal() const { return ::ReadRefusal(qvrsContracts->Database(), qvrsContracts->SchemaName()); }

bool TfrmPluginNWMStartPageContractList::RefreshIfStale() {
  // With a refusal, nothing is opened or refreshed, and the answer is false.
  if (!ReadRefusal().isEmpty()) return false;
  if (!qvrsContracts->Active()) {
    qvrsContracts->Open();
    return true;
  }
  // An open list reads again only when CheckForRefresh finds its rows stale.
  return qvrsContracts->CheckForRefresh();
}

bool TfrmPluginNWMStartPageContractList::HasFocusedContract() const {
  // Requires an open set, a current row and a positive id.
  return qvrsContracts->Active() && !qvrsContracts->Eof() && VarToInt64Def(qvrsContracts->Value(QStringLiteral("id")), -1) > 0;
}

bool TfrmPluginNWMStartPageContractList::CanShowCustomer() const { return TfrmPluginContractDueList::CanOpenCustomerOf(*qvrsContracts); }

void TfrmPluginNWMStartPageContractList::ShowCustomer() { TfrmPluginContractDueList::OpenCustomerOf(*qvrsContracts); }

void TfrmPluginNWMStartPageContractList::EditContract() { TfrmPluginContractDueList::EditContractOf(*qvrsContracts, PositionX, PositionY); }

void TfrmPluginNWMStartPageContractDueList::ApplyListFilter(TDBSchemaFilters& AFilters) const {
  TfrmPluginNWMStartPageContractList::ApplyListFilter(AFilters);
  const TDateTime now = Now();
  // The bracket keeps the OR of the main-settlement conditions inside the group, so it cannot
  // bypass the archive and owner filters added above.
  AFilters.AddFilterGroup(qfgOpen);
  TDueListPeriodFilter::AddEndDateConditions(AFilters, now, FDaysBefore, qflAnd);
  TDueListPeriodFilter::AddMainSettlementConditions(AFilters, now, FDaysBefore, qflOr);
  AFilters.AddFilterGroup(qfgClose);
}
