/*
 * Holds the calculation progress window's state apart from any widget, along with the shared texts
 * of the calculation form. A job drives it through Start, StartClock, DoWriteLog, WriteLogOnly and
 * DoOnProgress, and ends it with Stop or StopWith. The log and progress calls go through
 * UpdateScreen, which redraws through OnRefresh and runs OnProcessMessages, at most once per 100
 * ticks while the window shows. Entries other than info and hint are appended to a list that
 * TNWMCalcLogModel shows reversed, newest on top. CloseClick, CancelClick and JumpClick are gated
 * by the running flag and reach the engine through the On callbacks.
 */
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgress.h"

#include "host/data/AccessScope.h"
#include "host/rtl/Exceptions.h"

#include <QElapsedTimer>

// The table is built once, on the first call, and shared by every caller; each key holds a German
// and an English text, chosen by the language passed to Text.
const TLanguageTable& CalcFormTexts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    // Progress window.
    add("Caption", "Berechnungsfortschritt", "Calculation progress");
    add("lblPrg", "Berechnung läuft, bitte warten....", "Calculation running, please wait...");
    add("btnClose", "Schliessen", "Close");
    add("btnCancel", "Abbrechen", "Cancel");
    add("btnJump", "Öffnen", "Open");
    add("IDS_SUCC", "Abrechnung erfolgreich beendet", "Calculation successfully finished");
    add("IDS_CERR", "In der Abrechnung sind Fehler aufgetreten", "Errors occurred during calculation");
    add("IDS_UNDONE", "Abrechnung rückgängig gemacht", "Calculation run reverted");
    add("IDS_UNDOFAILED", "Die Abrechnung wurde nicht rückgängig gemacht", "The calculation run was not reverted");
    add("IDS_ST", "Abrechnung für %s", "Calculation for %s");
    add("IDS_MODNAME", "%s: %s", "%s: %s");
    add("IDS_UNKNOWN", "unbekannt", "unknown");
    add("IDS_CD", "Berechnung abgeschlossen.", "Calculation finalized.");
    add("IDS_MOD", "Modul", "Module");
    add("IDS_PROD", "Produkt", "Product");
    add("IDS_PER", "Person", "Person");
    // Calculation form.
    add("tsRun", "Abrechnung ausführen", "Execute calculation");
    add("tsReports", "Berichte && Kontoauszüge", "Reports && Statements of account");
    add("tsProtocol", "Abrechnungsprotokoll", "Calculation run protocol");
    add("IDS_CTO", "Abgerechnet bis: %s", "Calculated until: %s");
    add("lblCalcTo", "Abrechnen bis:", "Calculate until:");
    add("lblLogLevel", "Protokolltiefe:", "Protocol depth:");
    add("ltWarning", "(0) Fehler und Warnungen", "(0) Errors and warnings");
    add("ltInfo", "(1) Informationen", "(1) Information");
    add("ltHint", "(2) Hinweise", "(2) Hints");
    add("btnExecuteCalc", "Abrechnung ausführen", "Execute calculation");
    add("grpModules", "Abrechnungsmodule", "Calculation modules");
    add("btnExecute", "Manuell ausführen", "Execute manualy");
    add("lblModules", "Modul:", "Module:");
    add("IDS_LogAll", "<Alle>", "<All>");
    add("cbHideDeletedCalcPasses", "Gelöschte Abrechnungsläufe ausblenden", "Hide deleted calculation runs");
    add("btnDeletePasses", "Abrechnung rückbuchen", "Revert calculation run");
    add("colCalcModule", "Berechnungsmodul", "Calculation module");
    add("colPassDate", "Ausgeführt am", "Executed on");
    add("colAddress", "Ausgeführt von", "Executed by");
    add("colCalcToDate", "Abgerechnet bis", "Calculated until");
    add("colEntryDate", "Zeit", "Time");
    add("colMessage", "Meldung", "Message");
    add("IDS_AREC", "Möchten Sie nun wirklich alles bis am %s abrechnen?", "Do you really want to calculate everything up to %s?");
    add("IDS_CFUT", "Der %s liegt nach heute. Möchten Sie wirklich bis zu einem Tag abrechnen, der noch kommt?",
        "%s is after today. Do you really want to calculate up to a day still to come?");
    add("IDS_RDC", "Möchten Sie diese Abrechnung wirklich rückgängig machen?", "Do you really want to revert this calculation run?");
    // Statements tab.
    add("cbPeriod", "Periodische Auszüge", "Periodic statements");
    add("lblMonth", "Monat:", "Month:");
    add("lblYear", "Jahr:", "Year:");
    add("cbFromTo", "Periode", "Period");
    add("lblFrom", "Von:", "From:");
    add("lblTo", "Bis:", "To:");
    const char* const months[][2] = {{"Januar", "January"}, {"Februar", "February"}, {"März (Q1)", "March (Q1)"}, {"April", "April"},
                                     {"Mai", "May"}, {"Juni (Q2, Halbjahr)", "June (Q2, half-year)"}, {"Juli", "July"},
                                     {"August", "August"}, {"September (Q3)", "September (Q3)"}, {"Oktober", "October"},
                                     {"November", "November"}, {"Dezember (Q4)", "December (Q4)"}};
    // Adds the keys cbMonth1 to cbMonth12, the array index plus one, so January is cbMonth1.
    for (int i = 0; i < 12; ++i)
      add(QStringLiteral("cbMonth%1").arg(i + 1).toLatin1().constData(), months[i][0], months[i][1]);
    add("grpProducts", "Kontoauszüge der Produkte", "Statements of the products");
    add("lblProductType", "Produkttyp:", "Product type:");
    add("cbAllProducts", "Alle Produkte", "All products");
    add("exrepBtnContracts", "Kontoauszüge versenden", "Send statements of account");
    add("grpPersons", "Kontoauszüge der Personen", "Statements of the persons");
    add("lblPersonAss", "Personen-Gruppe:", "Person group:");
    add("cbPersonAss0", "Vertriebspartner/Berater", "Sales partners/advisers");
    add("cbPersonAss1", "Händler", "Dealers");
    add("cbPersonAss2", "Firma", "Company");
    add("cbCreateSummary", "Zusammenfassung für Kontoauszüge erstellen", "Create a summary of the statements");
    add("exrepBtnPersons", "Kontoauszüge versenden", "Send statements of account");
    add("exrepBtnPersonsList", "Liste erstellen", "Create list");
    add("btnExportPayouts", "Auszahlungen exportieren", "Export payouts");
    add("MNU_ExportQVXML", "QVXML exportieren...", "Export QVXML...");
    add("IDS_PAYEXPNONE", "Keine Auszahlungen vom %s bis %s: es wurde keine Datei geschrieben.",
        "No payouts from %s to %s: no file was written.");
    add("IDS_PAYEXPDONE", "%s Auszahlungen vom %s bis %s exportiert in %s", "%s payouts from %s to %s exported to %s");
    add("btnDeliver", "Per CRM versenden", "Deliver through the CRM");
    add("dlgSaveSummary", "Zusammenfassung speichern unter", "Save summary as");
    add("IDS_NOOUTBOX", "Kein Ausgangsordner eingestellt (CRM / Outbox): bitten Sie einen Administrator, ihn einzustellen (Konfiguration / Produkte, Reiter \"Kontoauszüge\", oder \"nwmhost outbox ORDNER\").",
        "No outbox folder is set (CRM / Outbox): please ask an administrator to set it (Configuration / Products, tab \"Statements\", or \"nwmhost outbox FOLDER\").");
    add("IDS_SELDIR", "Ordner für die Kontoauszüge wählen", "Choose the folder for the statements");
    add("IDS_JOBRUNS", "Eine Abrechnung läuft bereits. Warten Sie bitte, bis sie beendet ist.",
        "A calculation job is already running. Please wait until it has ended.");
    return t;
  }();
  return table;
}

