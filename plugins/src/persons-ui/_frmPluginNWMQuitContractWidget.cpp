/*
 * Puts the quit-contract logic on screen and offers it to the calculation module through
 * INWMQuitContractDialog. ShowModal has the host build this form and link the caller's record set,
 * which fills the read-only details. Every change button and menu item goes through Press. A run
 * without error that set mrOK closes the form. An error is shown, and the details are redrawn from
 * the row as it now stands. Cancel and "Police bearbeiten" bypass Press. Cancel ends with 2, while
 * the editor leaves the form open.
 */
#include "plugins/src/persons-ui/_frmPluginNWMQuitContractWidget.h"

#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons/_NWMQuitContractDialog.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAction>
#include <QCursor>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {
using TStep = TfrmPluginNWMQuitContract;

// What the calculation data module shows: this dialog, made through the host.
class TQuitContractDialogHost : public INWMQuitContractDialog {
public:
  // Keeps only a pointer, so the caller's record set must outlive ShowModal.
  void LinkContractRecordSet(TQVCustomRecordSet& AContractRecordSet) override { FContracts = &AContractRecordSet; }
  int ShowModal() override {
    TClientPluginBaseGUI* plugin = PersonsPlugin();
    // Without the persons plugin, nothing is shown and the answer is cancel.
    if (!plugin) return TStep::mrCancel;
    return ExecutePersonsDialog<TfrmPluginNWMQuitContractWidget>(
        *plugin, QStringLiteral("TfrmPluginNWMQuitContract"),
        [this](TfrmPluginNWMQuitContractWidget& ADialog) { ADialog.SetContractRecordSet(FContracts); });
  }

private:
  TQVCustomRecordSet* FContracts = nullptr;
};
}  // namespace

TfrmPluginNWMQuitContractWidget::TfrmPluginNWMQuitContractWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FDetails(new QFormLayout), btnCancel(new QPushButton(this)), btnEditContract(new QPushButton(this)),
      btnQuit(new QToolButton(this)), btnExtend(new QToolButton(this)) {
  setObjectName(QStringLiteral("frmPluginNWMQuitContract"));
  FDialog.SetLanguage(PersonsFormLanguage());
  setWindowTitle(FDialog.Caption());
  const auto text = [this](const char* AKey) { return FDialog.Text(QLatin1String(AKey)); };
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setText(text("btnQuitCancel"));
  btnEditContract->setObjectName(QStringLiteral("btnEditContract"));
  btnEditContract->setText(text("btnEditContract"));
  // Each menu item is named after its text key and routed through Press, just like the split
  // buttons' main parts.
  const auto action = [this, &text](QMenu* AMenu, const char* AKey, const std::function<void()>& AButton) {
    QAction* item = AMenu->addAction(text(AKey));
    item->setObjectName(QLatin1String(AKey));
    // AButton is copied into the slot, because the argument is a temporary std::function that dies
    // once this helper returns.
    connect(item, &QAction::triggered, this, [this, AButton] { Press(AButton); });
  };
  btnQuit->setObjectName(QStringLiteral("btnQuit"));
  btnQuit->setText(text("btnQuit"));
  // In this mode a click on the main part emits clicked, while the arrow opens the menu. The main
  // parts quit at expiry and call Extend.
  btnQuit->setPopupMode(QToolButton::MenuButtonPopup);
  auto* quitMenu = new QMenu(btnQuit);
  action(quitMenu, "mnuQuitAtExpiry", [this] { FDialog.QuitAtExpiry(); });
  action(quitMenu, "mnuQuitToday", [this] { FDialog.QuitToday(); });
  btnQuit->setMenu(quitMenu);
  btnExtend->setObjectName(QStringLiteral("btnExtend"));
  btnExtend->setText(text("btnExtend"));
  btnExtend->setPopupMode(QToolButton::MenuButtonPopup);
  auto* extendMenu = new QMenu(btnExtend);
  action(extendMenu, "mnuExtendMainSettlement", [this] { FDialog.ExtendToMainSettlement(); });
  extendMenu->addSeparator();
  action(extendMenu, "mnuExtendYear", [this] { FDialog.ExtendBy(TStep::esYear); });
  action(extendMenu, "mnuExtendHalfYear", [this] { FDialog.ExtendBy(TStep::esHalfYear); });
  action(extendMenu, "mnuExtendQuarter", [this] { FDialog.ExtendBy(TStep::esQuarter); });
  action(extendMenu, "mnuExtendMonth", [this] { FDialog.ExtendBy(TStep::esMonth); });
  action(extendMenu, "mnuExtendWeek", [this] { FDialog.ExtendBy(TStep::esWeek); });
  btnExtend->setMenu(extendMenu);
  // Cancel cannot fail, so it skips Press and hands mrCancel straight to the form.
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    FDialog.Cancel();
    SetModalResult(FDialog.ModalResult());
  });
  connect(btnEditContract, &QPushButton::clicked, this, [this] {
    // The cursor position is taken at the click, for the editor's placement. The run skips Press,
    // so the dialog stays open whatever the editor does.
    const QPoint at = QCursor::pos();
    RunShowingErrors([this, at] { FDialog.EditContract(at.x(), at.y()); });
  });
  connect(btnQuit, &QToolButton::clicked, this, [this] { Press([this] { FDialog.QuitAtExpiry(); }); });
  connect(btnExtend, &QToolButton::clicked, this, [this] { Press([this] { FDialog.Extend(); }); });

  auto* dialogBar = new QGroupBox(text("barDialog"), this);
  (new QHBoxLayout(dialogBar))->addWidget(btnCancel);
  auto* contractBar = new QGroupBox(text("grpContract"), this);
  auto* contractButtons = new QHBoxLayout(contractBar);
  contractButtons->addWidget(btnEditContract);
  contractButtons->addWidget(btnQuit);
  contractButtons->addWidget(btnExtend);
  auto* ribbon = new QHBoxLayout;
  ribbon->addWidget(dialogBar);
  ribbon->addWidget(contractBar);
  ribbon->addStretch();
  // Titled with the same text key as the contract button bar. It holds the rows ShowContract
  // builds.
  auto* details = new QGroupBox(text("grpContract"), this);
  details->setObjectName(QStringLiteral("grpContract"));
  details->setLayout(FDetails);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(ribbon);
  layout->addWidget(details);
}

