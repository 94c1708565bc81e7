#pragma once
// The claims page of the address card ("Schadenfälle"): the claims of the card's address, with the view
// options "Schadenfälle aller Kontaktpersonen anzeigen" and "Erledigte Schadenfälle ausblenden" (stored per
// user, section "ADRCLAIMS"); claims added (the card's address as customer) and edited in the claim editor,
// moved to another customer, sent as a list or one by one; the focused claim answers report information
// 9903 for "Claim". Shown to users holding the claims overview's right.
#include "plugins/src/persons-ui/_CustomInplaceAddressDetail.h"

#include "host/reporting/ReportButton.h"
#include "host/reporting/ReportInformation.h"

#include <memory>

class TfrmPluginNWMClaimsAddressDetail : public TCustomInplaceAddressDetail {
public:
  static constexpr const char* PageIdentifier = "{173B9F83-0150-4AB2-AACE-69CECCC760E1}";
  TfrmPluginNWMClaimsAddressDetail();
  ~TfrmPluginNWMClaimsAddressDetail() override;

  TQVRecordSet& List() const override { return *qvrsClaims; }
  QString Caption() const { return Text(QStringLiteral("frmPluginNWMClaimsAddressDetail")); }
  // The claims overview's right: its position in the module's form list.
  static int VisibleRightID();

  bool ShowFamilyClaims() const { return FShowFamilyClaims; }
  void SetShowFamilyClaims(bool AValue);
  bool HideQuitedClaims() const { return FHideQuitedClaims; }
  void SetHideQuitedClaims(bool AValue);

  // Add and edit in the claim editor (the host hears of it first); the list is read again when saved.
  void AddClaim();
  void EditClaim();
  int PositionX = 0;
  int PositionY = 0;

  // "Schadenfallliste" (every claim listed) and "Schadenfall" (the focused one); enabled while claims are listed.
  TReportButton& ListReport() { return FListReport; }
  TReportButton& ClaimReport() { return FClaimReport; }
  bool ReportsEnabled() const;

private:
  void EditClaimAction(int AAction);
  std::unique_ptr<TQVRecordSet> qvrsClaims;
  bool FShowFamilyClaims = false;
  bool FHideQuitedClaims = false;
  TReportButton FListReport;
  TReportButton FClaimReport;
  TReportInformationRegistration FReportInformation;
};
