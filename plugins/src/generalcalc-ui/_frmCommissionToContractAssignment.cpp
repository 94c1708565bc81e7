/*
 * Builds the commission-to-contract assignment widget shown inside a call-out pop-up, over a form
 * object (TfrmCommissionToContractAssignment or its list pop-up variant) that holds all state and
 * logic. Page 0 assigns a received commission. It has groups for contract, customer, period and
 * society, each with a state icon, a combo box and an apply button, plus the assigned commissions
 * list and a detail viewer. Page 1 lists available commissions with search options, and page 2 is
 * a notice label. User actions call the form through Guarded, and the form's OnChanged callback
 * runs ShowState, which rewrites every widget from the form's state.
 */
#include "plugins/src/generalcalc-ui/_frmCommissionToContractAssignment.h"

#include "plugins/src/generalcalc-ui/_CalvaneContractBookingsEditor.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVFieldCategories.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/SmallWidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using TForm = TfrmCommissionToContractAssignment;

TfrmCommissionToContractAssignmentWidget::TfrmCommissionToContractAssignmentWidget(TdmCalvaneMain& ADm, bool AListPopUp,
                                                                                   QWidget* AParent)
    : QWidget(nullptr),
      FForm(AListPopUp ? std::make_unique<TfrmCommissionListPopUp>(ADm) : std::make_unique<TForm>(ADm)),
      FDm(ADm),
      FListPopUp(AListPopUp) {
  // The pop-up is parented to AParent. This widget, built without a parent, is reparented into the
  // pop-up's layout below. AListPopUp chooses the form class above and hides the period group.
  FPopUp = new TCallOutPopup(AParent);
  FPopUp->setObjectName(AListPopUp ? QStringLiteral("frmCommissionListPopUp") : QStringLiteral("frmCommissionToContractAssignment"));
  auto* popUpLayout = new QVBoxLayout(FPopUp);
  popUpLayout->setContentsMargins(4, 4, 4, 4);
  popUpLayout->addWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FPages = new QStackedWidget(this);
  FPages->setObjectName(QStringLiteral("pgMain"));
  layout->addWidget(FPages);

  // A received commission.
  auto* commissionPage = new QWidget(FPages);
  auto* columns = new QHBoxLayout(commissionPage);
  auto* left = new QVBoxLayout;
  columns->addLayout(left, 1);
  // MakeGroup registers each group's widgets under its group key; the left column stacks them in
  // the order of the loop below.
  QGroupBox* contract = MakeGroup(TForm::grContract, QStringLiteral("grpContract"), commissionPage);
  QGroupBox* customer = MakeGroup(TForm::grCustomer, QStringLiteral("grpCustomer"), commissionPage);
  QGroupBox* period = MakeGroup(TForm::grPeriod, QStringLiteral("grpPeriod"), commissionPage);
  QGroupBox* society = MakeGroup(TForm::grSociety, QStringLiteral("grpSociety"), commissionPage);
  for (QGroupBox* group : {contract, customer, period, society})
    left->addWidget(group);
  left->addStretch(1);
  auto* contractButtons = new QHBoxLayout;
  FOnlySociety = new QCheckBox(contract);
  FOnlySociety->setObjectName(QStringLiteral("cbOnlySociety"));
  FEditContract = new QPushButton(contract);
  FEditContract->setObjectName(QStringLiteral("btnEditContract"));
  FCreateContract = new QPushButton(contract);
  FCreateContract->setObjectName(QStringLiteral("btnCreateContract"));
  FAddContractMenu = new QMenu(FCreateContract);
  FCreateContract->setMenu(FAddContractMenu);
  contractButtons->addWidget(FOnlySociety);
  contractButtons->addStretch(1);
  contractButtons->addWidget(FEditContract);
  contractButtons->addWidget(FCreateContract);
  // Row 2 of the group's grid, below MakeGroup's rows 0 and 1, spans all four columns; the cast
  // holds because MakeGroup gives every group a QGridLayout.
  static_cast<QGridLayout*>(contract->layout())->addLayout(contractButtons, 2, 0, 1, 4);
  connect(FOnlySociety, &QCheckBox::clicked, this, [this](bool AOn) { Guarded([&] { FForm->SetOnlySociety(AOn); }); });
  connect(FEditContract, &QPushButton::clicked, this, [this] { Guarded([this] { FForm->EditContract(); }); });
  // The menu is rebuilt each time it opens, so its entries come from the calculation engine plugin
  // at that moment; without the plugin it stays empty.
  connect(FAddContractMenu, &QMenu::aboutToShow, this, [this] {
    FAddContractMenu->clear();
    const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
    if (engine)
      engine->FillProductsPopUp(FAddContractMenu, [this](QAction* AAction) {
        // The action's data is passed to AddContract as a 64-bit number.
        Guarded([&] { FForm->AddContract(AAction->data().toLongLong()); });
      });
  });
  for (QGroupBox* group : {customer, society}) {
    // Only customer and society get an add button, and the group pointer decides which kind it
    // stands for.
    const TGroup kind = group == customer ? TForm::grCustomer : TForm::grSociety;
    auto* add = new QPushButton(group);
    add->setObjectName(kind == TForm::grCustomer ? QStringLiteral("btnAddAddress") : QStringLiteral("btnAddSociety"));
    FAddAddress.insert(kind, add);
    static_cast<QGridLayout*>(group->layout())->addWidget(add, 2, 3);
    connect(add, &QPushButton::clicked, this, [this, kind] { Guarded([&] { FForm->AddAddress(kind); }); });
  }
  auto* periodButtons = new QHBoxLayout;
  FAddValid = new QPushButton(period);
  FAddValid->setObjectName(QStringLiteral("btnAddValidException"));
  FAddDiff = new QPushButton(period);
  FAddDiff->setObjectName(QStringLiteral("btnAddDiffAsException"));
  periodButtons->addStretch(1);
  periodButtons->addWidget(FAddValid);
  periodButtons->addWidget(FAddDiff);
  static_cast<QGridLayout*>(period->layout())->addLayout(periodButtons, 2, 0, 1, 4);
  connect(FAddValid, &QPushButton::clicked, this, [this] { Guarded([this] { FForm->AddValidException(); }); });
  connect(FAddDiff, &QPushButton::clicked, this, [this] { Guarded([this] { FForm->AddDiffAsException(); }); });
  // The list pop-up hides the period group, but its widgets are still built and refreshed by
  // ShowState.
  if (FListPopUp)
    period->hide();

  auto* right = new QVBoxLayout;
  columns->addLayout(right, 1);
  FAssignedGroup = new QGroupBox(commissionPage);
  FAssignedGroup->setObjectName(QStringLiteral("grpAssignedCommissions"));
  auto* assignedLayout = new QVBoxLayout(FAssignedGroup);
  FAssignedList = new QTreeWidget(FAssignedGroup);
  FAssignedList->setObjectName(QStringLiteral("lvAssignedCommissions"));
  FAssignedList->setRootIsDecorated(false);
  FAssignedList->setColumnCount(3);
  FAssignedList->setMaximumHeight(110);
  assignedLayout->addWidget(FAssignedList);
  FAssignedGroup->hide();
  // Ignored while ShowState refills the list, whose clear and setCurrentItem calls would otherwise
  // report a selection back to the form.
  connect(FAssignedList, &QTreeWidget::currentItemChanged, this, [this] {
    if (!FShowing)
      Guarded([this] { FForm->SelectAssigned(FAssignedList->indexOfTopLevelItem(FAssignedList->currentItem())); });
  });
  FDetailsGroup = new QGroupBox(commissionPage);
  FDetailsGroup->setObjectName(QStringLiteral("grpComDetails"));
  auto* detailsLayout = new QVBoxLayout(FDetailsGroup);
  FDetails = new TQVDetailViewer(FDetailsGroup);
  FDetails->setObjectName(QStringLiteral("dvCommission"));
  FDetails->PostImmediately = true;
  if (IMainInterface* main = HostMainInterface())
    FDetails->SetFormatSettings(main->FormatSettings());
  auto* detailsScroll = new QScrollArea(FDetailsGroup);
  detailsScroll->setWidgetResizable(true);
  detailsScroll->setFrameShape(QFrame::NoFrame);
  detailsScroll->setWidget(FDetails);
  detailsScroll->setMinimumWidth(360);
  detailsLayout->addWidget(detailsScroll);
  right->addWidget(FAssignedGroup);
  right->addWidget(FDetailsGroup, 1);
  FPages->addWidget(commissionPage);

  // An expectation without received commission.
  auto* forecastPage = new QWidget(FPages);
  auto* forecast = new QHBoxLayout(forecastPage);
  FAvailableGroup = new QGroupBox(forecastPage);
  auto* availableLayout = new QVBoxLayout(FAvailableGroup);
  FAvailable = new TQVGridView(FAvailableGroup);
  FAvailable->setObjectName(QStringLiteral("gvCommissions"));
  FAvailable->SetRecordSet(&FForm->AvailableCommissions());
  FAvailable->SetColumns({"valdate", "periodfrom", "pnumber", "customername", "societyname", "descr", "amountincome", "calcpassid"});
  // Rows can be selected in ranges; a double click or the assign button calls AssignCommission.
  FAvailable->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FAvailable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FAvailable->SetNavigatorVisible(true);
  FAvailable->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
  if (IMainInterface* main = HostMainInterface())
    FAvailable->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  FAvailable->setMinimumSize(520, 220);
  availableLayout->addWidget(FAvailable);
  connect(FAvailable, &QAbstractItemView::doubleClicked, this, [this] { Guarded([this] { FForm->AssignCommission(); }); });
  forecast->addWidget(FAvailableGroup, 1);
  FSearchGroup = new QGroupBox(forecastPage);
  auto* search = new QVBoxLayout(FSearchGroup);
  // Indexed by TSearchOption value, so the five names must stay in option order up to soCount;
  // SetLanguage keeps a second array in the same order.
  const char* searchNames[] = {"cbSearchCustomer", "cbSearchSociety", "cbSearchContractNo", "cbSearchHideAssigned", "cbSearchCurrentPeriod"};
  for (int option = 0; option < TForm::soCount; ++option) {
    auto* box = new QCheckBox(FSearchGroup);
    box->setObjectName(QLatin1String(searchNames[option]));
    // Each box starts from the form's current option, and a click writes the new state back.
    box->setChecked(FForm->SearchOption(TForm::TSearchOption(option)));
    FSearchOptions.insert(option, box);
    search->addWidget(box);
    connect(box, &QCheckBox::clicked, this,
            [this, option](bool AOn) { Guarded([&] { FForm->SetSearchOption(TForm::TSearchOption(option), AOn); }); });
  }
  search->addStretch(1);
  FAssign = new QPushButton(FSearchGroup);
  FAssign->setObjectName(QStringLiteral("btnAssignCommission"));
  FOpenContract = new QPushButton(FSearchGroup);
  FOpenContract->setObjectName(QStringLiteral("bntOpenContract"));
  FDeleteForecast = new QPushButton(FSearchGroup);
  FDeleteForecast->setObjectName(QStringLiteral("btnDeleteForecast"));
  for (QPushButton* button : {FAssign, FOpenContract, FDeleteForecast})
    search->addWidget(button);
  connect(FAssign, &QPushButton::clicked, this, [this] { Guarded([this] { FForm->AssignCommission(); }); });
  connect(FOpenContract, &QPushButton::clicked, this, [this] { Guarded([this] { FForm->OpenContract(); }); });
  connect(FDeleteForecast, &QPushButton::clicked, this, [this] { Guarded([this] { FForm->DeleteForecast(); }); });
  forecast->addWidget(FSearchGroup);
  FPages->addWidget(forecastPage);

  // ShowState picks the page by the index the form returns: 0 is the commission page, 1 the
  // forecast page and 2 this notice, following the addWidget order.
  FNoSettings = new QLabel(FPages);
  FNoSettings->setAlignment(Qt::AlignCenter);
  FPages->addWidget(FNoSettings);

  // Lets eventFilter tell the form when the pop-up is shown or activated.
  FPopUp->installEventFilter(this);
  // The form triggers every refresh through OnChanged, and OnClose hides the pop-up.
  FForm->OnChanged = [this] { ShowState(); };
  FForm->OnClose = [this] { PostHidePopUp(); };
  SetLanguage();
}

