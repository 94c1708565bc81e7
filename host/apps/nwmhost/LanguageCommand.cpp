// nwmhost language [CODE|--clear]: the installation's language (global setting "HOST"/"LANGUAGE"), which
// every user without a language of his own and every nwmhost run without --language speaks; it acts for
// every user, so an administrator sets it (--clear unsets it). A user's own language is what the client's
// language menu sets.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/TextCheck.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  const QStringList codes{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("it")};
  if (AArgs.size() > 1 || (AArgs.size() == 1 && AArgs[0] != u"--clear" && !codes.contains(AArgs[0]))) {
    AErr << "nwmhost language: usage: nwmhost language [de|en|fr|it|--clear]\n";
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  session.OpenDatabase(false);
  TSettingsStore& settings = HostGlobalSettingsRef();
  if (!AArgs.isEmpty()) {
    const qint64 caller = TUserAccess::FindUser(session.Database(), session.LoginName());
    if (caller < 0 || !TUserAccess(session.Database(), caller).IsAdministrator()) {
      AErr << "nwmhost language: " << HostText("LanguageNotAdministrator").arg(EscapeLineControlCharacters(session.LoginName())) << '\n';
      return 1;
    }
    if (AArgs[0] == u"--clear")
      settings.DeleteKey(QStringLiteral("HOST"), QStringLiteral("LANGUAGE"));
    else
      settings.WriteString(QStringLiteral("HOST"), QStringLiteral("LANGUAGE"), AArgs[0]);
  }
  const QString language = TLanguageTable::LanguageFromSettings(settings);
  AOut << (language.isEmpty() ? HostText("LanguageNone") : language) << '\n';
  return 0;
}

const THostCommandRegistration registration{
    {"language", "the installation's language, for every user without his own; an administrator sets it (language [CODE|--clear])", &Run}};

}  // namespace
