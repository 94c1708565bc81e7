/*
 * Answers the person account booking code's engine queries from a test database and from fields
 * the test sets directly. TTestPersonAccountServices opens a filtered record set on each call to
 * read contracts, type descriptions and account records. It takes a person's currency and group
 * from its Persons hash, and collects WriteLog calls in Log so a test can compare them.
 * TTestPersonStructure reaches the booking code through PassPersonStructure once a test stores it
 * in Structure, and it counts every successful lookup so a test can see how far a boss walk went.
 * TTestCalcRecord carries only a contract id and a product type id, and turns down every booking
 * it is asked to add.
 */
#pragma once
// What person account bookings take from the engine, answered from a test database: contracts from
// "nwm_products", persons (currency, calculation mode group, boss) from the test's own table, account
// and pay record types from their tables, balances summed from "nwm_accountrecords", texts from the
// calculation language table, the user's number formats as the test sets them.
#include "host/calc/INWMCalcRecord.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons/_NWMPersonAccountServices.h"
#include "plugins/src/shared/_ContractFormula.h"

#include <QHash>
#include <memory>

// A person structure of (id, boss) pairs; boss links may form cycles.
class TTestPersonStructure : public TUncountedInterfacedObject, public IPersonStructure {
public:
  // One person of the structure. ID and Boss are set by Add and returned unchanged; everything
  // else answers with an empty or neutral value.
  struct TItem : public TUncountedInterfacedObject, public IPersonItem {
    qint64 ID = 0;
    qint64 Boss = 0;
    qint64 GetBossID() override { return Boss; }
    qint64 GetID() override { return ID; }
    QString GetAdvDetail(const QString&) override { return {}; }
    int GetLevel(int, const QString&, IPersonItem*) override { return 0; }
    QString GetCaption() override { return QString::number(ID); }
    void AddAdvDetail(const QString&) override {}
    // Every item reports -1 here, so a calculation mode group can only come from the services'
    // GetPersonCalcModeGroupID.
    qint64 GetPersonCalcModeGroupDBID() override { return -1; }
    int Steps = 0;  // how often the walk asked this item for its boss
  };
  // Appends without checking for an existing id. With two items of the same id, GetItemByID finds
  // only the one added first.
  void Add(qint64 AID, qint64 ABoss) {
    auto item = std::make_unique<TItem>();
    item->ID = AID;
    item->Boss = ABoss;
    // The vector owns each item through a unique_ptr, so the raw pointers from GetItem and
    // GetItemByID stay valid while the structure lives, even when the vector grows.
    FItems.push_back(std::move(item));
  }
  int GetCount() override { return int(FItems.size()); }
  // at() throws std::out_of_range for an index outside 0..GetCount()-1 instead of returning null.
  IPersonItem* GetItem(int AIndex) override { return FItems.at(AIndex).get(); }
  // Searches from the front. An unknown id returns nullptr and counts nothing.
  IPersonItem* GetItemByID(qint64 AID) override {
    for (auto& item : FItems)
      if (item->ID == AID) return ++item->Steps, item.get();
    return nullptr;
  }
  // Sums the Steps of all items, which is the number of successful GetItemByID calls. After Add(1,
  // 2) and Add(2, 1), looking up 2, 1 and 2 again gives 3, two of them on item 2.
  int Lookups() const {
    int steps = 0;
    for (auto& item : FItems) steps += item->Steps;
    return steps;
  }

private:
  std::vector<std::unique_ptr<TItem>> FItems;
};

// A booking record of a contract: its product type and its contract row.
class TTestCalcRecord : public TUncountedInterfacedObject, public INWMCalcRecord {
public:
  TTestCalcRecord(qint64 AProductDBID, qint64 AProductTypeDBID) : FProductDBID(AProductDBID), FProductTypeDBID(AProductTypeDBID) {}
  qint64 Get_ProductTypeDBID() override { return FProductTypeDBID; }
  qint64 Get_ProductDBID() override { return FProductDBID; }
  // No contract row is held, so callers get nullptr here.
  IQVDataRecordEx* Get_ContractData() override { return nullptr; }

