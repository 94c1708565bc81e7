#pragma once
// "Neuer Partner" on screen: the superior, the address (a new one entered in the new-address dialog and
// stored with the partner, or one found), the career level (one of the career plan's) and the currency; OK
// stores the partner (TNewPartner), a problem is shown in the dialog, which stays open with what was
// entered. Nothing is stored before OK.
#include "plugins/src/persons-ui/_NewPartner.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmPluginNewPartnerDialog : public QDialog {
  Q_OBJECT
public:
  TfrmPluginNewPartnerDialog(TDatabase& ADatabase, qint64 ABossID, QWidget* AParent = nullptr);

  TNewPartner& Partner() { return FPartner; }
  QPushButton* NewAddressButton() const { return FNewAddress; }
  QPushButton* FindAddressButton() const { return FFindAddress; }
  QLabel* AddressLabel() const { return FAddress; }
  QComboBox* LevelBox() const { return FLevel; }
  QComboBox* CurrencyBox() const { return FCurrency; }
  QLabel* ErrorLabel() const { return FError; }
  QPushButton* OkButton() const { return FOk; }
  // The saved partner's address (-1: none).
  qint64 SavedID() const { return FSaved; }

  // "Neue Adresse..." and "Vorhandene Adresse...": true when an address was chosen.
  bool NewAddress();
  bool FindAddress();
  // A change the user made (an address chosen, the level typed or set, the currency), not stored before OK.
  bool HasPendingChanges() const;
  void accept() override;
  // Cancel, Esc and closing the window: with a change, asked first ("Ja" stores as OK, "Nein" drops it,
  // "Abbrechen" keeps the dialog as it is). A new address entered by "Neue Adresse..." goes with it.
  void reject() override;

private:
  QString Text(const char* AKey) const;
  void ShowAddress();

  TNewPartner FPartner;
  QLabel* FAddress;
  QPushButton* FNewAddress;
  QPushButton* FFindAddress;
  QComboBox* FLevel;
  QComboBox* FCurrency;
  QLabel* FError;
  QPushButton* FOk;
  qint64 FSaved = -1;
  bool FChanged = false;
};
