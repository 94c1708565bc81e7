#pragma once
// The calculation progress window's behaviour, without a screen: which module is at work, a status line,
// a gauge, the elapsed time, the log entries that matter (errors, warnings, what statement runs report)
// newest first as a list model, jumps to an entry's record once the job has ended, the copy of entries
// as text, CSV, HTML and RTF, and Cancel of a running pass. Screen updates and the processing of pending
// events happen at most every 100 ms of an injectable tick source; the widget
// (TfrmPluginNWMCalcProgressWidget) draws the state and processes the events.
#include "host/calc/CalcTypes.h"
#include "host/framework/LanguageTable.h"
#include "host/rtl/Format.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <functional>

struct TLogItemData {
  QString Text;
  TLogType LogType = ltHint;
  TQVCalcErrorJumpType CalcErrorJumpType = cejNone;
  qint64 JumpDBID = -1;
};

class TfrmPluginNWMCalcProgress;

// The entries, newest first: row i is entry Count - 1 - i.
class TNWMCalcLogModel : public QAbstractListModel {
public:
  enum { LogTypeRole = Qt::UserRole + 1, JumpRole };
  explicit TNWMCalcLogModel(const TfrmPluginNWMCalcProgress& AOwner) : FOwner(AOwner) {}
  int rowCount(const QModelIndex& AParent = {}) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;

private:
  friend class TfrmPluginNWMCalcProgress;
  const TfrmPluginNWMCalcProgress& FOwner;
};

// The texts of the calculation form, its progress window and the statement runs.
const TLanguageTable& CalcFormTexts();

class TfrmPluginNWMCalcProgress {
public:
  enum TCopyFormat { cfText, cfCSV, cfHTML, cfRTF };
  // rNothing: a job that ended without failure but did nothing (a statement run that wrote no file).
  enum TResult { rNone, rSuccess, rFailure, rNothing };

  TfrmPluginNWMCalcProgress();
  ~TfrmPluginNWMCalcProgress();

  void SetLanguage(const QString& ALanguage);
  QString GetLanguage() const { return FLanguage; }
  void SetFormatSettings(const TFormatSettings& ASettings) { FFormat = ASettings; }
  QString Text(const char* AKey) const;

  // Begin of a run, a deletion or a statement run: AModuleTitle is the module's title (empty without a
  // module), AModuleStr the text shown without one. Cancel is offered only while a module's pass runs.
  void Start(const QString& AModuleTitle, const QString& AModuleStr);
  // A job's clock starts: the time shown counts from here, also in a window left open by the job before
  // (a run of several modules is one job: their starts do not set it back).
  void StartClock();
  // The end of the job: the time shown is the job's whole time.
  void Stop(bool Success, bool CloseOnSuccess);
  // The end of a job that says itself what it did: the result line shows AText (a statement run's
  // "26 Kontoauszüge geschrieben", or why it wrote none); the window stays open.
  void StopWith(TResult AResult, const QString& AText);
  // Cancel offered for the running job (a statement run); a module's pass offers it by itself.
  void SetCancellable(bool ACancellable);
  void DoWriteLog(const QString& AMsg, TLogType ALogType, TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID);
  void WriteLogOnly(const QString& AMsg, TLogType ALogType);
  void DoOnProgress(const QString& ACaption, int ACurrent, int AMax);
  void SetModuleName(const QString& AName);
  void SetModuleTypeName(const QString& AName) { FModuleTypeName = AName; }
  void Clear();

  // The user's commands.
  void CloseClick();
  void CancelClick();
  // A row's jump: only once the job has ended and only for an entry with a target.
  bool CanJump(int ARow) const;
  void JumpClick(int ARow);
  QString CopyRows(const QList<int>& ARows, TCopyFormat AFormat) const;

  // State shown.
  bool Visible() const { return FVisible; }
  bool Running() const { return FRunning; }
  bool PleaseWaitShown() const { return FRunning; }
  TResult Result() const { return FResult; }
  QString ResultText() const;
  QString ModuleLine() const { return FModuleLine; }
  QString StateLine() const { return FStateLine; }
  QString LogLine() const { return FLogLine; }
  QString TimeText() const { return FTimeText; }
  int GaugePosition() const { return FGaugePosition; }
  int GaugeMax() const { return FGaugeMax; }
  bool CloseEnabled() const { return !FRunning; }
  bool CancelEnabled() const { return FRunning && FCancellable && !FCancelled; }
  const QList<TLogItemData>& Entries() const { return FLogText; }
  TNWMCalcLogModel& Model() { return FModel; }
  int NodeToLogIndex(int ARow) const;
  // "12.34 s", "2.50 m", "1.25 h" in the user's number format.
  QString ElapsedText(double ASeconds) const;

  // The source of milliseconds (default: a monotonic clock); tests inject one.
  std::function<quint64()> Ticks;
  // The view: show, hide, draw the state; process pending events (the widget's event loop).
  std::function<void()> OnShow;
  std::function<void()> OnHide;
  std::function<void()> OnRefresh;
  std::function<void()> OnProcessMessages;
  // The engine's cancel and log jump.
  std::function<void()> OnCancel;
  std::function<void(TQVCalcErrorJumpType, qint64)> OnJump;

private:
  void UpdateScreen();
  void ProcessPendingMessages();
  void AddLogItem(const QString& AText, TLogType ALogType, TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID);
  void Show();
  void Refresh();

  QString FLanguage = QStringLiteral("de");
  TFormatSettings FFormat = TFormatSettings::German();
  QString FModuleName;
  QString FModuleTypeName;
  quint64 FScreenUpdate = 0;
  quint64 FStartTime = 0;
  QList<TLogItemData> FLogText;
  TNWMCalcLogModel FModel;
  bool FVisible = false;
  bool FRunning = false;
  bool FCancellable = false;
  bool FCancelled = false;
  TResult FResult = rNone;
  QString FResultText;  // set: the result line's own text
  QString FModuleLine, FStateLine, FLogLine, FTimeText;
  int FGaugePosition = 0;
  int FGaugeMax = 100;
};
