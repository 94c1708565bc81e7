/*
 * Builds the gross calculations editor with two tabs. The first holds the list of fixed
 * calculations above the grid of the chosen calculation's steps; the second holds the script list
 * beside a script editor widget. TCalvaneProdEditor holds all record sets. The form follows each
 * list's current row, tells the editor which calculation or script is selected, and shows the
 * selected script's text and state in the editor widget. Text edits and the check button go
 * straight to the editor, and saving, discarding and closing are handed to it inside
 * RunShowingFormErrors, so failures appear as form errors.
 */
#include "plugins/src/generalcalc-ui/_frmCalvaneProdEditor.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc-ui/_CalvaneScriptEditWidget.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/FieldChoices.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Shared by the fixed calculations grid and the scripts grid.
const QStringList ScriptColumns = {QStringLiteral("globalrecuid"), QStringLiteral("title"), QStringLiteral("descr")};
}  // namespace

TfrmCalvaneProdEditor::TfrmCalvaneProdEditor(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FEditor(*dmCalvaneMain), PageControl(new QTabWidget(this)), tbsFixed(new QWidget(PageControl)),
      tbsScripts(new QWidget(PageControl)), gvFixedScripts(new TQVGridView(tbsFixed)), lblSteps(new QLabel(tbsFixed)),
      gvFixedScriptItems(new TQVGridView(tbsFixed)), gvScripts(new TQVGridView(tbsScripts)),
      FScriptEdit(new TCalvaneScriptEditWidget(tbsScripts)) {
  setObjectName(QStringLiteral("frmCalvaneProdEditor"));
  PageControl->setObjectName(QStringLiteral("PageControl"));
  tbsFixed->setObjectName(QStringLiteral("tbsFixed"));
  tbsScripts->setObjectName(QStringLiteral("tbsScripts"));
  gvFixedScripts->setObjectName(QStringLiteral("gvFixedScripts"));
  gvFixedScriptItems->setObjectName(QStringLiteral("gvFixedScriptItems"));
  gvScripts->setObjectName(QStringLiteral("gvScripts"));
  lblSteps->setObjectName(QStringLiteral("lblSteps"));

  // Gross calculations over the steps of the chosen one.
  auto* fixedSplitter = new QSplitter(Qt::Vertical, tbsFixed);
  fixedSplitter->addWidget(gvFixedScripts);
  auto* steps = new QWidget(fixedSplitter);
  auto* stepsLayout = new QVBoxLayout(steps);
  stepsLayout->setContentsMargins(0, 0, 0, 0);
  stepsLayout->addWidget(lblSteps);
  stepsLayout->addWidget(gvFixedScriptItems, 1);
  fixedSplitter->addWidget(steps);
  // Index 1 is the steps widget added second; the calculation list keeps the splitter's default
  // stretch.
  fixedSplitter->setStretchFactor(1, 2);
  (new QVBoxLayout(tbsFixed))->addWidget(fixedSplitter);

  // Scripts beside the script editor.
  auto* scriptSplitter = new QSplitter(Qt::Horizontal, tbsScripts);
  scriptSplitter->addWidget(gvScripts);
  scriptSplitter->addWidget(FScriptEdit);
  scriptSplitter->setStretchFactor(1, 2);
  // Starting widths for the list and the editor; the stretch factor above only decides how later
  // resizes are shared.
  scriptSplitter->setSizes({460, 740});
  (new QVBoxLayout(tbsScripts))->addWidget(scriptSplitter);

  PageControl->addTab(tbsFixed, QString());
  PageControl->addTab(tbsScripts, QString());
  (new QVBoxLayout(this))->addWidget(PageControl);

  for (TQVGridView* grid : {gvFixedScripts, gvFixedScriptItems, gvScripts}) {
    SetUpCalvaneEditorGrid(*grid);
    grid->SetNavigatorVisible(true);
  }
  gvFixedScripts->SetRecordSet(&FEditor.FixedScripts());
  gvFixedScripts->SetColumns(ScriptColumns);
  gvFixedScriptItems->SetRecordSet(&FEditor.FixedScriptItems());
  const QStringList stepColumns = {
      QStringLiteral("groupindex"), QStringLiteral("sortpriority"), QStringLiteral("producttypeid"), QStringLiteral("sourcepayrecordtypeid"),
      QStringLiteral("validsocietyid"), QStringLiteral("validforpaymentrasonid"), QStringLiteral("producttypegroupid"),
      QStringLiteral("contractformulaconditionid"), QStringLiteral("validforcancellationtype"), QStringLiteral("amountsignmode"),
      QStringLiteral("masteramounttype"), QStringLiteral("amountsource"), QStringLiteral("backbookprev"), QStringLiteral("bookbackprevmode"),
      QStringLiteral("invertincommingamount"), QStringLiteral("invertamount"), QStringLiteral("percent"),
      QStringLiteral("percentcontractformulaid"), QStringLiteral("percenttypeid"), QStringLiteral("hurdlerate"),
      QStringLiteral("fwdzeropayments"), QStringLiteral("payrecordtypeid"), QStringLiteral("debaccountmode"), QStringLiteral("pmtdescr"),
      QStringLiteral("fwdmoduleid"), QStringLiteral("fwdnegmoduleid")};
  gvFixedScriptItems->SetColumns(stepColumns);
  gvScripts->SetRecordSet(&FEditor.Scripts());
  gvScripts->SetColumns(ScriptColumns);

  // A row change in either list reselects in the editor, so the steps grid or the script text
  // follows the new row.
  connect(gvFixedScripts->RecordSetModel(), &TQVRecordSetModel::ActiveRowChanged, this, [this] { FixedScriptChanged(); });
  connect(gvScripts->RecordSetModel(), &TQVRecordSetModel::ActiveRowChanged, this, [this] { ScriptChanged(); });
  // A calculation or script appended gets its id when it is posted: its steps and text follow it then.
  for (TQVGridView* grid : {gvFixedScripts, gvScripts})
    connect(grid->RecordSetModel(), &QAbstractItemModel::dataChanged, this,
            [this, grid] { grid == gvFixedScripts ? FixedScriptChanged() : ScriptChanged(); });
  // Each text change goes to the editor as it is typed, so its changed state covers a script that
  // is not yet saved; the check button gets its result from the editor.
  FScriptEdit->OnTextChanged = [this](const QString& AText) { FEditor.SetScriptText(AText); };
  FScriptEdit->OnCheck = [this] { return FEditor.CheckScript(); };
  SetLanguage();
}

TfrmCalvaneProdEditor::~TfrmCalvaneProdEditor() = default;

void TfrmCalvaneProdEditor::SetLanguage() {
  PageControl->setTabText(0, CalvaneText("FRM_TSFIXED"));
  PageControl->setTabText(1, CalvaneText("FRM_TSSCRIPTS"));
  lblSteps->setText(CalvaneText("FRM_STEPS"));
  FScriptEdit->SetCheckCaption(CalvaneText("FRM_CHECKSCRIPT"));
  // The forward columns: the automatic choice (stored empty), then the career and gross items.
  QList<TFieldChoice> modules;
  for (const TFieldChoice& choice : ValueListChoices(FEditor.ForwardModules()))
    modules.append({choice.Value.toString(), choice.Text});
  // Both forward columns get the same list, with every choice value stored as a string.
  for (const char* field : {"fwdmoduleid", "fwdnegmoduleid"})
    gvFixedScriptItems->RecordSetModel()->SetColumnChoices(QLatin1String(field), modules);
  for (TQVGridView* grid : {gvFixedScripts, gvFixedScriptItems, gvScripts})
    grid->RecordSetModel()->LanguageChanged();
}

void TfrmCalvaneProdEditor::AfterShow(bool AFirst) {
  if (!AFirst) return;
  RunShowingFormErrors([this] {
    // After loading, both selection handlers run so the steps grid and the script follow the
    // loaded current rows. ShowScript then runs anyway, because ScriptChanged returns early when
    // the selection already matches.
    FEditor.Load();
    FixedScriptChanged();
    ScriptChanged();
    ShowScript();
    gvFixedScriptItems->resizeColumnsToContents();
  });
}

void TfrmCalvaneProdEditor::FixedScriptChanged() {
  const qint64 id = CurrentRowID(FEditor.FixedScripts());
  // Repeated signals for the same row, such as a dataChanged that keeps the id, stop here.
  if (id == FEditor.SelectedFixedScript()) return;
  RunShowingFormErrors([this, id] {
    // Steps being edited are posted first. The selection moves only when posting succeeds, so
    // failing steps stay with the calculation they belong to.
    if (PostPendingRow(FEditor.FixedScriptItems())) FEditor.SelectFixedScript(id);
  });
}

void TfrmCalvaneProdEditor::ScriptChanged() {
  const qint64 id = CurrentRowID(FEditor.Scripts());
  // With no script enabled the comparison value is -1, so a current id of -1 counts as unchanged;
  // any other id reselects and reshows the script.
  if (id == (FEditor.ScriptEnabled() ? FEditor.SelectedScript() : -1)) return;
  RunShowingFormErrors([this, id] {
    FEditor.SelectScript(id);
    ShowScript();
  });
}

void TfrmCalvaneProdEditor::ShowScript() {
  // Reads text, enabled state and writeability from the editor on every call.
  FScriptEdit->SetScript(FEditor.ScriptText(), FEditor.ScriptEnabled(), FEditor.Scripts().IsRecordUserWriteable(-1));
}

void TfrmCalvaneProdEditor::SaveFormData() {
  RunShowingFormErrors([this] { FEditor.Save(); });
}

bool TfrmCalvaneProdEditor::HasPendingChanges() const { return TPluginForm::HasPendingChanges() || FEditor.Changed(); }

void TfrmCalvaneProdEditor::DiscardChanges() {
  // The base form discards first. The editor then drops the unsaved script text, and the widget is
  // refreshed, since the script widget only gets text through ShowScript.
  TPluginForm::DiscardChanges();
  RunShowingFormErrors([this] {
    FEditor.DiscardScriptText();
    ShowScript();
  });
}

void TfrmCalvaneProdEditor::FormClose() {
  // Errors raised while the editor closes are shown as form errors.
  RunShowingFormErrors([this] { FEditor.Close(); });
}

const TPluginFormClass TfrmCalvaneProdEditor::ClassRef{"TfrmCalvaneProdEditor", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneProdEditor(APlugin, AParent);
}};
