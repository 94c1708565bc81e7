/*
 * Records a module's forms in the host's form-manager registry, stamped with owner, module and
 * module title. It remembers their form classes in order so titles can be changed by index, and
 * declares each form's right with a caption built from its menu path.
 */
#include "host/framework/QVPluginFormManager.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/UserRights.h"
#include "host/rtl/Exceptions.h"

#include <tuple>

TQVPluginFormManager::TQVPluginFormManager(TPluginBaseDataModule* AOwner, const TGUID& AModule, const TLangText& AModuleTitle)
    : FOwner(AOwner), FModule(AModule), FModuleTitle(AModuleTitle) {}

void TQVPluginFormManager::Add(TFormManagerEntry AEntry) {
  AEntry.Owner = FOwner;
  AEntry.Module = FModule;
  AEntry.ModuleTitle = FModuleTitle;
  const QString name = AEntry.FormClass;
  // The order of FForms is what SetTitle's index refers to.
  FForms.append(name);
  // The right is declared before the entry is moved into the registry, since AEntry is unusable
  // after the move.
  DeclareRight(AEntry);
  HostRegistries().FormManagerEntries.Add(name, std::move(AEntry));
}

// The plain text becomes the title in all four languages.
void TQVPluginFormManager::SetTitle(int AIndex, const QString& ATitle) { SetTitle(AIndex, TLangText{ATitle, ATitle, ATitle, ATitle}); }

void TQVPluginFormManager::SetTitle(int AIndex, const TLangText& ATitle) {
  if (AIndex < 0 || AIndex >= FForms.size())
    throw Exception(QStringLiteral("The form manager has no form %1").arg(AIndex));
  // The predicate limits the update to an entry this owner added; the right is declared again so
  // its caption follows the new title.
  HostRegistries().FormManagerEntries.Update(FForms[AIndex], [&](TFormManagerEntry& AEntry) {
    AEntry.Title = ATitle;
    DeclareRight(AEntry);
  }, [this](const TFormManagerEntry& AEntry) { return AEntry.Owner == FOwner; });
}

// The right that opening the form takes is grantable under the form's menu path, unless the module
// declares it itself.
void TQVPluginFormManager::DeclareRight(const TFormManagerEntry& AEntry) const {
  if (AEntry.Right <= 0) return;
  if (FOwner && FOwner->Plugin())
    for (const TPluginRight& right : FOwner->Plugin()->Rights())
      if (right.ID == AEntry.Right) return;  // the module's own right keeps its caption
  TLangText caption;
  // A language gets "Section/Title" only when both parts are set, so "Contracts" and "Claims" give
  // "Contracts/Claims"; otherwise that language stays empty.
  for (auto [text, section, title] : {std::tuple{&caption.German, &AEntry.Section.German, &AEntry.Title.German},
                                      std::tuple{&caption.English, &AEntry.Section.English, &AEntry.Title.English},
                                      std::tuple{&caption.French, &AEntry.Section.French, &AEntry.Title.French},
                                      std::tuple{&caption.Italian, &AEntry.Section.Italian, &AEntry.Title.Italian}})
    if (!section->isEmpty() && !title->isEmpty()) *text = *section + u'/' + *title;
  // The module title passed is the plugin's when the owner has a plugin, else the German text
  // given to the constructor.
  TUserRights::Declare(FOwner, FModule, AEntry.Right, caption, FOwner && FOwner->Plugin() ? FOwner->Plugin()->ModuleTitle() : FModuleTitle.German);
}