namespace {
// The timer starts on the first call, so ticks are milliseconds since then; the +1 is in every
// reading, so differences such as the elapsed time are unchanged.
quint64 MonotonicTicks() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return quint64(timer.elapsed()) + 1;  // never 0: 0 forces the next update
}

// Doubles each quote inside and wraps the whole in quotes, so a"b becomes "a""b", one CSV field
// per line.
QString CsvQuoted(const QString& AText) {
  return u'"' + QString(AText).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString RtfEscaped(const QString& AText) {
  QString out;
  for (const QChar c : AText) {
    if (c == u'\\' || c == u'{' || c == u'}')
      out += u'\\' + QString(c);
    else if (c.unicode() > 127)
      out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
    else
      out += c;
  }
  return out;
}
}  // namespace

int TNWMCalcLogModel::rowCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : int(FOwner.Entries().size());
}

QVariant TNWMCalcLogModel::data(const QModelIndex& AIndex, int ARole) const {
  // Rows past the end yield an empty variant instead of reaching NodeToLogIndex's assertion.
  if (!AIndex.isValid() || AIndex.row() >= rowCount())
    return {};
  // Rows run newest first while the list keeps the oldest first, hence the mapping.
  const TLogItemData& item = FOwner.Entries().at(FOwner.NodeToLogIndex(AIndex.row()));
  switch (ARole) {
  case Qt::DisplayRole:
  case Qt::ToolTipRole:
    return item.Text;
  case LogTypeRole:
    return int(item.LogType);
  case JumpRole:
    // True only for entries with a jump target; CanJump further limits the jump to a finished job.
    return item.CalcErrorJumpType != cejNone;
  default:
    return {};
  }
}

