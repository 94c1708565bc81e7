#include "trading/forex/ui/_frmForexa.h"

#include "trading/forex/_ForexTradeList.h"
#include "trading/forex/_dmForexaMain.h"
#include "trading/shared/ChoiceDelegate.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/reporting/ReportButton.h"
#include "host/reporting/ReportingPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/ReportPopupMenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A date edit shows its minimum as empty: that is "no date".
const QDate NoDate(1900, 1, 1);

QDateEdit* NewDateEdit(const QString& AName, QWidget* AParent) {
  auto* edit = new QDateEdit(AParent);
  edit->setObjectName(AName);
  edit->setCalendarPopup(true);
  edit->setMinimumDate(NoDate);
  edit->setSpecialValueText(QStringLiteral(" "));
  edit->setDate(NoDate);
  return edit;
}

QDate DateOfEdit(const QDateEdit* AEdit) { return AEdit->date() <= NoDate ? QDate() : AEdit->date(); }

QToolButton* NewButton(const QString& AName, QWidget* AParent) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(AName);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

void ShowError(const QString& AText) {
  if (IMainInterface* main = HostMainInterface())
    main->Messages()->ShowMessage(mtError, AText);
}
}  // namespace

const TPluginFormClass TfrmForexa::ClassRef{"TfrmForexa", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmForexa(APlugin, AParent);
}};

