/*
 * Keeps the career types as a tracked master set and six tracked detail sets that are filtered to
 * the selected type's key. The selection is FSelectedID plus FSelectedUid: -1 means none, 0 means
 * a new type that is not stored yet and is found by its uid, and a positive value is a stored
 * type. Every change stays in memory until SaveFormData. It posts the edits, writes the script
 * text back and checks the changed rows. Then, in one transaction, it saves the master, gives new
 * detail rows the new type's key, saves the details and removes the rows of deleted types.
 * Deleting goes through OnAction to CheckDelete, which raises for a type still in use and
 * otherwise queues its id.
 */
#include "plugins/src/generalcalc-ui/_CalvaneCarreerPlanEditor.h"
#include "host/ui/FormErrors.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"
#include "src/components/_ScriptCalculationData.h"

#include <QRegularExpression>

namespace {
const QString Id = QStringLiteral("id");
const QString GlobalUid = QStringLiteral("globalrecuid");
const QString LevelMode = QStringLiteral("levelmode");
const QString ScriptData = QStringLiteral("scriptdata");
constexpr int FormulaMode = 6;

// A set that records its changes. With a key field, that field becomes schema variable 0 (which
// KeyField reads back), and both the filter and the variable start at 0. The career type set
// passes no key and gets neither.
std::unique_ptr<TQVRecordSet> TrackedSet(const QString& ASchema, const QString& AKeyField) {
  auto rows = std::make_unique<TQVRecordSet>(HostDatabaseRef(), ASchema);
  rows->SetOptions(TQVCustomRecordSet::rsoTrackChanges);
  if (!AKeyField.isEmpty()) {
    rows->SetFilter(AKeyField, 0);
    rows->AddSchemaVariable(AKeyField, 0);
  }
  return rows;
}

// Inclusive at both ends: Between(16, 1, 16) is true.
bool Between(qint64 AValue, qint64 ALow, qint64 AHigh) { return AValue >= ALow && AValue <= AHigh; }
}  // namespace

TCalvaneCarreerPlanEditor::TCalvaneCarreerPlanEditor(TdmCalvaneMain& ADm)
    : FDm(ADm), FCareerTypes(TrackedSet(QStringLiteral("nwmgc_careertype"), {})),
      FCareerPlan(TrackedSet(QStringLiteral("nwmgc_careerplan"), QStringLiteral("carreertypeid"))),
      FFixedSettings(TrackedSet(QStringLiteral("nwmgc_careerfixedsettings"), QStringLiteral("careertypeid"))),
      FProdCurrencies(TrackedSet(QStringLiteral("nwmgc_productcurrencies"), QStringLiteral("carreertypeid"))),
      FProductPersonLevels(TrackedSet(QStringLiteral("nwmgc_productpersonlevels"), QStringLiteral("carreertypeid"))),
      FCarreerOverrun(TrackedSet(QStringLiteral("nwmgc_carreeroverrun"), QStringLiteral("carreertypeid"))),
      FCareerSpecialAgreements(TrackedSet(QStringLiteral("nwmgc_carrerspecialagreements"), QStringLiteral("carreertypeid"))),
      FDummyScriptCalculationData(std::make_unique<TScriptCalculationData>(&ADm.NWMCalcClientScript)),
      FScript(std::make_unique<TfsScript>()) {
  FDm.FillSystemScriptValueListData();
  // FScript is set up once here and kept for CheckScript and ScriptTree.
  FDm.InitScripting(*FScript, FDummyScriptCalculationData.get());
  FCareerTypes->AddOrder(Id);
  FCareerPlan->AddOrder(QStringLiteral("producttypeid"), true);
  FCareerPlan->AddOrder(QStringLiteral("level"));
  // Only agreements without contract; new ones get none.
  FCareerSpecialAgreements->Filters().AddFilter(QStringLiteral("contractid"), 0, qftLessEqual);
  // -1 still passes the contractid <= 0 filter, so a newly added agreement stays visible.
  FCareerSpecialAgreements->AddSchemaVariable(QStringLiteral("contractid"), -1);
  // A new career type gets its identifier at once: its item is known by it, and so is the row until it has a key.
  FCareerTypes->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) {
    ASender->SetValue(GlobalUid, NewItemIdentifier());
    // With no stored type selected and no uid held, the new row becomes the selected one by its
    // uid, which RowOfSelected matches among rows without an id.
    if (FSelectedID == 0 && FSelectedUid.isEmpty()) FSelectedUid = ASender->AsString(GlobalUid);
  };
  FCareerTypes->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AFieldIndex) {
    // CurrentVisibility reads the edited level mode, so a change there must redraw the pages at
    // once.
    if (ASender->FieldName(AFieldIndex) == LevelMode && OnVisibilityChanged) OnVisibilityChanged();
  };
  // The type shown is saved before a new one is added: a failed save adds none. A type still in use is
  // not deleted.
  FCareerTypes->OnAction = [this](TQVCustomRecordSet*, int AAction) {
    // A selection of 0 also counts, so a new type not stored yet is saved before another one is
    // appended.
    if (AAction == rsactAppend && FSelectedID >= 0) SaveFormData();
    // CheckDelete raises to refuse the delete; otherwise it queues the stored id for
    // DeleteDetailsOfDeleted.
    if (AAction == rsactDelete) CheckDelete(FCareerTypes->RecNo());
  };
}

