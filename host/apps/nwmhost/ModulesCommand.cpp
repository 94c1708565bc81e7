// nwmhost modules: the loaded modules with their data modules, rights and forms, and the calculation
// items registered with the engine.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/apps/nwmhost/HostReport.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/framework/MainInterface.h"

namespace {

// Registry order; "-" for an item without identifier; an item that is not ready with its error text.
void PrintCalcItems(QTextStream& AOut) {
  // Without a main interface, or when it offers no calculation run control, the function returns
  // before printing anything, not even the item count.
  void* obj = nullptr;
  if (!HostMainInterface() || !HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj))
    return;
  IntfPtr<INWMCalcRunControl> control = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
  // Both tables are indexed by the item's numeric module type and state, so a value outside 0 to 2
  // prints "?" instead of reading past the array.
  static const char* const Types[] = {"ItemCareer", "ItemGross", "ItemExecutor"};
  static const char* const States[] = {"ItemReady", "ItemUnused", "ItemBadConfiguration"};
  // All three item kinds are requested in one call, so the printed count and list cover executors,
  // career items and gross calculations together.
  const QList<IntfPtr<INWMCalc>> items = control->Get_CalcModules({motCalcExecutor, motCareer, motBruttoCalculation});
  AOut << HostText("CalcItems") << ": " << items.size() << '\n';
  for (const IntfPtr<INWMCalc>& item : items) {
    const QString id = item->Get_ModuleID();
    const int type = int(item->Get_ModuleType());
    const int state = int(item->Get_State());
    AOut << "  " << (id.isEmpty() ? QStringLiteral("-") : id) << " \"" << item->Get_Title() << "\" "
         << (type >= 0 && type < 3 ? HostText(Types[type]) : QStringLiteral("?")) << ' ' << item->Get_Priority() << ' '
         << (state >= 0 && state < 3 ? HostText(States[state]) : QStringLiteral("?"));
    // The error text is added only when the item is not in state mosReady and the text is
    // non-empty, so a ready item with leftover error text stays unmarked.
    if (const QString error = item->Get_ErrorString(); state != mosReady && !error.isEmpty())
      AOut << " (" << error << ')';
    AOut << '\n';
  }
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (!AArgs.isEmpty()) {
    AErr << "nwmhost modules: " << HostText("NoArguments") << '\n';
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  // ok collects the module errors: a failed load or start makes the exit status 1, but the listing
  // below is still printed.
  bool ok = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  // StartModules is called before "&& ok" is evaluated, so modules are started even after a failed
  // load, and always after the database is open.
  ok = PrintErrors(session.StartModules(), AErr) && ok;
  PrintModules(session, AOut, true);
  PrintCalcItems(AOut);
  return ok ? 0 : 1;
}

const THostCommandRegistration registration{{"modules", "list the loaded modules, their data modules, rights and forms, and the calculation items", &Run}};

}  // namespace