TfrmCommissionToContractAssignmentWidget::~TfrmCommissionToContractAssignmentWidget() {
  // Callbacks are cleared and the views detached first. FForm, whose record set FAvailable shows,
  // is destroyed before the QWidget base deletes the child views.
  FForm->OnChanged = nullptr;
  FForm->OnClose = nullptr;
  FDetails->SetRecordSet(nullptr);
  FAvailable->SetRecordSet(nullptr);
}

// Lays out rows 0 and 1 of a group's grid: the search title and line edit (left out for the period
// group), then the state icon, combo box and apply button; callers add row 2. Every widget is
// stored under AGroup so ShowState and SetLanguage can reach it.
QGroupBox* TfrmCommissionToContractAssignmentWidget::MakeGroup(TGroup AGroup, const QString& AName, QWidget* AParent) {
  auto* group = new QGroupBox(AParent);
  group->setObjectName(AName);
  FGroups.insert(AGroup, group);
  auto* grid = new QGridLayout(group);
  auto* state = new QLabel(group);
  FStates.insert(AGroup, state);
  auto* edit = new QComboBox(group);
  edit->setMinimumWidth(260);
  FEdits.insert(AGroup, edit);
  auto* apply = new QToolButton(group);
  apply->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FApply.insert(AGroup, apply);
  if (AGroup != TForm::grPeriod) {
    auto* title = new QLabel(group);
    auto* search = new QLineEdit(group);
    FSearchTitles.insert(AGroup, title);
    FSearches.insert(AGroup, search);
    grid->addWidget(title, 0, 0);
    grid->addWidget(search, 0, 1, 1, 3);
    // The search runs only on Enter, with the text as typed.
    connect(search, &QLineEdit::returnPressed, this, [this, AGroup, search] { Guarded([&] { FForm->Search(AGroup, search->text()); }); });
  }
  grid->addWidget(state, 1, 0);
  grid->addWidget(edit, 1, 1, 1, 2);
  grid->addWidget(apply, 1, 3);
  grid->setColumnStretch(1, 1);
  // Period entries carry a floating value and the other groups a record id. ShowState runs
  // afterwards whether the call succeeded or not, so the combo shows the form's actual choice.
  connect(edit, &QComboBox::activated, this, [this, AGroup, edit](int AIndex) {
    Guarded([&] {
      if (AGroup == TForm::grPeriod)
        FForm->SetExpectedPeriod(edit->itemData(AIndex).toDouble());
      else
        FForm->SetEdit(AGroup, edit->itemData(AIndex).toLongLong());
    });
    ShowState();
  });
  connect(apply, &QToolButton::clicked, this, [this, AGroup] { Guarded([&] { FForm->Apply(AGroup); }); });
  return group;
}

