#pragma once
// The data objects the calculation data module attaches to designed forms of contracts, claims and
// premium invoices: the related tables registered under fixed captions, each following the form's main
// record, and a new main record stored before a row is added to one of its tables.
#include "host/data/QVMirrorRecordSet.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/QVFormDesigner.h"

#include <memory>
#include <vector>

class TdmPluginNWMCalculations;

// What the three classes share: the form, the mirror of its main record, the tables they own and the
// reactions of detail tables to their master.
class TFormDesignerDataObjectsBase : public TPluginBaseComponent {
public:
  ~TFormDesignerDataObjectsBase() override;
  // Takes the form's ownership of this object (it becomes one of the form's owned objects), binds the
  // mirror and creates the tables; a form without main data gets no table.
  void Attach(TQVDesignerForm* AForm);
  // Binds the mirror to the form's main record as it is now; the tables stay (they are created now when
  // the form had no main data before).
  void ReUse(TQVDesignerForm* AForm);
  virtual void Update() = 0;
  TQVDesignerForm* Form() const { return FForm; }
  // The record interface of the form's main data, nullptr when the form has none.
  TQVCustomRecordSet* MainRS() const;
  TQVMirrorRecordSet& MainRSNotify() const { return *FMainRSNotify; }

protected:
  enum TMaster { mMain, mGoods };
  explicit TFormDesignerDataObjectsBase(TdmPluginNWMCalculations* AOwner);
  TdmPluginNWMCalculations& DataModule() const { return *FDataModule; }
  bool SchemaExists(const QString& ASchema) const;
  virtual void CreateTables() = 0;
  virtual void MainFieldChanged(const QString& AField) { Q_UNUSED(AField); }
  virtual bool UpdateOnRecordChange() const { return true; }

  // A table read by id alone (customer, spouse, contract): filter "id" at -1 until Update sets it.
  TQVRecordSet* AddLookupTable(const QString& ACaption, const QString& ASchema);
  // A detail table: filter 0 on AField (a schema variable of that name when AVariable), re-pointed to its
  // master before each load; AAction: an add first stores an unsaved master.
  TQVRecordSet* AddDetailTable(const QString& ACaption, const QString& ASchema, const QString& AField, TMaster AMaster,
                               bool AVariable = true, bool AAction = true);
  // A notes table of the main record: "arecordid" = the main id, "sqltable" = ATable.
  TQVRecordSet* AddNotesTable(const QString& ACaption, const QString& ATable);
  // A journal table: "crm_actions" newest first, filter 0 on AField.
  TQVRecordSet* AddJournalTable(const QString& ACaption, const QString& AField);
  // OnDefaultValuesLoaded: stores the main record when it has no id, then writes the master's id into the
  // field filter 0 names.
  void LinkNewRow(TQVCustomRecordSet* ARecordSet, TMaster AMaster);
  // Sets the filter "id" and follows it: closed when AHasRow is false, else read again when open.
  static void FollowID(TQVCustomRecordSet& ARecordSet, qint64 AID, bool AHasRow);
  qint64 MainValueID(const QString& AField) const;  // -1 without a current main row, the field or a value
  bool MainHasRow() const { return FMainRSNotify->RecNo() >= 0; }

  TQVRecordSet* FGoods = nullptr;  // claim forms: the goods table, master of its sub-tables

private:
  qint64 MasterID(TMaster AMaster) const;
  void BeforeDetailLoad(TQVCustomRecordSet* ARecordSet, TMaster AMaster);
  void DetailAction(TQVCustomRecordSet* ARecordSet, int AAction, TMaster AMaster, const QString& ACaption);
  void StoreMaster(TMaster AMaster, const QString& ACaption);
  void LinkToStoredMain(qint64 AID);
  void BindMirror();

  struct TMainDetail {
    TQVCustomRecordSet* RecordSet;
    QString Field;  // the link to the main record
  };
  std::vector<TMainDetail> FMainDetails;