// FClosed keeps the engine reload from running twice when Close was already called.
TCalvaneCarreerPlanEditor::~TCalvaneCarreerPlanEditor() { Close(); }

QList<TQVRecordSet*> TCalvaneCarreerPlanEditor::Details() const {
  return {FCareerPlan.get(), FFixedSettings.get(), FProdCurrencies.get(), FProductPersonLevels.get(), FCarreerOverrun.get(),
          FCareerSpecialAgreements.get()};
}

// The key field is schema variable 0, as TrackedSet set it up.
QString TCalvaneCarreerPlanEditor::KeyField(const TQVRecordSet& ASet) { return ASet.SchemaVariableName(0); }

void TCalvaneCarreerPlanEditor::Load() {
  FCareerTypes->Refresh();
  // An empty master gives -1: nothing is selected and the details are filtered by 0.
  SelectRow(FCareerTypes->RecordCount() > 0 ? 0 : -1);
}

int TCalvaneCarreerPlanEditor::RowOfSelected() const {
  for (int r = 0; r < FCareerTypes->RecordCount(); ++r) {
    const qint64 id = FCareerTypes->Value(r, Id).toLongLong();
    // A stored type is matched by id. A new one (0) is matched by uid, only among rows whose id is
    // 0 or below.
    if (FSelectedID > 0 ? id == FSelectedID : (id <= 0 && FCareerTypes->Value(r, GlobalUid).toString() == FSelectedUid))
      return r;
  }
  return -1;
}

int TCalvaneCarreerPlanEditor::MasterRecNo() const { return FSelectedID < 0 ? -1 : RowOfSelected(); }

void TCalvaneCarreerPlanEditor::SelectRow(int ARecNo) {
  // A row being inserted has no id yet, so its uid is the only way to find it later.
  const bool adding = FCareerTypes->State() == rsInsert && ARecNo == FCareerTypes->RecNo();
  if (adding) {
    FSelectedID = 0;
    FSelectedUid = FCareerTypes->AsString(GlobalUid);
  } else if (ARecNo < 0 || ARecNo >= FCareerTypes->RecordCount()) {
    FSelectedID = -1;
    FSelectedUid.clear();
  } else {
    const qint64 id = FCareerTypes->Value(ARecNo, Id).toLongLong();
    // An id of 0 or below is taken as a new, unstored type.
    FSelectedID = id > 0 ? id : 0;
    FSelectedUid = FCareerTypes->Value(ARecNo, GlobalUid).toString();
  }
  ShowDetails();
  // Taken from the row now selected. Pending script edits of the previous type were written back
  // by the save that came before.
  FScriptText = FSelectedID >= 0 ? FCareerTypes->Value(ARecNo, ScriptData).toString() : QString();
  FScriptChanged = false;
  if (OnVisibilityChanged) OnVisibilityChanged();
}

