#pragma once
// The calculation data module's one-time data upgrades, the two repairs offered as software updates and
// the moves of stored identifiers to the product types' global identifiers.
//
// Each one-time step runs in one transaction with its flag (section "NWM"): the flag is read again inside
// it, the step's writes and the flag's 1 are committed together, and a failure leaves neither, so a
// rerun never adds rows twice or moves a day twice.
#include <QString>

#include <functional>

class TDatabase;
class TSettingsStore;
class TNWMPersonAccountServices;

class TNWMDataUpgrades {
public:
  TNWMDataUpgrades(TDatabase& ADb, TSettingsStore& ASettings, TNWMPersonAccountServices& APersonServices);

  // The five steps in their order; the first that fails raises an Exception naming its flag, and the
  // later ones do not run.
  void RunUpgrades();

  // Software-update item 0: active while its flag reads 0; runs once.
  bool MoveMainSettlementActive() const;
  void UpdateMoveMainSettlementOnDay();
  // Software-update item 1: may run any number of times. Answers the rows changed.
  int UpdateFixStartStopSameDate();

  // Identifier moves; each runs unless its flag is exactly 1 and writes it afterwards.
  void RenameFieldCategoryIdentifier(const QString& AIdentifier, const QString& AOldCatIdent, const QString& ANewCatIdent);
  void RenameRememberIdentifier(const QString& AOldIdent, const QString& ANewIdent);
  void RenameRememberIdentifierV6(const QString& AOldIdent, const QString& ANewIdent);

  static QString GetDeprectatedProductIdentifier(qint64 AProductDBID) { return QStringLiteral("NWMPR") + QString::number(AProductDBID); }

private:
  // Runs AStep with the flag's write in one transaction, unless the flag (read inside it) says it ran.
  // AOnlyWhenZero: the one-time upgrades run while the flag reads 0; the identifier moves unless it is 1.
  void RunOnce(const QString& AFlag, bool AOnlyWhenZero, const std::function<void()>& AStep);
  void MoveRememberRows(const QString& AOldIdent, const QString& ANewIdent);

  void UpdatePersonAccountSourceGroups();
  void CopyContractDetailsToClaims();
  void UpdateTypedProductStates();
  void UpdatePaymentOccurrenceTypes();
  void CopyContractInvoiceAmounts();
  void MoveMainSettlementDays();

  TDatabase& FDb;
  TSettingsStore& FSettings;
  TNWMPersonAccountServices& FPersonServices;
};
