#pragma once
// The rights users can be granted and the one refusal of a missing right. Every right a check asks for is
// declared with the host's registries with its caption: a module's own rights (its data module declares
// them), the rights of its form-manager entries ("Vertrieb/Abrechnung", the form's menu path) and the
// host's own modules' rights (the data import's). nwmhost user and the client's "Benutzer" window grant
// what is declared here; a refusal names the right by its caption and says that an administrator can
// grant it.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include "host/rtl/Exceptions.h"

#include <functional>

class TDatabase;
#include <optional>

// A command, form or write refused for a right the user lacks; the message names the right.
class NWM_FRAMEWORK_EXPORT ERightMissing : public EQVUserMessageException {
public:
  using EQVUserMessageException::EQVUserMessageException;
};

class NWM_FRAMEWORK_EXPORT TUserRights {
public:
  // Declares a right (once per module and id: another owner's second declaration of the pair is passed
  // over, the owner's own renames it).
  static void Declare(TDeclarationOwner AOwner, const TGUID& AModule, int AID, const TLangText& ACaption, const QString& AModuleName);
  // A right of one of the host's own modules, known to every session of the process (declared once, when
  // the host's library that checks it is loaded).
  static bool DeclareHostRight(const TGUID& AModule, int AID, const TLangText& ACaption, const QString& AModuleName);
  // Every right declared: the host's own modules' first, then the modules', in declaration order.
  static QList<TRightDeclaration> Declared();
  static std::optional<TRightDeclaration> Find(const TGUID& AModule, int AID);
  // "Finanzvertrieb/112": how nwmhost user names it besides its caption.
  static QString Name(const TRightDeclaration& ARight);
  // The right's caption in ALanguage (empty: the active language); "right N of module {GUID}" for a right
  // nobody declared.
  static QString Caption(const TGUID& AModule, int AID, const QString& ALanguage = {});
  // The right named by ATEXT: MODULE/NUMBER (MODULE: a module name AModuleNames gives for the module, its
  // title, its identifier) or a caption in any language; raises naming the text when none or several match.
  static TRightDeclaration Parse(const QString& AText, const std::function<QStringList(const TGUID&)>& AModuleNames = {});

  // Whether the user of the calling thread's scope holds the right (administrators hold every right,
  // nobody logged in holds none).
  static bool Held(const TGUID& AModule, int AID);
  // The refusal in the active language: the user, the right by caption and name, and that an
  // administrator can grant it; AWhat (a text in the active language) says what was refused.
  static QString MissingText(const TGUID& AModule, int AID, const QString& AWhat = {});
  // The refusal of a change to a table's rows (its catalogue caption, else its name) for a missing right.
  static QString ChangeMissingText(const QString& ATable, const TGUID& AModule, int AID);
  // The refusal of a read of a table's rows for a missing read right.
  static QString ReadMissingText(const QString& ATable, const TGUID& AModule, int AID);
  // Opening a row by its id (the client's --open and "Datensatz öffnen", the address card, REST): the refusal
  // of reading the table, else "it does not exist or is hidden from you" when the user's read of the row by
  // its key finds nothing (his row filters hide it, or there is none); empty when he sees it. The refusal
  // never tells a hidden row from a missing one.
  static QString RowRefusal(TDatabase& ADb, const QString& ATable, qint64 AID);
  static QString RowMissingText();
  // Raises ERightMissing with MissingText unless the scope's user holds the right.
  static void Require(const TGUID& AModule, int AID, const QString& AWhat = {});
};