TfrmForexa::TfrmForexa(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FList(std::make_unique<TForexTradeList>(HostDatabaseRef(), HostGlobalSettingsRef())),
      FReportButton(std::make_unique<TReportButton>()) {
  setObjectName(QStringLiteral("frmForexa"));
  grpEndDate = new QGroupBox(this);
  grpEndDate->setObjectName(QStringLiteral("grpEndDate"));
  lblFrom = new QLabel(grpEndDate);
  lblTo = new QLabel(grpEndDate);
  cxDtFrom = NewDateEdit(QStringLiteral("cxDtFrom"), grpEndDate);
  cxDtTo = NewDateEdit(QStringLiteral("cxDtTo"), grpEndDate);
  cxQVButton1 = NewButton(QStringLiteral("cxQVButton1"), grpEndDate);
  cxQVButton1->setArrowType(Qt::LeftArrow);
  cxQVButton2 = NewButton(QStringLiteral("cxQVButton2"), grpEndDate);
  cxQVButton2->setArrowType(Qt::RightArrow);
  cxQVButton3 = NewButton(QStringLiteral("cxQVButton3"), grpEndDate);
  cxQVButton3->setText(QStringLiteral("12"));
  auto* dates = new QHBoxLayout(grpEndDate);
  for (QWidget* widget : std::initializer_list<QWidget*>{lblFrom, cxDtFrom, lblTo, cxDtTo, cxQVButton1, cxQVButton2, cxQVButton3})
    dates->addWidget(widget);

  cbProdFilter = new QCheckBox(this);
  cbProdFilter->setObjectName(QStringLiteral("cbProdFilter"));
  dbdrProductType = new QComboBox(this);
  dbdrProductType->setObjectName(QStringLiteral("dbdrProductType"));
  dbdrProductType->setEnabled(false);
  cbDontShowCalced = new QCheckBox(this);
  cbDontShowCalced->setObjectName(QStringLiteral("cbDontShowCalced"));
  cbDontShowCalced->setChecked(FList->DontShowCalced());

  btnNew = NewButton(QStringLiteral("btnNew"), this);
  btnCopy = NewButton(QStringLiteral("btnCopy"), this);
  btnDelete = NewButton(QStringLiteral("btnDelete"), this);
  btnPost = NewButton(QStringLiteral("btnPost"), this);
  btnCancel = NewButton(QStringLiteral("btnCancel"), this);
  btnList = NewButton(QStringLiteral("btnList"), this);
  btnList->setPopupMode(QToolButton::InstantPopup);

  gvtblTrades = new TQVGridView(this);
  gvtblTrades->setObjectName(QStringLiteral("gvtblTrades"));
  gvtblTrades->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvtblTrades->SetRecordSet(&FList->Trades());
  if (IMainInterface* main = HostMainInterface())
    gvtblTrades->RecordSetModel()->SetFormatSettings(main->FormatSettings());

  auto* filters = new QHBoxLayout;
  filters->addWidget(grpEndDate);
  filters->addWidget(cbProdFilter);
  filters->addWidget(dbdrProductType, 1);
  filters->addWidget(cbDontShowCalced);
  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {btnNew, btnCopy, btnDelete, btnPost, btnCancel, btnList})
    buttons->addWidget(button);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addLayout(buttons);
  layout->addWidget(gvtblTrades, 1);

  for (const auto& choice : FList->ProductTypeChoices())
    dbdrProductType->addItem(choice.second, choice.first);
  dbdrProductType->setCurrentIndex(-1);

  // "Liste": the reports of the forex module's report source, template source "0".
  for (TReportingPlugin* source : TReportingPlugin::Sources())
    if (dmForexaMain && source->Owner() == dmForexaMain) {
      FReportButton->ReportingPlugin = source;
      break;
    }
  FReportButton->TemplateSourceIdentifier = QStringLiteral("0");
  FReportButton->OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool&,
                                       TReportButton::TReportInstanceData&) {
    const TForexTradeList::TReportFilter filter = FList->ReportFilter();
    if (dmForexaMain) {
      dmForexaMain->FRep_TradeFrom = filter.From;
      dmForexaMain->FRep_TradeTo = filter.To;
      dmForexaMain->FRep_TradeProductTypeDBID = filter.ProductTypeDBID;
    }
  };
  if (FReportButton->ReportingPlugin) {
    auto* popup = new TReportPopupMenu(*FReportButton, HostDatabaseRef(), btnList);
    popup->setObjectName(QStringLiteral("ExecuteReportingPopUpMenu"));
    connect(popup, &QMenu::aboutToShow, popup, [popup] { popup->Fill(); });
    btnList->setMenu(popup);
  } else {
    btnList->setEnabled(false);
  }

  connect(cxDtFrom, &QDateEdit::dateChanged, this, [this] {
    if (!FInDateProbChange)
      Run([this] { FList->SetDateFrom(DateOfEdit(cxDtFrom)); });
  });
  connect(cxDtTo, &QDateEdit::dateChanged, this, [this] {
    if (!FInDateProbChange)
      Run([this] { FList->SetDateTo(DateOfEdit(cxDtTo)); });
  });
  connect(cxQVButton1, &QToolButton::clicked, this, [this] { Run([this] { FList->MonthBack(); }); });
  connect(cxQVButton2, &QToolButton::clicked, this, [this] { Run([this] { FList->MonthForward(); }); });
  connect(cxQVButton3, &QToolButton::clicked, this, [this] { Run([this] { FList->WholeYear(); }); });
  connect(cbDontShowCalced, &QCheckBox::toggled, this, [this](bool AChecked) {
    if (!FInDateProbChange)
      Run([this, AChecked] { FList->SetDontShowCalced(AChecked); });
  });
  connect(cbProdFilter, &QCheckBox::toggled, this, [this](bool AChecked) {
    if (!FInDateProbChange)
      Run([this, AChecked] { FList->SetProdFilter(AChecked); });
  });
  connect(dbdrProductType, &QComboBox::currentIndexChanged, this, [this] {
    if (!FInDateProbChange)
      Run([this] { FList->SetProductTypeID(dbdrProductType->currentData().toLongLong()); });
  });
  connect(btnNew, &QToolButton::clicked, this, [this] {
    Run([this] { FList->NewTrade(); });
    FocusCurrentRow();
  });
  connect(btnCopy, &QToolButton::clicked, this, [this] {
    Run([this] {
      FList->CopyTrade();
      FList->Trades().Post();  // refused in a settled period: the copy stays for its end date to change
    });
    FocusCurrentRow();
  });
  connect(btnDelete, &QToolButton::clicked, this, [this] { Run([this] { FList->DeleteTrades(); }); });
  FList->OnCanEditChanged = [this](bool ACanEdit) {
    btnCopy->setEnabled(FList->Trades().ActiveRecNo() >= 0);
    btnDelete->setEnabled(ACanEdit);
  };
  connect(btnPost, &QToolButton::clicked, this, [this] { Run([this] { FList->PostPending(); }); });
  connect(btnCancel, &QToolButton::clicked, this, [this] { Run([this] { FList->CancelPending(); }); });
  // Leaving a row that is not stored yet stores it, as a grid does.
  connect(gvtblTrades->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex&, const QModelIndex& APrevious) {
    if (APrevious.isValid() && FList->HasPending() && APrevious.row() == FList->Trades().RecNo())
      Run([this] { FList->PostPending(); });
  });
  btnCopy->setEnabled(false);
  btnDelete->setEnabled(false);

  if (dmForexaMain)
    FImportListener = dmForexaMain->AddTradesImportedListener([this] { RefreshTrades(); });
}

TfrmForexa::~TfrmForexa() {
  if (dmForexaMain && FImportListener)
    dmForexaMain->RemoveTradesImportedListener(FImportListener);
  gvtblTrades->SetRecordSet(nullptr);
}

