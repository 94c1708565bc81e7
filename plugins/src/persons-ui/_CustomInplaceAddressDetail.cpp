/*
 * Shared logic behind the address card's pages: a page subclass supplies List(), and this code
 * opens, refreshes or closes that record set from the card's address, filters it by the address's
 * group, keeps per-user view options, and confirms and performs a change of customer on the rows
 * the user may write. The change of customer is reached two ways, and both end in
 * ChangeCustomerOfSelected: the pop-up of related addresses built by FillChangeCustomerMenu, and
 * the search dialog of FindCustomer. Texts come from one German/English table built on first use.
 * Keys ending in ".claims" or ".contracts" are chosen by whether List()'s schema is "nwm_claims".
 */
#include "plugins/src/persons-ui/_CustomInplaceAddressDetail.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVPopupMenu.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/DateTime.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/ui/AddressCard.h"

namespace {
// The table is a function-local static, so it is built once, on the first Text call, and every
// page shares it. Keys are read as Latin-1, and the German and English texts as UTF-8 so that the
// umlauts survive.
const TLanguageTable& PageTexts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("frmPluginNWMClaimsAddressDetail", "Schadenfälle", "Claims");
    add("frmPluginNWMAddressDetail", "Verträge", "Contracts");
    // Keys with a ".claims" or ".contracts" suffix are looked up by appending the suffix that fits
    // List()'s schema, so each such key needs both variants.
    add("IDS_ASKCASC.claims", "Möchten Sie wirklich alle markierten Schadenfälle auf den Kunden '%s' umteilen?",
        "Do you really want change customer to '%s' on all selected claims?");
    add("IDS_ASKCASC.contracts", "Möchten Sie wirklich alle markierten Policen auf den Kunden '%s' umteilen?",
        "Do you really want change customer to '%s' of all selected policies?");
    // The English text named its argument "% s", which the formatter refuses.
    add("IDS_ASKCACS", "Möchten Sie wirklich alle markierten Policen auf den Status '%s' setzen?",
        "Are you sure you want to set all selected policies to state '%s' now?");
    add("IDS_SHFAMILYCONTR.claims", "Schadenfälle aller Kontaktpersonen anzeigen", "View claims of all linked contacts");
    add("IDS_SHQUITEDCONTR.claims", "Erledigte Schadenfälle ausblenden", "Hide finished claims");
    add("IDS_CCO", "Kunde suchen...", "Find customer...");
    add("IDS_SNCDT", "Kunde suchen", "Find customer");
    add("IDS_SNCDC.claims", "Markierte Schadenfälle auf anderen Kunde umteilen", "Move the selected claims to another customer");
    add("IDS_SHFAMILYCONTR.contracts", "Policen aller Kontaktpersonen anzeigen", "Show policies of all linked contacts");
    add("IDS_SHGROUPCONTR", "Policen der Gruppe anzeigen", "Show policies of group");
    add("IDS_SHQUITEDCONTR.contracts", "Gekündigte Policen ausblenden", "Hide canceled policies");
    add("IDS_SHARCHIVEDCONTR", "Archivierte Policen ausblenden", "Hide archived policies");
    add("IDS_SNCDC.contracts", "Markierte Policen auf anderen Kunde umteilen", "Move the selected policies to another customer");
    add("btnAddContract", "Neuer Vertrag", "New contract");
    add("btnEditContract", "Bearbeiten", "Edit");
    add("btnChangeState", "Status ändern", "Change state");
    add("btnChangeCustomer", "Kunde umteilen", "Change customer");
    add("btnClaimList", "Schadenfallliste", "Claim list");
    add("btnClaim", "Schadenfall", "Claim");
    add("btnAddClaim", "Neuer Schadenfall", "New claim");
    add("btnEditClaim", "Bearbeiten", "Edit");
    add("mnuView", "Ansicht", "View");
    add("col.prtypeid", "Sparte", "Product line");
    add("col.claimstateid", "Status", "State");
    add("col.claimno", "Schaden-Nr.", "Claim no.");
    add("col.claimtypeid", "Schadenart", "Claim type");
    add("col.claimcovertypeid", "Deckungsart", "Cover type");
    add("col.responsibleid", "Zuständig", "Responsible");
    add("col.demagedate", "Schadendatum", "Damage date");
    add("col.finishdate", "Erledigt am", "Finished on");
    add("col.societyid", "Gesellschaft", "Company");
    add("col.customerid", "Kunde", "Customer");
    return t;
  }();
  return table;
}
}  // namespace

TCustomInplaceAddressDetail::TCustomInplaceAddressDetail() = default;

TCustomInplaceAddressDetail::~TCustomInplaceAddressDetail() = default;

