#include "plugins/src/persons-ui/_frmPluginPersonsWidget.h"

#include "plugins/src/persons-ui/_PersonStructureViewerWidget.h"
#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons-ui/_frmCVBPayOutRecordDialogWidget.h"
#include "plugins/src/persons-ui/_frmPluginPersonAddManualPayOutDialogWidget.h"

#include "host/data/QVRecordSet.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int TagAddPayOut = 1;
constexpr int TagPayOut = 2;
}  // namespace

TfrmPluginPersonsWidget::TfrmPluginPersonsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), edtSearchVP(new QLineEdit(this)), FTree(new TPersonStructureViewer(this, &FForm.Tree())),
      lblCount(new QLabel(this)), btnPrint(new QPushButton(this)), FTreeMenu(new QMenu(this)), lblName(new QLabel(this)),
      PageControl(new QTabWidget(this)), tbsPayOuts(new QWidget(this)), gvPayOutRecords(new TQVGridView(tbsPayOuts)),
      pmnuPayOut(new QMenu(this)) {
  setObjectName(QStringLiteral("frmPluginPersons"));
  FForm.SetLanguage(PersonsFormLanguage());
  edtSearchVP->setObjectName(QStringLiteral("edtSearchVP"));
  edtSearchVP->setClearButtonEnabled(true);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  lblName->setObjectName(QStringLiteral("lblName"));
  QFont bold = lblName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  lblName->setFont(bold);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  tbsPayOuts->setObjectName(QStringLiteral("tbsPayOuts"));
  gvPayOutRecords->setObjectName(QStringLiteral("gvPayOutRecords"));
  gvPayOutRecords->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pmnuPayOut->setObjectName(QStringLiteral("pmnuPayOut"));

  // Left: the tree.
  auto* persons = new QGroupBox(this);
  persons->setObjectName(QStringLiteral("grpPersons"));
  auto* pages = new QTabWidget(persons);
  pages->setObjectName(QStringLiteral("PageControlPersons"));
  auto* tbsVPs = new QWidget(pages);
  tbsVPs->setObjectName(QStringLiteral("tbsVPs"));
  auto* treeLayout = new QVBoxLayout(tbsVPs);
  treeLayout->addWidget(edtSearchVP);
  treeLayout->addWidget(FTree, 1);
  auto* treeFooter = new QHBoxLayout;
  treeFooter->addWidget(lblCount, 1);
  treeFooter->addWidget(btnPrint);
  treeLayout->addLayout(treeFooter);
  pages->addTab(tbsVPs, QString());
  (new QVBoxLayout(persons))->addWidget(pages);

  QAction* expand = FTreeMenu->addAction(QString());
  expand->setObjectName(QStringLiteral("mnuExpandAll"));
  QAction* collapse = FTreeMenu->addAction(QString());
  collapse->setObjectName(QStringLiteral("mnuCollapseAll"));
  FTreeMenu->addSeparator();
  QAction* remove = FTreeMenu->addAction(QString());
  remove->setObjectName(QStringLiteral("mnuRemoveFromStruct"));
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTree, &QWidget::customContextMenuRequested, this, [this, remove](const QPoint& APos) {
    remove->setEnabled(FForm.CanRemoveFromStruct());
    FTreeMenu->popup(FTree->viewport()->mapToGlobal(APos));
  });
  connect(expand, &QAction::triggered, FTree, &QTreeView::expandAll);
  connect(collapse, &QAction::triggered, FTree, &QTreeView::collapseAll);
  connect(remove, &QAction::triggered, this, [this] { RunShowingErrors([this] { FForm.RemoveFromStruct(); }); });
  connect(edtSearchVP, &QLineEdit::textChanged, this, [this](const QString& AText) { FForm.Tree().SetFilter(AText); });
  connect(btnPrint, &QPushButton::clicked, this, [this] { Print(); });

  // Right: the person and its payouts.
  auto* payoutsLayout = new QVBoxLayout(tbsPayOuts);
  payoutsLayout->addWidget(gvPayOutRecords);
  gvPayOutRecords->SetRecordSet(&FForm.PayOutRecords());
  gvPayOutRecords->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("col.") + AField;
    return PersonsFormTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  gvPayOutRecords->AddUserButton(FForm.Text(QStringLiteral("btnAddPayOut")), 0, TagAddPayOut);
  gvPayOutRecords->AddUserButton(FForm.Text(QStringLiteral("btnDelete")), 4);
  gvPayOutRecords->AddUserButton(FForm.Text(QStringLiteral("btnPayOut")), 0, TagPayOut);
  gvPayOutRecords->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    if (ATag == TagAddPayOut) AddPayOut();
    if (ATag == TagPayOut) {
      if (pmnuPayOut->isEmpty()) {
        QAction* item = pmnuPayOut->addAction(FForm.Text(QStringLiteral("IDS_SETPAYEDOUTDATE")));
        item->setObjectName(QStringLiteral("IDS_SETPAYEDOUTDATE"));
        connect(item, &QAction::triggered, this, [this] { SetPayedOutDate(); });
      }
      QAbstractButton* button = gvPayOutRecords->UserButton(2);
      pmnuPayOut->popup(button->mapToGlobal(QPoint(0, button->height())));
    }
  };
  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->addWidget(lblName);
  rightLayout->addWidget(PageControl, 1);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(persons);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 2);
  (new QVBoxLayout(this))->addWidget(splitter);

  FForm.OnChanged = [this] { Update(); };
  FForm.InitializeUIState();
  FTree->SetCanEdit(FForm.Tree().CanEdit());
  if (FForm.PayOutsVisible()) PageControl->addTab(tbsPayOuts, QString());
  tbsPayOuts->setVisible(FForm.PayOutsVisible());
  SetLanguage();
}

