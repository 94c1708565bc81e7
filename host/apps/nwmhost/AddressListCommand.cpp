// nwmhost address-list [SOURCE [--pick ID]... [--all-contacts]]: the address list of a module's list
// source (by number or identifier; without one the sources are listed), for the picked entries or all.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/apps/nwmhost/HostReport.h"

#include "host/data/WriteRights.h"
#include "host/framework/CVBLang.h"
#include "host/modules/AdrivoPlugin.h"

namespace {

int AddressList(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  QString sourceName;
  QList<qint64> picks;
  bool allContacts = false;
  // --pick needs a following id, and an id that is not a number prints the usage. Only one source
  // name is taken, so a second word or an unknown option prints the usage too.
  for (int i = 0; i < AArgs.size(); ++i) {
    bool ok = true;
    if (AArgs[i] == QStringLiteral("--pick") && i + 1 < AArgs.size())
      picks << AArgs[++i].toLongLong(&ok);
    else if (AArgs[i] == QStringLiteral("--all-contacts"))
      allContacts = true;
    else if (sourceName.isEmpty() && !AArgs[i].startsWith(QStringLiteral("--")))
      sourceName = AArgs[i];
    else
      ok = false;
    if (!ok) {
      AErr << "nwmhost address-list: usage: nwmhost address-list [SOURCE [--pick ID]... [--all-contacts]]\n";
      return 2;
    }
  }
  THostSession session(UnattendedOptions());
  bool ok = StartSession(session, AErr);
  const QString language = TCVBLang::ActiveLanguage();
  const QList<TAddressListSourceItem*> sources = TAdrivoPlugin::AllListSources();
  if (sourceName.isEmpty()) {
    // The listed index numbers can then be given as SOURCE.
    for (int i = 0; i < sources.size(); ++i)
      AOut << i << ' ' << sources[i]->Identifier << ' ' << sources[i]->Caption.In(language) << " (" << sources[i]->PickCaption.In(language)
           << ")\n";
    return ok ? 0 : 1;
  }
  TAddressListSourceItem* source = nullptr;
  bool isNumber = false;
  const int number = sourceName.toInt(&isNumber);
  // A number matches by index and a word by identifier, case-insensitively. A later match replaces
  // an earlier one, so the last matching source is used.
  for (int i = 0; i < sources.size(); ++i)
    if ((isNumber && i == number) || sources[i]->Identifier.compare(sourceName, Qt::CaseInsensitive) == 0)
      source = sources[i];
  if (!source) {
    AErr << "nwmhost address-list: " << HostText("AddressListNoSource").arg(sourceName) << '\n';
    return 1;
  }
  // The list prints addresses: their read right is asked before anything is read.
  if (const QString refusal = ReadRefusal(session.Database(), QStringLiteral("adresses")); !refusal.isEmpty()) {
    AErr << "nwmhost address-list: " << refusal << '\n';
    return 1;
  }
  // The ALLCP option is set on the source before Build reads it.
  if (allContacts)
    source->GetOptions().insert(QStringLiteral("ALLCP"), true);
  // With no picks, the second argument asks Build for all entries.
  const QList<qint64>& addresses = source->Build(picks, picks.isEmpty());
  AOut << source->Caption.In(language) << ": " << HostText("AddressListCount").arg(addresses.size()) << '\n';
  for (qint64 id : addresses)
    AOut << id << ' ' << TAdrivoPlugin::GetAddressCaption(id) << '\n';
  return ok ? 0 : 1;
}

const THostCommandRegistration registration{
    {"address-list", "a module's address list (address-list [SOURCE [--pick ID]... [--all-contacts]])", &AddressList}};

}  // namespace