// The model keeps a reference back to this object and reads the entries live, so it must not
// outlive it.
TfrmPluginNWMCalcProgress::TfrmPluginNWMCalcProgress() : Ticks(MonotonicTicks), FModel(*this) {
  FLogText.reserve(1024);
}

TfrmPluginNWMCalcProgress::~TfrmPluginNWMCalcProgress() = default;

void TfrmPluginNWMCalcProgress::SetLanguage(const QString& ALanguage) {
  FLanguage = ALanguage;
  Refresh();
}

QString TfrmPluginNWMCalcProgress::Text(const char* AKey) const {
  return CalcFormTexts().Text(QString::fromLatin1(AKey), FLanguage);
}

void TfrmPluginNWMCalcProgress::Start(const QString& AModuleTitle, const QString& AModuleStr) {
  // Resets what the previous job showed; FScreenUpdate 0 lets the first log or progress call
  // redraw at once.
  FScreenUpdate = 0;
  FLogLine.clear();
  FStateLine.clear();
  FGaugePosition = 0;
  FGaugeMax = 100;
  FResult = rNone;
  FResultText.clear();
  FRunning = true;
  // Cancel is offered only with a module title; a statement run enables it later through
  // SetCancellable.
  FCancellable = !AModuleTitle.isEmpty();
  FCancelled = false;
  if (!AModuleTitle.isEmpty())
    SetModuleName(AModuleTitle);
  else
    SetModuleName(AModuleStr.isEmpty() ? Text("IDS_UNKNOWN") : AModuleStr);
  // Show sets the clock only when the window was hidden, so a window left open keeps the job's
  // start time.
  Show();
  Refresh();
}

void TfrmPluginNWMCalcProgress::StopWith(TResult AResult, const QString& AText) {
  // rNothing counts as success here; the window stays open, and the result and its text are set
  // after Stop, which clears them.
  Stop(AResult == rSuccess || AResult == rNothing, false);
  FResult = AResult;
  FResultText = AText;
  Refresh();
}

void TfrmPluginNWMCalcProgress::SetCancellable(bool ACancellable) {
  // Ignored outside a running job, so Cancel stays off after Stop.
  FCancellable = FRunning && ACancellable;
  Refresh();
}

void TfrmPluginNWMCalcProgress::StartClock() {
  FStartTime = Ticks();
}

void TfrmPluginNWMCalcProgress::Stop(bool Success, bool CloseOnSuccess) {
  // The time is taken only while the window shows; a hidden window keeps its last time text.
  if (FVisible)
    FTimeText = ElapsedText(double(Ticks() - FStartTime) / 1000.0);
  FResult = Success ? rSuccess : rFailure;
  FResultText.clear();
  FGaugePosition = FGaugeMax;
  FScreenUpdate = 0;
  FLogLine.clear();
  FStateLine.clear();
  FRunning = false;
  FCancellable = false;
  SetModuleName({});
  // FRunning is already false, so CloseClick is not blocked by its running check.
  if (Success && CloseOnSuccess)
    CloseClick();
  else
    Refresh();
}