void TfrmPluginNWMQuitContractWidget::SetContractRecordSet(TQVCustomRecordSet* ARecordSet) {
  FDialog.SetContractRecordSet(ARecordSet);
  // Rebuilds the details at once, so linking a different record set also replaces the shown rows.
  ShowContract();
}

// The focused contract's fields by their captions, as the record set shows them.
void TfrmPluginNWMQuitContractWidget::ShowContract() {
  while (FDetails->rowCount() > 0) FDetails->removeRow(0);
  TQVCustomRecordSet* contracts = FDialog.ContractRecordSet();
  if (!contracts || contracts->Eof()) return;
  for (const QString& field : TfrmPluginNWMQuitContract::DetailFields()) {
    // Fields the record set lacks are skipped rather than shown empty.
    if (contracts->IndexOfField(field) < 0) continue;
    // As a grid shows the field: dates as dates, look-ups by their text, in the user's formats; the
    // caption the module set for the language.
    const TCatalogue& catalogue = contracts->Database().Catalogue();
    // Without a main interface, German format settings are used.
    const TFormatSettings format = HostMainInterface() ? HostMainInterface()->FormatSettings() : TFormatSettings::German();
    auto* value = new QLabel(RecordDisplayText(*contracts, contracts->RecNo(), field, format), this);
    value->setObjectName(field);
    const QString caption = catalogue.FieldExists(contracts->SchemaName(), field) ? catalogue.Caption(contracts->SchemaName(), field) : QString();
    // A field with no catalogue caption, or an empty one, is labelled with its field name.
    FDetails->addRow(new QLabel(caption.isEmpty() ? field : caption, this), value);
  }
}

void TfrmPluginNWMQuitContractWidget::Press(const std::function<void()>& AButton) {
  if (RunShowingErrors(AButton)) {
    // Only mrOK closes the form. A run that set no result leaves it open.
    if (FDialog.ModalResult() == TfrmPluginNWMQuitContract::mrOK) SetModalResult(FDialog.ModalResult());
  } else {
    ShowContract();
  }
}

void TfrmPluginNWMQuitContractWidget::RegisterQuitContractDialog() {
  // The factory returns a new host for each request, so a shown dialog never shares its linked
  // record set with another.
  RegisterQuitContractDialogClass([] { return std::make_unique<TQuitContractDialogHost>(); });
}
// Registering an empty factory removes the dialog from the calculation module again.
void TfrmPluginNWMQuitContractWidget::UnregisterQuitContractDialog() { RegisterQuitContractDialogClass({}); }

// The class name is the one ShowModal passes to ExecutePersonsDialog.
const TPluginFormClass TfrmPluginNWMQuitContractWidget::ClassRef{
    "TfrmPluginNWMQuitContract",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginNWMQuitContractWidget(APlugin, AParent); }};
