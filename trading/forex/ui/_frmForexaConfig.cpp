/*
 * Builds the forex settings window: one tab with the pay record type and booking text, another
 * with the calc mode radio buttons and three grids (currencies, products, handlers) bound to
 * record sets of the owned TForexaConfig. Radio toggles go straight to CheckMode, and the config
 * answers through OnVisibilityChanged, on which ShowVisibility hides the PIP tabs and columns. The
 * pay type, booking text and real-date flag live only in the widgets until FormClose, called from
 * closeEvent or the destructor, copies them into FConfig and calls Close; FShown and FClosed let
 * that happen at most once and only after AfterShow loaded the values.
 */
#include "trading/forex/ui/_frmForexaConfig.h"

#include "trading/forex/_ForexaConfig.h"
#include "trading/shared/ChoiceDelegate.h"
#include "trading/shared/FormParts.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TradingForms;

namespace {
// Wraps one widget in a named group box with a vertical layout; the title is set in SetLanguage.
QGroupBox* Group(const QString& AName, QWidget* AContent, QWidget* AParent) {
  auto* group = new QGroupBox(AParent);
  group->setObjectName(AName);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(AContent);
  return group;
}
}  // namespace

const TPluginFormClass TfrmForexaConfig::ClassRef{
    "TfrmForexaConfig", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmForexaConfig(APlugin, AParent); }};

