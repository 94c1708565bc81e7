/*
 * Builds the forex trades window: filter controls (period box, product-type check box and combo,
 * hide-settled check), a row of command buttons, a read-only notice and a grid bound to the trades
 * record set of the owned TForexTradeList. User actions go through Run, which executes one list
 * command, shows a thrown Exception as an error, then calls ShowFilters so the controls mirror
 * whatever filters the list ended up with. ShowFilters raises FInDateProbChange while writing the
 * controls, so the check box and combo handlers skip and nothing loops back into the list. Grid
 * delegates are set on the first show and column visibility on every show.
 */
#include "trading/forex/ui/_frmForexa.h"

#include "trading/forex/_ForexTradeList.h"
#include "trading/forex/_dmForexaMain.h"
#include "trading/shared/ChoiceDelegate.h"
#include "trading/shared/FormParts.h"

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

using namespace TradingForms;

// Pairs the class name with a factory that builds the form for a plugin and a parent widget.
const TPluginFormClass TfrmForexa::ClassRef{"TfrmForexa", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmForexa(APlugin, AParent);
}};

// FList is declared before every widget pointer, so it already exists when the body reads
// DontShowCalced, Trades and the product type choices from it.
TfrmForexa::TfrmForexa(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FList(std::make_unique<TForexTradeList>(HostDatabaseRef(), HostGlobalSettingsRef())),
      FReportButton(std::make_unique<TReportButton>()) {
  setObjectName(QStringLiteral("frmForexa"));
  grpEndDate = new TListPeriodBox(QStringLiteral("grpEndDate"), this);

  cbProdFilter = new QCheckBox(this);
  cbProdFilter->setObjectName(QStringLiteral("cbProdFilter"));
  dbdrProductType = new QComboBox(this);
  dbdrProductType->setObjectName(QStringLiteral("dbdrProductType"));
  // Stays disabled until the first AfterShow and ShowFilters enable it from the product filter
  // flag.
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
  // A click opens the report menu at once instead of needing the arrow.
  btnList->setPopupMode(QToolButton::InstantPopup);

  gvtblTrades = NewGrid(QStringLiteral("gvtblTrades"), FList->Trades(), this);
  // Several rows can be selected at once for the commands.
  gvtblTrades->setSelectionMode(QAbstractItemView::ExtendedSelection);

  auto* filters = new QHBoxLayout;
  filters->addWidget(grpEndDate);
  filters->addWidget(cbProdFilter);
  filters->addWidget(dbdrProductType, 1);
  filters->addWidget(cbDontShowCalced);
  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {btnNew, btnCopy, btnDelete, btnPost, btnCancel, btnList})
    buttons->addWidget(button);
  buttons->addStretch();
  lblReadOnly = new QLabel(this);
  lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
  lblReadOnly->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addLayout(buttons);
  layout->addWidget(lblReadOnly);
  layout->addWidget(gvtblTrades, 1);

  // Each item carries its id as item data, which ShowFilters finds with findData and the index
  // handler reads back; the combo is filled before its currentIndexChanged connection exists, so
  // the automatic selection of the first item reaches no handler.
  for (const auto& choice : FList->ProductTypeChoices())
    dbdrProductType->addItem(choice.second, choice.first);
  // No product type is shown until ShowFilters selects the list's one.
  dbdrProductType->setCurrentIndex(-1);

  // "Liste": the reports of the forex module's report source, template source "0".
  for (TReportingPlugin* source : TReportingPlugin::Sources())
    if (dmForexaMain && source->Owner() == dmForexaMain) {
      // The first reporting source owned by dmForexaMain is used; with no such source, or no
      // dmForexaMain, ReportingPlugin stays unset and btnList is disabled below.
      FReportButton->ReportingPlugin = source;
      break;
    }
  FReportButton->TemplateSourceIdentifier = QStringLiteral("0");
  // Whenever the report button calls this, the list's current report filter is copied into
  // dmForexaMain's report fields, so they match the period and product type of the list at that
  // moment; the bool parameter is never touched.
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
    // The menu is refilled every time it is about to open.
    connect(popup, &QMenu::aboutToShow, popup, [popup] { popup->Fill(); });
    btnList->setMenu(popup);
  } else {
    btnList->setEnabled(false);
  }

  // Period box actions go straight to the list; Run then shows the resulting period again.
  grpEndDate->OnFromChanged = [this](const QDate& ADate) { Run([this, ADate] { FList->SetDateFrom(ADate); }); };
  grpEndDate->OnToChanged = [this](const QDate& ADate) { Run([this, ADate] { FList->SetDateTo(ADate); }); };
  grpEndDate->OnMonthBack = [this] { Run([this] { FList->MonthBack(); }); };
  grpEndDate->OnMonthForward = [this] { Run([this] { FList->MonthForward(); }); };
  grpEndDate->OnWholeYear = [this] { Run([this] { FList->WholeYear(); }); };
  connect(cbDontShowCalced, &QCheckBox::toggled, this, [this](bool AChecked) {
    // Skipped while ShowFilters itself sets the check box.
    if (!FInDateProbChange)
      Run([this, AChecked] { FList->SetDontShowCalced(AChecked); });
  });
  connect(cbProdFilter, &QCheckBox::toggled, this, [this](bool AChecked) {
    if (!FInDateProbChange)
      Run([this, AChecked] { FList->SetProdFilter(AChecked); });
  });
  // With no item selected currentData is an invalid QVariant and toLongLong gives 0, so clearing
  // the combo sets product type 0.
  connect(dbdrProductType, &QComboBox::currentIndexChanged, this, [this] {
    if (!FInDateProbChange)
      Run([this] { FList->SetProductTypeID(dbdrProductType->currentData().toLongLong()); });
  });
  connect(btnNew, &QToolButton::clicked, this, [this] {
    Run([this] { FList->NewTrade(); });
    // Runs even when the command threw, so the grid focus follows whatever row is current.
    FocusCurrentRow(gvtblTrades, FList->Trades());
  });
  connect(btnCopy, &QToolButton::clicked, this, [this] {
    Run([this] {
      FList->CopyTrade();
      FList->Trades().Post();  // refused in a settled period: the copy stays for its end date to change
    });
    FocusCurrentRow(gvtblTrades, FList->Trades());
  });
  connect(btnDelete, &QToolButton::clicked, this, [this] { Run([this] { FList->DeleteTrades(); }); });
  // Copy depends only on a current row and an empty read-only reason, not on ACanEdit, so a row
  // that cannot be edited can still be copied; delete follows ACanEdit.
  FList->OnCanEditChanged = [this](bool ACanEdit) {
    btnCopy->setEnabled(FList->Trades().ActiveRecNo() >= 0 && FList->ReadOnlyReason().isEmpty());
    btnDelete->setEnabled(ACanEdit);
  };
  connect(btnPost, &QToolButton::clicked, this, [this] { Run([this] { FList->PostPending(); }); });
  connect(btnCancel, &QToolButton::clicked, this, [this] { Run([this] { FList->CancelPending(); }); });
  // Leaving a row that is not stored yet stores it, as a grid does.
  connect(gvtblTrades->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex&, const QModelIndex& APrevious) {
    // Only a move away from the very record holding the pending edit stores it; moving between
    // other rows while an edit is pending elsewhere does nothing.
    if (APrevious.isValid() && FList->HasPending() && APrevious.row() == FList->Trades().RecNo())
      Run([this] { FList->PostPending(); });
  });
  // Both wait for the list to report a current row through OnCanEditChanged.
  btnCopy->setEnabled(false);
  btnDelete->setEnabled(false);
  ApplyReadOnly();

  // The listener id is kept so the destructor can remove it; 0 means none was added.
  if (dmForexaMain)
    FImportListener = dmForexaMain->AddTradesImportedListener([this] { RefreshTrades(); });
}

