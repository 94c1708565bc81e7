/*
 * Keeps declared rights in two places. DeclareHostRight fills a process-wide list for the host's
 * own modules, and module rights go into the current host registries under "GUID/id". Find and
 * Declared both look at the host list first. Held and Require ask the TUserAccess of the current
 * scope. The refusal texts come from a German/English table in the active language. Parse resolves
 * a typed name to one declaration, and RowRefusal tests a row by reading it through the user's own
 * filters.
 */
#include "host/framework/UserRights.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/TextCheck.h"

#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/data/WriteRights.h"

namespace {

// The registry key: the GUID's text, a slash, then the id.
QString Key(const TGUID& AModule, int AID) { return AModule.toString() + u'/' + QString::number(AID); }

const TLanguageTable& Texts() {
  // Built once, on the first text lookup.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    t.AddText(QStringLiteral("Missing"), QStringLiteral("Dem Benutzer \"%1\" fehlt das Recht \"%2\" (%3); ein Administrator kann es erteilen."),
              QStringLiteral("The user \"%1\" lacks the right \"%2\" (%3); an administrator can grant it."));
    t.AddText(QStringLiteral("Change"), QStringLiteral("Änderungen an \"%1\""), QStringLiteral("Changes to \"%1\""));
    t.AddText(QStringLiteral("Read"), QStringLiteral("Lesen von \"%1\""), QStringLiteral("Reading \"%1\""));
    t.AddText(QStringLiteral("Nobody"), QStringLiteral("(niemand angemeldet)"), QStringLiteral("(nobody logged in)"));
    t.AddText(QStringLiteral("RowMissing"), QStringLiteral("es gibt ihn nicht, oder er ist für Sie nicht sichtbar"),
              QStringLiteral("it does not exist or is hidden from you"));
    t.AddText(QStringLiteral("Undeclared"), QStringLiteral("Recht %1 des Moduls %2"), QStringLiteral("right %1 of module %2"));
    return t;
  }();
  return table;
}

QList<TRightDeclaration>& HostRights() {
  // Constructed on first use, so a declaration made while other code is being statically
  // initialised still finds the list.
  static QList<TRightDeclaration> rights;
  return rights;
}

QString Text(const char* AKey) { return Texts().Text(QLatin1String(AKey), TCVBLang::ActiveLanguage()); }

}  // namespace

void TUserRights::Declare(TDeclarationOwner AOwner, const TGUID& AModule, int AID, const TLangText& ACaption, const QString& AModuleName) {
  THostRegistries* registries = THostRegistries::Current();
  // Without registries the declaration is dropped.
  if (!registries) return;
  // Declared again by its owner: a new caption (a form's menu title changed with the language).
  if (registries->Rights.Update(Key(AModule, AID), [&](TRightDeclaration& ARight) { ARight.Caption = ACaption; },
                                [AOwner](const TRightDeclaration& ARight) { return ARight.Owner == AOwner; }) ||
      Find(AModule, AID))
    return;
  registries->Rights.Add(Key(AModule, AID), {AOwner, AModule, AID, ACaption, AModuleName});
}

bool TUserRights::DeclareHostRight(const TGUID& AModule, int AID, const TLangText& ACaption, const QString& AModuleName) {
  // No duplicate check is made: a second call adds a second entry, and Find returns the first. The
  // result is always true.
  HostRights().append({nullptr, AModule, AID, ACaption, AModuleName});
  return true;
}

QList<TRightDeclaration> TUserRights::Declared() {
  THostRegistries* registries = THostRegistries::Current();
  return HostRights() + (registries ? registries->Rights.Items() : QList<TRightDeclaration>());
}

std::optional<TRightDeclaration> TUserRights::Find(const TGUID& AModule, int AID) {
  for (const TRightDeclaration& right : HostRights())
    if (right.Module == AModule && right.ID == AID) return right;
  THostRegistries* registries = THostRegistries::Current();
  if (const TRightDeclaration* right = registries ? registries->Rights.Find(Key(AModule, AID)) : nullptr) return *right;
  return std::nullopt;
}

QString TUserRights::Name(const TRightDeclaration& ARight) {
  // The module's name when it has one, else the GUID's text, so "Finanzvertrieb/112" or "<GUID
  // text>/112".
  return (ARight.ModuleName.isEmpty() ? ARight.Module.toString() : ARight.ModuleName) + u'/' + QString::number(ARight.ID);
}

QString TUserRights::Caption(const TGUID& AModule, int AID, const QString& ALanguage) {
  if (const auto right = Find(AModule, AID)) return right->Caption.In(ALanguage.isEmpty() ? TCVBLang::ActiveLanguage() : ALanguage);
  // The AID fills %1 and the GUID text fills %2.
  return Texts().Text(QStringLiteral("Undeclared"), ALanguage.isEmpty() ? TCVBLang::ActiveLanguage() : ALanguage).arg(AID).arg(AModule.toString());
}

