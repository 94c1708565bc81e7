#pragma once
// The general calculation module's part of the QVXML data import: received commissions
// ("nwm_contractrecord") and their details ("nwm_contractrecord_detail", nested in a commission).
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/dataimport/QVXMLImportContainer.h"

#include <QHash>
#include <QPair>
#include <QSet>

class TdmCalvaneMain;

// The commission the following detail items belong to; -1 when there is none.
class TImportHelper : public TQVContextObject {
public:
  qint64 FContractRecordID = -1;
  // The commissions the part took (inserted, updated or found unchanged), matched to their contracts at
  // its end.
  QList<qint64> FTaken;
  // Those of them whose item named their contract itself ("contractid").
  QSet<qint64> FContractNamed;
  // A "reimport" of the current commission's details: those its items name stay, the others go when the
  // commission's item ends.
  bool FReimportDetails = false;
  QSet<qint64> FDetailsNamed;
  // The lines of each statement the part met (a pre-processor's input file, else the document), in the
  // order met: those found stored and those added, with the values of the added lines' identities.
  struct TStatementLines {
    QString Group;
    QList<qint64> Found;
    QList<qint64> Added;
    QHash<qint64, QStringList> Values;
    // Of the lines found, what the file's line said ("Number: …; …, 25.00").
    QHash<qint64, QString> Incoming;
  };
  QList<TStatementLines> FStatements;
  // The part's "identfields": the names of those values.
  QStringList FIdentFields;
  // The period of the statement each added line came with (its header's exchange dates; 0 when none).
  QHash<qint64, QPair<double, double>> FPeriods;
  // The contracts' currencies by their normalised numbers (read once per part, when a line names none);
  // a number whose contracts are in two currencies has none (-1).
  bool FCurrenciesRead = false;
  QHash<QString, qint64> FNumberCurrencies;
  // The contracts by their normalised numbers: each number as written (pnumber, proposalnumber) and its id.
  QHash<QString, QList<QPair<QString, qint64>>> FNumberContracts;
  qint64 FBaseCurrency = 0;
};

class TNWMCalcQVXMLImportContext : public TCustomXMLImportProcessor {
public:
  // Declares the container's parts and binds its events.
  TNWMCalcQVXMLImportContext(TdmCalvaneMain* AOwner, TQVXMLImportContainer& AContainer);

  TImportHelper& GetHelper();
  // Deletes every detail of that commission but those of AKeep.
  void DeleteCommissionDetails(qint64 ACommissionRecordID, const QSet<qint64>& AKeep = {});

  void QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& AData);
  void QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler);
  void QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& AData);
  void QVXMLImportContainerEndChildPart(const QString& AName);
  static void QVXMLImportContainerGetFields(const QString& APart, QStringList& AFields);
  void QVXMLImportContainerGetFieldCaption(const QString& AFieldName, QString& ACaption) const;

protected:
  // A statement line's identity holds what it means: the policy number as the contract match compares it,
  // the insurer's code in capitals, the currency and the kind of commission by their rows (no currency
  // stated: the contract's, else the base currency), the value date and amount as such; the header's period
  // only where the line has no value date.
  void IdentityValues(TXMLImportPartHandler& APartHandler, const QString& AItemName, const QStringList& AFields,
                      const TXMLDataStore& AData, QStringList& AValues) override;
  // A statement line (known by its values) found stored is left as it is: it is not imported again.
  bool LeaveFoundRow(TXMLImportPartHandler& APartHandler, const QString& AItemName, const QString& ATable, qint64 ARow) override;

private:
  // The currency a line that states none is in: its contract's (found by its number), else the base currency.
  qint64 ContractCurrency(TDatabase& ADb, const QString& ANumber);
  // The contract a number names exactly (in any case) where other contracts' numbers normalise alike; 0
  // when no other contract does, or none or several are named so.
  qint64 LookAlikeContract(TDatabase& ADb, const QString& ANumber);
  // Once a part's lines are stored, each statement is known: a statement that finds every line of one stored
  // before is that statement again, and its new lines join it. A line found that another statement holds
  // is not imported again and is named; a new line that agrees with another statement's line in all but its
  // amount waits for the clerk's decision. Lines stored before statements were kept join the statement that
  // finds them.
  void SettleStatements(TXMLImportPartHandler& APartHandler);
  // Deletes the current commission's details its "reimport" did not name again.
  void ReplaceCommissionDetails();

  TdmCalvaneMain* FOwner;
};