// EAbort is swallowed silently. Any other Exception is shown as an error message when the host
// interface exists, and other exception types pass through.
void TfrmCommissionToContractAssignmentWidget::Guarded(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, e.Message());
  }
}

// The form gets the record set first. The detail viewer is then bound to it, limited to the
// controlling fields when that category exists, and relabelled.
void TfrmCommissionToContractAssignmentWidget::SetCommissionRS(TQVRecordSet* ARecordSet) {
  FForm->SetCommissionRS(ARecordSet);
  FDetails->SetRecordSet(ARecordSet);
  // The fields of the controlling area of the commissions' field settings.
  if (const TQVFieldCategory* controlling =
          FDm.QVFieldCategories ? FDm.QVFieldCategories->CategoryByIdentifier(TdmCalvaneMain::CommissionControllingCategory) : nullptr)
    FDetails->SetFieldsByCategory(*controlling);
  // A caption is the module text for "fld." plus the field name. An empty result, or the key
  // itself returned unchanged, keeps the original caption; for example "valdate" falls back unless
  // "fld.valdate" has a text.
  FDetails->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("fld.") + AField;
    const QString text = FDm.GetText(key);
    return text.isEmpty() || text == key ? ACaption : text;
  };
  FDetails->LanguageChanged();
}

void TfrmCommissionToContractAssignmentWidget::SetLanguage() {
  // Every text here comes from the form's Text lookup.
  const auto text = [this](const char* AKey) { return FForm->Text(QLatin1String(AKey)); };
  FPopUp->setWindowTitle(text("frmCommissionToContractAssignment"));
  FSearchTitles[TForm::grContract]->setText(text("lblContractSearchTitle"));
  FSearchTitles[TForm::grCustomer]->setText(text("lblCustomerSearchTitle"));
  FSearchTitles[TForm::grSociety]->setText(text("lblSocietySearchTitle"));
  FEditContract->setText(text("btnEditContract"));
  FCreateContract->setText(text("btnCreateContract"));
  FAddValid->setText(text("btnAddValidException"));
  FAddAddress[TForm::grCustomer]->setText(text("btnAddAddress"));
  FAddAddress[TForm::grSociety]->setText(text("btnAddSociety"));
  FAddDiff->setText(text("btnAddDiffAsException"));
  FAssignedGroup->setTitle(text("grpAssignedCommissions"));
  FAssignedList->setHeaderLabels({text("colAssignedPeriod"), text("colAssignedType"), text("colAssignedAmount")});
  FAvailableGroup->setTitle(text("grpAvailableCommissions"));
  FSearchGroup->setTitle(text("grpSearchCommission"));
  const char* searchKeys[] = {"cbSearchCustomer", "cbSearchSociety", "cbSearchContractNo", "cbSearchHideAssigned", "cbSearchCurrentPeriod"};
  for (int option = 0; option < TForm::soCount; ++option)
    FSearchOptions[option]->setText(text(searchKeys[option]));
  FAssign->setText(text("btnAssignCommission"));
  FOpenContract->setText(text("btnEditContract"));
  FDeleteForecast->setText(text("btnDeleteForecast"));
  FNoSettings->setText(text("lblNoSettings"));
  FAvailable->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("fld.") + AField;
    const QString caption = FDm.GetText(key);
    return caption.isEmpty() || caption == key ? ACaption : caption;
  };
  FAvailable->RecordSetModel()->LanguageChanged();
  // Runs last, because it builds the group titles and apply button texts from the same text
  // source.
  ShowState();
}

