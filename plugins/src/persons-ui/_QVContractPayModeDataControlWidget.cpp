/*
 * Builds the screen for the pay-mode data control on top of the control's inner form (FForm). The
 * screen has a pay-model row (manual-model check box, pay-model list, an edit for the contract's
 * paymentmodid, and a period list with its "..." menu), the net and gross premium of the period, a
 * foldable group holding the premium-part editor, and the expected-commissions grid. User actions
 * go straight to methods of the form. The form's Changed signal runs ShowForm, which rewrites
 * every widget from the form while FShowing is set, so the widgets' own signals write nothing
 * back. The form runs its add-period dialog through OnExecuteAddPeriodDialog, which points into
 * this widget until the destructor clears it.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControlWidget.h"

#include "plugins/src/persons-ui/_CVBPremiumAmountPartControlWidget.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialogWidget.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlCallOutFormWidget.h"
#include "plugins/src/persons-ui/_QVContractPayModeExpectedCommissionsSource.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/SmallWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

namespace {
// Draws the rows of deleted payments struck out.
class TStruckOutDelegate : public QStyledItemDelegate {
public:
  // FForm is held by reference, so the form must outlive the grid that owns this delegate.
  TStruckOutDelegate(TQVContractPayModeDataControlForm& AForm, QObject* AParent) : QStyledItemDelegate(AParent), FForm(AForm) {}

protected:
  // The form is asked row by row at paint time, so a row it marks deleted is struck out at the
  // next repaint without a model reset.
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    if (FForm.IsRowDeleted(AIndex.row())) AOption->font.setStrikeOut(true);
  }

private:
  TQVContractPayModeDataControlForm& FForm;
};
}  // namespace

// Members are initialized in declaration order. That order puts FExpected before FGrid, which it
// parents, and FSource before FModel, which shows it. Reordering the header's fields would hand
// uninitialized pointers to these constructors.
TQVContractPayModeDataControlWidget::TQVContractPayModeDataControlWidget(TQVContractPayModeDataControl* AControl, QWidget* AParent)
    : QWidget(AParent), FControl(AControl), FForm(AControl->UIForm()), FManualPayModel(new QCheckBox(this)), FPaymentModels(new QComboBox(this)),
      FPayModeHolder(new QWidget(this)), FPeriodLabel(new QLabel(this)), FPeriod(new QComboBox(this)), FPeriodsButton(new QToolButton(this)),
      FAmountLabel(new QLabel(this)), FAmount(new TCurrencyEdit(this)), FAmountGrossLabel(new QLabel(this)), FAmountGross(new TCurrencyEdit(this)),
      FPremiumParts(new TFoldableGroupBox(QString(), this)), FExpected(new QGroupBox(this)), FGrid(new QTableView(FExpected)),
      FSource(new TQVContractPayModeExpectedCommissionsSource(&AControl->UIForm(), this)), FModel(new TQVDataSourceModel(FSource, this)),
      FGridMenu(new QMenu(this)) {
  setObjectName(QStringLiteral("TQVContractPayModeDataControl"));
  FManualPayModel->setObjectName(QStringLiteral("cbManualPayModel"));
  FPaymentModels->setObjectName(QStringLiteral("edtPaymentModels"));
  FPeriod->setObjectName(QStringLiteral("edtPeriod"));
  FPeriodsButton->setObjectName(QStringLiteral("btnPeriods"));
  FAmount->setObjectName(QStringLiteral("edtPeriodAmount"));
  FAmountGross->setObjectName(QStringLiteral("edtPeriodAmountGross"));
  FPremiumParts->setObjectName(QStringLiteral("pblPremiumParts"));
  FExpected->setObjectName(QStringLiteral("grpExpecredCommissions"));
  FGrid->setObjectName(QStringLiteral("gvExpectedCommissions"));
  // The pay-model row.
  auto* top = new QHBoxLayout;
  // The holder gets an empty layout now; ShowFieldEdit later adds the paymentmodid edit to it,
  // once the contract record set turns out to have that field.
  new QHBoxLayout(FPayModeHolder);
  FPayModeHolder->layout()->setContentsMargins(0, 0, 0, 0);
  top->addWidget(FManualPayModel);
  top->addWidget(FPaymentModels, 1);
  top->addWidget(FPayModeHolder, 1);
  top->addWidget(FPeriodLabel);
  top->addWidget(FPeriod, 1);
  top->addWidget(FPeriodsButton);
  FPeriodsButton->setText(QStringLiteral("..."));
  // InstantPopup makes a click open the menu at once; the button has no command of its own.
  FPeriodsButton->setPopupMode(QToolButton::InstantPopup);
  auto* periods = new QMenu(FPeriodsButton);
  // The three actions start without text; ShowForm sets their texts in the form's language on each
  // change.
  FAddException = periods->addAction(QString(), this, [this] { FForm.AddException(); });
  FDeleteException = periods->addAction(QString(), this, [this] { FForm.DeleteException(); });
  periods->addSeparator();
  FApplyPremium = periods->addAction(QString(), this, [this] { FForm.ApplyPremiumFromInvoices(); });
  FAddException->setObjectName(QStringLiteral("mnuAddException"));
  FDeleteException->setObjectName(QStringLiteral("mnuDeleteException"));
  FApplyPremium->setObjectName(QStringLiteral("mnuApplyPremiumFromInvoices"));
  FPeriodsButton->setMenu(periods);
  // clicked, unlike toggled, is not emitted by setChecked, so ShowForm's update of the box never
  // comes back here as a user choice.
  connect(FManualPayModel, &QCheckBox::clicked, this, [this](bool AChecked) { FForm.SetManualPayModelChecked(AChecked); });
  // activated fires only on a user choice, not on setCurrentIndex. Picking the leading empty entry
  // passes the id 0 that ShowForm stores for it.
  connect(FPaymentModels, &QComboBox::activated, this, [this](int AIndex) { FForm.ChoosePaymentModel(FPaymentModels->itemData(AIndex).toLongLong()); });
  connect(FPeriod, &QComboBox::activated, this, [this](int AIndex) { FForm.SelectPeriod(AIndex); });

  // The period's premium.
  auto* premium = new TFlowLayout(nullptr, 6);
  // Each label sits above its edit in a margin-free panel; the flow layout then places the two
  // panels side by side or wraps them.
  for (auto [label, edit] : {std::pair{FAmountLabel, FAmount}, std::pair{FAmountGrossLabel, FAmountGross}}) {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label);
    column->addWidget(edit);
    label->setBuddy(edit);  // names the amount in a refusal
    premium->addWidget(panel);
  }
  // editingFinished fires on Return or on focus loss. The guard drops the signal while ShowForm
  // fills the edit, for read-only edits and for text the edit does not accept, so the form is only
  // given valid amounts of the matching type.
  for (TContractAmountPartValueType type : {apvNetto, apvGross}) {
    TCurrencyEdit* edit = PeriodAmountEdit(type);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, type] {
      if (!FShowing && !edit->isReadOnly() && edit->IsValid()) FForm.EditPeriodAmount(type, edit->Value());
    });
  }

  // The premium parts.
  FPartEditor = new TCVBPremiumAmountPartControlWidget(&FForm.PremiumAmountPartControl());
  // The static_cast relies on every call-out form handed to this factory being a
  // TQVContractPayModeDataControlCallOutForm.
  FPartEditor->SetCallOutWidgetFactory([](TCustomPremiumAmountPartCallOutForm* AForm, QWidget* AParent) -> QWidget* {
    return new TQVContractPayModeDataControlCallOutFormWidget(static_cast<TQVContractPayModeDataControlCallOutForm*>(AForm), AParent);
  });
  auto* scroll = new QScrollArea(FPremiumParts->Content());
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(FPartEditor);
  auto* partsLayout = new QVBoxLayout(FPremiumParts->Content());
  partsLayout->setContentsMargins(0, 0, 0, 0);
  partsLayout->addWidget(scroll);

  // The expected commissions.
  FGrid->setModel(FModel);
  // Parented to the grid, so the delegate is deleted with it.
  FGrid->setItemDelegate(new TStruckOutDelegate(FForm, FGrid));
  FGrid->verticalHeader()->hide();
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  FModel->OnError = [](const QString&) {};  // the form has shown the refusal
  // The menu is rebuilt on each request, so its entries and enabled states fit the focused row at
  // that moment. The position arrives in viewport coordinates and is mapped to screen coordinates
  // for popup.
  connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) { GridPopupMenu()->popup(FGrid->viewport()->mapToGlobal(APos)); });
  FExpected->setObjectName(QStringLiteral("grpExpecredCommissions"));
  auto* grid = new QVBoxLayout(FExpected);
  grid->addWidget(FGrid);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addLayout(premium);
  layout->addWidget(FPremiumParts);
  // Only the expected-commissions group has a stretch factor, so it takes the spare height.
  layout->addWidget(FExpected, 1);

  // The form calls this to run the add-period dialog over this widget and gets the dialog's result
  // back.
  FForm.OnExecuteAddPeriodDialog = [this](TQVContractPayModeDataControlAddPeriodDateDialog& ADialog) {
    return TQVContractPayModeDataControlAddPeriodDateDialogWidget::Execute(ADialog, this);
  };
  // From here on, each change of the form redraws the screen; the direct call fills it the first
  // time.
  connect(&FForm, &TQVContractPayModeDataControlForm::Changed, this, &TQVContractPayModeDataControlWidget::ShowForm);
  ShowForm();
}

// Without this reset the form could call a dialog factory that captures a deleted widget.
TQVContractPayModeDataControlWidget::~TQVContractPayModeDataControlWidget() { FForm.OnExecuteAddPeriodDialog = nullptr; }

// Clearing the qualifier makes the next ShowForm hand the new store to the premium-parts group,
// even when the form's qualifier has not changed.
void TQVContractPayModeDataControlWidget::SetSettingsStore(TSettingsStore* AStore) {
  FStore = AStore;
  FQualifier.clear();
  ShowForm();
}

// The single menu object is cleared and refilled in place. row is -1 when no cell has focus. Each
// action captures row as it is now, so a later focus change does not redirect a command that is
// already listed.
QMenu* TQVContractPayModeDataControlWidget::GridPopupMenu() {
  FGridMenu->clear();
  const int row = FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : -1;
  const TQVContractPayModeDataControlForm::TGridPopupState state = FForm.GridPopupState(row);
  // A contract the user may not write offers no command.
  QMenu* add = FGridMenu->addMenu(FForm.Text(QStringLiteral("mnuAddExceptionPayment")));
  // The submenu is disabled unless the grid is editable and a period is active; its entries are
  // the booking types the form offers, each adding a payment by its id.
  add->setEnabled(FForm.GridEditable() && FForm.ActivePeriod());
  for (const auto& item : FForm.AddExceptionPaymentItems()) {
    const qint64 id = item.ID;
    add->addAction(item.Text, this, [this, id] { FForm.AddExceptionPayment(id); });
  }
  FGridMenu->addAction(FForm.Text(QStringLiteral("mnuDeletePaymentAsException")), this, [this, row] { FForm.DeletePaymentAsException(row); })
      ->setEnabled(state.DeletePaymentAsException);
  FGridMenu->addSeparator();
  FGridMenu->addAction(FForm.Text(QStringLiteral("mnuResetExpected")), this, [this, row] { FForm.ResetExpected(row); })
      ->setEnabled(state.ResetExpected);
  FGridMenu->addAction(FForm.Text(QStringLiteral("mnuDeleteExpectedException")), this, [this, row] { FForm.DeleteExpectedException(row); })
      ->setEnabled(state.DeleteExpectedException);
  return FGridMenu;
}

// Shows the contract's paymentmodid in a field edit. Without a record set, or without that field,
// any existing edit is deleted. The edit is created once. For a lookup field, its choices are read
// at creation from the lookup table as "id=display" strings, for example id 3 with display text
// Monthly gives "3=Monthly". Later shows only set the value and the read-only state.
void TQVContractPayModeDataControlWidget::ShowFieldEdit() {
  TQVCustomRecordSet* rs = FControl->ContractRecordSet();
  const int index = rs ? rs->IndexOfField(QStringLiteral("paymentmodid")) : -1;
  if (index < 0) {
    delete FPayMode;
    FPayMode = nullptr;
    return;
  }
  if (!FPayMode) {
    const TCatalogueField& field = rs->Field(index);
    QStringList choices;
    if (field.IsLookup()) {
      TQVRecordSet rows(rs->Database(), field.LookupTable);
      rows.Open();
      for (int r = 0; r < rows.RecordCount(); ++r)
        choices << rows.Value(r, QStringLiteral("id")).toString() + u'=' + rows.Value(r, field.LookupDisplayField).toString();
    }
    FPayMode = new TQVFieldEdit(field, choices, FPayModeHolder);
    FPayMode->setObjectName(QStringLiteral("edtPaymentMode"));
    FPayMode->CaptionLabel()->hide();
    FPayModeHolder->layout()->addWidget(FPayMode);
    // The value is written into the contract record set itself. Nothing is written while ShowForm
    // runs, without a record set, on a read-only form or without an active record. A record set in
    // browse state is put into edit state first.
    connect(FPayMode, &TQVFieldEdit::ValueChanged, this, [this](const QVariant& AValue) {
      TQVCustomRecordSet* set = FControl->ContractRecordSet();
      if (FShowing || !set || FForm.ReadOnly() || set->ActiveRecNo() < 0) return;
      if (set->State() == rsBrowse) set->Edit();
      set->SetValue(QStringLiteral("paymentmodid"), AValue);
    });
  }
  const int recNo = rs->ActiveRecNo();
  // An empty variant is shown when the contract has no active record.
  FPayMode->SetValue(recNo >= 0 ? rs->Value(recNo, QStringLiteral("paymentmodid")) : QVariant());
  FPayMode->SetReadOnly(FForm.ReadOnly());
}

// Rebuilds every widget from the form while FShowing is true. The pay-model list is refilled with
// a leading empty entry holding id 0. findData gives -1 for an id not in the list, and qMax turns
// that into 0: a PaymentModelID of 7 with no such model selects the empty entry.
void TQVContractPayModeDataControlWidget::ShowForm() {
  FShowing = true;
  const TFormatSettings& format = FForm.FormatSettings();
  FManualPayModel->setText(FForm.Text(QStringLiteral("cbManualPayModel")));
  FManualPayModel->setChecked(FForm.ManualPayModel());
  FManualPayModel->setEnabled(!FForm.ReadOnly());
  FPaymentModels->clear();
  FPaymentModels->addItem(QString(), QVariant(qint64(0)));
  for (const auto& model : FForm.PaymentModels())
    FPaymentModels->addItem(model.Text, model.ID);
  FPaymentModels->setCurrentIndex(qMax(0, FPaymentModels->findData(FForm.PaymentModelID())));
  FPaymentModels->setEnabled(FForm.PaymentModelsEnabled());
  ShowFieldEdit();
  // With an active contract item the caption comes from the form's pay-model period; otherwise the
  // generic text is shown.
  FPeriodLabel->setText(FForm.ActiveContractItem() ? FForm.PayModelPeriodCaption() : FForm.Text(QStringLiteral("lblPayModelPeriode")));
  FPeriod->clear();
  FPeriod->addItems(FForm.PeriodItems());
  FPeriod->setCurrentIndex(FForm.SelectedPeriodIndex());
  // The period list is disabled when the form offers no periods.
  FPeriod->setEnabled(!FForm.PeriodItems().isEmpty());
  FPeriodsButton->setEnabled(FForm.PeriodsButtonEnabled());
  FAddException->setText(FForm.Text(QStringLiteral("mnuAddException")));
  FDeleteException->setText(FForm.Text(QStringLiteral("mnuDeleteException")));
  FDeleteException->setEnabled(FForm.DeleteExceptionEnabled());
  FApplyPremium->setText(FForm.Text(QStringLiteral("mnuApplyPremiumFromInvoices")));
  FAmountLabel->setText(FForm.PeriodAmountCaption());
  FAmountGrossLabel->setText(FForm.PeriodAmountGrossCaption());
  // Both amount edits get the same format, italic state and read-only state; only the value
  // differs by type.
  for (TContractAmountPartValueType type : {apvNetto, apvGross}) {
    TCurrencyEdit* edit = PeriodAmountEdit(type);
    edit->SetFormatSettings(format);
    edit->SetValue(FForm.PeriodAmount(type));
    QFont font = edit->font();
    font.setItalic(FForm.PeriodAmountItalic());
    edit->setFont(font);
    edit->setReadOnly(FForm.ReadOnly());
  }
  FPartEditor->SetFormatSettings(format);
  FPremiumParts->SetTitle(FForm.Text(QStringLiteral("pblPremiumParts")));
  FPremiumParts->setVisible(FForm.PartEditorVisible());
  // The store is handed over only with a store set, the parts visible and a new qualifier. The key
  // is the control name plus the qualifier, for example "TQVContractPayModeDataControl.X" for
  // qualifier X, so each qualifier keeps its own folded state.
  if (FStore && FForm.PartEditorVisible() && FQualifier != FForm.PremiumPartsQualifier()) {
    FQualifier = FForm.PremiumPartsQualifier();
    FPremiumParts->SetStateStore(FStore, QStringLiteral("TQVContractPayModeDataControl.") + FQualifier);
  }
  FExpected->setTitle(FForm.Text(QStringLiteral("grpExpecredCommissions")));
  FExpected->setVisible(FForm.ExpectedCommissionsVisible());
  FModel->SetFormatSettings(format);
  // This switches editing on or off for the whole grid; the source's IsEditable still decides cell
  // by cell.
  FGrid->setEditTriggers(FForm.GridEditable() ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
  FShowing = false;
}

// The factory's static_cast relies on the component created under this class name being a
// TQVContractPayModeDataControl.
void RegisterPayModeDataControlWidget() {
  TPluginComponentClasses::RegisterWidget(QStringLiteral("TQVContractPayModeDataControl"),
                                          [](TPluginBasePanelComponent& AComponent, QWidget* AParent) -> QWidget* {
                                            return new TQVContractPayModeDataControlWidget(
                                                static_cast<TQVContractPayModeDataControl*>(&AComponent), AParent);
                                          });
}