// Created on the first call and owned by FAdrivoPlugin, so a page that never uses the address
// module never creates it; callers go through this accessor rather than the field.
TAdrivoPlugin& TCustomInplaceAddressDetail::AdrivoPlugin() {
  if (!FAdrivoPlugin) FAdrivoPlugin = std::make_unique<TAdrivoPlugin>(this);
  return *FAdrivoPlugin;
}

// The stamp joins address and language: address 42 in "de" gives "42/de". An unchanged stamp
// leaves the items as they are and answers false. MakeChangeCustomerMenu relies on that answer to
// wrap the click handlers only once per build. Clearing Root first drops the items built for the
// previous address.
bool TCustomInplaceAddressDetail::FillChangeCustomerMenu(TQVPopupMenu& AMenu) {
  const QVariant stamp = QStringLiteral("%1/%2").arg(FVisibleAddressID).arg(FLanguage);
  if (AMenu.RefreshStamp == stamp) return false;
  AMenu.RefreshStamp = stamp;
  AMenu.Root.Clear();
  // A related address's item calls ChangeCustomerOfSelected with that address's id when clicked.
  AdrivoPlugin().FillRelatedAddressMenu(AMenu, AMenu.Root, FVisibleAddressID, [this](qint64 AAddressID) { ChangeCustomerOfSelected(AAddressID); });
  AMenu.Root.Add(AMenu.NewItem(false))->Caption = QStringLiteral("-");
  TQVMenuItem* find = AMenu.Root.Add(AMenu.NewItem(false));
  find->Caption = Text(QStringLiteral("IDS_CCO"));
  find->OnClick = [this](TQVMenuItem*) { FindCustomer(); };
  return true;
}

// The search starts at the focused row's customerid when a row with an id above 0 is focused (-1
// if that value cannot be read), else at the card's address. A cancelled search answers 0 and
// changes nothing; otherwise address, as it stands after SearchAddress, becomes the new customer.
int TCustomInplaceAddressDetail::FindCustomer() {
  TQVRecordSet& list = List();
  qint64 address = FocusedID() > 0 ? VarToInt64Def(list.Value(QStringLiteral("customerid")), -1) : FVisibleAddressID;
  const QString page = list.SchemaName() == u"nwm_claims" ? QStringLiteral(".claims") : QStringLiteral(".contracts");
  if (!AdrivoPlugin().SearchAddress(Text(QStringLiteral("IDS_SNCDT")), Text(QStringLiteral("IDS_SNCDC") + page), address)) return 0;
  return ChangeCustomerOfSelected(address);
}

// The static form looks up any language; the member form uses the page's FLanguage, which is "de"
// until SetLanguage is called.
QString TCustomInplaceAddressDetail::Text(const QString& AKey, const QString& ALanguage) { return PageTexts().Text(AKey, ALanguage); }

QString TCustomInplaceAddressDetail::Text(const QString& AKey) const { return Text(AKey, FLanguage); }

// The address is stored before the list is touched. An open list is refreshed and a closed one
// opened; an ID of 0 or below closes it whatever its state.
void TCustomInplaceAddressDetail::SetVisibleAddressID(qint64 AAddressID) {
  FVisibleAddressID = AAddressID;
  TQVRecordSet& list = List();
  if (AAddressID > 0)
    list.Active() ? list.Refresh() : list.Open();
  else
    list.Close();
}

// Without a host, both group and company count as absent. Example: group 7 and company "X" give
// AAddressField IN (ids of adresses where parentaddressgroupid = 7 OR companyname = "X"). The
// bracket keeps that OR inside the sub-select; with only the company, the company is the bracket's
// sole filter.
void TCustomInplaceAddressDetail::AddAddressGroupFilter(qint64 ACurrentAddressID, TDBSchemaFilters& AFilter, const QString& AAddressField,
                                                        int ALink) const {
  const qint64 group = FHost ? FHost->GetCurrentParentAddressGroupID(ACurrentAddressID) : -1;
  const QString company = FHost ? FHost->GetCurrentCompanyName(ACurrentAddressID) : QString();
  if (group > 0 || !company.isEmpty()) {
    TDBSchemaFilters& sub = AFilter.AddSubSelectFilter(AAddressField, QStringLiteral("adresses"), QStringLiteral("id"), qftIn, TQVFilterLink(ALink));
    sub.AddFilterGroup(qfgOpen);
    if (group > 0) sub.AddFilter(QStringLiteral("parentaddressgroupid"), group);
    if (!company.isEmpty()) sub.AddFilter(QStringLiteral("companyname"), company, qftEqual, group > 0 ? qflOr : qflAnd);
    sub.AddFilterGroup(qfgClose);
  } else if (ALink == qflAnd) {
    AFilter.AddFilter(QStringLiteral("id"), ACurrentAddressID);
  }
}