// The listener is removed so a later import no longer calls RefreshTrades on a destroyed form. The
// grid is a child widget deleted by the base destructor, after FList and its trades are gone, so
// it is detached from the record set here first.
TfrmForexa::~TfrmForexa() {
  if (dmForexaMain && FImportListener)
    dmForexaMain->RemoveTradesImportedListener(FImportListener);
  gvtblTrades->SetRecordSet(nullptr);
}

void TfrmForexa::SetLanguage() {
  // The list's language is set first because every text below is read from the list's Lang.
  FList->SetLanguage(TCVBLang::ActiveLanguage());
  const TCVBLang& lang = FList->Lang();
  setWindowTitle(lang.Text(QStringLiteral("IDS_MenuTitle")));
  grpEndDate->SetTexts(lang, QStringLiteral("IDS_ENDDATEFILTER"));
  cbProdFilter->setText(lang.Text(QStringLiteral("IDS_PRODFILTER")));
  cbDontShowCalced->setText(lang.Text(QStringLiteral("IDS_HIDESETTLED")));
  btnNew->setText(lang.Text(QStringLiteral("IDS_NEW")));
  btnCopy->setText(lang.Text(QStringLiteral("IDS_COPY")));
  btnDelete->setText(lang.Text(QStringLiteral("IDS_DELETE")));
  btnPost->setText(lang.Text(QStringLiteral("IDS_SAVE")));
  btnCancel->setText(lang.Text(QStringLiteral("IDS_DISCARD")));
  btnList->setText(lang.Text(QStringLiteral("IDS_LIST")));
  // The tooltip explains a disabled list button, which happens only when no reporting source was
  // found.
  if (!btnList->isEnabled())
    btnList->setToolTip(lang.Text(QStringLiteral("IDS_NOLISTREPORTS")));
  gvtblTrades->RecordSetModel()->LanguageChanged();
  // The read-only label is set again together with the other texts.
  ApplyReadOnly();
}

