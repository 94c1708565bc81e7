#pragma once
// The host's main interface: the services every module reaches through the host (clock, program folder,
// formats, progress, messages, retry waits, start-up context, interface registry). One per process;
// tests install their own (THostMainInterface with scripted services).
#include "host/framework/FrameworkExport.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Format.h"
#include "host/rtl/Guid.h"
#include "host/rtl/Interfaces.h"

#include <QString>
#include <QStringList>

// How the host runs; code that may show a dialog asks first.
enum THostRunMode { hrmClient = 1, hrmServer = 2, hrmUnattended = 3 };

// The start-up context. The two maintenance conditions are answered yes/no only; docs/framework.md says
// when the host sets them.
struct TStartupContext {
  THostRunMode RunMode = hrmUnattended;
  // First condition: this start maintains the database (it was just created or upgraded from the
  // catalogues, as `nwmhost init` does). Once-per-database migrations and the grant of newly declared
  // rights to the administrators run only then.
  bool DatabaseMaintenance = false;
  // Second condition: this process holds the database alone (command line, server start, not a second
  // client), so one-time data upgrades may write.
  bool DataUpgradesAllowed = false;
};

// Message kinds and answers keep the values users of the desktop client's dialogs know.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
  mbRetry = 1u << 5, mbIgnore = 1u << 6
};
using TMsgDlgButtons = unsigned;
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// Messages and confirmations. The client shows Qt dialogs, the server and the command line answer
// neutrally, tests script the answers (TScriptedMessageService).
class IMessageService {
public:
  virtual ~IMessageService() = default;
  virtual void ShowMessage(TMsgDlgType AKind, const QString& AText) = 0;
  // Answers a TModalResult.
  virtual int MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) = 0;
  // A choice of one entry of a list: AIndex is the entry preselected on entry (-1: none) and the one
  // chosen on exit. False when nothing was chosen; where nobody can answer nothing is.
  virtual bool ChooseItem(const QString& ATitle, const QString& ALabel, const QStringList& AItems, int& AIndex) {
    Q_UNUSED(ATitle);
    Q_UNUSED(ALabel);
    Q_UNUSED(AItems);
    Q_UNUSED(AIndex);
    return false;
  }
};

// Progress display: Open answers a handle (>0) for the other calls.
class IProgressService {
public:
  virtual ~IProgressService() = default;
  virtual int Open(const QString& ACaption, qint64 APosition = 0, qint64 AMax = 0, bool ACanCancel = true) = 0;
  virtual bool IsShown(int AHandle) = 0;
  // False when the user cancelled: the caller stops.
  virtual bool Update(int AHandle, qint64 APosition, qint64 AMax, const QString& AText) = 0;
  virtual void Close(int AHandle) = 0;
};

// Choosing a file: the client shows a file dialog, the server and the command line answer cancel,
// tests script the answers (TScriptedFileChoiceService).
enum TFileChoiceKind { fckOpen = 0, fckSave = 1 };
class IFileChoiceService {
public:
  virtual ~IFileChoiceService() = default;
  // AFilter: "description|mask" pairs joined by "|"; ADefaultExt: "*.ext" or ".ext". False: cancelled.
  virtual bool ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter,
                          const QString& ADefaultExt, QString& AFileName) = 0;
};

class TSystemScriptRepository;
class IRecordEditorService;
class IRecordSearchService;

class IMainInterface : public virtual IInterface {
public:
  NWM_IID("{6A0F3C52-7D1E-4B8A-9E43-2C5B8D71F0A4}");

  virtual TDateTime Now() = 0;                     // the host clock
  virtual QString ProgramFolder() = 0;             // folder of the host program, no trailing separator
  virtual TFormatSettings FormatSettings() = 0;    // the user's date and number formats
  // Replaces "$APP$" (any case) with ProgramFolder(); nothing else is expanded.
  virtual QString ExpandPath(const QString& APath) = 0;

  virtual IProgressService* Progress() = 0;        // nullptr when the host offers no progress display
  virtual IMessageService* Messages() = 0;         // never nullptr
  // nullptr when the host cannot ask for files (unattended): a choice counts as cancelled.
  virtual IFileChoiceService* FileChoice() { return nullptr; }
  virtual void Wait(int AMilliseconds) = 0;        // pause between retries; tests shorten it

  virtual TStartupContext StartupContext() = 0;
  virtual bool IsMainThread() = 0;

  // The interface registry: the data module that provides AIID, or false.
  virtual bool GetPluginInterface(const TGUID& AIID, void** AObj) = 0;

  // Grants a newly declared right of a module to the administrators (a maintenance step of the rights
  // service; see DatabaseMaintenance).
  virtual void GrantRightToAdministrators(const TGUID& AModule, int ARightID) = 0;

  // Creates and shows form AFormIndex of the module's form list with the parameter text; only the desktop
  // client shows forms, the server and the command line do nothing.
  virtual void ShowPluginForm(const QString& AModuleGUID, int AFormIndex, const QString& AParams) {
    Q_UNUSED(AModuleGUID);
    Q_UNUSED(AFormIndex);
    Q_UNUSED(AParams);
  }
  // A text of the host's program settings by section and key ("System"/"Title": the application title).
  virtual QString ApplicationText(const QString& ASection, const QString& AKey) {
    Q_UNUSED(ASection);
    Q_UNUSED(AKey);
    return {};
  }
  // The installation's publisher text (who sends the documents it writes), one line per line.
  virtual QString PublisherText() { return {}; }
  // The host's one repository of stored system scripts; nullptr while the host has no database.
  virtual TSystemScriptRepository* SystemScriptRepository() { return nullptr; }
  // The editor of record sets (CVBNonModalRecordSet.h); nullptr where no window can open (server,
  // command line, a client without the form framework's editor).
  virtual IRecordEditorService* RecordEditor() { return nullptr; }
  // The record search (RecordEditorService.h); nullptr where no window can open.
  virtual IRecordSearchService* RecordSearch() { return nullptr; }
  // The right (of the module) that the module's form-manager entry for the form class names; 0: none.
  virtual int FormManagerRight(const TGUID& AModule, const QString& AFormClass) {
    Q_UNUSED(AModule);
    Q_UNUSED(AFormClass);
    return 0;
  }
  // How the logged-in user works with the host: 1 for an administrator (lists of "my" rows, such as the
  // start page's, show everybody's), 0 for every other user and while nobody is logged in.
  virtual int UserMode() { return 0; }

protected:
  ~IMainInterface() = default;
};

// The process's main interface; nullptr before the host installs one.
NWM_FRAMEWORK_EXPORT IMainInterface* HostMainInterface();
// Installs AMain (counted reference kept) or removes it with nullptr.
NWM_FRAMEWORK_EXPORT void SetHostMainInterface(IMainInterface* AMain);