// Filter and variable follow the selected type (0 for a new one, which has no rows yet).
void TCalvaneCarreerPlanEditor::ShowDetails() {
  // Both none (-1) and new (0) become key 0. Example: FSelectedID -1 filters every detail set on
  // key 0, which shows only rows entered under a new type.
  const qint64 key = qMax<qint64>(FSelectedID, 0);
  for (TQVRecordSet* details : Details()) {
    details->SetFilter(KeyField(*details), key);
    details->SetSchemaVariable(0, key);
    details->Refresh();
  }
}

void TCalvaneCarreerPlanEditor::SelectCurrentCareerType() {
  const int target = FCareerTypes->RecNo();
  const int current = MasterRecNo();
  // The master already stands on the selected type: nothing to save or reload.
  if (target == current && current >= 0)
    return;
  // A type being added: the one shown before was saved when it was added.
  if (FCareerTypes->State() == rsInsert) {
    SelectRow(target);
    return;
  }
  if (current >= 0) {
    SaveFormData();
    // The save can change the row count. The target is kept within 0..RecordCount, and a position
    // at RecordCount selects nothing below.
    FCareerTypes->SetRecNo(qBound(0, target, FCareerTypes->RecordCount()));
  }
  SelectRow(FCareerTypes->RecNo() < FCareerTypes->RecordCount() ? FCareerTypes->RecNo() : -1);
}

void TCalvaneCarreerPlanEditor::SetScriptText(const QString& AText) {
  // Without a selected type, or with unchanged text, nothing is recorded, so ScriptChanged marks
  // real edits only.
  if (FSelectedID < 0 || AText == FScriptText)
    return;
  FScriptText = AText;
  FScriptChanged = true;
}

TCalvaneScriptCheck TCalvaneCarreerPlanEditor::CheckScript() {
  return CheckCalvaneScript(FDm, *FScript, FDummyScriptCalculationData.get(), FScriptText);
}

QList<TCalvaneCarreerPlanEditor::TScriptTreeNode> TCalvaneCarreerPlanEditor::ScriptTree() const {
  const TfsScript::TOffer offer = FScript->Offer();
  const auto leaves = [](const QString& AText, const QStringList& AEntries) {
    TScriptTreeNode node{AText, {}};
    for (const QString& entry : AEntries) node.Children.append({entry, {}});
    return node;
  };
  TScriptTreeNode classes{FDm.GetText(QStringLiteral("FRM_CPSCRIPTCLASSES")), {}};
  // A class with a parent is shown as "Name (Parent)", with its members as leaves.
  for (const TfsScript::TOfferedClass& cls : offer.Classes)
    classes.Children.append(leaves(cls.Parent.isEmpty() ? cls.Name : QStringLiteral("%1 (%2)").arg(cls.Name, cls.Parent), cls.Members));
  return {leaves(FDm.GetText(QStringLiteral("FRM_CPSCRIPTFUNCTIONS")),
                 {QStringLiteral("function GetCareerPercent(var APercentUV: Double; var APercentMode: Integer): Double;")}),
          leaves(FDm.GetText(QStringLiteral("FRM_CPSCRIPTOBJECTS")), offer.Variables),
          classes,
          leaves(FDm.GetText(QStringLiteral("FRM_CPSCRIPTGLOBALS")), offer.Functions),
          leaves(FDm.GetText(QStringLiteral("FRM_CPSCRIPTCONSTANTS")), offer.Constants)};
}