// Rebuilds one group's combo box from the form. The period group lists the expected periods and
// selects the form's period by value. The other groups list the rows of the customers, societies
// or contracts record set and select the form's chosen id; an inactive record set gives no rows.
void TfrmCommissionToContractAssignmentWidget::FillLookup(TGroup AGroup) {
  QComboBox* edit = FEdits[AGroup];
  edit->clear();
  if (AGroup == TForm::grPeriod) {
    for (const TForm::TPeriodEntry& entry : FForm->ExpectedPeriods())
      edit->addItem(entry.Text, entry.Value);
    // findData gives -1 when the period is not among the entries, which leaves the combo with no
    // selection.
    edit->setCurrentIndex(edit->findData(FForm->ExpectedPeriod()));
    return;
  }
  TQVRecordSet& rows = AGroup == TForm::grCustomer ? FForm->Customers() : AGroup == TForm::grSociety ? FForm->Societies() : FForm->Contracts();
  bool listed = false;
  const qint64 chosen = FForm->Edit(AGroup);
  for (int i = 0; rows.Active() && i < rows.RecordCount(); ++i) {
    // A row without a usable id is listed under -1.
    const qint64 id = VarToInt64Def(rows.Value(i, QStringLiteral("id")), -1);
    QString caption = AGroup == TForm::grContract ? rows.Value(i, QStringLiteral("pnumber")).toString() : TAdrivoPlugin::GetAddressCaption(id);
    // A contract shows its number with the product text in brackets; for example number 4711 and
    // product "Life" give "4711 (Life)", and an empty product text leaves the bare number.
    if (AGroup == TForm::grContract)
      if (const QString product = rows.DisplayText(i, QStringLiteral("prtypeid")); !product.isEmpty())
        caption += QStringLiteral(" (") + product + u')';
    edit->addItem(caption, id);
    listed = listed || id == chosen;
  }
  // A chosen id missing from the rows is appended so the combo can still show it, as the bare id
  // for contracts and as the caption for addresses. Ids of 0 or less add nothing.
  if (chosen > 0 && !listed)
    edit->addItem(AGroup == TForm::grContract ? QString::number(chosen) : TAdrivoPlugin::GetAddressCaption(chosen), chosen);
  edit->setCurrentIndex(edit->findData(chosen));
}

