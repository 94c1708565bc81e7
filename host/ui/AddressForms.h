#pragma once
// The address module's windows in the client: the address list ("Adressen": search by name, number and
// city, a filter by address group, "Neu" and "Öffnen"; a double-click opens the address card) and the
// new-address dialog (a person or a company, its names, street, postcode, city, number and group). Both sit
// on the plain classes of host/modules/AddressBook.h; without "Adressen bearbeiten" the list offers no
// "Neu" and says why.
#include "host/ui/UiExport.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TAddressList;
class TDatabase;
class TNewAddress;
class TQVDetailViewer;
class TQVGridView;

class NWM_UI_EXPORT TQVNewAddressDialog : public QDialog {
  Q_OBJECT
public:
  // APreset: lines as TNewAddress::Preset takes them.
  TQVNewAddressDialog(TDatabase& ADatabase, const QStringList& APreset, QWidget* AParent = nullptr);
  ~TQVNewAddressDialog() override;

  TNewAddress& Address() const { return *FAddress; }
  TQVDetailViewer* Fields() const { return FFields; }
  QRadioButton* PersonButton() const { return FPerson; }
  QRadioButton* CompanyButton() const { return FCompany; }
  QComboBox* GroupBox() const { return FGroup; }
  QLabel* ErrorLabel() const { return FError; }
  QPushButton* OkButton() const { return FOk; }
  // The id stored by OK (-1: none).
  qint64 SavedID() const;
  // Off: OK checks the address and closes without storing it; its owner takes it (TakeAddress) and stores
  // it with what it belongs to (a new partner), or drops it.
  void SetStoresOnOk(bool AStores) { FStoresOnOk = AStores; }
  std::unique_ptr<TNewAddress> TakeAddress();

  // Opens the dialog modally and answers the new address's id, -1 when it was cancelled.
  static qint64 Run(TDatabase& ADatabase, const QStringList& APreset, QWidget* AParent = nullptr);
  // Makes Run the address module's new-address dialog (TAdrivoPlugin::NewAddress), or takes it back (once
  // every Install was taken back).
  static void Install();
  static void Uninstall();

  // A change the user made (a value typed or set, the kind, the group), not stored before OK.
  bool HasPendingChanges() const;
  void accept() override;
  // Cancel, Esc and closing the window: with a change, asked first ("Ja" stores as OK, "Nein" drops it,
  // "Abbrechen" keeps the dialog with what was typed).
  void reject() override;

private:
  void ApplyLanguage();
  void ShowKind();
  bool FChanged = false;
  bool FStoresOnOk = true;

  std::unique_ptr<TNewAddress> FAddress;
  QRadioButton* FPerson;
  QRadioButton* FCompany;
  TQVDetailViewer* FFields;
  QComboBox* FGroup;
  QLabel* FError;
  QPushButton* FOk;
};

class NWM_UI_EXPORT TQVAddressListWindow : public QWidget {
  Q_OBJECT
public:
  explicit TQVAddressListWindow(TDatabase& ADatabase, QWidget* AParent = nullptr);
  ~TQVAddressListWindow() override;

  TAddressList& List() const { return *FList; }
  QLineEdit* SearchEdit() const { return FSearch; }
  QComboBox* GroupBox() const { return FGroup; }
  TQVGridView* Grid() const { return FGrid; }
  QPushButton* NewButton() const { return FNew; }
  QPushButton* OpenButton() const { return FOpen; }
  // Why the list is read-only (empty when the user may change addresses).
  QLabel* ReadOnlyLabel() const { return FReadOnly; }
  QLabel* CountLabel() const { return FCount; }

  // Reads the rows again (the search and group as they are) and keeps the address AKeep current.
  void Refresh(qint64 AKeep = -1);
  // "Neu": the new-address dialog; the new address is listed and current. Answers its id (-1: none).
  qint64 NewAddress();
  // The current row's address (-1: none).
  qint64 CurrentID() const;
  // Told to open an address (a double-click, Enter, "Öffnen").
  std::function<void(qint64 AAddressID)> OnOpenAddress;

private:
  void FillGroups();
  void ApplyLanguage();
  void OpenCurrent();

  TDatabase& FDatabase;
  std::unique_ptr<TAddressList> FList;
  QLineEdit* FSearch;
  QComboBox* FGroup;
  QPushButton* FNew;
  QPushButton* FOpen;
  QLabel* FCount;
  QLabel* FReadOnly;
  TQVGridView* FGrid;
};