  bool Get_QueryInformationOnly() override { return false; }
  void Do_PersonInformationQueryResult(qint64, double, double, qint64) override {}
  void Do_InformationQueryWriteLog(const QString&, TLogType, TLogLevel) override {}
  int Get_InformationQueryType() override { return 0; }
  TCalcRecordDataType Get_DataType(const QString&) override { return crdtString; }
  QString Get_Value(const QString&) override { return {}; }
  double Get_AsFloat(const QString&) override { return 0; }
  qint64 Get_AsInteger(const QString&, bool) override { return 0; }
  TDateTime Get_AsDate(const QString&) override { return MinDateTime; }
  TDateTime Get_AsTime(const QString&) override { return MinDateTime; }
  TDateTime Get_AsDateTime(const QString&) override { return MinDateTime; }
  // Each Do_Add method returns false and stores nothing, so a booking made through this record is
  // reported as not added.
  bool Do_AddProductAccountRecord(IContractInfos*, qint64, qint64, qint64, qint64, TDateTime, const QString&, double, double, double,
                                  INamedVariantListData*, double, qint64) override { return false; }
  bool Do_AddProductBruttoRecord(IContractInfos*, qint64, qint64, qint64, qint64, qint64, TDateTime, const QString&, double, double,
                                 qint64&, bool, bool, double, const QString&, const QString&, TAccountBackBookMode, bool,
                                 INamedVariantListData*, double, qint64, TMasterAmountType) override { return false; }
  bool Do_AddAccountRecord(IContractInfos*, qint64, qint64, double, TDateTime, const QString&, qint64, qint64, qint64,
                           TStructBookingMode, double, qint64, bool, double, double, bool, INamedVariantListData*, qint64, qint64,
                           bool, bool, bool) override { return false; }
  // From here on, ids answer -1 and amounts 0, whatever was passed to the constructor.
  qint64 Get_HandlerID() override { return -1; }
  qint64 Get_CompanyID() override { return -1; }
  QString Get_CalcName() override { return {}; }
  qint64 Get_CustomerDBID() override { return -1; }
  qint64 Get_SellingPartnerDBID() override { return -1; }
  qint64 Get_CustomerResponsibleDBID() override { return -1; }
  double Get_Pay_Amount() override { return 0; }
  qint64 Get_Pay_PayRecordTypeDBID() override { return -1; }
  QString Get_Pay_Descr(bool) override { return {}; }
  TDateTime Get_Pay_ValDate() override { return MinDateTime; }
  qint64 Get_Pay_AccountRecDBID() override { return -1; }
  qint64 Get_Pay_BruttoRecDBID() override { return -1; }
  qint64 Get_Pay_ExecuteDBID() override { return -1; }
  IntfPtr<IContractInfos> Get_ContractInfos() override { return {}; }
  double Get_Pay_NewMaxFullDifference() override { return 0; }
  void Set_SchemaName(const QString&) override {}
  // Matches the table the services' Contract lookup reads. Set_SchemaName ignores its argument, so
  // this name never changes.
  QString Get_SchemaName() override { return QStringLiteral("nwm_products"); }
  double Get_Pay_DealedVolume() override { return 0; }
  double Get_Pay_AmountIncome() override { return 0; }
  TAccountBackBookMode Get_BackBookMode() override { return abbmDefault; }
  INamedVariantListData* Get_Pay_Info() override { return nullptr; }
  double Get_Pay_CancellationHeightPercent() override { return 0; }
  qint64 Get_Pay_PaymentReasonID() override { return -1; }
  qint64 Get_BrokerDBID() override { return -1; }
  qint64 Get_SocietyDBID() override { return -1; }
  bool Do_AddSpecialProvision(qint64, double, const QString&, qint64, TStructBookingMode, double&, qint64, double, double, qint64, qint64,
                              INamedVariantListData*) override { return false; }
  qint64 Get_ProductTypeGroupDBID() override { return -1; }

private:
  qint64 FProductDBID;
  qint64 FProductTypeDBID;
};

// Derives from the plugin's services class and replaces each engine call with a lookup in the test
// database or in public fields.
class TTestPersonAccountServices : public TNWMPersonAccountServices {
public:
  // Both fields default to -1, and QHash::value returns a default TPerson for an absent key. A
  // person the test never entered therefore reads -1 for both currency and group.
  struct TPerson {
    qint64 Currency = -1;
    qint64 Group = -1;
  };
  struct TLogLine {
    QString Message;
    TLogType Type;
  };

  // The database reference is stored, not copied, so the database must outlive these services. The
  // language texts are loaded from the resource file before SetEnglish picks a language.
  explicit TTestPersonAccountServices(TDatabase& ADb)
      : FDb(ADb), FCurrencies(&ADb), FLang(QStringLiteral(":/nwm/persons/calculation-language.json")) {
    // The order of this list fixes the indices 0 to 3 that StornoBookingRules,
    // StornoBookingRuleItems, PaymentSplitterItems and PersonCalcModeGroups return.
    for (const char* table : {"nwm_stornobookingrules", "nwm_stornobookingruleitems", "nwm_paymentsplittertypeitems", "nwm_personcalcmodegroups"})
      FRecordSets.append(std::make_shared<TQVRecordSet>(ADb, QLatin1String(table)));
    FFormula = NewInterfaced<TContractFormula>(ADb);
    // Every instance starts with English number formats and texts; a test calls SetGerman before
    // the call it checks.
    SetEnglish();
  }

  // The comma operator runs both steps, so formats and text language always change together.
  void SetEnglish() { FSettings = TFormatSettings::English(), FLang.SetLanguage(QStringLiteral("en")); }
  void SetGerman() { FSettings = TFormatSettings::German(), FLang.SetLanguage(QStringLiteral("de")); }

  QHash<qint64, TPerson> Persons;
  // Null until the test assigns a structure; the services do not own it.
  TTestPersonStructure* Structure = nullptr;
  // Each WriteLog call appends one line, in call order.
  QList<TLogLine> Log;

