// What "nwmhost help COMMAND" prints: each command's arguments, one form a line.
#include "host/apps/nwmhost/HostCommand.h"

#include <QHash>

namespace {
// The usage text of each command, built once on first call. Keys are the command names typed after
// "nwmhost". Each line of a value is one form, text in parentheses explains the form before it,
// and lines indented with spaces continue the previous form.
const QHash<QString, QString>& Usages() {
  // Keys must match the names commands register under, such as "export" in ExportCommand.cpp. A
  // command missing here gets an empty usage. The export entry repeats the two forms of that
  // file's Usage text without the "nwmhost export" prefix, so a change to either should be made in
  // both.
  static const QHash<QString, QString> usages{
      {"acl", "LOGIN [--address ID] [--grant|--revoke IDENT]... [--agency|--society ID]...\n"
              "--list  (every access filter with its caption and whether it acts)\n"
              "--enterprise [on|off]  (the enterprise access filters; administrators switch them)"},
      {"address-list", "[SOURCE [--pick ID]... [--all-contacts]]"},
      {"agreements", "CONTRACT MODULE"},
      {"assign-invoices", "[--prepare-all] [--id ID]..."},
      {"calc", "--to YYYY-MM-DD [--module ID]... [--future] [--summary] [--log-level hints|warnings|errors] | --release-claim"},
      {"commissions", "[--unassigned] [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
                      "assign ID CONTRACT  (CONTRACT: its id or policy number)\n"
                      "remove ID\n"
                      "both ID...     (held lines: book each beside its stored line, the insurer paid twice; also: keep)\n"
                      "replace ID...  (held lines replace the stored lines in force: corrections; booked: the next run takes\n"
                      "                back what those lines booked and books the held lines in full)\n"
                      "drop ID...     (held lines are dropped, the stored ones stay)\n"
                      "both|replace|drop --statement STATEMENT  (every held line of a statement, by its id or file name)\n"
                      "  (several lines: one question with the totals taken back and booked)\n"
                      "again ID    (a decision not booked yet is taken back: the line waits for a decision again)\n"
                      "copy ID     (a line the insurer paid twice: add it once more)\n"
                      "  (on a terminal each asks before it writes)"},
      {"delete-pass", "[--undo-exported] ID  (a pass id, see nwmhost passes)"},
      {"deliver", "--source GUID --ids LIST|--all [--aggregate] [--recipient FIELD] --out DIR\n"
                  "  (without arguments: the delivery sources)"},
      {"export", "--out FILE [--part NAME]... [--ids LIST] [--definition FILE|GUID]\n"
                 "--out FILE --statement PERSON [--from DATE] [--to DATE] [--format cfxb|qvxml]"},
      {"help", "[COMMAND]"},
      {"import", "FILE...\n"
                 "--qip FILE --config FILE [--update-check off] [--modify-existing off] FILE...\n"
                 "--definition FILE|GUID"},
      {"init", "[--verbose] [--examples]"},
      {"language", "[de|en|fr|it|--clear]  (without arguments: the installation's language)"},
      {"log", "PASS  (a pass id, see nwmhost passes)"},
      {"outbox", "[FOLDER|--clear]  (without arguments: the folder set)"},
      {"periods", "CONTRACT-ID [--at YYYY-MM-DD]"},
      {"preprocess", "--qip FILE --config FILE [--out FILE] [--function export] FILE..."},
      {"reminders", "[--days N]"},
      {"report", "--source GUID --template-source ID [--template NAME] [--var NAME=VALUE]... [--param NAME=VALUE]... "
                 "[--action N] --out FILE\n"
                 "import FILE\n"
                 "  (without arguments: the report sources with their template sources and templates)"},
      {"script", "FILE [--call NAME] [--budget STEPS]"},
      {"search", "TABLE [--mode GUID TEXT]"},
      {"serve", "[--listen HOST:PORT]"},
      {"statements", "persons|contracts (--month YYYY-MM | --from DATE --to DATE) [--group partners|dealers|company]\n"
                     "  [--product-type ID|--all-products] [--template NAME] [--summary] [--deliver [--summary-file FILE]] --out DIR"},
      {"store-document", "--target GUID [--set NAME=VALUE]... [--move] FILE"},
      {"token", "LOGIN\n"
                "--lifetime DURATION  (administrators: how long tokens last, such as 90m, 8h, 2d; default 8h)"},
      {"update", "ID  (a number or identifier of nwmhost updates)"},
      {"update-premium", "CONTRACT-ID --date YYYY-MM-DD"},
      {"user", "list\n"
               "add LOGIN\n"
               "grant LOGIN RIGHT...\n"
               "revoke LOGIN RIGHT...\n"
               "admin LOGIN on|off\n"
               "remove LOGIN\n"
               "  (RIGHT: MODULE/NUMBER or the right's caption, as nwmhost modules lists them)"},
  };
  // The hash is built once and then shared read-only by every call.
  return usages;
}
}  // namespace

// QHash::value returns an empty QString for an unknown name. A misspelt command and a command that
// takes no arguments therefore look the same to the caller.
QString HostCommandUsage(const QString& AName) { return Usages().value(AName); }
