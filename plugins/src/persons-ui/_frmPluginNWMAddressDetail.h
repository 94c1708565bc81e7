#pragma once
// The contracts page of the address card ("Verträge", in the module's contract wording): the contracts whose
// customer is the card's address, with its contact persons' and its group's on request, cancelled and
// archived ones hidden on request (the four options stored per user, section "ADRCONTRACTS"). It works
// through the contracts form's plain class: edit and add in the contract editor, "Liste drucken" (the
// listed contracts), "Sondervereinbarungen", "Sparte ändern", "Versenden", and of its own "Kunde umteilen"
// and "Status ändern" for the selected contracts the user may write. The focused contract answers report
// information 9903 for "Contract". Shown to users holding the contracts form's right.
#include "plugins/src/persons-ui/_CustomInplaceAddressDetail.h"
#include "plugins/src/persons-ui/_frmPluginQVNWMProducts.h"

#include "host/reporting/ReportInformation.h"

#include <QStringList>

class TfrmPluginNWMAddressDetail : public TCustomInplaceAddressDetail {
public:
  static constexpr const char* PageIdentifier = "{7A412117-56B6-4EC0-BF9B-207EA51115B2}";
  static constexpr const char* DeliverySource = "{E71718A3-D70B-414E-A0EA-28D30ACA1505}";
  static const QStringList DefaultColumns;
  TfrmPluginNWMAddressDetail();
  ~TfrmPluginNWMAddressDetail() override;

  TQVRecordSet& List() const override { return FContracts.Products(); }
  // The contracts form's behaviour over the page's list (its filters are not used here).
  TfrmPluginQVNWMProducts& Contracts() { return FContracts; }
  const TfrmPluginQVNWMProducts& Contracts() const { return FContracts; }
  void SetLanguage(const QString& ALanguage);
  // The module's contract wording in plural ("Verträge" without the module).
  QString Caption() const;
  // The contracts form's right: its position in the module's form list.
  static int VisibleRightID();
  // The report sources by the user's rights.
  void InitializeUIState();

  bool ShowFamilyContracts() const { return FShowFamilyContracts; }
  void SetShowFamilyContracts(bool AValue);
  bool ShowGroupContracts() const { return FShowGroupContracts; }
  void SetShowGroupContracts(bool AValue);
  bool HideQuitedContracts() const { return FHideQuitedContracts; }
  void SetHideQuitedContracts(bool AValue);
  bool HideArchivedContracts() const { return FHideArchivedContracts; }
  void SetHideArchivedContracts(bool AValue);

  // A new contract of the product type for the card's address, and the focused contract, in the contract
  // editor (the host hears of it first); the list is read again when it was saved.
  void AddContract(qint64 AProductTypeID);
  void EditContract();
  // "Status ändern": after IDS_ASKCACS (the caption without "&") every selected contract the user may
  // write whose state differs gets the state; the list is read again. Answers how many changed.
  int ChangeState(qint64 AStateID, const QString& ACaption);

  // Enabling: "Liste drucken" while the list is open, "Versenden" and "Kunde umteilen" while it lists
  // contracts, "Sparte ändern" for a focused contract the user may write.
  bool ListPrintEnabled();
  bool SendEnabled() const;
  bool ChangeProductTypeEnabled() const { return FContracts.CanWriteFocused(); }
  // The delivery's recipients from the listed contracts (the host's delivery data of a record set).
  std::function<QVariant(TQVRecordSet* ARecordSet)> RecordSetDeliveryData;

private:
  void SetOption(bool& AField, const char* AName, bool AValue);
  TfrmPluginQVNWMProducts FContracts;
  bool FShowFamilyContracts = false;
  bool FShowGroupContracts = false;
  bool FHideQuitedContracts = false;
  bool FHideArchivedContracts = true;
  TReportInformationRegistration FReportInformation;
};