TfrmForexaConfig::TfrmForexaConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FConfig(std::make_unique<TForexaConfig>(HostDatabaseRef(), HostGlobalSettingsRef())) {
  setObjectName(QStringLiteral("frmForexaConfig"));
  pgMain = new QTabWidget(this);
  pgMain->setObjectName(QStringLiteral("pgMain"));

  // Page "Handelsergebnis".
  auto* resultPage = new QWidget(pgMain);
  grpResult = new QGroupBox(resultPage);
  lblPayType = new QLabel(grpResult);
  lblPmtDescr = new QLabel(grpResult);
  dbdrTradeWin = new QComboBox(grpResult);
  dbdrTradeWin->setObjectName(QStringLiteral("dbdrTradeWin"));
  // Item 0 with data 0 stands for no pay record type and is the fallback when the stored id is not
  // in the list.
  dbdrTradeWin->addItem(QString(), 0);
  for (const auto& choice : FConfig->PayRecordTypeChoices())
    dbdrTradeWin->addItem(choice.second, choice.first);
  edtPmtDescr = new QLineEdit(grpResult);
  edtPmtDescr->setObjectName(QStringLiteral("edtPmtDescr"));
  auto* resultForm = new QFormLayout(grpResult);
  resultForm->addRow(lblPayType, dbdrTradeWin);
  resultForm->addRow(lblPmtDescr, edtPmtDescr);
  auto* resultLayout = new QVBoxLayout(resultPage);
  resultLayout->addWidget(grpResult);
  resultLayout->addStretch();
  pgMain->addTab(resultPage, QString());

  // Page "Abrechnungs-Modus" with the PIP tables below.
  auto* modePage = new QWidget(pgMain);
  grpMode = new QGroupBox(modePage);
  rbNoPIP = new QRadioButton(grpMode);
  rbNoPIP->setObjectName(QStringLiteral("rbNoPIP"));
  rbPIPSimple = new QRadioButton(grpMode);
  rbPIPSimple->setObjectName(QStringLiteral("rbPIPSimple"));
  rbPIP = new QRadioButton(grpMode);
  rbPIP->setObjectName(QStringLiteral("rbPIP"));
  rbNoPIPCom = new QRadioButton(grpMode);
  rbNoPIPCom->setObjectName(QStringLiteral("rbNoPIPCom"));
  cbNoPRealDate = new QCheckBox(grpMode);
  cbNoPRealDate->setObjectName(QStringLiteral("cbNoPRealDate"));
  auto* modeLayout = new QVBoxLayout(grpMode);
  // The explicit initializer_list type is needed because radio buttons and a check box in one
  // braced list cannot be deduced to a single element type.
  for (QWidget* widget : std::initializer_list<QWidget*>{rbNoPIP, rbPIPSimple, rbPIP, rbNoPIPCom, cbNoPRealDate})
    modeLayout->addWidget(widget);

  pgPIPsettings = new QTabWidget(modePage);
  pgPIPsettings->setObjectName(QStringLiteral("pgPIPsettings"));
  gvCurrencies = NewGrid(QStringLiteral("gvCurrencies"), FConfig->CurrencySettings(), pgPIPsettings);
  grpPIPCalcFactor = Group(QStringLiteral("grpPIPCalcFactor"), gvCurrencies, pgPIPsettings);
  // Tab order 0 currencies, 1 products, 2 handlers is what setTabText and setTabVisible use by
  // index.
  pgPIPsettings->addTab(grpPIPCalcFactor, QString());
  gvProducts = NewGrid(QStringLiteral("gvProducts"), FConfig->ProductSettings(), pgPIPsettings);
  grpProducts = Group(QStringLiteral("grpProducts"), gvProducts, pgPIPsettings);
  pgPIPsettings->addTab(grpProducts, QString());
  auto* handlers = new QWidget(pgPIPsettings);
  btnAddHandler = NewButton(QStringLiteral("btnAddHandler"), handlers);
  btnDeleteHandler = NewButton(QStringLiteral("btnDeleteHandler"), handlers);
  gvHandlers = NewGrid(QStringLiteral("gvHandlers"), FConfig->HandlerSettings(), handlers);
  auto* handlerButtons = new QHBoxLayout;
  handlerButtons->addWidget(btnAddHandler);
  handlerButtons->addWidget(btnDeleteHandler);
  handlerButtons->addStretch();
  auto* handlerLayout = new QVBoxLayout(handlers);
  handlerLayout->addLayout(handlerButtons);
  handlerLayout->addWidget(gvHandlers);
  grpHandlers = Group(QStringLiteral("grpHandlers"), handlers, pgPIPsettings);
  pgPIPsettings->addTab(grpHandlers, QString());

  auto* modePageLayout = new QVBoxLayout(modePage);
  modePageLayout->addWidget(grpMode);
  modePageLayout->addWidget(pgPIPsettings, 1);
  pgMain->addTab(modePage, QString());

  lblReadOnly = new QLabel(this);
  lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
  lblReadOnly->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblReadOnly);
  layout->addWidget(pgMain);

  // toggled fires for the button turned off as well as the one turned on; acting only on AChecked
  // gives one CheckMode call per switch.
  const QList<QPair<QRadioButton*, TCalcMode>> radios{{rbNoPIP, cmNoPIP}, {rbPIPSimple, cmSimplePIP}, {rbPIP, cmPIP}, {rbNoPIPCom, cmNoPIPCom}};
  for (const auto& radio : radios)
    connect(radio.first, &QRadioButton::toggled, this, [this, mode = radio.second](bool AChecked) {
      if (AChecked)
        FConfig->CheckMode(mode);
    });
  // Cleared in the destructor so the config can no longer call into the form once it goes.
  FConfig->OnVisibilityChanged = [this] { ShowVisibility(); };
  connect(btnAddHandler, &QToolButton::clicked, this, [this] {
    // Handler rows are added and deleted directly on the config; an Exception is shown and the
    // form stays open.
    try {
      FConfig->AddHandlerSetting();
    } catch (const Exception& e) {
      ShowError(e.Message());
    }
  });
  connect(btnDeleteHandler, &QToolButton::clicked, this, [this] {
    try {
      FConfig->DeleteHandlerSetting();
    } catch (const Exception& e) {
      ShowError(e.Message());
    }
  });
  ApplyReadOnly();
}

TfrmForexaConfig::~TfrmForexaConfig() {
  // Stores the settings if the window was shown and not yet closed.
  FormClose();
  FConfig->OnVisibilityChanged = nullptr;
  // Grids are child widgets deleted after FConfig and its record sets are gone, so they are
  // detached here first.
  for (TQVGridView* grid : {gvCurrencies, gvProducts, gvHandlers})
    grid->SetRecordSet(nullptr);
}

