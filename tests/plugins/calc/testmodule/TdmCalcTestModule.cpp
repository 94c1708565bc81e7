/*
 * Builds calculation items from short text descriptions so tests can script how each item starts,
 * executes, undoes and registers. Configure parses each semicolon-separated entry with
 * TItemText::Parse, and AddItem turns it into an item on one of the two clients. SetUpExecutor
 * then adds execute and undo handlers to executor items only. Every handler reports what it does
 * through Note to the journal set by SetJournal. Executors also write log lines and progress, and
 * add rows to two tables; undo resets the rows of its own pass.
 */
#include "TdmCalcTestModule.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QHash>
#include <QThread>

// One parsed entry. Flag returns an empty string for any flag the entry does not name, so each
// behaviour check below falls back to its default case.
struct TdmCalcTestModule::TItemText {
  QString ID;
  TModuleType Type = motCalcExecutor;
  int Priority = 0;
  QHash<QString, QString> Flags;

  QString Flag(const char* AName) const { return Flags.value(QLatin1String(AName)); }

  // "ID TYPE PRIORITY [FLAG=VALUE ...]"
  static TItemText Parse(const QString& AText) {
    // simplified trims the text and collapses runs of whitespace, so "  A1   executor  5 " splits
    // into exactly three words.
    const QStringList words = AText.simplified().split(u' ');
    // Fewer than three words throws, and the message quotes the whole entry.
    if (words.size() < 3)
      throw Exception(QStringLiteral("Calculation test item \"%1\": ID TYPE PRIORITY expected").arg(AText));
    // Built once per process. Only these three words are accepted, and case matters.
    static const QHash<QString, TModuleType> types = {{QStringLiteral("executor"), motCalcExecutor},
                                                      {QStringLiteral("gross"), motBruttoCalculation},
                                                      {QStringLiteral("career"), motCareer}};
    if (!types.contains(words[1]))
      throw Exception(QStringLiteral("Calculation test item \"%1\": unknown type \"%2\"").arg(AText, words[1]));
    // toInt yields 0 for a priority that is not a number, so "A1 executor high" gets priority 0
    // without an error.
    TItemText item{words[0], types.value(words[1]), words[2].toInt(), {}};
    for (const QString& flag : words.mid(3))
      item.Flags.insert(flag.section(u'=', 0, 0), flag.section(u'=', 1));
    return item;
  }
};

namespace {
// Settings section the constructor reads CLIENT0 and CLIENT1 from.
const QString Section = QStringLiteral("CALCTEST");

// Adds one row to ATable through the host database, with one field per map entry, taken in the
// map's key order.
void Insert(const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(HostDatabaseRef(), ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  sql.Execute();
}
}  // namespace

const TDataModuleClass TdmCalcTestModule::ClassRef{
    "TdmCalcTestModule", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmCalcTestModule(AOwner); }};

// Registers itself as the ICalcTestModule extension first, then builds each client from its
// CLIENTi setting. An empty setting leaves that client without items, but it is still marked
// loaded.
TdmCalcTestModule::TdmCalcTestModule(TClientPluginBase* AOwner) : TPluginBaseDataModule(AOwner) {
  SetSelfIsExtFunc(ICalcTestModule::IID, this);
  for (int i = 0; i < int(FClients.size()); ++i)
    Configure(i, GetGlobalSettings()->ReadString(Section, QStringLiteral("CLIENT%1").arg(i)));
}

TdmCalcTestModule::~TdmCalcTestModule() = default;

// Answers ICalcTestModule itself and leaves every other interface to the base class.
bool TdmCalcTestModule::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<ICalcTestModule>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

// Any index outside the client array throws instead of reaching past its end.
TNWMCalcClient& TdmCalcTestModule::Client(int AIndex) {
  if (AIndex < 0 || AIndex >= int(FClients.size()))
    throw Exception(QStringLiteral("Calculation test module: no client %1").arg(AIndex));
  return FClients[size_t(AIndex)];
}

// Unregisters and clears the client first, so a second call replaces its items rather than adding
// to them. The registration hook is reset so a raise from an earlier configuration does not carry
// over. If several entries ask for register=raise, the last one's ID is the one used.
void TdmCalcTestModule::Configure(int AClient, const QString& AItems) {
  TNWMCalcClient& client = Client(AClient);
  client.Unregister();
  client.Clear();
  client.OnBeforeRegister = nullptr;
  // Empty parts between ";;" are skipped here. A whitespace-only part is skipped by the check
  // below; otherwise Parse would see fewer than three words and throw.
  for (const QString& item : AItems.split(u';', Qt::SkipEmptyParts)) {
    if (item.trimmed().isEmpty())
      continue;
    const TItemText itemText = TItemText::Parse(item);
    AddItem(client, itemText);
    if (itemText.Flag("register") == u"raise")
      client.OnBeforeRegister = [id = itemText.ID](TNWMCalcClient*) { throw Exception(id + QStringLiteral(" cannot register")); };
  }
  // Loaded is called only after every item has been added.
  client.Loaded();
}

void TdmCalcTestModule::SetRegistered(int AClient, bool ARegistered) {
  if (ARegistered)
    Client(AClient).Register();
  else
    Client(AClient).Unregister();
}