  TDatabase& Database() override { return FDb; }
  TCurrenciesPlugin& Currencies() override { return FCurrencies; }
  TContractFormula* ContractFormula() override { return FFormula.get(); }
  // Both contract lookups throw when the contract id has no row in "nwm_products", and give -1
  // when the field is empty.
  qint64 GetContractOwnerDBID(IContractInfos*, qint64 AContractDBID) override { return Contract(AContractDBID, "ownerid"); }
  qint64 GetContractCurrencyDBID(IContractInfos*, qint64 AContractDBID) override { return Contract(AContractDBID, "currencyid"); }
  // Ids of 0 or below answer -1 without a lookup. Positive ids the test never entered also answer
  // -1, through the default TPerson.
  qint64 GetPersonCurrencyDBID(qint64 APersonDBID) override { return APersonDBID > 0 ? Persons.value(APersonDBID).Currency : -1; }
  qint64 GetPersonCalcModeGroupID(qint64 APersonDBID) override { return APersonDBID > 0 ? Persons.value(APersonDBID).Group : -1; }
  // Only values below 1, such as -1 or 0, are replaced by the base currency; a positive id passes
  // through unchecked.
  void ResolveCurrencyDBID(qint64& ACurrencyDBID) override {
    if (ACurrencyDBID < 1) ACurrencyDBID = FCurrencies.GetBaseCurrencyDBID();
  }
  // Reads the named field from the row with that id. An unknown id gives an invalid QVariant,
  // which the description getters turn into an empty string.
  QVariant GetAccountTypeInfo(qint64 AAccountTypeID, const QString& AInfoName) override {
    return Row("nwm_accounttypes", AAccountTypeID, AInfoName);
  }
  QString GetAccountTypeDescr(qint64 AAccountTypeID) override { return Row("nwm_accounttypes", AAccountTypeID, "descr").toString(); }
  QString GetPayRecordTypeDescr(qint64 APayRecordTypeDBID) override {
    return Row("nwm_payrecordtype", APayRecordTypeDBID, "descr").toString();
  }
  // Sums the amounts of the person's records of one account type up to and including AToValDate.
  // With records of 10 on Day1 and 5 on Day1 + 3, a balance to Day1 + 1 is 10; no matching records
  // give 0.
  double PersonAccountBalance(qint64 APersonDBID, qint64 AAccountTypeID, TDateTime AToValDate) override {
    TQVRecordSet rows(FDb, QStringLiteral("nwm_accountrecords"));
    rows.Filters().AddFilter(QStringLiteral("adressid"), APersonDBID);
    rows.Filters().AddFilter(QStringLiteral("accounttypeid"), AAccountTypeID);
    rows.Filters().AddFilter(QStringLiteral("valdate"), AToValDate, qftLessEqual);
    rows.Open();
    double sum = 0;
    for (int row = 0; row < rows.RecordCount(); ++row) sum += VarToFloatDef(rows.Value(row, QStringLiteral("amount")));
    return sum;
  }
  IPersonStructure* PassPersonStructure() override { return Structure; }
  // A fixed value, so every call during a test reports the same pass.
  qint64 CurrentCalcPass() override { return 7; }
  void WriteLog(const QString& AMsg, TLogType ALogType) override { Log.append({AMsg, ALogType}); }
  // Texts come in the language last chosen by SetEnglish or SetGerman.
  QString GetTextFmt(const QString& AKey, const QVariantList& AArgs) override { return FLang.Format(AKey, AArgs); }
  TFormatSettings FormatSettings() override { return FSettings; }
  TQVRecordSet& StornoBookingRules() override { return *FRecordSets[0]; }
  TQVRecordSet& StornoBookingRuleItems() override { return *FRecordSets[1]; }
  TQVRecordSet& PaymentSplitterItems() override { return *FRecordSets[2]; }
  TQVRecordSet& PersonCalcModeGroups() override { return *FRecordSets[3]; }

private:
  // Opens a fresh record set on each call, so rows the test inserted just before are seen. Only
  // the first matching row counts.
  QVariant Row(const char* ATable, qint64 AID, const QString& AField) {
    TQVRecordSet rows(FDb, QLatin1String(ATable));
    rows.Filters().AddFilter(QStringLiteral("id"), AID);
    rows.Open();
    return rows.RecordCount() ? rows.Value(0, AField) : QVariant();
  }
  // Unlike Row, treats a missing contract as an error and throws an Exception naming the id. An
  // existing row with an empty field gives -1 through VarToInt64Def.
  qint64 Contract(qint64 AContractDBID, const char* AField) {
    TQVRecordSet rows(FDb, QStringLiteral("nwm_products"));
    rows.Filters().AddFilter(QStringLiteral("id"), AContractDBID);
    rows.Open();
    if (!rows.RecordCount()) throw Exception(QStringLiteral("Can't query informations for contract id ") + QString::number(AContractDBID));
    return VarToInt64Def(rows.Value(0, QLatin1String(AField)), -1);
  }

  TDatabase& FDb;
  TCurrenciesPlugin FCurrencies;
  TCVBLang FLang;
  TFormatSettings FSettings;
  IntfPtr<TContractFormula> FFormula;
  QList<std::shared_ptr<TQVRecordSet>> FRecordSets;
};
