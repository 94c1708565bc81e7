#pragma once
// The in-memory tree of the sales partners of one person type: each person with its boss, name parts,
// level, currency, calculation mode group, career levels per calculation module and the extra fields
// that calculation items ask for while the tree loads. Calculation items of every module read it through
// IPersonStructure and IPersonItem.
//
// Stored boss links may hold a cycle; every walk up or down the tree stops after Count steps, so a cycle
// never hangs a walk.

#include "host/calc/HostScriptClasses.h"
#include "host/calc/IPersonStructure.h"
#include "host/rtl/DateTime.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IMainInterface;
class TDatabase;
class TDataChangeNotifyManager;
class TQVCustomRecordSet;
class TPersonStructure;

struct TPersonCarrerLevel {
  int Level = 0;
  QString ModulIdent;     // module id of a career item; empty for the general level
  QString ModuleCaption;  // set only by the persons user interface
};

struct TPersonAdvDetail {
  QString Data;
  QString FieldName;
};

class TPersonItem : public TUncountedInterfacedObject, public IPersonItem {
public:
  explicit TPersonItem(TPersonStructure* AOwner);
  ~TPersonItem() override;

  TPersonStructure* Owner() const { return FOwner; }

  qint64 ID = 0;
  QString Name;
  QString SurName;
  QString CompanyName;
  int Level = 0;
  qint64 CurrencyDBID = -1;
  qint64 PersonCalcModeGroupDBID = -1;

  qint64 BossID() const { return FBossID; }
  // A value below 0 stores 0; every write clears the stored top-level flag.
  void SetBossID(qint64 Value);
  bool IsTopLevel() const { return FIsTopLevel || FBossID < 1; }
  void SetIsTopLevel(bool Value) { FIsTopLevel = Value; }
  QString Caption() const;
  QString PersonSchema() const;
  const QList<TPersonAdvDetail>& AdvDetails() const { return FAdvDetails; }
  const QList<TPersonCarrerLevel>& CarreerLevels() const { return FCarreerLevels; }

  // Whether AddressId lies anywhere below this person.
  bool HasSubID(qint64 AddressId) const;
  // Makes the loaded person adressid a direct frontliner of this person; a move under the person's own
  // downline (or under itself) is refused with a silent abort and changes nothing.
  void AddFrontliner(qint64 adressid);
  void RemoveFromBoss();
  int GetCarreerLevelIndex(const QString& AModulIdent) const;
  void AddCarreerLevel(const QString& AModulIdent, int ALevel);
  // Called once per loaded row, the loading record set positioned on it; for item classes of callers.
  virtual void LoadFromRecordSet(TQVCustomRecordSet* ARecordSet);

  // IPersonItem
  qint64 GetBossID() override;
  qint64 GetID() override { return ID; }
  QString GetAdvDetail(const QString& FieldName) override;
  int GetLevel(int Kind, const QString& ModuleIdent, IPersonItem* OtherPerson) override;
  QString GetCaption() override { return Caption(); }
  void AddAdvDetail(const QString& FieldName) override;
  qint64 GetPersonCalcModeGroupDBID() override { return PersonCalcModeGroupDBID; }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  int Depth() const;
  int UplinePlace(IPersonItem* AOther) const;

  TPersonStructure* FOwner;
  qint64 FBossID = 0;
  bool FIsTopLevel = false;
  QList<TPersonAdvDetail> FAdvDetails;
  QList<TPersonCarrerLevel> FCarreerLevels;
};

class TPersonStructure : public TUncountedInterfacedObject, public IPersonStructure, public IObjectLife {
public:
  using TPersonItemClass = std::function<std::unique_ptr<TPersonItem>(TPersonStructure* AOwner)>;
  using TLoadPersonItemEvent = std::function<void(TPersonStructure* Sender, TPersonItem* Person)>;

  // AOwner is kept for the owner's use only; the structure is freed by its creator.
  explicit TPersonStructure(const void* AOwner = nullptr);
  ~TPersonStructure() override;