// Rewrites every widget from the form's state. FShowing stays true for the whole call, so the
// signals fired while refilling the assigned list are not sent back to the form.
void TfrmCommissionToContractAssignmentWidget::ShowState() {
  FShowing = true;
  const TForm& form = *FForm;
  FPages->setCurrentIndex(form.Page());
  // A title is the text plus the form's info after two spaces, so "Contract" with info "4711"
  // gives "Contract  4711"; with no info the plain text stays.
  const auto title = [this](const char* AKey, const QString& AInfo) {
    const QString caption = FForm->Text(QLatin1String(AKey));
    return AInfo.isEmpty() ? caption : caption + QStringLiteral("  ") + AInfo;
  };
  FGroups[TForm::grContract]->setTitle(title("grpContract", form.GroupInfo(TForm::grContract)));
  FGroups[TForm::grCustomer]->setTitle(title("grpCustomer", form.GroupInfo(TForm::grCustomer)));
  FGroups[TForm::grSociety]->setTitle(title("grpSociety", form.GroupInfo(TForm::grSociety)));
  FGroups[TForm::grPeriod]->setTitle(title("grpPeriod", form.GroupInfo(TForm::grPeriod)));
  // grCount, one past the last group, is the index the form uses for the details info.
  FDetailsGroup->setTitle(title("grpComDetails", form.GroupInfo(TForm::grCount)));
  FOnlySociety->setText(form.OnlySocietyCaption());
  for (int g = 0; g < TForm::grCount; ++g) {
    const TGroup group = TGroup(g);
    FillLookup(group);
    // Taken switches the apply button's icon, text and tooltip together, and sets the state icon
    // to the apply mark or the question mark.
    const bool taken = form.Taken(group);
    QToolButton* apply = FApply[group];
    const QString hint = FForm->Text(taken ? QStringLiteral("BTN_GUESSED") : QStringLiteral("BTN_NOTGUESSED"));
    apply->setToolTip(hint);
    apply->setText(hint);
    apply->setIcon(style()->standardIcon(taken ? QStyle::SP_ArrowBack : QStyle::SP_DialogApplyButton));
    apply->setEnabled(form.GroupEnabled(group));
    FStates[group]->setPixmap(style()->standardIcon(taken ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxQuestion).pixmap(16, 16));
    FEdits[group]->setEnabled(form.EditEnabled(group));
    // The period group has no search edit or title, so value() returns null and these steps are
    // skipped for it.
    if (QLineEdit* search = FSearches.value(group)) {
      search->setText(form.SearchText(group));
      search->setEnabled(form.EditEnabled(group));
    }
    if (QLabel* searchTitle = FSearchTitles.value(group))
      searchTitle->setEnabled(form.EditEnabled(group));
  }
  // The whole contract group is enabled or disabled as one, after its child widgets have their own
  // states.
  FGroups[TForm::grContract]->setEnabled(form.GroupEnabled(TForm::grContract));
  // A booked commission keeps its amounts, dates and contract here as in the list.
  const bool booked = form.BookedPass() > 0;
  // Each listed field is read-only for a booked commission and editable again otherwise, while
  // calcpassid stays read-only in every case.
  for (const QString& field : TCalvaneContractBookingsEditor::BookedLockedFields())
    FDetails->SetFieldReadOnly(field, booked);
  FDetails->SetFieldReadOnly(QStringLiteral("calcpassid"), true);
  FOnlySociety->setChecked(form.OnlySociety());
  FOnlySociety->setEnabled(form.EditEnabled(TForm::grContract));
  // A new contract needs a customer, so the menu button stays off until the customer group has an
  // id above 0.
  FCreateContract->setEnabled(form.EditEnabled(TForm::grContract) && form.Edit(TForm::grCustomer) > 0);
  FEditContract->setEnabled(form.Edit(TForm::grContract) > 0);
  FAddValid->setEnabled(form.CanAddValidException() && form.ContractDBID() > 0);
  FAddDiff->setEnabled(form.CanAddDiffAsException());
  for (auto it = FAddAddress.constBegin(); it != FAddAddress.constEnd(); ++it)
    it.value()->setEnabled(form.EditEnabled(TGroup(it.key())));
  FAssignedGroup->setVisible(form.AssignedVisible());
  FAssignedGroup->setTitle(title("grpAssignedCommissions", form.AssignedInfo()));
  FAssignedList->clear();
  for (const TForm::TAssignedLine& line : form.AssignedLines())
    FAssignedList->addTopLevelItem(new QTreeWidgetItem(QStringList{line.Period, line.Type, line.Amount}));
  // The first assigned line becomes current without reporting back to the form, because FShowing
  // is still true.
  if (FAssignedList->topLevelItemCount() > 0)
    FAssignedList->setCurrentItem(FAssignedList->topLevelItem(0));
  for (int option = 0; option < TForm::soCount; ++option)
    FSearchOptions[option]->setChecked(form.SearchOption(TForm::TSearchOption(option)));
  // Reset last so user selections in the assigned list reach the form again.
  FShowing = false;
}