QStringList TCalvaneCarreerPlanEditor::LevelModeItems() const {
  // Items read "value=text", in this array order and not by value, so 5 comes after 12.
  static const std::pair<int, const char*> Modes[] = {
      {1, "IDS_STRLV"},     {2, "IDS_PERLV"},    {3, "IDS_INVLV"},       {4, "IDS_INVSTLV"},
      {6, "IDS_CAREXPRESS"}, {7, "IDS_DVOLEVUV"}, {8, "IDS_DVOLSTRUCT"},  {9, "IDS_SHARES"},
      {10, "IDS_BKCOUNT"},   {11, "IDS_BKAMOUNT"}, {12, "IDS_BKCONTAMOUNT"}, {5, "IDS_DCAR"},
      {13, "IDS_LVCF"},      {14, "IDS_SYSSCRIPTAMOUNT"}, {15, "IDS_SYSSCRIPTAMOUNTEVUV"}, {16, "IDS_PUPLINEL"}};
  QStringList items;
  for (const auto& [value, key] : Modes)
    items << QStringLiteral("%1=%2").arg(value).arg(FDm.GetText(QLatin1String(key)));
  return items;
}

QStringList TCalvaneCarreerPlanEditor::InvModeItems() const {
  QStringList items;
  // Modes 1..3 with texts from the keys fim1..fim3.
  for (int mode = 1; mode <= 3; ++mode)
    items << QStringLiteral("%1=%2").arg(mode).arg(FDm.GetText(QStringLiteral("fim%1").arg(mode)));
  return items;
}

TCalvaneCarreerPlanEditor::TVisibility TCalvaneCarreerPlanEditor::Visibility(int ALevelMode) {
  // Example: mode 0 (no type selected) shows only LevelTabs, CareerLevels and CareerOverrun. Mode
  // 5 shows CareerLevels alone. Mode 7 shows everything except CareerScript, FormulaVolSettings
  // and SysScriptVolSettings.
  const int m = ALevelMode;
  TVisibility v;
  v.InvColumns = m == 3 || m == 4 || Between(m, 7, 15);
  v.InvUVColumn = m == 7 || m == 15;
  v.LevelTabs = m != 5;
  v.CareerPlan = Between(m, 1, 4) || Between(m, 6, 15) || m == 16;
  v.CareerScript = m == FormulaMode;
  v.CareerLevels = m != FormulaMode;
  v.LevelInvestment = m == 3 || m == 4 || m == 7 || m == 8 || m == 11;
  // Mode 16 reads plan levels and person agreements: both pages show for it.
  v.CareerSpecial = Between(m, 1, 4) || Between(m, 7, 16);
  v.CareerOverrun = m != 5;
  v.VolSettings = Between(m, 7, 12);
  v.FormulaVolSettings = m == 13;
  v.SysScriptVolSettings = m == 14 || m == 15;
  return v;
}

TCalvaneCarreerPlanEditor::TVisibility TCalvaneCarreerPlanEditor::CurrentVisibility() const {
  if (FSelectedID < 0) return Visibility(0);
  const int row = RowOfSelected();
  const bool editing = FCareerTypes->State() == rsEdit || FCareerTypes->State() == rsInsert;
  // The edited row is used while it is the selected one, or while a new type's row cannot be found
  // by uid yet.
  if (editing && (row == FCareerTypes->RecNo() || (FSelectedID == 0 && row < 0)))
    return Visibility(int(FCareerTypes->AsInteger(LevelMode)));
  // Otherwise the stored value of the selected row; 0 if it is not found.
  return Visibility(row >= 0 ? FCareerTypes->Value(row, LevelMode).toInt() : 0);
}

// ---- The check