QString TfrmPluginNWMCalcProgress::ResultText() const {
  // A text from StopWith overrides the generic messages; rNone and rNothing without text give an
  // empty line.
  if (!FResultText.isEmpty())
    return FResultText;
  switch (FResult) {
  case rSuccess:
    return Text("IDS_SUCC");
  case rFailure:
    return Text("IDS_CERR");
  default:
    return {};
  }
}

void TfrmPluginNWMCalcProgress::SetModuleName(const QString& AName) {
  FModuleName = AName;
  // The pattern's "%s: %s" is replaced whole by type name, colon and name, so type "Produkt" and
  // name "Bonus" give "Produkt: Bonus"; an empty name clears the line.
  FModuleLine = AName.isEmpty() ? QString()
                                : CalcFormTexts().Text(QStringLiteral("IDS_MODNAME"), FLanguage)
                                      .replace(QStringLiteral("%s: %s"), FModuleTypeName + QStringLiteral(": ") + AName);
}

void TfrmPluginNWMCalcProgress::DoWriteLog(const QString& AMsg, TLogType ALogType, TQVCalcErrorJumpType AJumpType,
                                           qint64 AJumpDBID) {
  try {
    // Info and hint only replace the single transient log line; every other type becomes a list
    // entry that outlives the job.
    if (ALogType == ltInfo || ALogType == ltHint)
      FLogLine = AMsg;
    else
      AddLogItem(AMsg, ALogType, AJumpType, AJumpDBID);
    UpdateScreen();
  } catch (...) {
    // A failing display never stops the run.
  }
}

void TfrmPluginNWMCalcProgress::WriteLogOnly(const QString& AMsg, TLogType ALogType) {
  try {
    // Unlike DoWriteLog, every type, info and hint included, is kept as an entry, never with a
    // jump target.
    AddLogItem(AMsg, ALogType, cejNone, -1);
    UpdateScreen();
  } catch (...) {
  }
}

void TfrmPluginNWMCalcProgress::DoOnProgress(const QString& ACaption, int ACurrent, int AMax) {
  try {
    // The caption replaces each %s of the localized IDS_ST text.
    FStateLine = CalcFormTexts().Text(QStringLiteral("IDS_ST"), FLanguage).replace(QStringLiteral("%s"), ACaption);
    if (AMax < FGaugePosition)
      FGaugePosition = AMax;
    FGaugeMax = AMax;
    FGaugePosition = ACurrent;
    UpdateScreen();
  } catch (...) {
  }
}

void TfrmPluginNWMCalcProgress::Clear() {
  FModel.beginResetModel();
  FLogText.clear();
  FModel.endResetModel();
}

void TfrmPluginNWMCalcProgress::AddLogItem(const QString& AText, TLogType ALogType, TQVCalcErrorJumpType AJumpType,
                                           qint64 AJumpDBID) {
  // The appended entry appears as row 0 because rows are reversed, so the insertion is announced
  // there though the list grows at its end.
  FModel.beginInsertRows({}, 0, 0);  // the newest entry is the top row
  FLogText.append({AText, ALogType, AJumpType, AJumpDBID});
  FModel.endInsertRows();
}

int TfrmPluginNWMCalcProgress::NodeToLogIndex(int ARow) const {
  // With 5 entries, row 0 gives index 4 (the newest) and row 4 gives index 0; a row outside that
  // range fails the assertion.
  const int index = int(FLogText.size()) - 1 - ARow;
  Assert(ARow >= 0 && index >= 0 && index < FLogText.size(), QStringLiteral("_frmPluginNWMCalcProgress: no entry for row %1").arg(ARow));
  return index;
}

QString TfrmPluginNWMCalcProgress::ElapsedText(double ASeconds) const {
  // Seconds under a minute, minutes under an hour, else hours, with two decimals: 90 seconds give
  // "1.50 m", 7200 give "2.00 h".
  if (ASeconds < 60)
    return FormatFloat(QStringLiteral("0.00\" s\""), ASeconds, FFormat);
  if (ASeconds < 3600)
    return FormatFloat(QStringLiteral("0.00\" m\""), ASeconds / 60, FFormat);
  return FormatFloat(QStringLiteral("0.00\" h\""), ASeconds / 3600, FFormat);
}

void TfrmPluginNWMCalcProgress::Show() {
  if (FVisible)
    return;
  FVisible = true;
  FStartTime = Ticks();
  if (OnShow)
    OnShow();
}

