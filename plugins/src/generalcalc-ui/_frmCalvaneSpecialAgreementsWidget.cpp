/*
 * Lays out the special agreements dialog over a TfrmCalvaneSpecialAgreements object that it holds
 * only by reference. A trial table and a message list sit on the left, the career and fixed
 * agreement grids on the right, with a title above and a close button below. The table reads the
 * agreements' data source through a TQVDataSourceModel, and the grids are bound to the agreements'
 * record sets. The agreements call back through OnRecalculated and OnError, which the destructor
 * clears. Data, resources, page visibility and all texts are set on the first AfterShow, not in
 * the constructor.
 */
#include "plugins/src/generalcalc-ui/_frmCalvaneSpecialAgreementsWidget.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/FieldChoices.h"
#include "host/framework/MainInterface.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/QVRessourceViewer.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TfrmCalvaneSpecialAgreementsWidget::TfrmCalvaneSpecialAgreementsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent,
                                                                       TfrmCalvaneSpecialAgreements& AAgreements)
    : TPluginForm(APlugin, AParent), FAgreements(AAgreements), lblTitle(new QLabel(this)), pgResults(new QTabWidget),
      QVRessourceViewer(new TQVRessourceViewer), grpAgreements(new QGroupBox),
      gvAgreements(new QTableView), FModel(new TQVDataSourceModel(&AAgreements.AgreementDataSource(), this)), grpLog(new QGroupBox),
      tvLog(new QListWidget), cxQVSplitterAgreementPanel(new QSplitter(Qt::Horizontal, this)), pgAgreementSettings(new QTabWidget),
      tbsCarreerAgreements(new QWidget), gvCarreerAgreements(new TQVGridView), gvFixAgreements(new TQVGridView),
      QVButton1(new QPushButton(this)) {
  setObjectName(QStringLiteral("frmCalvaneSpecialAgreements"));
  SetCaptionFont(*lblTitle);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  pgResults->setObjectName(QStringLiteral("pgResults"));
  gvAgreements->setObjectName(QStringLiteral("gvAgreements"));
  tvLog->setObjectName(QStringLiteral("tvLog"));
  pgAgreementSettings->setObjectName(QStringLiteral("pgAgreementSettings"));
  gvCarreerAgreements->setObjectName(QStringLiteral("gvCarreerAgreements"));
  gvFixAgreements->setObjectName(QStringLiteral("gvFixAgreements"));
  QVButton1->setObjectName(QStringLiteral("QVButton1"));

  // The trial's rows over its messages, beside the agreements.
  if (IMainInterface* main = HostMainInterface()) FModel->SetFormatSettings(main->FormatSettings());
  // Errors from the model are reported through the form's error display.
  FModel->OnError = ShowFormError;
  gvAgreements->setModel(FModel);
  gvAgreements->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvAgreements->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvAgreements->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Every column sizes to its contents except the first, which takes the remaining width.
  gvAgreements->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  (new QVBoxLayout(grpAgreements))->addWidget(gvAgreements);
  (new QVBoxLayout(grpLog))->addWidget(tvLog);
  auto* results = new QSplitter(Qt::Vertical);
  results->addWidget(grpAgreements);
  results->addWidget(grpLog);
  // Extra height goes to the trial table, index 0; the message list keeps the default stretch.
  results->setStretchFactor(0, 2);
  (new QVBoxLayout(tbsCarreerAgreements))->addWidget(gvCarreerAgreements);
  pgAgreementSettings->addTab(tbsCarreerAgreements, QString());
  pgAgreementSettings->addTab(gvFixAgreements, QString());
  // The trial first, the contract's documents on the second page.
  pgResults->addTab(results, QString());
  pgResults->addTab(QVRessourceViewer, QString());
  cxQVSplitterAgreementPanel->addWidget(pgResults);
  cxQVSplitterAgreementPanel->addWidget(pgAgreementSettings);
  cxQVSplitterAgreementPanel->setSizes({520, 620});
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(QVButton1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblTitle);
  layout->addWidget(cxQVSplitterAgreementPanel, 1);
  layout->addLayout(bottom);
  resize(1180, 680);

  for (TQVGridView* grid : {gvCarreerAgreements, gvFixAgreements}) {
    SetUpCalvaneEditorGrid(*grid);
    grid->SetNavigatorVisible(true);
  }
  // Both record sets belong to the agreements object; the grids receive only their raw pointers.
  gvCarreerAgreements->SetRecordSet(AAgreements.qvrsSpecialAgreements.get());
  gvCarreerAgreements->SetColumns(
      {QStringLiteral("sellingpartnerid"), QStringLiteral("diffuv"), QStringLiteral("diffev")});
  gvFixAgreements->SetRecordSet(AAgreements.qvrsSpecialFixAgreements.get());

  // A double click on a person's row: that person's agreement, on its page.
  connect(gvAgreements, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
    if (!AIndex.isValid()) return;
    // Only the row number is captured. The page switches only when the agreements accept the row
    // and also ask for the career page.
    RunShowingFormErrors([this, row = AIndex.row()] {
      if (FAgreements.AgreementRowActivated(row) && FAgreements.ShowCarreerAgreementsPage())
        pgAgreementSettings->setCurrentWidget(tbsCarreerAgreements);
    });
  });
  // Closing hands result 1 to the modal caller.
  connect(QVButton1, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  FAgreements.OnRecalculated = [this] { ShowLog(); };
  FAgreements.OnError = ShowFormError;
}