void TfrmForexaConfig::SetLanguage() {
  // Texts are read from the config's Lang after its language is set.
  FConfig->SetLanguage(TCVBLang::ActiveLanguage());
  const TCVBLang& lang = FConfig->Lang();
  const auto text = [&lang](const char* AKey) { return lang.Text(QLatin1String(AKey)); };
  setWindowTitle(text("IDS_ConfigTitle"));
  pgMain->setTabText(0, text("IDS_PAGERESULT"));
  pgMain->setTabText(1, text("IDS_PAGEMODE"));
  grpResult->setTitle(text("IDS_GRPRESULT"));
  lblPayType->setText(text("IDS_PAYTYPE"));
  lblPmtDescr->setText(text("IDS_BOOKINGTEXT"));
  grpMode->setTitle(text("IDS_PAGEMODE"));
  rbNoPIP->setText(text("IDS_MODE0"));
  rbPIPSimple->setText(text("IDS_MODE1"));
  rbPIP->setText(text("IDS_MODE2"));
  rbNoPIPCom->setText(text("IDS_MODE3"));
  cbNoPRealDate->setText(text("IDS_NOPREALDATE"));
  pgPIPsettings->setTabText(0, text("IDS_PAGECURRENCIES"));
  pgPIPsettings->setTabText(1, text("IDS_PAGEPRODUCTS"));
  pgPIPsettings->setTabText(2, text("IDS_PAGEHANDLERS"));
  grpPIPCalcFactor->setTitle(text("IDS_GRPCURRENCIES"));
  grpProducts->setTitle(text("IDS_GRPPRODUCTS"));
  grpHandlers->setTitle(text("IDS_GRPHANDLERS"));
  btnAddHandler->setText(text("IDS_ADD"));
  btnDeleteHandler->setText(text("IDS_DELETE"));
  for (TQVGridView* grid : {gvCurrencies, gvProducts, gvHandlers})
    grid->RecordSetModel()->LanguageChanged();
  ApplyReadOnly();
}

// Disabling the two group boxes also disables the combo, line edit and radio buttons inside them;
// the grids are not included. With an empty reason only the label is hidden and nothing is enabled
// again.
void TfrmForexaConfig::ApplyReadOnly() {
  const QString reason = FConfig->ReadOnlyReason();
  lblReadOnly->setText(reason);
  lblReadOnly->setVisible(!reason.isEmpty());
  if (reason.isEmpty()) return;
  for (QWidget* control : std::initializer_list<QWidget*>{grpResult, grpMode, cbNoPRealDate, btnAddHandler, btnDeleteHandler})
    control->setEnabled(false);
}

void TfrmForexaConfig::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  // Unlike the trades list, the values are loaded on the first show only.
  if (!FShown) {
    FShown = true;
    AfterShow();
  }
}

