#pragma once
// What the module's configuration editors do, without their widgets: the gross calculation editor (step
// tables and calculation scripts), the fixed bookings editor and the payout templates editor.
#include "host/data/QVRecordSet.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>

class TdmCalvaneMain;
class TfsScript;
class TScriptCalculationData;

// What "Skript prüfen" answers: the ok text or the error, and on an error where the caret goes.
struct TCalvaneScriptCheck {
  bool Ok = false;
  QString Message;
  int Line = 0, Column = 0;
};

// "Skript prüfen" of the module's editors: AText compiled in AScript, prepared afresh as the items' engines
// are (AData as "Calculation").
TCalvaneScriptCheck CheckCalvaneScript(TdmCalvaneMain& ADm, TfsScript& AScript, TScriptCalculationData* AData, const QString& AText);

// "Berechnungen Brutto": gross calculations with their steps, and calculation scripts.
// Definitions that become calculation items (gross calculations, scripts, career types, proportional
// back-bookings) are known to the engine and the pay record types by their identifier ("globalrecuid"):
// a new row gets a generated one at once, and a row stored without one is refused at that field.
QString NewItemIdentifier();
void GiveItemIdentifiers(TQVRecordSet& ADefinitions, TdmCalvaneMain& ADm);

class TCalvaneProdEditor {
public:
  explicit TCalvaneProdEditor(TdmCalvaneMain& ADm);
  ~TCalvaneProdEditor();
  TCalvaneProdEditor(const TCalvaneProdEditor&) = delete;
  TCalvaneProdEditor& operator=(const TCalvaneProdEditor&) = delete;

  TQVRecordSet& FixedScripts() { return *FFixedScripts; }
  TQVRecordSet& FixedScriptItems() { return *FFixedScriptItems; }
  TQVRecordSet& Scripts() { return *FScripts; }

  // Opens the gross calculations and scripts, and the steps of the first calculation.
  void Load();
  // The steps of the gross calculation AID (none: -1), reloaded.
  void SelectFixedScript(qint64 AID);
  qint64 SelectedFixedScript() const { return FSelectedFixedScript; }
  // New rows with their defaults, left in insert state.
  void AppendFixedScript();
  void AppendFixedScriptItem();
  void AppendScript();
  // The values of the forward columns: "=" plus the automatic choice, then the career and gross items.
  QStringList ForwardModules() const;

  // The script page: selecting a script first writes an edited text back.
  void SelectScript(qint64 AID);
  bool ScriptEnabled() const { return FSelectedScript > 0; }
  qint64 SelectedScript() const { return FSelectedScript; }
  const QString& ScriptText() const { return FScriptText; }
  void SetScriptText(const QString& AText);
  bool Changed() const { return FChanged; }
  // Writes an edited text back (the form's save).
  void Save();
  // Drops an edited text: the stored one shows again.
  void DiscardScriptText();

  // "Skript prüfen": compiles the text in the editor's own engine.
  using TCheckResult = TCalvaneScriptCheck;
  TCheckResult CheckScript();
  // Closing the editor lets the engine see new and changed calculations.
  void Close();

private:
  TdmCalvaneMain& FDm;
  std::unique_ptr<TQVRecordSet> FFixedScripts, FFixedScriptItems, FScripts;
  std::unique_ptr<TScriptCalculationData> FScriptCalculationData;
  std::unique_ptr<TfsScript> FScript;
  qint64 FSelectedFixedScript = -1;
  qint64 FSelectedScript = -1;
  QString FScriptText;
  bool FChanged = false;
  bool FClosed = false;
};

// "Fix-Buchungen": the fixed bookings; only open rows are edited or deleted, and none is dated into a
// period already calculated.
class TCalvaneFixedCalcRecEditor {
public:
  explicit TCalvaneFixedCalcRecEditor(TdmCalvaneMain& ADm);
  TQVRecordSet& Records() { return *FRecords; }
  void Load();
  // "Abgerechnete ausblenden": only open rows, reloaded.
  void SetHideCalculated(bool AHide);
  bool HideCalculated() const { return FHideCalculated; }
  bool CanEditOrDelete() const;
  // Stores the row being edited; refused (false, the field to mark and the message) when its value date
  // is not later than the latest executed pass. The record set's own check refuses every other post so.
  bool Post(QString& AField, QString& AMessage);

private:
  bool CheckValueDate(QString& AMessage) const;

  TdmCalvaneMain& FDm;
  std::unique_ptr<TQVRecordSet> FRecords;
  bool FHideCalculated = false;
};

// "Auszahlungen": the payout templates in processing order.
class TCalvanePayOutSettingsEditor {
public:
  explicit TCalvanePayOutSettingsEditor(TdmCalvaneMain& ADm);
  TQVRecordSet& Settings() { return *FSettings; }
  void Load() { FSettings->Refresh(); }

private:
  std::unique_ptr<TQVRecordSet> FSettings;
};

// "Volumenberechnung": the dealed-volume rules per product type.
class TNWMDealedVolumeSettingsEditor {
public:
  explicit TNWMDealedVolumeSettingsEditor(TdmCalvaneMain& ADm);
  TQVRecordSet& Settings() { return *FSettings; }
  void Load() { FSettings->Refresh(); }

private:
  std::unique_ptr<TQVRecordSet> FSettings;
};

// "Konfiguration Kommissionen": the commission types and whether the commission run moves a value date
// lying in a calculated period (or none) to the day after the last pass ("FinanceCommissions"/"AutoMoveVD").
class TCalvaneContractBookingsSettingsEditor {
public:
  explicit TCalvaneContractBookingsSettingsEditor(TdmCalvaneMain& ADm);
  TQVRecordSet& CommissionTypes() { return *FCommissionTypes; }
  // Every show: the commission types on the first, the switch as stored (default on).
  void AfterShow(bool AFirst);
  bool AutoMoveValuta() const { return FAutoMoveValuta; }
  void SetAutoMoveValuta(bool AValue) { FAutoMoveValuta = AValue; }
  // Whether the user may change the settings (their table's write right).
  bool MayChange() const;
  // The form's save: a commission type being edited is stored first, then the switch (a changed switch is
  // refused without the right).
  void Save();

private:
  TdmCalvaneMain& FDm;
  std::unique_ptr<TQVRecordSet> FCommissionTypes;
  bool FAutoMoveValuta = true;
};

// "Proportionale Verteilung": the back-booking definitions with the steps of the current one as a detail;
// closing it rebuilds the definitions' items.
class TNWMProportionallyBookingsEditor {
public:
  explicit TNWMProportionallyBookingsEditor(TdmCalvaneMain& ADm);
  ~TNWMProportionallyBookingsEditor();
  TNWMProportionallyBookingsEditor(const TNWMProportionallyBookingsEditor&) = delete;
  TNWMProportionallyBookingsEditor& operator=(const TNWMProportionallyBookingsEditor&) = delete;

  TQVRecordSet& Bookings() { return *FBookings; }
  TQVRecordSet& Steps() { return *FSteps; }
  // Opens the definitions and the steps of the first one.
  void Load();
  // The steps of definition AID (none: -1), reloaded at once.
  void SelectBooking(qint64 AID);
  qint64 SelectedBooking() const { return FSelected; }
  // A new step of the current definition, left in insert state.
  void AppendStep();
  void Close();

private:
  TdmCalvaneMain& FDm;
  std::unique_ptr<TQVRecordSet> FBookings, FSteps;
  qint64 FSelected = -1;
  bool FClosed = false;
};