void TfrmPluginNWMCalcProgress::Refresh() {
  if (OnRefresh)
    OnRefresh();
}

void TfrmPluginNWMCalcProgress::UpdateScreen() {
  // The first update of a hidden window shows, draws and processes events at once, bypassing the
  // throttle and leaving FScreenUpdate unset.
  if (!FVisible) {
    Show();
    Refresh();
    ProcessPendingMessages();
    return;
  }
  const quint64 now = Ticks();
  // With the last update at 1000, a call at 1080 does nothing and one at 1101 redraws.
  if (FScreenUpdate != 0 && now - FScreenUpdate <= 100)
    return;
  FTimeText = ElapsedText(double(now - FStartTime) / 1000.0);
  Refresh();
  ProcessPendingMessages();
  // Stamped after event processing, so the 100 ticks count from the end of the last update however
  // long the events took.
  FScreenUpdate = Ticks();
}

// Pending events are processed in the user's scope: the job's every-row scope is set aside, so a window
// the user works in meanwhile shows that user's rows. An exception escaping becomes an error entry.
void TfrmPluginNWMCalcProgress::ProcessPendingMessages() {
  if (!OnProcessMessages)
    return;
  TAccessScopeGuard userScope(TAccessScope{TAccessScope::Current().User, false});
  // Exceptions of other kinds reach the caller; the log and progress calls swallow them.
  try {
    OnProcessMessages();
  } catch (const Exception& e) {
    AddLogItem(e.Message(), ltError, cejNone, -1);
  } catch (const std::exception& e) {
    AddLogItem(QString::fromLocal8Bit(e.what()), ltError, cejNone, -1);
  }
}

void TfrmPluginNWMCalcProgress::CloseClick() {
  if (FRunning)
    return;  // the close button is disabled while a job runs
  FVisible = false;
  if (OnHide)
    OnHide();
}

void TfrmPluginNWMCalcProgress::CancelClick() {
  // A second click is ignored because FCancelled stays set until the next Start.
  if (!CancelEnabled())
    return;
  FCancelled = true;
  if (OnCancel)
    OnCancel();
  Refresh();
}

bool TfrmPluginNWMCalcProgress::CanJump(int ARow) const {
  // The range is checked first, so an out-of-range row returns false instead of failing
  // NodeToLogIndex's assertion.
  return !FRunning && ARow >= 0 && ARow < FLogText.size() && FLogText.at(NodeToLogIndex(ARow)).CalcErrorJumpType != cejNone;
}

void TfrmPluginNWMCalcProgress::JumpClick(int ARow) {
  if (!CanJump(ARow) || !OnJump)
    return;
  const TLogItemData& item = FLogText.at(NodeToLogIndex(ARow));
  OnJump(item.CalcErrorJumpType, item.JumpDBID);
}

QString TfrmPluginNWMCalcProgress::CopyRows(const QList<int>& ARows, TCopyFormat AFormat) const {
  QStringList lines;
  for (int row : ARows) {
    // Rows outside the list are skipped; the rest are copied in the order given, not sorted.
    if (row < 0 || row >= FLogText.size())
      continue;
    const QString text = FLogText.at(NodeToLogIndex(row)).Text;
    switch (AFormat) {
    case cfText:
      lines.append(text);
      break;
    case cfCSV:
      lines.append(CsvQuoted(text));
      break;
    case cfHTML:
      lines.append(QStringLiteral("<tr><td>%1</td></tr>").arg(text.toHtmlEscaped()));
      break;
    case cfRTF:
      lines.append(RtfEscaped(text) + QStringLiteral("\\par"));
      break;
    }
  }
  // Text joins with line feeds, CSV ends every line with CR LF including the last, HTML makes a
  // table and RTF wraps the \par-ended lines in a minimal document.
  switch (AFormat) {
  case cfText:
    return lines.join(u'\n');
  case cfCSV:
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  case cfHTML:
    return QStringLiteral("<html><body><table>") + lines.join(QString()) + QStringLiteral("</table></body></html>");
  case cfRTF:
    return QStringLiteral("{\\rtf1\\ansi\\deff0 ") + lines.join(u'\n') + u'}';
  }
  return {};
}