void TfrmForexa::SetLanguage() {
  FList->SetLanguage(TCVBLang::ActiveLanguage());
  const TCVBLang& lang = FList->Lang();
  setWindowTitle(lang.Text(QStringLiteral("IDS_MenuTitle")));
  grpEndDate->setTitle(lang.Text(QStringLiteral("IDS_ENDDATEFILTER")));
  lblFrom->setText(lang.Text(QStringLiteral("IDS_FROM")));
  lblTo->setText(lang.Text(QStringLiteral("IDS_TO")));
  cxQVButton1->setToolTip(lang.Text(QStringLiteral("IDS_MONTHBACK")));
  cxQVButton2->setToolTip(lang.Text(QStringLiteral("IDS_MONTHFORWARD")));
  cxQVButton3->setToolTip(lang.Text(QStringLiteral("IDS_WHOLEYEAR")));
  cbProdFilter->setText(lang.Text(QStringLiteral("IDS_PRODFILTER")));
  cbDontShowCalced->setText(lang.Text(QStringLiteral("IDS_HIDESETTLED")));
  btnNew->setText(lang.Text(QStringLiteral("IDS_NEW")));
  btnCopy->setText(lang.Text(QStringLiteral("IDS_COPY")));
  btnDelete->setText(lang.Text(QStringLiteral("IDS_DELETE")));
  btnPost->setText(lang.Text(QStringLiteral("IDS_SAVE")));
  btnCancel->setText(lang.Text(QStringLiteral("IDS_DISCARD")));
  btnList->setText(lang.Text(QStringLiteral("IDS_LIST")));
  if (!btnList->isEnabled())
    btnList->setToolTip(lang.Text(QStringLiteral("IDS_NOLISTREPORTS")));
  gvtblTrades->RecordSetModel()->LanguageChanged();
}

void TfrmForexa::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  AfterShow();
}

void TfrmForexa::AfterShow() {
  Run([this] {
    FList->AfterShow();
    if (!FShownOnce) {
      FShownOnce = true;
      dbdrProductType->setEnabled(cbProdFilter->isChecked());
      // Grid columns (known once the trades are read): list columns and the product types this module
      // settles.
      for (const QString& field : {QStringLiteral("ordertype"), QStringLiteral("sideid")})
        if (const int index = FList->Trades().IndexOfField(field); index >= 0)
          gvtblTrades->setItemDelegateForColumn(index, new TChoiceDelegate(FList->ValueList(field), gvtblTrades));
      if (const int index = FList->Trades().IndexOfField(QStringLiteral("producttypeid")); index >= 0)
        gvtblTrades->setItemDelegateForColumn(index, new TChoiceDelegate(FList->LookupChoices(QStringLiteral("producttypeid")), gvtblTrades));
    }
    ShowFilters();
    ApplyColumns();
  });
}

void TfrmForexa::ApplyColumns() {
  const TQVRecordSet& trades = FList->Trades();
  const TCalcMode mode = FList->CalcMode();
  for (const QString& field : {QStringLiteral("id"), TCatalogueSchema::RowVersionField()})
    if (const int index = trades.IndexOfField(field); index >= 0)
      gvtblTrades->setColumnHidden(index, true);
  for (const QString& column : TForexTradeList::ModeColumns)
    if (const int index = trades.IndexOfField(column); index >= 0)
      gvtblTrades->setColumnHidden(index, !TForexTradeList::ColumnVisible(mode, column));
  if (const int index = trades.IndexOfField(QStringLiteral("pipwin")); index >= 0) {
    QAbstractItemDelegate* old = gvtblTrades->itemDelegateForColumn(index);
    gvtblTrades->setItemDelegateForColumn(index, TForexTradeList::PipWinEditable(mode) ? nullptr : new TReadOnlyDelegate(gvtblTrades));
    delete old;
  }
}

// The controls show the list's filters (set by the list itself: no change event acts on them).
void TfrmForexa::ShowFilters() {
  FInDateProbChange = true;
  const TListPeriod& period = FList->Period();
  cxDtFrom->setDate(period.From.isValid() ? period.From : NoDate);
  cxDtTo->setDate(period.To.isValid() ? period.To : NoDate);
  cbDontShowCalced->setChecked(FList->DontShowCalced());
  cbProdFilter->setChecked(FList->ProdFilter());
  dbdrProductType->setEnabled(FList->ProdFilter());
  dbdrProductType->setCurrentIndex(FList->ProductTypeID() > 0 ? dbdrProductType->findData(FList->ProductTypeID()) : -1);
  FInDateProbChange = false;
}

void TfrmForexa::RefreshTrades() {
  Run([this] { FList->Trades().Refresh(); });
}

void TfrmForexa::Run(const std::function<void()>& ACommand) {
  try {
    ACommand();
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  ShowFilters();
}

// The grid's cursor on the record set's current row (a new or copied row, for one), in its first visible
// column.
void TfrmForexa::FocusCurrentRow() {
  QAbstractItemModel* model = gvtblTrades->model();
  const int row = FList->Trades().Active() ? FList->Trades().RecNo() : -1;
  if (row < 0 || row >= model->rowCount())
    return;
  int column = 0;
  while (column < model->columnCount() && gvtblTrades->isColumnHidden(column))
    ++column;
  gvtblTrades->setCurrentIndex(model->index(row, column));
}