TfrmCalvaneSpecialAgreementsWidget::~TfrmCalvaneSpecialAgreementsWidget() {
  // Cleared so the referenced agreements object cannot call into this widget once it is destroyed.
  FAgreements.OnRecalculated = nullptr;
  FAgreements.OnError = nullptr;
}

void TfrmCalvaneSpecialAgreementsWidget::SetLanguage() {
  grpAgreements->setTitle(CalvaneText("FRM_SAGRESULTS"));
  grpLog->setTitle(CalvaneText("FRM_SAGLOG"));
  pgAgreementSettings->setTabText(0, CalvaneText("FRM_SAGCHANGES"));
  pgAgreementSettings->setTabText(1, CalvaneText("FRM_SAGFIXED"));
  QVButton1->setText(CalvaneText("FRM_SAGCLOSE"));
  pgResults->setTabText(0, CalvaneText("FRM_SAGCALC"));
  pgResults->setTabText(1, CalvaneText("FRM_SAGRESOURCES"));
  QVRessourceViewer->SetEmptyText(CalvaneText("FRM_SAGNODOCS"));
  // The upline's persons as the agreements' choices.
  QList<TFieldChoice> persons;
  // Each pair becomes a choice whose value is the id and whose text is the caption, so the grid
  // stores ids and shows captions.
  for (const auto& [caption, id] : FAgreements.SellingPartnerItems()) persons.append({id, caption});
  gvCarreerAgreements->RecordSetModel()->SetColumnChoices(QStringLiteral("sellingpartnerid"), persons);
  for (TQVGridView* grid : {gvCarreerAgreements, gvFixAgreements}) grid->RecordSetModel()->LanguageChanged();
  // Emitted on the data source so the models over it can re-read their captions.
  Q_EMIT FAgreements.AgreementDataSource().CaptionsChanged();
}

void TfrmCalvaneSpecialAgreementsWidget::AfterShow(bool AFirst) {
  if (!AFirst) return;
  // A failing agreements AfterShow is reported, but the resource load, layout, log and texts that
  // follow still run.
  RunShowingFormErrors([this] { FAgreements.AfterShow(); });
  QVRessourceViewer->LoadResources(QStringLiteral("nwm_products"), FAgreements.ContractID());
  ShowParts();
  ShowLog();
  // Texts and selling partner choices are set last, after the agreements' own AfterShow has run.
  SetLanguage();
}

// The agreement pages and the career and agreement columns only for a career item.
void TfrmCalvaneSpecialAgreementsWidget::ShowParts() {
  const bool career = FAgreements.AgreementPagesVisible();
  pgAgreementSettings->setVisible(career);
  gvAgreements->setColumnHidden(1, !career);
  gvAgreements->setColumnHidden(2, !career);
  setWindowTitle(FAgreements.Caption());
  lblTitle->setText(FAgreements.Caption());
}

void TfrmCalvaneSpecialAgreementsWidget::ShowLog() {
  // Rebuilt from scratch on each call, one item per log line. Each icon comes from that line's log
  // type, and any other type gets the information icon.
  tvLog->clear();
  QStyle* style = QApplication::style();
  for (int line = 0; line < FAgreements.LogList().size(); ++line) {
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    switch (FAgreements.LogType(line)) {
    case ltError: icon = QStyle::SP_MessageBoxCritical; break;
    case ltWarning: icon = QStyle::SP_MessageBoxWarning; break;
    case ltHint: icon = QStyle::SP_ArrowRight; break;
    default: break;
    }
    new QListWidgetItem(style->standardIcon(icon), FAgreements.LogList().at(line), tvLog);
  }
}