// Disables only the writing buttons and never enables them again; with an empty reason it just
// hides the label, and btnList is left as it is.
void TfrmForexa::ApplyReadOnly() {
  const QString reason = FList->ReadOnlyReason();
  lblReadOnly->setText(reason);
  lblReadOnly->setVisible(!reason.isEmpty());
  if (reason.isEmpty()) return;
  for (QToolButton* button : {btnNew, btnCopy, btnDelete, btnPost, btnCancel}) button->setEnabled(false);
}

void TfrmForexa::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  // Runs on every show, not only the first.
  AfterShow();
}

void TfrmForexa::AfterShow() {
  Run([this] {
    FList->AfterShow();
    // Column delegates need the field indexes, which exist only once the trades have been read, so
    // they are created once, on the first show.
    if (!FShownOnce) {
      FShownOnce = true;
      dbdrProductType->setEnabled(cbProdFilter->isChecked());
      // Grid columns (known once the trades are read): list columns and the product types this module
      // settles.
      for (const QString& field : {QStringLiteral("ordertype"), QStringLiteral("sideid")})
        if (const int index = FList->Trades().IndexOfField(field); index >= 0)
          gvtblTrades->setItemDelegateForColumn(index, new TChoiceDelegate(FList->ValueList(field), gvtblTrades));
      // The product type column offers the choices LookupChoices returns from the list.
      if (const int index = FList->Trades().IndexOfField(QStringLiteral("producttypeid")); index >= 0)
        gvtblTrades->setItemDelegateForColumn(index, new TChoiceDelegate(FList->LookupChoices(QStringLiteral("producttypeid")), gvtblTrades));
    }
    ShowFilters();
    ApplyColumns();
  });
}

// Hides key columns, then each mode-dependent column the calc mode does not show. The pipwin
// column gets a read-only delegate unless the mode allows editing it; the view does not take
// ownership of delegates, so the replaced one is deleted only after the new one is in place, and
// deleting a null one does nothing.
void TfrmForexa::ApplyColumns() {
  const TQVRecordSet& trades = FList->Trades();
  const TCalcMode mode = FList->CalcMode();
  HideKeys(gvtblTrades, trades);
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
  // Raised while the controls are written so their change handlers skip and do not send the same
  // values back to the list.
  FInDateProbChange = true;
  grpEndDate->ShowPeriod(FList->Period());
  cbDontShowCalced->setChecked(FList->DontShowCalced());
  cbProdFilter->setChecked(FList->ProdFilter());
  dbdrProductType->setEnabled(FList->ProdFilter());
  // A product type of 0 or below, or one missing from the combo, leaves no item selected (index
  // -1).
  dbdrProductType->setCurrentIndex(FList->ProductTypeID() > 0 ? dbdrProductType->findData(FList->ProductTypeID()) : -1);
  FInDateProbChange = false;
}

// Re-reads the trades, for example after an import; errors are shown by Run.
void TfrmForexa::RefreshTrades() {
  Run([this] { FList->Trades().Refresh(); });
}

// Catches only Exception; anything else propagates and skips ShowFilters. After success or a shown
// error the filter controls are refreshed from the list.
void TfrmForexa::Run(const std::function<void()>& ACommand) {
  try {
    ACommand();
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  ShowFilters();
}
