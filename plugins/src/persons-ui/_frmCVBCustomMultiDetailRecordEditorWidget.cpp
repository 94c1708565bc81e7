/*
 * Shows the multi-detail editor as a form: two check lists built from the same look-up items, plus
 * Close and Save & Close buttons. TakeChoices reads the ticks into the editor's AddIDs and
 * DeleteIDs before each save and each close check. PostEdit runs under RunShowingErrors, and its
 * modal result is passed on only when it succeeded. CanClose decides whether closing may go on,
 * and Close turns a permitted close without a result into mrCancel.
 */
#include "plugins/src/persons-ui/_frmCVBCustomMultiDetailRecordEditorWidget.h"

#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/framework/MainInterface.h"
#include "host/ui/SmallWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>

TfrmCVBCustomMultiDetailRecordEditorWidget::TfrmCVBCustomMultiDetailRecordEditorWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), edtAdd(new QListWidget(this)), edtDelete(new QListWidget(this)), btnClose(new QPushButton(this)),
      btnSaveClose(new QPushButton(this)) {
  setObjectName(QStringLiteral("frmCVBCustomMultiDetailRecordEditor"));
  // The language is set before the first Text lookup below, so every caption uses it.
  FEditor.SetLanguage(PersonsFormLanguage());
  edtAdd->setObjectName(QStringLiteral("edtAdd"));
  edtDelete->setObjectName(QStringLiteral("edtDelete"));
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnSaveClose->setObjectName(QStringLiteral("btnSaveClose"));
  btnClose->setText(FEditor.Text(QStringLiteral("btnClose")));
  btnSaveClose->setText(FEditor.Text(QStringLiteral("btnSaveClose")));
  auto* add = new QGroupBox(FEditor.Text(QStringLiteral("grpAdd")), this);
  (new QVBoxLayout(add))->addWidget(edtAdd);
  auto* remove = new QGroupBox(FEditor.Text(QStringLiteral("grpDelete")), this);
  (new QVBoxLayout(remove))->addWidget(edtDelete);
  auto* lists = new QHBoxLayout;
  lists->addWidget(add);
  lists->addWidget(remove);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnClose);
  buttons->addWidget(btnSaveClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addLayout(buttons);
  btnSaveClose->setDefault(true);
  // The result is set only when PostEdit succeeded, so a failed save keeps the dialog open with
  // its ticks.
  connect(btnSaveClose, &QPushButton::clicked, this, [this] {
    TakeChoices();
    if (RunShowingErrors([this] { FEditor.PostEdit(); })) SetModalResult(FEditor.ModalResult());
  });
  // Close runs through CanClose, so ticked choices trigger the save question here too.
  connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
}

void TfrmCVBCustomMultiDetailRecordEditorWidget::InitializeUIState() {
  setWindowTitle(FEditor.Caption);
  // When the look-up source cannot be opened, both lists keep their previous rows.
  if (!RunShowingErrors([this] { FEditor.InitializeUIState(); })) return;
  // LookupItems runs once per list, so the source is read twice. Both lists get the same items in
  // the same order, unticked, with the item id stored under Qt::UserRole.
  for (QListWidget* list : {edtAdd, edtDelete}) {
    list->clear();
    for (const auto& item : FEditor.LookupItems()) {
      auto* row = new QListWidgetItem(item.Descr, list);
      row->setData(Qt::UserRole, item.ID);
      // Without ItemIsSelectable the rows can be ticked but not selected.
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      row->setCheckState(Qt::Unchecked);
      if (item.Color.isValid()) row->setIcon(ColourIcon(item.Color));
    }
  }
}

void TfrmCVBCustomMultiDetailRecordEditorWidget::TakeChoices() {
  // The id list is cleared first so earlier ticks do not linger, and only checked rows are added.
  const auto chosen = [](QListWidget* AList, TSortedIntegerList& AIDs) {
    AIDs.Clear();
    for (int i = 0; i < AList->count(); ++i)
      if (AList->item(i)->checkState() == Qt::Checked) AIDs.Add(AList->item(i)->data(Qt::UserRole).toLongLong());
  };
  chosen(edtAdd, FEditor.AddIDs);
  chosen(edtDelete, FEditor.DeleteIDs);
}

// Something ticked: save first? Yes applies (a refusal keeps the dialog), No closes, Cancel stays. Asked for
// "Schliessen", Esc and the window's close alike.
bool TfrmCVBCustomMultiDetailRecordEditorWidget::CanClose() {
  // The ticks are read again here, because closing can reach this method without going through the
  // save button.
  TakeChoices();
  if (FEditor.AddIDs.Count() + FEditor.DeleteIDs.Count() == 0) return true;
  IMainInterface* main = HostMainInterface();
  // Without a host or message service the answer counts as Cancel, so the dialog stays open.
  const int answer = main && main->Messages()
                         ? main->Messages()->MessageDlg(FEditor.Text(QStringLiteral("IDS_ASKSAVE")), mtConfirmation, mbYes | mbNo | mbCancel)
                         : mrCancel;
  if (answer == mrNo) return true;
  // Any answer but Yes, or a save that failed, keeps the dialog open.
  if (answer != mrYes || !RunShowingErrors([this] { FEditor.PostEdit(); })) return false;
  SetModalResult(FEditor.ModalResult());
  return true;
}

void TfrmCVBCustomMultiDetailRecordEditorWidget::Close() {
  // A result already set by a save is kept; otherwise a permitted close ends with mrCancel, 2.
  if (CanClose() && ModalResult() == 0) SetModalResult(TfrmCVBCustomMultiDetailRecordEditor::mrCancel);
}

const TPluginFormClass TfrmCVBCustomMultiDetailRecordEditorWidget::ClassRef{
    "TfrmCVBCustomMultiDetailRecordEditor",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmCVBCustomMultiDetailRecordEditorWidget(APlugin, AParent); }};
