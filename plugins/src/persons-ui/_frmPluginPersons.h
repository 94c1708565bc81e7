#pragma once
// The sales partners form ("Vertriebspartner"): the sales-partner tree of the user's scope on the left
// (search, count, print, expand and collapse, moves with right 101), and on the right the person chosen
// there with its payouts (right 108; written with right 113): a manual payout, the transfer date of
// payouts, and deleting a payout no calculation pass made.
#include "plugins/src/persons-ui/_PersonStructureViewer.h"

#include <QString>
#include <functional>
#include <memory>

class TQVRecordSet;

class TfrmPluginPersons {
public:
  TfrmPluginPersons();
  ~TfrmPluginPersons();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginPersons")); }

  TCustomPersonStructureViewer& Tree() { return FTree; }
  TQVRecordSet& PayOutRecords() const { return *qvrsPayOutRecords; }

  // The rights: moving persons, the payouts tab and writing payouts.
  void InitializeUIState();
  bool PayOutsVisible() const { return FPayOutsVisible; }
  // The first show hands the tree the structure of the user's scope and shows its first person; later shows
  // take a changed structure.
  void AfterShow(bool AFirst);

  // The person shown (-1: none), its name for the header.
  qint64 ActivePersonID() const { return FActivePersonID; }
  QString HeaderText() const;
  void ShowSellingPartner(qint64 AID);
  // "%d %s": the persons in the structure and the sales partners' name.
  QString CountText() const;
  QString PrintTitle() const { return Text(QStringLiteral("IDS_VPSPRN")); }

  // "Aus Struktur entfernen": enabled with the right and a person selected; asks first.
  bool CanRemoveFromStruct() const;
  void RemoveFromStruct();

  // Deleting a payout a calculation pass made is refused with IDS_CANTDLCPBK (raised).
  void CheckPayOutDelete(int ARecNo) const;

  // Told when the person shown or the tree's count changed.
  std::function<void()> OnChanged;

private:
  QString FLanguage = QStringLiteral("de");
  TCustomPersonStructureViewer FTree;
  std::unique_ptr<TQVRecordSet> qvrsPayOutRecords;
  qint64 FActivePersonID = -1;
  bool FPayOutsVisible = false;
  bool FPayOutsWritable = false;
  int FFilterEditUpdateCount = 0;
  int FAddressVariable = -1;
};
