/*
 * Holds the logic behind the module's configuration editors, each built on host record sets opened
 * against one schema. The gross calculation editor splits one script table into two views filtered
 * by script type. It binds a step detail set to the selected calculation through a filter and a
 * schema variable, and edits one script text at a time under a changed flag that Save and
 * SelectScript both honour. Editors that feed the engine ask the data module for a reload once,
 * when closed. Definition tables give every new row a generated identifier and refuse rows stored
 * without one.
 */
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "plugins/src/generalcalc-ui/_CalvaneScriptErrorPos.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/script/TfsScript.h"
#include "src/components/_ScriptCalculationData.h"

#include <QUuid>

namespace {
// Each call opens a new record set on the host database for ASchema; the caller owns it through
// the returned pointer.
std::unique_ptr<TQVRecordSet> RecordSet(const QString& ASchema) {
  return std::make_unique<TQVRecordSet>(HostDatabaseRef(), ASchema);
}
// The field holding a definition's generated identifier; the same name is used both to fill it and
// to check it.
const QString ItemIdentifier = QStringLiteral("globalrecuid");
}  // namespace

// A new random UUID in braces with upper-case hex digits, in the form
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
QString NewItemIdentifier() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// Assigns both hooks of the record set: the defaults hook fills the identifier as soon as a row's
// defaults are loaded, and the check refuses a row whose identifier is empty or only spaces,
// marking that field with the module's text. ADm is captured by reference, so the data module must
// outlive the record set.
void GiveItemIdentifiers(TQVRecordSet& ADefinitions, TdmCalvaneMain& ADm) {
  ADefinitions.OnDefaultValuesLoaded = [](TQVCustomRecordSet* ASender, int) { ASender->SetValue(ItemIdentifier, NewItemIdentifier()); };
  ADefinitions.OnCheckRecord = [&ADm](TQVCustomRecordSet* ASender, int, bool& AResult, int& AWrongField, QString& AError) {
    // A non-blank identifier passes and leaves AResult as the caller set it.
    if (!ASender->AsString(ItemIdentifier).trimmed().isEmpty())
      return;
    AResult = false;
    AWrongField = ASender->IndexOfField(ItemIdentifier);
    AError = ADm.GetText(QStringLiteral("IDS_NOITEMUID"));
  };
}

// ---- Gross calculations and scripts

TCalvaneProdEditor::TCalvaneProdEditor(TdmCalvaneMain& ADm)
    : FDm(ADm), FFixedScripts(RecordSet(QStringLiteral("nwmgc_scripts"))),
      FFixedScriptItems(RecordSet(QStringLiteral("nwm_scriptfixed"))), FScripts(RecordSet(QStringLiteral("nwmgc_scripts"))),
      FScriptCalculationData(std::make_unique<TScriptCalculationData>(&ADm.NWMCalcClientScript)),
      FScript(std::make_unique<TfsScript>()) {
  // New rows, also those a grid's buttons and keys append, take their type and master from the variables.
  FFixedScripts->SetFilter(QStringLiteral("scripttypeid"), 2);
  // The variable supplies the type that new rows are stored with; the filter alone only hides rows
  // of the other type.
  FFixedScripts->AddSchemaVariable(QStringLiteral("scripttypeid"), 2);
  FFixedScripts->AddOrder(QStringLiteral("id"));
  FScripts->SetFilter(QStringLiteral("scripttypeid"), 1);
  FScripts->AddSchemaVariable(QStringLiteral("scripttypeid"), 1);
  FScripts->AddOrder(QStringLiteral("id"));
  // Both views of the script table get generated identifiers, so gross calculations and scripts
  // alike are refused without one.
  GiveItemIdentifiers(*FFixedScripts, ADm);
  GiveItemIdentifiers(*FScripts, ADm);
  // Steps start bound to master -1, which no calculation has. SelectFixedScript later sets this
  // filter and this variable (index 0, the only one added) together.
  FFixedScriptItems->AddSchemaVariable(QStringLiteral("scriptid"), -1);
  FFixedScriptItems->AddOrder(QStringLiteral("sortpriority"));
  FFixedScriptItems->AddOrder(QStringLiteral("groupindex"));
  // The editor's own engine is prepared here once; CheckCalvaneScript clears it and prepares it
  // again before every compile.
  FDm.InitScripting(*FScript, FScriptCalculationData.get());
}

// Closing from the destructor makes the engine reload happen even when no caller closed the
// editor; FClosed keeps it to a single reload.
TCalvaneProdEditor::~TCalvaneProdEditor() { Close(); }

void TCalvaneProdEditor::Load() {
  FFixedScripts->Refresh();
  FScripts->Refresh();
  // The first calculation in id order becomes the selected one; with no rows the steps are bound
  // to -1 and show nothing.
  SelectFixedScript(FFixedScripts->RecordCount() > 0 ? FFixedScripts->Value(0, QStringLiteral("id")).toLongLong() : -1);
}