// OnConfirm, when set, replaces the dialog entirely. Without a main interface or its message
// service the answer is false, so the change is not made. Only Yes confirms; No and Cancel both
// refuse.
bool TCustomInplaceAddressDetail::Confirm(const QString& AText) const {
  if (OnConfirm) return OnConfirm(AText);
  IMainInterface* main = HostMainInterface();
  return main && main->Messages() && main->Messages()->MessageDlg(AText, mtConfirmation, mbYes | mbNo | mbCancel) == mrYes;
}

// Options are stored per logged-in user in the local settings; with no current user, reads answer
// ADefault and writes are dropped.
bool TCustomInplaceAddressDetail::ReadOption(const QString& ASection, const QString& AName, bool ADefault) {
  TUserAccess* user = TUserAccess::Current();
  if (!user) return ADefault;
  return TLocalSettings(HostDatabaseRef(), user->UserID()).ReadBoolean(ASection, AName, ADefault);
}

void TCustomInplaceAddressDetail::WriteOption(const QString& ASection, const QString& AName, bool AValue) {
  if (TUserAccess* user = TUserAccess::Current()) TLocalSettings(HostDatabaseRef(), user->UserID()).WriteBoolean(ASection, AName, AValue);
}

// With no selection the active row stands in, if there is one. Rows the user may not write are
// then dropped, so a selection of only read-only rows gives an empty list.
QList<int> TCustomInplaceAddressDetail::SelectedWritableRows() const {
  const TQVRecordSet& list = List();
  QList<int> rows = list.SelectedRecNos();
  if (rows.isEmpty() && list.ActiveRecNo() >= 0) rows << list.ActiveRecNo();
  QList<int> writable;
  for (int row : rows)
    if (list.IsRecordUserWriteable(row)) writable << row;
  return writable;
}

// -1 when the list is closed, no row is active, or the row's id cannot be read as a number.
qint64 TCustomInplaceAddressDetail::FocusedID() const {
  const TQVRecordSet& list = List();
  const int row = list.Active() ? list.ActiveRecNo() : -1;
  return row < 0 ? -1 : VarToInt64Def(list.Value(row, QStringLiteral("id")), -1);
}

// The bracket stops the OR between the empty and minimum-date tests from binding to the filters
// around it, so the whole condition joins the caller's filters as one term.
void TCustomInplaceAddressDetail::AddNoDateFilter(TDBSchemaFilters& AFilters, const QString& AField) {
  AFilters.AddFilterGroup(qfgOpen);
  AFilters.AddFilter(AField, QVariant());
  AFilters.AddFilter(AField, MinDateTime, qftLessEqual, qflOr);
  AFilters.AddFilterGroup(qfgClose);
}

void TCustomInplaceAddressDetail::NotifyHostBeforeEdit() const {
  if (FHost) FHost->NotifyHostBeforeEdit();
}

// Returns 0 without asking when the address is 0 or below, the list is closed, or no address
// record has that id; it also returns 0 when the user declines.
int TCustomInplaceAddressDetail::ChangeCustomerOfSelected(qint64 AAddressID) {
  TQVRecordSet& list = List();
  if (AAddressID <= 0 || !list.Active()) return 0;
  TQVRecordSet address(list.Database(), QStringLiteral("adresses"));
  address.SetFilter(QStringLiteral("id"), AAddressID);
  address.Open();
  if (address.RecordCount() == 0) return 0;
  // The confirmation names the customer as "name, firstname", e.g. "Muster, Hans", or as just the
  // name when the first name is empty, inserted with German format settings.
  QString name = VarToStr(address.Value(0, QStringLiteral("name")));
  const QString first = VarToStr(address.Value(0, QStringLiteral("firstname")));
  if (!first.isEmpty()) name += QStringLiteral(", ") + first;
  const QString key = list.SchemaName() == u"nwm_claims" ? QStringLiteral("IDS_ASKCASC.claims") : QStringLiteral("IDS_ASKCASC.contracts");
  if (!Confirm(Format(Text(key), {name}, TFormatSettings::German()))) return 0;
  const QList<int> rows = SelectedWritableRows();
  // Ids are gathered first and each row is found again by Locate, because Locate, Edit and Post
  // move the active record, so record numbers are not relied on across the edits. An id that can
  // no longer be found is skipped.
  QList<qint64> ids;
  for (int row : rows) ids << VarToInt64Def(list.Value(row, QStringLiteral("id")), -1);
  for (qint64 id : ids) {
    if (!list.Locate(QStringLiteral("id"), id)) continue;
    list.Edit();
    list.SetValue(QStringLiteral("customerid"), AAddressID);
    list.Post();
  }
  // The answer is the number of ids gathered, counted before Locate. The list is refreshed
  // afterwards so that it reads the new customer values back.
  list.Refresh();
  return int(ids.size());
}
