#pragma once
// The address card: an address's fields under their captions (read-only, saying why, without "Adressen
// bearbeiten"), the pages' card actions, then a tab per page a module registered for the card whose right
// the user holds (each page a plug-in form implementing IAddressDetailInplaceForm). The card is the pages'
// host (IInplaceDetailFormHost): it answers the address's group and company and hears the pages'
// notifications before an edit and before a delivery.
//
// The card is a form of the client's tabs: a value typed into its fields is stored when the clerk confirms
// it (Enter, Tab, the next field); until then it is a pending change of the card, as are its pages'. The
// card asks before it closes (its tab, the window), before the language switches and before a page edits
// or delivers: "Ja" stores them, "Nein" drops them, "Abbrechen" keeps them.
#include "host/ui/PluginForm.h"
#include "host/ui/UiExport.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QTabWidget;
class TClientPluginBaseGUI;
class TDatabase;
class TPluginForm;
class TQVDetailViewer;
class TQVRecordSet;
struct TPluginFormClass;

// What a page asks of the card that holds it.
class IInplaceDetailFormHost {
public:
  virtual ~IInplaceDetailFormHost() = default;
  virtual qint64 GetCurrentParentAddressGroupID(qint64 AAddressID) = 0;  // -1: none
  virtual QString GetCurrentCompanyName(qint64 AAddressID) = 0;
  virtual void NotifyHostBeforeEdit() = 0;
  virtual void NotifyHostBeforeDelivery() = 0;
};

// A page of the address card (a plug-in form).
class IAddressDetailInplaceForm {
public:
  virtual ~IAddressDetailInplaceForm() = default;
  virtual void SetInplaceHost(IInplaceDetailFormHost* AHost) = 0;
  // The card's address (0 or less: none; the page closes its list).
  virtual void SetVisibleAddressID(qint64 AAddressID) = 0;
  virtual QString GetPageIdentifier() const = 0;
  virtual QString GetMenuCaption() const = 0;
  // The right of the page's module a user needs to see the page (0: none).
  virtual int GetVisibleRightID() const = 0;
};

// A page that offers actions on the card itself (above the pages, such as "Neuer Vertrag"): the card shows
// a button per action; an action with a menu opens it.
class IAddressCardActions {
public:
  virtual ~IAddressCardActions() = default;
  virtual QList<class QAction*> CardActions() = 0;
};

class NWM_UI_EXPORT TQVAddressCard : public TPluginForm, public IInplaceDetailFormHost {
  Q_OBJECT
public:
  // Page classes of the card, registered by the modules that have them (in order).
  static void RegisterPageClass(const TPluginFormClass& AClass);
  static void UnregisterPageClass(const TPluginFormClass& AClass);

  // APlugins: the loaded modules whose registered page classes the card shows.
  TQVAddressCard(TDatabase& ADatabase, const QList<TClientPluginBaseGUI*>& APlugins, QWidget* AParent = nullptr);
  ~TQVAddressCard() override;
  void ShowAddress(qint64 AAddressID);
  qint64 AddressID() const { return FAddressID; }
  int PageCount() const;
  TPluginForm* Page(int AIndex) const;
  TQVDetailViewer* Fields() const { return FFields; }
  // Why the card's fields are read-only (the right "Adressen bearbeiten" missing), empty when they may be
  // changed; the card shows it above the fields.
  QString ReadOnlyReason() const { return FReadOnlyReason; }
  class QLabel* ReadOnlyLabel() const { return FReadOnly; }
  // The buttons of the pages' card actions, in page order.
  QList<class QPushButton*> ActionButtons() const { return FActionButtons; }

  qint64 GetCurrentParentAddressGroupID(qint64 AAddressID) override;
  QString GetCurrentCompanyName(qint64 AAddressID) override;
  void NotifyHostBeforeEdit() override;
  void NotifyHostBeforeDelivery() override;
  // The card's listeners of the pages' notifications ("edit", "delivery").
  std::function<void(const QString& AWhat)> OnPageNotification;

  // The card's fields and its pages: their pending changes, dropping them, storing them, the steps of
  // closing and the language, each handed to the pages too.
  bool HasPendingChanges() const override;
  void DiscardChanges() override;
  void SaveFormData() override;
  void FormClose() override;
  void BeforeUnInit() override;
  void SetLanguage() override;

private:
  QVariant AddressValue(qint64 AAddressID, const QString& AField);

  TDatabase& FDatabase;
  qint64 FAddressID = -1;
  TQVRecordSet* FAddress;
  TQVDetailViewer* FFields;
  QTabWidget* FPages;
  class QLabel* FReadOnly;
  QString FReadOnlyReason;
  QList<class QPushButton*> FActionButtons;
  bool FPagesClosed = false;  // the pages took their last steps (FormClose, BeforeUnInit)
};