QString TCalvaneCarreerPlanEditor::ScriptFault(const QString& AText) {
  if (AText.trimmed().isEmpty())
    return FDm.GetText(QStringLiteral("IDS_CPSCRIPTEMPTY"));
  // Compiles in a fresh engine, so FScript keeps its own state.
  TfsScript script;
  script.Clear();
  FDm.InitScripting(script, FDummyScriptCalculationData.get());
  script.Lines = AText.trimmed().split(u'\n');
  // A compile error is reported as "position: message".
  if (!script.Compile())
    return script.ErrorPos() + QStringLiteral(": ") + script.ErrorMsg();
  // GetCareerPercent(var UV; var Mode): the engine hands both back.
  static const QRegularExpression declaration(QStringLiteral("function\\s+GetCareerPercent\\s*\\(([^)]*)\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
  // Finds the first declaration; the parameter list is captured up to the first ")".
  const QRegularExpressionMatch match = declaration.match(AText);
  int varArguments = 0, arguments = 0;
  if (match.hasMatch())
    for (const QString& group : match.captured(1).split(u';', Qt::SkipEmptyParts)) {
      // Example: "var APercentUV: Double; var APercentMode: Integer" gives two groups, "var
      // APercentUV" and "var APercentMode", so arguments is 2 and varArguments is 2. "var A, B:
      // Double" alone would count two var arguments.
      const QString names = group.section(u':', 0, 0).trimmed();
      const bool isVar = names.startsWith(QStringLiteral("var "), Qt::CaseInsensitive);
      const int count = int(names.split(u',', Qt::SkipEmptyParts).size());
      arguments += count;
      if (isVar) varArguments += count;
    }
  const QStringList signature = script.FunctionSignature(QStringLiteral("GetCareerPercent"));
  // "var A: Double; B: Integer" gives varArguments 1 and is refused. The engine's own signature
  // must also have three entries, with the last one not empty.
  if (!match.hasMatch() || signature.size() != 3 || signature.last().isEmpty() || arguments != 2 || varArguments != 2)
    return FDm.GetText(QStringLiteral("IDS_CPNOCAREERFUNC"));
  return {};
}

QString TCalvaneCarreerPlanEditor::ForwardFault(int ARecNo) const {
  // The chain from this type; a type naming itself stays (the engine refuses only a return to the chain).
  QList<qint64> chain;
  QStringList names;
  int row = ARecNo;
  while (row >= 0) {
    const qint64 id = FCareerTypes->Value(row, Id).toLongLong();
    chain << id;
    names << FCareerTypes->Value(row, QStringLiteral("title")).toString();
    const qint64 next = FCareerTypes->Value(row, QStringLiteral("fwdcareertype")).toLongLong();
    // The walk ends with no fault at a type that forwards nowhere (0 or below) or to itself.
    if (next <= 0 || next == id)
      return {};
    row = -1;
    // The last row with that id wins. If no row has it, row stays -1 and the walk ends with no
    // fault.
    for (int r = 0; r < FCareerTypes->RecordCount(); ++r)
      if (FCareerTypes->Value(r, Id).toLongLong() == next)
        row = r;
    // The walk ends because each step either returns or adds an id not in the chain. Example: A(1)
    // to B(2) to A gives chain [1, 2]; next is 1, and the text is "A -> B -> A".
    if (row >= 0 && chain.contains(next)) {
      names << FCareerTypes->Value(row, QStringLiteral("title")).toString();
      return FDm.FormatText(QStringLiteral("IDS_CARRERFWDCYCLE"), {names.join(QStringLiteral(" -> "))});
    }
  }
  return {};
}

QString TCalvaneCarreerPlanEditor::RowFault(TQVRecordSet& ARows, int ARecNo, const QString& ATable, const QString& AType) {
  const auto value = [&](const char* AField) { return ARows.Value(ARecNo, QLatin1String(AField)).toLongLong(); };
  const auto fault = [&](const char* AField, const QString& AText) {
    // The fault names the type, the table, the 1-based row, the field's caption and the reason.
    // The first failing field is the one reported.
    return FDm.FormatText(QStringLiteral("IDS_CPCHECK"),
                          {AType, ATable, ARecNo + 1,
                           CalvaneFieldCaption(ARows.SchemaName(), QLatin1String(AField), QLatin1String(AField)), AText});
  };
  const QString schema = ARows.SchemaName();
  const QString wrongPerson = FDm.GetText(QStringLiteral("IDS_NODP"));
  const QString wrongPercentMode = QStringLiteral("PercentMode not implemented yet!");
  if (schema == u"nwmgc_careertype") {
    // Example: a levelmode of 0 or 17 is reported as an unknown level mode.
    if (!Between(value("levelmode"), 1, 16)) return fault("levelmode", FDm.GetText(QStringLiteral("IDS_UKLVOCP")));
    if (!Between(value("structmode"), 0, 1)) return fault("structmode", QStringLiteral("Unknown StructureMode!"));
    if (!Between(value("payvaluesource"), 0, 2)) return fault("payvaluesource", QStringLiteral("not implemented PayValueSource!"));
    if (!Between(value("overrun_destpersontype"), 1, 7)) return fault("overrun_destpersontype", wrongPerson);
    // The script is checked only in formula mode (6).
    if (value("levelmode") == FormulaMode) {
      const QString script = ScriptFault(ARows.Value(ARecNo, ScriptData).toString());
      if (!script.isEmpty()) return fault("scriptdata", script);
    }
    // The forward chain is checked for every changed type row, whatever its mode.
    const QString forward = ForwardFault(ARecNo);
    if (!forward.isEmpty()) return fault("fwdcareertype", forward);
  } else if (schema == u"nwmgc_careerfixedsettings") {
    if (!Between(value("destpersontype"), 1, 7)) return fault("destpersontype", wrongPerson);
  } else if (schema == u"nwmgc_careerplan") {
    if (!Between(value("percentmode"), 0, 9)) return fault("percentmode", wrongPercentMode);
  } else if (schema == u"nwmgc_productpersonlevels") {
    // Person levels also accept -1; the plan starts at 0.
    if (!Between(value("percentmode"), -1, 9)) return fault("percentmode", wrongPercentMode);
  }
  return {};
}

QString TCalvaneCarreerPlanEditor::Check() {
  // Rows still in edit or insert get posted, so they count as unsaved below.
  PostEdited();
  const auto changed = [](const TQVRecordSet& ARows, int ARecNo) { return (ARows.GetRecordState(ARecNo) & rsfUnsaved) != 0; };
  // Changed type rows are checked first, for every type and not just the selected one.
  for (int r = 0; r < FCareerTypes->RecordCount(); ++r)
    if (changed(*FCareerTypes, r)) {
      const QString fault = RowFault(*FCareerTypes, r, FDm.GetText(QStringLiteral("FRM_CPTYPES")),
                                     FCareerTypes->Value(r, QStringLiteral("title")).toString());
      if (!fault.isEmpty()) return fault;
    }
  const int selected = RowOfSelected();
  // Every detail row shown belongs to the selected type, so its title names them.
  const QString type = selected >= 0 ? FCareerTypes->Value(selected, QStringLiteral("title")).toString() : QString();
  // Indexed like Details(): both lists must keep the same order.
  static const char* const Tables[] = {"FRM_CPLEVELS", "FRM_CPFIXED", "FRM_CPINVESTMENT", "FRM_CPPERSONLEVELS", "FRM_CPOVERRUN",
                                       "FRM_CPLEVELAGREEMENTS"};
  const QList<TQVRecordSet*> details = Details();
  for (int d = 0; d < details.size(); ++d)
    for (int r = 0; r < details[d]->RecordCount(); ++r)
      if (changed(*details[d], r)) {
        const QString fault = RowFault(*details[d], r, FDm.GetText(QLatin1String(Tables[d])), type);
        if (!fault.isEmpty()) return fault;
      }
  return {};
}

// ---- Deleting

// A type that a pay record type forwards to (by its item's identifier) or another type forwards to is
// still booked with: deleting it would leave its bookings going nowhere. Refused naming each user.
void TCalvaneCarreerPlanEditor::CheckDelete(int ARecNo) {
  // An index out of range checks nothing and queues nothing.
  if (ARecNo < 0 || ARecNo >= FCareerTypes->RecordCount()) return;
  const qint64 id = FCareerTypes->Value(ARecNo, Id).toLongLong();
  const QString uid = FCareerTypes->Value(ARecNo, GlobalUid).toString();
  QStringList users;
  if (!uid.isEmpty()) {
    // Pay record types naming the uid in any of the three fields (filters joined by OR). This is
    // skipped when the uid is empty.
    TClientSQL types(HostDatabaseRef(), QStringLiteral("nwm_payrecordtype"), csaSelect);
    types.AddField(QStringLiteral("descr"));
    for (const char* field : {"calc_module", "calc_modulecareer", "calc_modulecareerneg"})
      types.Filters().AddFilter(QLatin1String(field), uid, qftEqual, qflOr);
    types.Execute();
    for (const QVariantList& row : types.Rows())
      users << FDm.FormatText(QStringLiteral("IDS_CTUSEDPAYTYPE"), {row.value(0).toString()});
  }
  // Only a stored type (id > 0) can be forwarded to by id.
  for (int r = 0; id > 0 && r < FCareerTypes->RecordCount(); ++r)
    if (r != ARecNo && FCareerTypes->Value(r, QStringLiteral("fwdcareertype")).toLongLong() == id)
      users << FDm.FormatText(QStringLiteral("IDS_CTUSEDFORWARD"), {FCareerTypes->Value(r, QStringLiteral("title")).toString()});
  if (!users.isEmpty())
    throw EQVUserMessageException(FDm.FormatText(QStringLiteral("IDS_CTINUSE"),
                                                 {FCareerTypes->Value(ARecNo, QStringLiteral("title")).toString(),
                                                  users.join(QStringLiteral(", "))}));
  // A new type has no stored rows, so there is nothing for DeleteDetailsOfDeleted to remove.
  if (id > 0) FDeletedTypes.append(id);
}

// A deleted type's rows of every table keyed by it go in the save's transaction: the engine reads them
// by type id only, and the special agreements with contract are not among the form's sets.
void TCalvaneCarreerPlanEditor::DeleteDetailsOfDeleted() {
  static const std::pair<const char*, const char*> Keyed[] = {
      {"nwmgc_careerplan", "carreertypeid"},          {"nwmgc_careerfixedsettings", "careertypeid"},
      {"nwmgc_productcurrencies", "carreertypeid"},   {"nwmgc_productpersonlevels", "carreertypeid"},
      {"nwmgc_carreeroverrun", "carreertypeid"},      {"nwmgc_carrerspecialagreements", "carreertypeid"},
      {"nwmgc_carrerspecialfixedagreements", "carreertypeid"}};
  // One delete per table for each id: two deleted types run 14 statements.
  for (const qint64 id : FDeletedTypes)
    for (const auto& [table, field] : Keyed) {
      TClientSQL remove(HostDatabaseRef(), QLatin1String(table), csaDelete);
      remove.Filters().AddFilter(QLatin1String(field), id);
      remove.Execute();
    }
}

// ---- Saving

void TCalvaneCarreerPlanEditor::PostEdited() {
  // Posting turns open edits into unsaved rows that HasPendingChanges and Check can see.
  for (TQVRecordSet* rows : QList<TQVRecordSet*>{FCareerTypes.get()} + Details())
    if (rows->State() == rsEdit || rows->State() == rsInsert)
      rows->Post();
}

void TCalvaneCarreerPlanEditor::WriteScriptBack() {
  if (!FScriptChanged) return;
  const int row = RowOfSelected();
  // Nothing is written with no selected row, or when the row already holds the text.
  if (row < 0 || FCareerTypes->Value(row, ScriptData).toString() == FScriptText) return;
  // The cursor moves to the selected row and back, so the master's current row stays where it was.
  const int current = FCareerTypes->RecNo();
  FCareerTypes->SetRecNo(row);
  FCareerTypes->Edit();
  FCareerTypes->SetValue(ScriptData, FScriptText);
  FCareerTypes->Post();
  FCareerTypes->SetRecNo(current);
}

QList<QPair<TQVRecordSet*, int>> TCalvaneCarreerPlanEditor::NewDetailRows() const {
  QList<QPair<TQVRecordSet*, int>> rows;
  // Only a new type (0) has detail rows waiting for a key.
  if (FSelectedID != 0) return rows;
  for (TQVRecordSet* details : Details())
    for (int r = 0; r < details->RecordCount(); ++r)
      if ((details->GetRecordState(r) & rsfUnsaved) && details->Value(r, KeyField(*details)).toLongLong() <= 0)
        rows.append({details, r});
  return rows;
}

void TCalvaneCarreerPlanEditor::SetDetailKeys(const QList<QPair<TQVRecordSet*, int>>& ARows, qint64 AKey) {
  for (const auto& [details, row] : ARows) {
    // Each row is edited at its own position, then the cursor goes back to where it was.
    const int current = details->RecNo();
    details->SetRecNo(row);
    details->Edit();
    details->SetValue(KeyField(*details), AKey);
    details->Post();
    details->SetRecNo(current);
  }
}

void TCalvaneCarreerPlanEditor::SaveFormData() {
  PostEdited();
  WriteScriptBack();
  // With nothing pending, only the script flag is reset; no check and no transaction.
  if (!HasPendingChanges()) {
    FScriptChanged = false;
    return;
  }
  // A fault raises before anything is written.
  const QString fault = Check();
  if (!fault.isEmpty()) throw EQVUserMessageException(fault);
  const QList<QPair<TQVRecordSet*, int>> newRows = NewDetailRows();
  qint64 newKey = -1;
  try {
    TScopedTransaction scope(HostDatabaseRef());
    // The master is saved first, so a new type has its key before its detail rows are written.
    FCareerTypes->SaveData();
    if (FSelectedID == 0) {
      // The key the new type got in this scope goes to the rows entered under it.
      const int master = RowOfSelected();
      if (master >= 0) newKey = FCareerTypes->WrittenKey(master);
      if (newKey > 0) SetDetailKeys(newRows, newKey);
    }
    for (TQVRecordSet* details : Details())
      details->SaveData();
    // Inside the same transaction, so a failure also keeps the deleted types' rows.
    DeleteDetailsOfDeleted();
    scope.Commit();
    // Cleared only after the commit; a failed save keeps the queue for the next try.
    FDeletedTypes.clear();
  } catch (...) {
    // Rolled back: the rows keep waiting under the new type, which gets another key next time.
    if (newKey > 0) SetDetailKeys(newRows, 0);
    throw;
  }
  FScriptChanged = false;
  // The new type is now stored. The details follow its key, without a refresh.
  if (FSelectedID == 0 && newKey > 0) {
    FSelectedID = newKey;
    for (TQVRecordSet* details : Details()) {
      details->SetFilter(KeyField(*details), newKey);
      details->SetSchemaVariable(0, newKey);
    }
  }
}

bool TCalvaneCarreerPlanEditor::HasPendingChanges() const {
  // Any one set with pending changes is enough.
  if (FCareerTypes->HasPendingChanges()) return true;
  for (TQVRecordSet* details : Details())
    if (details->HasPendingChanges()) return true;
  return false;
}

void TCalvaneCarreerPlanEditor::CancelChanges() {
  for (TQVRecordSet* rows : QList<TQVRecordSet*>{FCareerTypes.get()} + Details())
    rows->CancelChanges();
  // Queued deletions are dropped along with the sets' changes.
  FDeletedTypes.clear();
  const int row = RowOfSelected();
  // The script text goes back to what the selected row holds.
  FScriptText = row >= 0 ? FCareerTypes->Value(row, ScriptData).toString() : QString();
  FScriptChanged = false;
}

bool TCalvaneCarreerPlanEditor::CanClose(IMessageService* AMessages) {
  try {
    SaveFormData();
    return true;
  } catch (const Exception& e) {
    const QString question = FormErrorText(e) + QStringLiteral("\n\n") + FDm.GetText(QStringLiteral("IDS_CPDROPCHANGES"));
    // Without a message service, or with any answer but Yes, the form stays open with its changes.
    if (!AMessages || AMessages->MessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel) != mrYes) return false;
    CancelChanges();
    return true;
  }
}

void TCalvaneCarreerPlanEditor::Close() {
  if (FClosed) return;
  FClosed = true;
  // Runs only once: later calls, the destructor's included, return early.
  FDm.ReloadScriptNWMClient();
}