// Filter and schema variable change together: the filter chooses the rows shown, and the variable
// the master that appended steps are stored under. Example: AID 7 shows the steps with scriptid 7,
// and a new step gets scriptid 7.
void TCalvaneProdEditor::SelectFixedScript(qint64 AID) {
  FSelectedFixedScript = AID;
  FFixedScriptItems->SetFilter(QStringLiteral("scriptid"), AID);
  FFixedScriptItems->SetSchemaVariable(0, AID);
  FFixedScriptItems->Refresh();
}

void TCalvaneProdEditor::AppendFixedScript() { FFixedScripts->Append(); }

void TCalvaneProdEditor::AppendFixedScriptItem() { FFixedScriptItems->Append(); }

void TCalvaneProdEditor::AppendScript() { FScripts->Append(); }

QStringList TCalvaneProdEditor::ForwardModules() const {
  // The first entry is '=' followed by the module's text for the automatic choice. Without an
  // engine plugin it is the only entry.
  QStringList modules{u'=' + FDm.GetText(QStringLiteral("IDS_DEFWDMOD"))};
  if (IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin())
    modules += engine->Get_CalcModuleList({motCareer, motBruttoCalculation});
  return modules;
}

// Saving first keeps an edited text of the previous script from being lost. A script is selected
// only if AID is positive and found among the loaded scripts; otherwise the page falls back to -1
// with an empty text. The text is read from a separate record set on the script data table,
// filtered by the script's id, and stays empty when there is no data row. FChanged is reset
// because the shown text is the stored one.
void TCalvaneProdEditor::SelectScript(qint64 AID) {
  Save();
  FSelectedScript = AID;
  FScriptText.clear();
  if (AID > 0 && FScripts->Locate(QStringLiteral("id"), AID)) {
    TQVRecordSet text(HostDatabaseRef(), QStringLiteral("nwmgc_scripts_data"));
    text.SetFilter(QStringLiteral("id"), AID);
    text.Refresh();
    if (text.RecordCount() > 0)
      FScriptText = text.AsString(QStringLiteral("scriptdata"));
  } else {
    FSelectedScript = -1;
  }
  FChanged = false;
}

// Ignored while no script is selected. An unchanged text does not set the flag, so showing the
// stored text never counts as an edit.
void TCalvaneProdEditor::SetScriptText(const QString& AText) {
  if (!ScriptEnabled() || AText == FScriptText)
    return;
  FScriptText = AText;
  FChanged = true;
}

// Writes only when a text was edited and a script is selected. If the selected id is no longer
// among the loaded scripts, nothing is written, but the flag is still cleared.
void TCalvaneProdEditor::Save() {
  if (!FChanged || !ScriptEnabled())
    return;
  if (FScripts->Locate(QStringLiteral("id"), FSelectedScript)) {
    FScripts->Edit();
    FScripts->SetValue(QStringLiteral("scriptdata"), FScriptText);
    FScripts->Post();
  }
  FChanged = false;
}

// Clearing the flag first makes the Save inside SelectScript write nothing, so the same script is
// read again from the database.
void TCalvaneProdEditor::DiscardScriptText() {
  FChanged = false;
  SelectScript(ScriptEnabled() ? FSelectedScript : -1);
}

TCalvaneScriptCheck CheckCalvaneScript(TdmCalvaneMain& ADm, TfsScript& AScript, TScriptCalculationData* AData, const QString& AText) {
  TCalvaneScriptCheck result;
  AScript.Clear();
  ADm.InitScripting(AScript, AData);
  AScript.Lines = AText.split(u'\n');
  if (AScript.Compile()) {
    result.Ok = true;
    result.Message = ADm.GetText(QStringLiteral("IDS_SCROK"));
    return result;
  }
  result.Message = AScript.ErrorMsg();
  QPoint caret;
  ParseScriptErrorPos(AScript.ErrorPos(), caret);
  result.Line = caret.y();
  result.Column = caret.x();
  return result;
}

TCalvaneProdEditor::TCheckResult TCalvaneProdEditor::CheckScript() {
  // Checks the text held right now, edited or not, with the editor's own engine and calculation
  // data.
  return CheckCalvaneScript(FDm, *FScript, FScriptCalculationData.get(), FScriptText);
}

// Runs once only; reloading the script client lets the engine see what changed in the editor.
void TCalvaneProdEditor::Close() {
  if (FClosed)
    return;
  FClosed = true;
  FDm.ReloadScriptNWMClient();
}

// ---- Fixed bookings