TRightDeclaration TUserRights::Parse(const QString& AText, const std::function<QStringList(const TGUID&)>& AModuleNames) {
  // Everything before the last slash is the module. "Sales/Sales accounts/12" gives module
  // "Sales/Sales accounts" and number 12, and the whole text is also tried as a caption.
  const QString module = AText.section(u'/', 0, -2).trimmed();
  bool numbered = false;
  const int number = AText.section(u'/', -1).trimmed().toInt(&numbered);
  // A form's right is captioned by its menu path ("Sales/Sales accounts"); nwmhost modules prints the path
  // as "Sales / Sales accounts" too, and the entry's title alone names the right where no caption does.
  const auto path = [](const QString& ACaption) {
    QStringList parts = ACaption.split(u'/');
    for (QString& part : parts) part = part.trimmed();
    return parts;
  };
  const QStringList asked = path(AText);
  QList<TRightDeclaration> found, byTitle;
  for (const TRightDeclaration& right : Declared()) {
    QStringList names{right.ModuleName, right.Module.toString()};
    if (AModuleNames) names << AModuleNames(right.Module);
    // A number matches only with a module name, the GUID text or a name from AModuleNames, all
    // compared case-insensitively.
    bool matches = numbered && right.ID == number && names.contains(module, Qt::CaseInsensitive);
    bool titled = false;
    for (const QString& language : TLanguageTable::Languages) {
      const QStringList caption = path(right.Caption.In(language));
      matches = matches || caption.join(u'/').compare(asked.join(u'/'), Qt::CaseInsensitive) == 0;
      // A one-part text matches the last part of a multi-part caption, in any language. For
      // example, "Sales accounts" titles "Sales/Sales accounts".
      titled = titled || (asked.size() == 1 && caption.size() > 1 && caption.last().compare(asked.first(), Qt::CaseInsensitive) == 0);
    }
    if (matches) found << right;
    else if (titled) byTitle << right;
  }
  // Title matches count only when nothing matched in full, so a full caption or MODULE/NUMBER wins
  // over a shared title.
  if (found.isEmpty()) found = byTitle;
  if (found.isEmpty()) throw Exception(QStringLiteral("no loaded module has the right \"%1\" (nwmhost modules lists them)").arg(AText));
  if (found.size() > 1) throw Exception(QStringLiteral("\"%1\" names %2 rights; name one as MODULE/NUMBER").arg(AText).arg(found.size()));
  return found.first();
}

bool TUserRights::Held(const TGUID& AModule, int AID) {
  const TUserAccess* user = TUserAccess::Current();
  // Nobody logged in holds nothing. The administrator case is decided inside HasRight.
  return user && user->HasRight(AModule, AID);
}

QString TUserRights::MissingText(const TGUID& AModule, int AID, const QString& AWhat) {
  const TUserAccess* user = TUserAccess::Current();
  const auto right = Find(AModule, AID);
  // The right is named by Name when it is declared, else by the raw "GUID/id" key.
  const QString text = Text("Missing").arg(user ? EscapeLineControlCharacters(user->Login()) : Text("Nobody"), Caption(AModule, AID),
                                           right ? Name(*right) : Key(AModule, AID));
  return AWhat.isEmpty() ? text : AWhat + QStringLiteral(": ") + text;
}

QString TUserRights::ChangeMissingText(const QString& ATable, const TGUID& AModule, int AID) {
  return MissingText(AModule, AID, Text("Change").arg(ATable));
}

QString TUserRights::ReadMissingText(const QString& ATable, const TGUID& AModule, int AID) {
  return MissingText(AModule, AID, Text("Read").arg(ATable));
}

void TUserRights::Require(const TGUID& AModule, int AID, const QString& AWhat) {
  if (!Held(AModule, AID)) throw ERightMissing(MissingText(AModule, AID, AWhat));
}

QString TUserRights::RowMissingText() { return Text("RowMissing"); }

QString TUserRights::RowRefusal(TDatabase& ADb, const QString& ATable, qint64 AID) {
  // A refusal to read the whole table wins over the row test.
  if (const QString refusal = ReadRefusal(ADb, ATable); !refusal.isEmpty()) return refusal;
  const TCatalogueSchema* schema = ADb.Catalogue().FindSchema(ATable);
  // A table without a schema or key, or an id below 1, gets the same text as a hidden row.
  if (!schema || !schema->HasKey() || AID < 1) return RowMissingText();
  // Read as the user reads the table: his row filters decide.
  TQVRecordSet row(ADb, schema->Name);
  row.SetSelectFields({schema->KeyField});
  row.Filters().AddFilter(schema->KeyField, AID);
  row.Open();
  return row.RecordCount() > 0 ? QString() : RowMissingText();
}
