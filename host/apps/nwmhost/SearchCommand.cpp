// nwmhost search TABLE [--mode GUID] TEXT: without a mode, the search modes offered for a list of TABLE;
// with one, the ids of the rows the mode finds for TEXT (as the user sees them).
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/framework/CVBLang.h"
#include "host/framework/QVFilterHandlerClient.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {

const char* const Usage = "nwmhost search: usage: nwmhost search TABLE [--mode GUID TEXT]\n";

// Exit codes: 2 for wrong usage, 1 when a catalogue or search step throws or modules report
// errors, 0 otherwise.
int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  QString table, mode, text;
  // The first argument must be the table and must not look like an option.
  bool ok = !AArgs.isEmpty() && !AArgs[0].startsWith(u'-');
  if (ok) table = AArgs[0];
  // Takes one --mode with its value and one text, in any order; anything else fails. For example,
  // "search Items --mode" ends with a lone "--mode", which has no value and starts with "--", so
  // ok becomes false. A text given without --mode is accepted and then ignored.
  for (int i = 1; ok && i < AArgs.size(); ++i) {
    if (AArgs[i] == u"--mode" && i + 1 < AArgs.size() && mode.isEmpty())
      mode = AArgs[++i];
    else if (text.isEmpty() && !AArgs[i].startsWith(u"--"))
      text = AArgs[i];
    else
      ok = false;
  }
  // Starts true so that an absent mode passes the check below; only a mode that is given is read
  // as a GUID.
  bool guid = true;
  const TGUID identifier = mode.isEmpty() ? TGUID() : TGUID::fromString(mode, &guid);
  // A mode without a text is wrong usage, but a text without a mode is not.
  if (!ok || !guid || (!mode.isEmpty() && text.isEmpty())) {
    AErr << Usage;
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  try {
    started = PrintErrors(session.StartModules(), AErr) && started;
    TDatabase& database = session.Database();
    // The table is checked before either branch, so both report an unknown table the same way.
    if (!database.Catalogue().SchemaExists(table)) throw Exception(HostText("SearchNoTable").arg(table));
    // Without a mode, only lists the modes; module starting errors still make the exit code 1.
    if (mode.isEmpty()) {
      const QList<TQuickSearchMode> modes = TQuickSearch::Modes(database, table);
      for (const TQuickSearchMode& m : modes)
        AOut << m.Item().Identifier.toString() << "  " << m.Item().Caption.In(TCVBLang::ActiveLanguage())
             << (m.Item().UseAsDefault ? "  (" + HostText("SearchDefault") + u')' : QString()) << '\n';
      if (modes.isEmpty()) AOut << HostText("SearchNoMode").arg(table) << '\n';
      return started ? 0 : 1;
    }
    TQVRecordSet rs(database, table);
    const QString key = database.Catalogue().Schema(table).KeyField;
    if (key.isEmpty()) throw Exception(HostText("SearchNoKey").arg(table));
    // Only the key is selected, since only the ids are printed.
    rs.SetSelectFields({key});
    TQuickSearch::Apply(database, table, identifier, text, rs.Filters());
    rs.Open();
    for (rs.First(); !rs.Eof(); rs.Next()) AOut << rs.AsInteger(key) << '\n';
    // Chooses the singular text when exactly one row was found.
    AOut << HostText(rs.RecordCount() == 1 ? "SearchRowFound" : "SearchRowsFound").arg(rs.RecordCount()) << '\n';
  } catch (const Exception& e) {
    AErr << "nwmhost search: " << e.Message() << '\n';
    return 1;
  }
  return started ? 0 : 1;
}

const THostCommandRegistration registration{
    {"search", "the quick-search modes of a table, or the ids a mode finds for a text (--mode GUID TEXT)", &Run}};

}  // namespace