  TPersonItemClass PersonItemClass;  // empty: TPersonItem
  QString PersonSchema = QStringLiteral("nwm_struct_addressesdata");
  // The table behind PersonSchema that a boss change is written to (the schema itself is a view).
  QString PersonTable = QStringLiteral("nwm_persons");
  QString NestedAddressSchemaPrefix = QStringLiteral("nwm_struct_addressesdata_fields.");
  TDateTime LastAssignementChange = MinDateTime;
  TLoadPersonItemEvent OnLoadPersonItem;
  void* TagObject = nullptr;
  IMainInterface* FMainInterface = nullptr;
  QString FPluginGUID;
  // Only the low 32 bits are used, as the person type of a row is a 32-bit value.
  qint64 FSalesPersonTypeID = 1;
  TDatabase* FDatabase = nullptr;  // none: the host's database

  TDateTime LastLoaded() const { return FLastLoaded; }
  int LoadCount() const { return FLoadCount; }

  void LoadFromTable();
  // Reloads when never loaded or when persons or addresses changed since; true when it reloaded.
  bool CheckForRefresh();
  int Add();
  void Clear();
  int Count() const { return int(FItems.size()); }
  TPersonItem* GetItems(int Index) const;
  // The item with that address id; nullptr when none.
  TPersonItem* ItemByID(qint64 ID) const;

  // Writes the boss of APersonID to the database; the tree in memory is the caller's to change.
  void WriteBossChange(qint64 APersonID, qint64 ABossID);
  // The text of a column in the row being loaded; empty outside loading.
  std::optional<QString> LoadingFieldText(const QString& AField) const;

  // IPersonStructure
  int GetCount() override { return Count(); }
  IPersonItem* GetItem(int Index) override { return GetItems(Index); }
  IPersonItem* GetItemByID(qint64 ID) override { return ItemByID(ID); }
  // Ends with the structure: scripts holding it or its items get an error after that.
  TObjectLife Life() override { return TObjectLife(FLifeToken); }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TDatabase& Database() const;
  void PrepareChangeManagers();
  // The names of the fields a person is read from, made once per load (the address fields carry the nested
  // schema's prefix).
  struct TLoadFieldNames {
    QString ID, Boss, Name, SurName, CompanyName, Level, Currency, CalcModeGroup;
  };
  void LoadPersons(TQVCustomRecordSet& ARecordSet);
  void LoadPerson(TQVCustomRecordSet& ARecordSet, const QSet<qint64>& ALoadedIDs, const TLoadFieldNames& AFields);
  void LoadCarreerLevels(TQVCustomRecordSet& ARecordSet);
  void RebuildIndex();

  std::vector<std::unique_ptr<TPersonItem>> FItems;
  QHash<qint64, TPersonItem*> FIndex;  // valid while FIndexed
  bool FIndexed = false;
  TQVCustomRecordSet* FLoadingRecordSet = nullptr;
  std::vector<std::unique_ptr<TDataChangeNotifyManager>> FChangeManagers;
  TDateTime FLastLoaded = MinDateTime;
  int FLoadCount = 0;
  std::shared_ptr<const int> FLifeToken = std::make_shared<const int>(0);
};

// A person structure handed out as a counted IPersonStructure: freed with its last reference.
class TInterfacedPersonStructure : public TPersonStructure {
public:
  // Creates and loads the structure of that person type; the answer holds the only reference.
  static IntfPtr<IPersonStructure> Create(IMainInterface* AMainInterface, qint64 ASalesPersonTypeID,
                                          TLoadPersonItemEvent ALoadPersonItem, TDatabase* ADatabase = nullptr);

  int _AddRef() override;
  int _Release() override;

private:
  TInterfacedPersonStructure() = default;

  std::atomic<int> FRefCount{1};  // 1 while it is built, so a reference dropped meanwhile frees nothing
};