// The stored settings into the controls; the visibility rules apply to the stored mode at once.
void TfrmForexaConfig::AfterShow() {
  // A failure to load is shown, but the controls are still set up from whatever FConfig holds.
  try {
    FConfig->AfterShow();
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  // Currency codes and names and product names are shown only; the booking modes as their texts.
  for (const QString& field : {QStringLiteral("code"), QStringLiteral("name")})
    if (const int index = FConfig->CurrencySettings().IndexOfField(field); index >= 0)
      gvCurrencies->setItemDelegateForColumn(index, new TReadOnlyDelegate(gvCurrencies));
  if (const int index = FConfig->ProductSettings().IndexOfField(QStringLiteral("descr")); index >= 0)
    gvProducts->setItemDelegateForColumn(index, new TReadOnlyDelegate(gvProducts));
  if (const int index = FConfig->ProductSettings().IndexOfField(QStringLiteral("bookingmode")); index >= 0)
    gvProducts->setItemDelegateForColumn(index, new TChoiceDelegate(FConfig->BookingModes(false), gvProducts));
  if (const int index = FConfig->HandlerSettings().IndexOfField(QStringLiteral("bookingmode")); index >= 0)
    gvHandlers->setItemDelegateForColumn(index, new TChoiceDelegate(FConfig->BookingModes(true), gvHandlers));
  HideKeys(gvCurrencies, FConfig->CurrencySettings());
  HideKeys(gvProducts, FConfig->ProductSettings());
  HideKeys(gvHandlers, FConfig->HandlerSettings());
  // For example a stored id that no combo item carries gives -1, so the blank item 0 is selected.
  const int payType = dbdrTradeWin->findData(FConfig->TradeWinPayTypeID);
  dbdrTradeWin->setCurrentIndex(payType >= 0 ? payType : 0);
  edtPmtDescr->setText(FConfig->PmtDescr);
  const QList<QPair<QRadioButton*, TCalcMode>> radios{{rbNoPIP, cmNoPIP}, {rbPIPSimple, cmSimplePIP}, {rbPIP, cmPIP}, {rbNoPIPCom, cmNoPIPCom}};
  for (const auto& radio : radios) {
    // The stored mode is set with signals blocked so it does not reach CheckMode as a user choice;
    // ShowVisibility is therefore called directly afterwards.
    const QSignalBlocker block(radio.first);
    radio.first->setChecked(FConfig->ModeChecked(radio.second));
  }
  cbNoPRealDate->setChecked(FConfig->NoPRealDate);
  ShowVisibility();
}

// PIPSettings hides the whole table area; CompanyPIP hides the currency tab and the companypip
// column of the product and handler grids. The real-date check stays disabled while the form is
// read-only, matching ApplyReadOnly.
void TfrmForexaConfig::ShowVisibility() {
  const TForexaConfig::TVisibility& visibility = FConfig->Visibility();
  pgPIPsettings->setVisible(visibility.PIPSettings);
  pgPIPsettings->setTabVisible(0, visibility.CompanyPIP);
  if (const int index = FConfig->ProductSettings().IndexOfField(QStringLiteral("companypip")); index >= 0)
    gvProducts->setColumnHidden(index, !visibility.CompanyPIP);
  if (const int index = FConfig->HandlerSettings().IndexOfField(QStringLiteral("companypip")); index >= 0)
    gvHandlers->setColumnHidden(index, !visibility.CompanyPIP);
  cbNoPRealDate->setEnabled(visibility.NoPRealDateEnabled && FConfig->ReadOnlyReason().isEmpty());
}

bool TfrmForexaConfig::HasPendingChanges() const {
  // The base form's own pending state is checked first.
  if (TPluginForm::HasPendingChanges()) return true;
  // Before the first show the widgets hold no stored values, after closing they are already
  // stored, and a read-only form stores nothing, so none of these count as pending.
  if (!FShown || FClosed || !FConfig->ReadOnlyReason().isEmpty()) return false;
  const int payType = dbdrTradeWin->findData(FConfig->TradeWinPayTypeID);
  // The combo is compared with the index AfterShow would pick, so a stored id missing from the
  // list with the blank item selected is not a change.
  return dbdrTradeWin->currentIndex() != (payType >= 0 ? payType : 0) || edtPmtDescr->text() != FConfig->PmtDescr ||
         cbNoPRealDate->isChecked() != FConfig->NoPRealDate;
}

// Copies the three values into FConfig without closing it; FormClose stores them later.
void TfrmForexaConfig::SaveFormData() {
  if (!FShown || FClosed) return;
  FConfig->TradeWinPayTypeID = dbdrTradeWin->currentData().toLongLong();
  FConfig->PmtDescr = edtPmtDescr->text();
  FConfig->NoPRealDate = cbNoPRealDate->isChecked();
}

void TfrmForexaConfig::DiscardChanges() {
  TPluginForm::DiscardChanges();
  // Puts the three controls back to FConfig's values, picking the combo index the same way
  // AfterShow does.
  const int payType = dbdrTradeWin->findData(FConfig->TradeWinPayTypeID);
  dbdrTradeWin->setCurrentIndex(payType >= 0 ? payType : 0);
  edtPmtDescr->setText(FConfig->PmtDescr);
  cbNoPRealDate->setChecked(FConfig->NoPRealDate);
}

void TfrmForexaConfig::closeEvent(QCloseEvent* AEvent) {
  // Settings are stored before the base class handles the close.
  FormClose();
  TPluginForm::closeEvent(AEvent);
}

void TfrmForexaConfig::FormClose() {
  if (FClosed || !FShown)
    return;
  // Set before Close, so even when Close throws neither closeEvent nor the destructor tries again.
  FClosed = true;
  // The widget values are taken over unconditionally, whether HasPendingChanges reported them or
  // not.
  FConfig->TradeWinPayTypeID = dbdrTradeWin->currentData().toLongLong();
  FConfig->PmtDescr = edtPmtDescr->text();
  FConfig->NoPRealDate = cbNoPRealDate->isChecked();
  try {
    FConfig->Close();
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
}