  TdmPluginNWMCalculations* FDataModule;
  TQVDesignerForm* FForm = nullptr;
  std::unique_ptr<TQVMirrorRecordSet> FMainRSNotify;
  std::vector<std::unique_ptr<TQVRecordSet>> FTables;
  bool FTablesCreated = false;
};

// Contract forms.
class TFormDesignerDataObjects : public TFormDesignerDataObjectsBase {
public:
  explicit TFormDesignerDataObjects(TdmPluginNWMCalculations* AOwner) : TFormDesignerDataObjectsBase(AOwner) {}
  void Update() override;
  TQVCustomRecordSet* ContractRS() const { return MainRS(); }
  TQVMirrorRecordSet& ContractRSNotify() const { return MainRSNotify(); }

  TQVRecordSet* FOwnerRecordSet = nullptr;
  TQVRecordSet* FMAPartnerRecordSet = nullptr;
  TQVRecordSet* FContractDetailsRecordSet = nullptr;
  TQVRecordSet* FContractStateHistoryRS = nullptr;
  TQVRecordSet* FContractCommissionsRS = nullptr;
  TQVRecordSet* FContractTarifRS = nullptr;
  TQVRecordSet* FContractNotes = nullptr;
  TQVRecordSet* FContractSharesRS = nullptr;
  TQVRecordSet* FContractInvoices = nullptr;
  TQVRecordSet* FContractAccountRS = nullptr;
  TQVRecordSet* FContractClaims = nullptr;
  TQVRecordSet* FContractJournalItemsRS = nullptr;
  TQVRecordSet* FContractPersons = nullptr;
  TQVRecordSet* FContractProviderList = nullptr;

protected:
  void CreateTables() override;
  void MainFieldChanged(const QString& AField) override;
};

// Claim forms.
class TClaimFormDesignerDataObjects : public TFormDesignerDataObjectsBase {
public:
  explicit TClaimFormDesignerDataObjects(TdmPluginNWMCalculations* AOwner) : TFormDesignerDataObjectsBase(AOwner) {}
  void Update() override;
  TQVCustomRecordSet* ClaimRS() const { return MainRS(); }
  TQVMirrorRecordSet& ClaimRSNotify() const { return MainRSNotify(); }

  TQVRecordSet* FCustomerRecordSet = nullptr;
  TQVRecordSet* FClaimContract = nullptr;
  TQVRecordSet* FClaimsPayments = nullptr;
  TQVRecordSet* FClaimNotes = nullptr;
  TQVRecordSet* FClaimJournalItemsRS = nullptr;
  TQVRecordSet* FClaimWitnesses = nullptr;
  TQVRecordSet* FClaimBuildings = nullptr;
  TQVRecordSet* FClaimVehicles = nullptr;
  TQVRecordSet* FClaimInjuredPersons = nullptr;
  TQVRecordSet* FClaimContractList = nullptr;
  TQVRecordSet* FClaimFibuBookings = nullptr;
  TQVRecordSet* FClaimGoods = nullptr;
  TQVRecordSet* FClaimGoodsQuestions = nullptr;
  TQVRecordSet* FClaimGoodsDetails = nullptr;
  TQVRecordSet* FClaimGoodsTransportWay = nullptr;

protected:
  void CreateTables() override;
};

// Premium-invoice forms.
class TContractInvoiceFormDesignerDataObjects : public TFormDesignerDataObjectsBase {
public:
  explicit TContractInvoiceFormDesignerDataObjects(TdmPluginNWMCalculations* AOwner) : TFormDesignerDataObjectsBase(AOwner) {}
  void Update() override;
  TQVCustomRecordSet* ContractInvoiceRS() const { return MainRS(); }
  TQVMirrorRecordSet& ContractInvoiceRSNotify() const { return MainRSNotify(); }

  TQVRecordSet* FCustomerRecordSet = nullptr;
  TQVRecordSet* FContractInvoiceContract = nullptr;
  TQVRecordSet* FContractInvoiceNotes = nullptr;
  TQVRecordSet* FContractInvoiceJournalItemsRS = nullptr;

protected:
  void CreateTables() override;
  void MainFieldChanged(const QString& AField) override;
};
