#pragma once
// The host's main interface with every service settable: programs install theirs, tests script theirs.
#include "host/framework/FrameworkExport.h"
#include "host/framework/MainInterface.h"
#include "host/framework/RecordEditorService.h"

#include <QHash>
#include <QString>

#include <optional>

#include <functional>
#include <memory>

class NWM_FRAMEWORK_EXPORT THostMainInterface : public TInterfacedObject, public IMainInterface {
public:
  THostMainInterface();
  ~THostMainInterface() override;

  TDateTime Now() override;
  QString ProgramFolder() override { return FProgramFolder; }
  TFormatSettings FormatSettings() override { return FFormatSettings; }
  QString ExpandPath(const QString& APath) override;
  IProgressService* Progress() override { return FProgress.get(); }
  IMessageService* Messages() override { return FMessages.get(); }
  IFileChoiceService* FileChoice() override { return FFileChoice.get(); }
  void Wait(int AMilliseconds) override;
  TStartupContext StartupContext() override { return FStartupContext; }
  bool IsMainThread() override;
  bool GetPluginInterface(const TGUID& AIID, void** AObj) override;
  void GrantRightToAdministrators(const TGUID& AModule, int ARightID) override;
  void ShowPluginForm(const QString& AModuleGUID, int AFormIndex, const QString& AParams) override;
  TSystemScriptRepository* SystemScriptRepository() override { return FSystemScripts; }
  // A text set here, else the installation's global setting of that section and key; "System"/"Title"
  // defaults to "NWM".
  QString ApplicationText(const QString& ASection, const QString& AKey) override;
  // Set here, else the global setting "System"/"Publisher" (lines separated by line breaks).
  QString PublisherText() override;
  IRecordEditorService* RecordEditor() override { return FRecordEditor.get(); }
  int FormManagerRight(const TGUID& AModule, const QString& AFormClass) override;
  // 1 when the logged-in user (TUserAccess::Current) is an administrator, else 0.
  int UserMode() override;
  void SetRecordEditor(std::unique_ptr<IRecordEditorService> AEditor);
  IRecordSearchService* RecordSearch() override { return FRecordSearch.get(); }
  void SetRecordSearch(std::unique_ptr<IRecordSearchService> ASearch) { FRecordSearch = std::move(ASearch); }

  void SetProgramFolder(const QString& AFolder) { FProgramFolder = AFolder; }
  void SetApplicationText(const QString& ASection, const QString& AKey, const QString& AText) {
    FTexts.insert(ASection.toLower() + QLatin1Char('/') + AKey.toLower(), AText);
  }
  void SetPublisherText(const QString& AText) { FPublisher = AText; }
  void SetFormatSettings(const TFormatSettings& ASettings) { FFormatSettings = ASettings; }
  void SetStartupContext(const TStartupContext& AContext) { FStartupContext = AContext; }
  // The object owns the services it is given; a null progress service means none is offered.
  void SetProgress(std::unique_ptr<IProgressService> AProgress) { FProgress = std::move(AProgress); }
  void SetMessages(std::unique_ptr<IMessageService> AMessages);
  void SetFileChoice(std::unique_ptr<IFileChoiceService> AFileChoice) { FFileChoice = std::move(AFileChoice); }
  // Replaces the sleep of Wait (tests record the waits and return at once).
  void SetWaitHook(std::function<void(int)> AHook) { FWaitHook = std::move(AHook); }
  // Replaces the right grant of the maintenance start (default: TUserAccess on the database).
  void SetGrantHook(std::function<void(const TGUID&, int)> AHook) { FGrantHook = std::move(AHook); }
  // Shows a module's form on request (the desktop client; tests record); without a hook nothing happens.
  using TShowFormHook = std::function<void(const QString& AModuleGUID, int AFormIndex, const QString& AParams)>;
  void SetShowFormHook(TShowFormHook AHook) { FShowFormHook = std::move(AHook); }
  // Borrowed; the session sets it with its database and clears it before the database goes.
  void SetSystemScriptRepository(TSystemScriptRepository* ARepository) { FSystemScripts = ARepository; }

private:
  QString FProgramFolder;
  QHash<QString, QString> FTexts;
  std::optional<QString> FPublisher;
  TFormatSettings FFormatSettings;
  TStartupContext FStartupContext;
  std::unique_ptr<IProgressService> FProgress;
  std::unique_ptr<IMessageService> FMessages;
  std::unique_ptr<IFileChoiceService> FFileChoice;
  std::function<void(int)> FWaitHook;
  std::function<void(const TGUID&, int)> FGrantHook;
  TShowFormHook FShowFormHook;
  TSystemScriptRepository* FSystemScripts = nullptr;
  std::unique_ptr<IRecordEditorService> FRecordEditor;
  std::unique_ptr<IRecordSearchService> FRecordSearch;
};
