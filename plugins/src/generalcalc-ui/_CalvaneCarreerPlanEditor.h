#pragma once
// "Karrierepläne" without its widget: the career types with their plan levels, fixed settings, product
// currencies, person agreements, overrun rules and special agreements without contract. Every change
// waits in memory until the form's save, which checks the changed rows first and then writes all of them in
// one transaction: a failure stores nothing and keeps every change (and the script text) pending.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/MainInterface.h"

#include <functional>

class TCalvaneCarreerPlanEditor {
public:
  explicit TCalvaneCarreerPlanEditor(TdmCalvaneMain& ADm);
  ~TCalvaneCarreerPlanEditor();
  TCalvaneCarreerPlanEditor(const TCalvaneCarreerPlanEditor&) = delete;
  TCalvaneCarreerPlanEditor& operator=(const TCalvaneCarreerPlanEditor&) = delete;

  TQVRecordSet& CareerTypes() { return *FCareerTypes; }
  TQVRecordSet& CareerPlan() { return *FCareerPlan; }
  TQVRecordSet& FixedSettings() { return *FFixedSettings; }
  TQVRecordSet& ProdCurrencies() { return *FProdCurrencies; }
  TQVRecordSet& ProductPersonLevels() { return *FProductPersonLevels; }
  TQVRecordSet& CarreerOverrun() { return *FCarreerOverrun; }
  TQVRecordSet& CareerSpecialAgreements() { return *FCareerSpecialAgreements; }
  // The six detail sets, in the order they are saved.
  QList<TQVRecordSet*> Details() const;

  // Opens the career types and selects the first.
  void Load();
  // The career type of the master's current row becomes the selected one: the form's data is saved first;
  // a failed save raises and the selection stays (the caller moves the master back, MasterRecNo()).
  void SelectCurrentCareerType();
  // The selected type's row in the master (-1: none).
  int MasterRecNo() const;
  // The selected type's id; 0 for a new type not stored yet, -1 without one.
  qint64 SelectedCareerType() const { return FSelectedID; }

  // The script of the selected type.
  const QString& ScriptText() const { return FScriptText; }
  void SetScriptText(const QString& AText);
  bool ScriptChanged() const { return FScriptChanged; }
  TCalvaneScriptCheck CheckScript();
  // What the script may use, for the script tree: the engine's variables and objects, classes with their
  // members, functions and constants, and the function the script must declare.
  struct TScriptTreeNode {
    QString Text;
    QList<TScriptTreeNode> Children;
  };
  QList<TScriptTreeNode> ScriptTree() const;

  // Value lists of the level mode (in the order users know) and of the inv mode.
  QStringList LevelModeItems() const;
  QStringList InvModeItems() const;

  // What the form shows for a level mode.
  struct TVisibility {
    bool InvColumns = false;        // plan columns "inv" and "ignoreautosens"
    bool InvUVColumn = false;       // plan column "invuv"
    bool LevelTabs = false;         // the tabs of the level pages
    bool CareerPlan = false;        // "Provisionsstufen"
    bool CareerScript = false;      // its sub-page "Skript"
    bool CareerLevels = false;      // its sub-page "Stufen"
    bool LevelInvestment = false;   // "Investment Einstellungen"
    bool CareerSpecial = false;     // "Sondervereinbarungen"
    bool CareerOverrun = false;     // "Überschussregelungen"
    bool VolSettings = false;       // account-sum volume settings
    bool FormulaVolSettings = false;
    bool SysScriptVolSettings = false;
    bool operator==(const TVisibility&) const = default;
  };
  static TVisibility Visibility(int ALevelMode);
  // By the level mode of the selected type as it stands (edited or not).
  TVisibility CurrentVisibility() const;
  // Told when another type is selected and when the level mode of the row changed.
  std::function<void()> OnVisibilityChanged;

  // The changed rows' faults: empty when every changed row can be stored; else the first fault, naming the
  // career type, the row, the field and what the engine would answer.
  QString Check();
  // The script back into the selected type (when edited), the check, then every set in one transaction.
  // Raises on a refusal or failure: nothing is stored, every change stays pending.
  void SaveFormData();
  bool HasPendingChanges() const;
  // Drops every pending change and the edited script.
  void CancelChanges();
  // Closing: saves; after a failure AMessages is asked whether to drop the changes (Yes closes, No and
  // Cancel keep the form). Answers whether the form may close.
  bool CanClose(IMessageService* AMessages);
  // Lets the engine see the stored career types (once).
  void Close();

private:
  void SelectRow(int ARecNo);
  void ShowDetails();
  void WriteScriptBack();
  void PostEdited();
  int RowOfSelected() const;
  QString RowFault(TQVRecordSet& ARows, int ARecNo, const QString& ATable, const QString& AType);
  QString ScriptFault(const QString& AText);
  QString ForwardFault(int ARecNo) const;
  // Rows of the detail sets entered under a new type take its key (ARevert: back to 0).
  QList<QPair<TQVRecordSet*, int>> NewDetailRows() const;
  void SetDetailKeys(const QList<QPair<TQVRecordSet*, int>>& ARows, qint64 AKey);
  static QString KeyField(const TQVRecordSet& ASet);
  void CheckDelete(int ARecNo);
  void DeleteDetailsOfDeleted();

  TdmCalvaneMain& FDm;
  std::unique_ptr<TQVRecordSet> FCareerTypes, FCareerPlan, FFixedSettings, FProdCurrencies, FProductPersonLevels,
      FCarreerOverrun, FCareerSpecialAgreements;
  std::unique_ptr<TScriptCalculationData> FDummyScriptCalculationData;
  std::unique_ptr<TfsScript> FScript;
  qint64 FSelectedID = -1;
  QString FSelectedUid;  // the global id of the selected type (a new type is known by it alone)
  QString FScriptText;
  bool FScriptChanged = false;
  bool FClosed = false;
  QList<qint64> FDeletedTypes;  // stored types deleted since the last save
};
