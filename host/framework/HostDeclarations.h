#pragma once
// Records of what modules declare to the host's frameworks (form manager, menus, jobs, filters, ...).
// Each carries its owner (the declaring data module) so that the owner's destruction withdraws it; the
// behaviour behind a declaration comes with the module that uses it.
#include "host/framework/FrameworkExport.h"
#include "host/rtl/Guid.h"
#include "host/script/TScriptGlobalFunctions.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

using TDeclarationOwner = const void*;

// A text in the host's languages; an empty text falls back to English, then German.
struct NWM_FRAMEWORK_EXPORT TLangText {
  TLangText() = default;
  TLangText(QString AGerman, QString AEnglish, QString AFrench = {}, QString AItalian = {})
      : German(std::move(AGerman)), English(std::move(AEnglish)), French(std::move(AFrench)), Italian(std::move(AItalian)) {}
  QString German;
  QString English;
  QString French;
  QString Italian;
  QString In(const QString& ALanguage) const;
};

enum TFormMenuType { fmtDefault = 0, fmtWorkMenu = 1, fmtWorkMenuLargeIconText = 2 };

struct TFormManagerEntry {
  TDeclarationOwner Owner = nullptr;
  TGUID Module;
  TLangText ModuleTitle;
  QString FormClass;
  TLangText Section;
  TLangText Title;
  TFormMenuType MenuType = fmtDefault;
  int Icon = -1;
  bool Temporary = false;  // freed when closed, else kept for the next opening
  int Right = 0;           // the module's right that opening the form takes (0: none)
};

// A right users can be granted: (module, id) with its caption in the host's languages. ModuleName names the
// module in "MODULE/NUMBER" (a loaded module's title, the host's own modules' names).
struct TRightDeclaration {
  TDeclarationOwner Owner = nullptr;
  TGUID Module;
  int ID = 0;
  TLangText Caption;
  QString ModuleName;
};

struct TGlobalMenuEntry {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  QStringList Path;        // menu, sub-menu, ... (captions in German)
  TLangText Caption;
  bool Visible = true;
  std::function<void()> OnClick;
};

struct TBackgroundJobDeclaration {
  TDeclarationOwner Owner = nullptr;
  TGUID Module;
  int Index = 0;
  QString JobClass;
  QString JobGroup;  // empty: the default group
  QString Caption;
};

class TCustomServerBackgroundJob;
// A server job class by name: makes a job of the class for a run.
struct TServerJobClassDeclaration {
  TDeclarationOwner Owner = nullptr;
  std::function<TCustomServerBackgroundJob*()> Create;
};

struct TAccessFilterDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  TLangText Caption;
  QString Table;
};

struct TCVBDocumentTarget;  // host/modules

struct TDocumentTargetDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  TLangText Caption;
  QString Schema;
  TCVBDocumentTarget* Target = nullptr;  // the target with its properties and its client
};

struct TLookupHandlerDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  QString Schema;
  QString Field;
};

// A function every script may call: its arguments in order, a left-out one at its default; Call gets them as
// Variants (Null kept) and its answer is the call's value (an empty answer is Null).
struct TGlobalFunctionDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Name;
  QList<TScriptGlobalFunctionArg> Arguments;
  QString Category;
  std::function<QVariant(const QVariantList&)> Call;
};

struct TMacroDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Name;
  std::function<QString(const QVariantList&)> Expand;
};

struct TProvisionTableDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  QString Caption;
  QString XAxisField;
  QString XAxisCaption;
  QString YAxisField;
  QString YAxisCaption;
};

struct TFieldCategory {
  QString Identifier;
  QString Caption;
};

struct TFieldCategoryDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  QString Caption;
  QString Schema;
  QString FieldSchema;
  QString CategoryCaption;
  QList<TFieldCategory> Categories;
  bool AutoCreateFieldGroups = true;
};

struct TWorkflowEnvironmentValue {
  QString Name;
  QString ValueClass;
  QString Caption;
};

struct TWorkflowClassDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  QString Caption;
  QString Schema;
  QString Table;
  QList<TWorkflowEnvironmentValue> Values;
};

struct TNumberCircleDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  QString Caption;
  QString Table;
  QString Field;
};

// A repair offered to the administrator (nwmhost updates): it may be run while GetUpdateActive says so
// (no call: always).
struct TSoftwareUpdateDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  TLangText Caption;
  std::function<bool()> GetUpdateActive;
  std::function<void()> ExecuteUpdate;
};

class TQVFieldCategories;

// Field settings a module keeps for a schema, found by their identifier (the module owns the object).
struct TFieldSettingsDeclaration {
  TDeclarationOwner Owner = nullptr;
  TQVFieldCategories* FieldSettings = nullptr;
};

// A user field type whose values come from a module: the tables whose user fields may take it.
struct TUserFieldTypeDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Caption;
  QString FieldTypeData;
  QStringList ValidSQLTables;
};

struct TPrintLink {
  QString ComponentClass;
  QString LinkClass;
  QString DesignWindowClass;
};

struct TPaletteEntry {
  QString Page;
  QString ClassName;
};