TCalvaneFixedCalcRecEditor::TCalvaneFixedCalcRecEditor(TdmCalvaneMain& ADm)
    : FDm(ADm), FRecords(RecordSet(QStringLiteral("nwmgc_fixedcalcrecords"))) {
  FRecords->AddOrder(QStringLiteral("valdate"), true);
  // A new row starts with the first entry of each list the run reads (the catalogue's 0 is none of them:
  // the row showed "0" and a run refused it): a fixed amount, investment with profit, booking the gross
  // yield, once.
  FRecords->OnDefaultValuesLoaded = [](TQVCustomRecordSet* ASender, int) {
    // Only fields at zero or below are replaced, so a value already loaded by the defaults stays.
    // Example: calcmode 0 becomes 1, while invmode 2 stays 2.
    for (const char* field : {"calcmode", "invmode", "bookingmode", "schednextmode"})
      if (ASender->AsInteger(QLatin1String(field)) <= 0) ASender->SetValue(QLatin1String(field), 1);
  };
  // Every post (grids, navigator, Post below) is checked: nothing is dated into a calculated period.
  FRecords->OnCheckRecord = [this](TQVCustomRecordSet*, int, bool& AResult, int& AWrongFieldIndex, QString& AErrorMsg) {
    // The value date check alone decides; on refusal the value date field is the one marked.
    AResult = CheckValueDate(AErrorMsg);
    if (!AResult) AWrongFieldIndex = FRecords->IndexOfField(QStringLiteral("valdate"));
  };
}

void TCalvaneFixedCalcRecEditor::Load() { FRecords->Refresh(); }

// All filters are cleared first, so the hide filter never stacks. Hiding keeps only rows with
// calcpassid 0, meaning rows no pass has taken yet.
void TCalvaneFixedCalcRecEditor::SetHideCalculated(bool AHide) {
  FHideCalculated = AHide;
  FRecords->Filters().Clear();
  if (AHide)
    FRecords->SetFilter(QStringLiteral("calcpassid"), 0);
  FRecords->Refresh();
}

// False when there is no current row (RecNo at or past the end, as on an empty set) or when the
// row already carries a pass id above zero.
bool TCalvaneFixedCalcRecEditor::CanEditOrDelete() const {
  return FRecords->RecNo() < FRecords->RecordCount() && FRecords->AsInteger(QStringLiteral("calcpassid")) <= 0;
}

// Without an engine plugin, or before any executed pass, latest stays at the minimum and every
// date passes. Otherwise a value date on or before the latest pass is refused: with the latest
// pass on the 31st, a row dated the 31st is refused and one dated the next day passes. The message
// shows that date in the host's formats, or in invariant ones when there is no main interface.
bool TCalvaneFixedCalcRecEditor::CheckValueDate(QString& AMessage) const {
  IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
  const TDateTime latest = engine ? engine->Get_LatestExecuteCalcPass() : MinDateTime;
  if (latest > MinDateTime && FRecords->AsDateTime(QStringLiteral("valdate")) <= latest) {
    IMainInterface* main = HostMainInterface();
    const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::Invariant();
    AMessage = FDm.FormatText(QStringLiteral("IDS_ARCCI"), {DateTimeToStr(latest, formats)});
    return false;
  }
  return true;
}

// A refused record check arrives as an exception and is turned into false, the field name (empty
// when no field index came with it) and the message. Other exceptions pass through to the caller.
bool TCalvaneFixedCalcRecEditor::Post(QString& AField, QString& AMessage) {
  try {
    FRecords->Post();
  } catch (const ERecordCheckError& e) {
    AField = e.FieldIndex() >= 0 ? FRecords->FieldName(e.FieldIndex()) : QString();
    AMessage = e.Message();
    return false;
  }
  return true;
}

// ---- Payout templates

TCalvanePayOutSettingsEditor::TCalvanePayOutSettingsEditor(TdmCalvaneMain&)
    : FSettings(RecordSet(QStringLiteral("nwmgc_payoutsettings"))) {
  // Templates are listed by their priority field.
  FSettings->AddOrder(QStringLiteral("priority"));
}

// ---- Dealed-volume rules

TNWMDealedVolumeSettingsEditor::TNWMDealedVolumeSettingsEditor(TdmCalvaneMain&)
    : FSettings(RecordSet(QStringLiteral("nwmgc_dealedvolsettings"))) {
  FSettings->AddOrder(QStringLiteral("id"));
}

// ---- Commission settings

namespace {
// Section and key of the auto-move switch, read in AfterShow and Save with the same default of
// true.
const QString CommissionsSection = QStringLiteral("FinanceCommissions");
const QString AutoMoveKey = QStringLiteral("AutoMoveVD");
}  // namespace

