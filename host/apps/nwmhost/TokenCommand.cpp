// nwmhost token LOGIN: a new REST access token for the user (it replaces the user's earlier one). An
// administrator makes tokens for anyone, a user for himself. The token is printed once; only its hash
// is stored. It expires after the installation's token lifetime, which an administrator sets with
// nwmhost token --lifetime DURATION (minutes, hours or days: 90m, 8h, 2d).
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/framework/RestService.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"

#include <QRegularExpression>

namespace {

const char* const Usage = "nwmhost token: usage: nwmhost token LOGIN | nwmhost token --lifetime DURATION (such as 90m, 8h, 2d)\n";

// "90m", "8h", "2d" in minutes; 0 for a text that is none.
qint64 ReadDuration(const QString& AText) {
  static const QRegularExpression duration(QStringLiteral("^([0-9]{1,9})([mhd])$"));
  const QRegularExpressionMatch match = duration.match(AText.trimmed());
  if (!match.hasMatch()) return 0;
  const qint64 count = match.captured(1).toLongLong();
  const QChar unit = match.captured(2).at(0);
  return count * (unit == u'd' ? 24 * 60 : unit == u'h' ? 60 : 1);
}

QString DurationText(qint64 AMinutes) {
  if (AMinutes % (24 * 60) == 0) return HostText("Days").arg(AMinutes / (24 * 60));
  if (AMinutes % 60 == 0) return HostText("Hours").arg(AMinutes / 60);
  return HostText("Minutes").arg(AMinutes);
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  const bool lifetime = AArgs.size() == 2 && AArgs[0] == u"--lifetime";
  const qint64 minutes = lifetime ? ReadDuration(AArgs[1]) : 0;
  if ((!lifetime && (AArgs.size() != 1 || AArgs[0].startsWith(u'-'))) || (lifetime && minutes <= 0)) {
    AErr << Usage;
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  session.OpenDatabase(false);
  TDatabase& db = session.Database();
  const QString caller = session.LoginName();
  const qint64 callerID = TUserAccess::FindUser(db, caller);
  const bool administrator = callerID >= 0 && TUserAccess(db, callerID).IsAdministrator();
  if (lifetime) {
    if (!administrator) {
      AErr << "nwmhost token: " << HostText("TokenLifetimeNotAdministrator").arg(caller) << '\n';
      return 1;
    }
    if (minutes > TCVBCustomRestService::MaxTokenLifetimeMinutes) {
      AErr << "nwmhost token: " << HostText("TokenLifetimeMax").arg(TCVBCustomRestService::MaxTokenLifetimeMinutes / (24 * 60)) << '\n';
      return 1;
    }
    TCVBCustomRestService::SetTokenLifetimeMinutes(db, minutes);
    AOut << HostText("TokenLifetime").arg(DurationText(minutes)) << '\n';
    return 0;
  }
  const qint64 user = TUserAccess::FindUser(db, AArgs[0]);
  if (user < 0) {
    AErr << "nwmhost token: " << HostText("NoUser").arg(AArgs[0]) << '\n';
    return 1;
  }
  if (callerID != user && !administrator) {
    AErr << "nwmhost token: " << HostText("TokenNotAdministrator").arg(caller) << '\n';
    return 1;
  }
  AOut << TCVBCustomRestService::NewToken(db, user) << '\n';
  // Standard output holds the token alone, for scripts.
  AErr << "nwmhost token: "
       << HostText("TokenValidUntil")
              .arg(DateTimeToQDateTime(TCVBCustomRestService::TokenExpiry(db, Now())).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                   DurationText(TCVBCustomRestService::TokenLifetimeMinutes(db)))
       << '\n';
  return 0;
}

const THostCommandRegistration registration{
    {"token", "a new REST access token for a user, or the tokens' lifetime (token LOGIN | token --lifetime DURATION)", &Run}};

}  // namespace