void TdmCalcTestModule::SetJournal(std::function<void(const QString&)> AJournal) {
  FJournal = std::move(AJournal);
}

// Without a journal, notes are dropped.
void TdmCalcTestModule::Note(const QString& AText) const {
  if (FJournal)
    FJournal(AText);
}

void TdmCalcTestModule::AddItem(TNWMCalcClient& AClient, const TItemText& AItemText) {
  TNWMCalcItem* item = AClient.Add();
  item->Caption = AItemText.ID;
  item->Identifier = AItemText.ID;
  item->ModuleType = AItemText.Type;
  item->Priority = AItemText.Priority;
  const QString state = AItemText.Flag("state");
  // Only "unused" and "badconfig" change the state. Any other value, including no flag at all,
  // gives a ready item.
  item->State = state == u"unused" ? mosUnused : state == u"badconfig" ? mosBadConfig : mosReady;
  const QString start = AItemText.Flag("start");
  // The start is journaled before the flag is checked, so raising and refusing starts still show
  // up. "raise" throws, "refuse" reports false, and anything else reports true.
  item->OnStart = [this, id = AItemText.ID, start](TNWMCalcItem*, bool& AResult) {
    Note(QStringLiteral("start ") + id);
    if (start == u"raise")
      throw Exception(id + QStringLiteral(" cannot start"));
    AResult = start != u"refuse";
  };
  item->OnStop = [this, id = AItemText.ID](TNWMCalcItem*) { Note(QStringLiteral("stop ") + id); };
  // Only executor items get execute, undo and can-undo handlers.
  if (AItemText.Type == motCalcExecutor)
    SetUpExecutor(*item, AItemText);
}

void TdmCalcTestModule::SetUpExecutor(TNWMCalcItem& AItem, const TItemText& AItemText) {
  const QString id = AItemText.ID;
  // The flags are read once, when the item is built. A wait or steps value that is missing or not
  // a number becomes 0, which means no sleep and no progress calls.
  AItem.OnExecute = [this, id, execute = AItemText.Flag("execute"), wait = AItemText.Flag("wait").toInt(),
                      steps = AItemText.Flag("steps").toInt(), previous = AItemText.Flag("previous") == u"log"](
                       TNWMCalcItem* AItem, qint64 APass, TDateTime, bool& AResult) {
    Note(QStringLiteral("execute %1 %2").arg(id).arg(APass));
    // The engine is the plugin of the item's own client.
    const IntfPtr<INWMCalcExtFunc> engine = AItem->Client()->GetPlugin();
    engine->Do_WriteLog(QStringLiteral("%1 books pass %2").arg(id).arg(APass), ltInfo);
    // previous=log adds a log line with the engine's previous calc-to date, formatted with
    // invariant settings.
    if (previous)
      engine->Do_WriteLog(QStringLiteral("%1 sees the previous calc-to date %2")
                              .arg(id, FormatDateTime(QStringLiteral("yyyy-mm-dd"), engine->Get_PreviousCalcToDate(),
                                                      TFormatSettings::Invariant())),
                          ltInfo);
    // Both rows are written before the execute flag is looked at, so failing and raising executors
    // add them too.
    Insert(QStringLiteral("nwm_productaccountrecords"), {{"calcpassid", APass}, {"amount", 1.0}, {"descr", id}});
    Insert(QStringLiteral("calctest_sources"), {{"module", id}, {"calcpassid", APass}});
    // With steps=3, progress is reported as 1 of 3, 2 of 3 and 3 of 3, and each step is journaled
    // first.
    for (int step = 1; step <= steps; ++step) {
      Note(QStringLiteral("step %1 %2").arg(id).arg(step));
      engine->Do_Progress(id, step, steps);
    }
    // The wait blocks the thread that runs the handler.
    if (wait > 0)
      QThread::msleep(wait);
    if (execute == u"raise")
      throw Exception(id + QStringLiteral(" failed on purpose"));
    // "fail" reports false; any value other than "raise" or "fail" reports true.
    AResult = execute != u"fail";
  };
  AItem.OnUndoCalculation = [this, id, undo = AItemText.Flag("undo")](TNWMCalcItem*, qint64 APass, bool& AResult) {
    Note(QStringLiteral("undo %1 %2").arg(id).arg(APass));
    // A refused undo reports false and leaves the table untouched.
    if (undo == u"refuse") {
      AResult = false;
      return;
    }
    // Sets calcpassid to 0 on this module's rows of the undone pass, the rows the executor
    // inserted into calctest_sources.
    TClientSQL reset(HostDatabaseRef(), QStringLiteral("calctest_sources"), csaUpdate);
    reset.AddField(QStringLiteral("calcpassid"), 0);
    reset.Filters().AddFilter(QStringLiteral("module"), id);
    reset.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    reset.Execute();
    // "raise" throws only after the reset has run.
    if (undo == u"raise")
      throw Exception(id + QStringLiteral(" cannot undo"));
  };
  AItem.OnCanUndoCalculation = [this, id, canUndo = AItemText.Flag("canundo")](TNWMCalcItem*, qint64 APass,
                                                                           bool& AResult) {
    Note(QStringLiteral("canundo %1 %2").arg(id).arg(APass));
    // Only canundo=no reports false.
    AResult = canUndo != u"no";
  };
}