TCalvaneContractBookingsSettingsEditor::TCalvaneContractBookingsSettingsEditor(TdmCalvaneMain& ADm)
    : FDm(ADm), FCommissionTypes(RecordSet(QStringLiteral("nwmgc_commissiontypes"))) {
  FCommissionTypes->AddOrder(QStringLiteral("id"));
}

// Commission types are read on the first show, or when the set is no longer open; later shows keep
// the rows and any edits. The switch is read again on every show, so an unsaved toggle is dropped.
void TCalvaneContractBookingsSettingsEditor::AfterShow(bool AFirst) {
  if (AFirst || !FCommissionTypes->Active())
    FCommissionTypes->Refresh();
  FAutoMoveValuta = FDm.GetGlobalSettings()->ReadBoolean(CommissionsSection, AutoMoveKey, true);
}

// The right to change follows the write right on the commission types' schema.
bool TCalvaneContractBookingsSettingsEditor::MayChange() const { return HostDatabaseRef().MayChange(FCommissionTypes->SchemaName()); }

// A row being edited or inserted is posted before pending changes are written. The switch is
// written only if it differs from the stored value, so an unchanged switch never needs the right;
// a changed one first goes through CheckMayChange on the commission types' schema.
void TCalvaneContractBookingsSettingsEditor::Save() {
  if (FCommissionTypes->State() == rsEdit || FCommissionTypes->State() == rsInsert)
    FCommissionTypes->Post();
  if (FCommissionTypes->HasPendingChanges())
    FCommissionTypes->SaveData();
  // The switch belongs to the commission settings: it takes their table's right.
  TSettingsStore& settings = *FDm.GetGlobalSettings();
  if (settings.ReadBoolean(CommissionsSection, AutoMoveKey, true) == FAutoMoveValuta)
    return;
  HostDatabaseRef().CheckMayChange(FCommissionTypes->SchemaName());
  settings.WriteBoolean(CommissionsSection, AutoMoveKey, FAutoMoveValuta);
}

// ---- Proportional back-bookings

TNWMProportionallyBookingsEditor::TNWMProportionallyBookingsEditor(TdmCalvaneMain& ADm)
    : FDm(ADm), FBookings(RecordSet(QStringLiteral("nwmgc_proportionallybookings"))),
      FSteps(RecordSet(QStringLiteral("nwmgc_proportionallybookingsteps"))) {
  // Steps start bound to master -1; SelectBooking sets this filter and this variable (index 0)
  // together.
  FSteps->SetFilter(QStringLiteral("proportionallybookingsid"), -1);
  FSteps->AddSchemaVariable(QStringLiteral("proportionallybookingsid"), -1);
  FSteps->AddOrder(QStringLiteral("sortpriority"));
  // A step belongs to a stored definition: one without (none chosen, or the definition still new) would
  // be stored with the group -1, which no definition reads.
  FSteps->OnCheckRecord = [&ADm](TQVCustomRecordSet* ASender, int ARecNo, bool& AResult, int& AWrongField, QString& AError) {
    // Reads the row under check through ARecNo; a missing or unconvertible value counts as -1 and
    // is refused.
    if (VarToInt64Def(ASender->Value(ARecNo, QStringLiteral("proportionallybookingsid")), -1) > 0)
      return;
    AResult = false;
    AWrongField = ASender->IndexOfField(QStringLiteral("proportionallybookingsid"));
    AError = ADm.GetText(QStringLiteral("IDS_NOPBGROUP"));
  };
  // The definitions themselves get generated identifiers, like the gross calculations do.
  GiveItemIdentifiers(*FBookings, ADm);
}

// Closing from the destructor makes sure the proportional client is reloaded once.
TNWMProportionallyBookingsEditor::~TNWMProportionallyBookingsEditor() { Close(); }

void TNWMProportionallyBookingsEditor::Load() {
  FBookings->Refresh();
  // The first definition becomes the selected one; with none, the steps are bound to -1.
  SelectBooking(FBookings->RecordCount() > 0 ? FBookings->Value(0, QStringLiteral("id")).toLongLong() : -1);
}

// Example: AID 5 shows the steps of definition 5, and new steps get 5. With -1, nothing shows, and
// a new step fails the check set up in the constructor.
void TNWMProportionallyBookingsEditor::SelectBooking(qint64 AID) {
  FSelected = AID;
  FSteps->SetFilter(QStringLiteral("proportionallybookingsid"), AID);
  FSteps->SetSchemaVariable(0, AID);
  FSteps->Refresh();
}

void TNWMProportionallyBookingsEditor::AppendStep() { FSteps->Append(); }

// Runs once only; reloading the proportional client rebuilds the definitions' items.
void TNWMProportionallyBookingsEditor::Close() {
  if (FClosed)
    return;
  FClosed = true;
  FDm.ReloadProportionallyNWMClient();
}
