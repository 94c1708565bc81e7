/*
 * Prints what a session holds: each loaded module with its data modules and, on request, its
 * rights, form classes and menu entries, followed by the rights of the host's own modules. It also
 * prints each table with a row figure and prints error lists. UserAmount formats amounts, and
 * RenderDeliveriesWithReportingModule routes CRM delivery reports to the reporting module. Every
 * label comes from HostText, so output follows the active language.
 */
#include "host/apps/nwmhost/HostReport.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/modules/CRMDelivery.h"
#include "host/reporting/ReportRun.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginManager.h"
#include "host/framework/UserRights.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/Format.h"

#include <algorithm>

namespace {
// Each right is shown as MODULE/ID, the form nwmhost user grant and revoke accept, padded to 22
// characters so the captions start in one column. leftJustified pads but does not cut, so a longer
// name pushes its captions right.
void PrintRights(const QList<TRightDeclaration>& ARights, const QString& AModuleName, QTextStream& AOut) {
  // As nwmhost user grant and revoke take them, with the captions in German and English.
  for (const TRightDeclaration& right : ARights)
    AOut << "      " << (AModuleName + u'/' + QString::number(right.ID)).leftJustified(22) << ' ' << right.Caption.In(QStringLiteral("de"))
         << " / " << right.Caption.In(QStringLiteral("en")) << '\n';
}

// Collects the declared rights of one module and sorts them by ID in ascending order.
QList<TRightDeclaration> RightsOf(const TGUID& AModule) {
  QList<TRightDeclaration> rights;
  for (const TRightDeclaration& right : TUserRights::Declared())
    if (right.Module == AModule) rights << right;
  std::sort(rights.begin(), rights.end(), [](const auto& A, const auto& B) { return A.ID < B.ID; });
  return rights;
}

void PrintDetails(THostSession& ASession, const TLoadedModule& AModule, TClientPluginBase* APlugin, QTextStream& AOut) {
  const QString language = TCVBLang::ActiveLanguage();
  const QList<TRightDeclaration> rights = RightsOf(APlugin->ModuleGUID());
  QStringList numbers;
  for (const TRightDeclaration& right : rights) numbers.append(QString::number(right.ID));
  AOut << "    " << HostText("ModuleRights") << ": " << (numbers.isEmpty() ? HostText("None") : numbers.join(u' ')) << '\n';
  PrintRights(rights, AModule.Name, AOut);
  // FormClasses returns null when the module has no forms list, and the ModuleNoForms text marks
  // that case.
  if (const TPluginFormClassList* forms = APlugin->FormClasses()) {
    QStringList names;
    for (const TPluginFormClass* form : *forms) names.append(QLatin1String(form->ClassName));
    AOut << "    " << HostText("ModuleForms") << ": " << names.join(u", ") << '\n';
  } else {
    AOut << "    " << HostText("ModuleForms") << ": " << HostText("ModuleNoForms") << '\n';
  }
  // Lists each form manager entry belonging to this module, with section and title in the active
  // language.
  for (const TFormManagerEntry& entry : ASession.Registries().FormManagerEntries.Items())
    if (entry.Module == APlugin->ModuleGUID())
      AOut << "    " << HostText("ModuleMenu") << ": " << entry.Section.In(language) << " / " << entry.Title.In(language) << " (" << entry.FormClass << ")\n";
}
}  // namespace

void PrintModules(THostSession& ASession, QTextStream& AOut, bool ADetails) {
  const auto& modules = ASession.Modules().Modules();
  AOut << HostText("Modules") << ": " << modules.size() << '\n';
  for (const TLoadedModule& module : modules) {
    TClientPluginBase* plugin = module.Plugin->PluginObject();
    // The phase label's key is "Phase." followed by the phase name. Each possible name needs that
    // exact key in HostTexts.cpp. The Latin-1 byte array lives until the end of this statement,
    // which is long enough because HostText copies the key at once.
    AOut << "  " << module.Name << " \"" << plugin->ModuleTitle() << "\" " << plugin->ModuleGUIDText() << " ("
         << HostText(("Phase." + ModulePhaseName(module.Phase)).toLatin1().constData()) << ")\n";
    QStringList dms;
    for (const TPluginBaseDataModule* dm : plugin->DataModules()) dms.append(dm->ClassName());
    AOut << "    " << HostText("ModuleDataModules") << ": " << (dms.isEmpty() ? HostText("None") : dms.join(u", ")) << '\n';
    if (ADetails) PrintDetails(ASession, module, plugin, AOut);
  }
  // Without details, the host's own rights are skipped as well.
  if (!ADetails) return;
  // The host's own modules' rights (the data import's).
  QList<TGUID> hostModules;
  // Rights with no Owner belong to the host itself. Each such module GUID is kept once, in the
  // order of its first right.
  for (const TRightDeclaration& right : TUserRights::Declared())
    if (!right.Owner && !hostModules.contains(right.Module)) hostModules << right.Module;
  for (const TGUID& module : hostModules) {
    const QList<TRightDeclaration> rights = RightsOf(module);
    // rights.first() always exists here, because the module was collected from one of its own
    // rights.
    AOut << "  " << rights.first().ModuleName << " (" << HostText("ModuleOfHost") << ") " << module.toString() << '\n';
    PrintRights(rights, rights.first().ModuleName, AOut);
  }
}

void PrintTables(THostSession& ASession, QTextStream& AOut) {
  TDatabase& database = ASession.Database();
  AOut << HostText("Database") << ": " << database.Url().ToDisplayString() << '\n';
  for (const TCatalogueSchema* schema : database.Catalogue().Schemas()) {
    // Only tables are counted; other schema kinds are skipped.
    if (schema->Kind != TCatalogueSchema::skTable) continue;
    // Selects the schema's key field. The value Execute returns fills the Rows text.
    TClientSQL count(database, schema->Name, csaSelect);
    count.AddField(schema->KeyField);
    AOut << "  " << schema->Name.leftJustified(36) << ' ' << HostText("Rows").arg(count.Execute()) << '\n';
  }
}

bool PrintErrors(const QStringList& AErrors, QTextStream& AErr) {
  for (const QString& error : AErrors) AErr << "nwmhost: " << error << '\n';
  // StartSession relies on this result to report whether loading and starting succeeded.
  return AErrors.isEmpty();
}

QString UserAmount(double AValue) {
  IMainInterface* main = HostMainInterface();
  // Uses the main interface's format settings when one exists and English settings otherwise.
  // Example: 1234.5 with English settings gives "1,234.50".
  return FormatFloat(QStringLiteral("#,##0.00"), AValue, main ? main->FormatSettings() : TFormatSettings::English());
}

void RenderDeliveriesWithReportingModule(TDatabase& ADatabase) {
  // The lambda captures ADatabase by reference, so the database must outlive every delivery report
  // that runs through this output.
  TCRMDelivery::SetReportOutput([&ADatabase](const TCRMReportRequest& ARequest, const QString& AOutFile) {
    RunDeliveryReport(ADatabase, ARequest.TemplateSource, ARequest.ReportIdentifier, ARequest.Variables, ARequest.IDs, AOutFile);
  });
}