TfrmPluginPersonsWidget::~TfrmPluginPersonsWidget() = default;

void TfrmPluginPersonsWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const auto text = [this](const char* AKey) { return FForm.Text(QLatin1String(AKey)); };
  if (auto* persons = findChild<QGroupBox*>(QStringLiteral("grpPersons"))) persons->setTitle(text("grpPersons"));
  if (auto* pages = findChild<QTabWidget*>(QStringLiteral("PageControlPersons"))) pages->setTabText(0, text("tbsVPs"));
  edtSearchVP->setPlaceholderText(text("edtSearchVP"));
  btnPrint->setText(text("btnPrint"));
  for (const char* key : {"mnuExpandAll", "mnuCollapseAll", "mnuRemoveFromStruct"})
    if (auto* action = FTreeMenu->findChild<QAction*>(QLatin1String(key))) action->setText(text(key));
  const int payouts = PageControl->indexOf(tbsPayOuts);
  if (payouts >= 0) PageControl->setTabText(payouts, text("tbsPayOuts"));
  const QStringList buttons = {text("btnAddPayOut"), text("btnDelete"), text("btnPayOut")};
  for (int i = 0; i < gvPayOutRecords->UserButtonCount() && i < buttons.size(); ++i) gvPayOutRecords->UserButton(i)->setText(buttons[i]);
  pmnuPayOut->clear();
  gvPayOutRecords->RecordSetModel()->LanguageChanged();
  Update();
}

// The payouts of the person shown: its keys, the person and the booking row are not shown.
void TfrmPluginPersonsWidget::ShowPayOutColumns() {
  const TQVCustomRecordSet* payouts = gvPayOutRecords->RecordSet();
  for (int column = 0; payouts && column < payouts->FieldCount(); ++column)
    gvPayOutRecords->setColumnHidden(column, !PersonsFormTexts().Contains(QStringLiteral("col.") + payouts->FieldName(column)));
}

void TfrmPluginPersonsWidget::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  const bool first = !FShown;
  FShown = true;
  RunShowingErrors([this, first] { FForm.AfterShow(first); });
}

void TfrmPluginPersonsWidget::Update() {
  lblCount->setText(FForm.CountText());
  lblName->setText(FForm.HeaderText());
  ShowPayOutColumns();
}

void TfrmPluginPersonsWidget::Print(QPrinter& APrinter) { FTree->Print(APrinter, FForm.PrintTitle()); }

void TfrmPluginPersonsWidget::Print() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(FForm.PrintTitle());
  if (dialog.exec() == QDialog::Accepted) Print(printer);
}

int TfrmPluginPersonsWidget::AddPayOut() {
  if (!Plugin() || FForm.ActivePersonID() < 0) return 0;
  int result = 0;
  RunShowingErrors([this, &result] {
    result = ExecutePersonsDialog<TfrmPluginPersonAddManualPayOutDialogWidget>(
        *Plugin(), QStringLiteral("TfrmPluginPersonAddManualPayOutDialog"),
        [this](TfrmPluginPersonAddManualPayOutDialogWidget& ADialog) { ADialog.SetPayOutRecordSet(&FForm.PayOutRecords()); });
  });
  return result;
}

int TfrmPluginPersonsWidget::SetPayedOutDate() {
  if (!Plugin()) return 0;
  int result = 0;
  RunShowingErrors([this, &result] {
    result = ExecutePersonsDialog<TfrmCVBPayOutRecordDialogWidget>(
        *Plugin(), QStringLiteral("TfrmCVBPayOutRecordDialog"),
        [this](TfrmCVBPayOutRecordDialogWidget& ADialog) { ADialog.SetPayOutRecords(&FForm.PayOutRecords()); });
  });
  return result;
}

const TPluginFormClass TfrmPluginPersonsWidget::ClassRef{
    "TfrmPluginPersons", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginPersonsWidget(APlugin, AParent); }};