void TfrmCommissionToContractAssignmentWidget::ShowAsPopUp(QWidget* AOwnerControl, TCommissionAssignmentItem* AItem) {
  // The pop-up opens even when the form raised an error, which Guarded has already shown.
  Guarded([&] { FForm->ShowItem(AItem); });
  FPopUp->ShowAt(AOwnerControl);
}

void TfrmCommissionToContractAssignmentWidget::ShowAsPopUp(QWidget* AOwnerControl, int ARecNo) {
  Guarded([&] { FForm->ShowRow(ARecNo); });
  // Refreshes the widgets directly after selecting the row, before the pop-up opens.
  ShowState();
  FPopUp->ShowAt(AOwnerControl);
}

// Used as the form's OnClose handler; hides the pop-up at once.
void TfrmCommissionToContractAssignmentWidget::PostHidePopUp() { FPopUp->hide(); }

bool TfrmCommissionToContractAssignmentWidget::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Each Show and each WindowActivate of the pop-up tells the form it is active; the event always
  // passes on to QWidget's filter.
  if (AWatched == FPopUp && (AEvent->type() == QEvent::WindowActivate || AEvent->type() == QEvent::Show))
    Guarded([this] { FForm->Activated(); });
  return QWidget::eventFilter(AWatched, AEvent);
}
