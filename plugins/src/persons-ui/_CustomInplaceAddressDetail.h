#pragma once
// What the address card's pages of the persons module share: the card's address and host, the address's
// group filter, the view options stored per user, the change of customer of the selected rows the user may
// write, and the pages' texts in German and English.
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class IInplaceDetailFormHost;
class TAdrivoPlugin;
class TQVPopupMenu;
class TDBSchemaFilters;
class TQVRecordSet;

class TCustomInplaceAddressDetail {
public:
  TCustomInplaceAddressDetail();
  virtual ~TCustomInplaceAddressDetail();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  static QString Text(const QString& AKey, const QString& ALanguage);

  void SetInplaceHost(IInplaceDetailFormHost* AHost) { FHost = AHost; }
  IInplaceDetailFormHost* InplaceHost() const { return FHost; }
  // The card's address: above 0 the list is read again, else closed.
  void SetVisibleAddressID(qint64 AAddressID);
  qint64 VisibleAddressID() const { return FVisibleAddressID; }
  virtual TQVRecordSet& List() const = 0;

  // Adds, joined with ALink, "AAddressField is an address of the group": the addresses whose
  // "parentaddressgroupid" is the address's group or whose company name is its company's. An address with
  // neither adds "id = address" with AND and nothing with OR.
  void AddAddressGroupFilter(qint64 ACurrentAddressID, TDBSchemaFilters& AFilter, const QString& AAddressField, int ALink) const;

  // The selected rows the user may write (the focused row when none is selected) get the customer
  // after the confirmation IDS_ASKCASC; the list is read again. Answers how many changed.
  int ChangeCustomerOfSelected(qint64 AAddressID);
  // "Kunde umteilen": the menu is built again when it was built for another address: the address
  // module's related addresses of the card's address (a click makes it the customer of the selected
  // rows), "-", and IDS_CCO (FindCustomer). Answers whether it was built again.
  bool FillChangeCustomerMenu(TQVPopupMenu& AMenu);
  // "Kunde suchen...": the address module's search dialog (IDS_SNCDT, the page's IDS_SNCDC) starting at the
  // focused row's customer, else the card's address; the address chosen becomes the customer of the
  // selected rows. Answers how many changed.
  int FindCustomer();
  // The address module's accessor, made on first use.
  TAdrivoPlugin& AdrivoPlugin();
  // Asked before data changes (Yes changes it); default: the host's message service.
  std::function<bool(const QString& AText)> OnConfirm;

  // The report information (9903) of the focused row for the query named (-1 when no row is focused).
  qint64 FocusedID() const;

protected:
  bool Confirm(const QString& AText) const;
  static bool ReadOption(const QString& ASection, const QString& AName, bool ADefault);
  static void WriteOption(const QString& ASection, const QString& AName, bool AValue);
  // The selected writable rows (record numbers), else the focused one when writable.
  QList<int> SelectedWritableRows() const;
  void NotifyHostBeforeEdit() const;
  // AND "AField holds no date" (empty, or not after the minimum date).
  static void AddNoDateFilter(TDBSchemaFilters& AFilters, const QString& AField);

  QString FLanguage = QStringLiteral("de");
  IInplaceDetailFormHost* FHost = nullptr;
  qint64 FVisibleAddressID = -1;
  std::unique_ptr<TAdrivoPlugin> FAdrivoPlugin;
};
