/*
 * Shows the progress of a calculation job held by TfrmPluginNWMCalcProgress and passes the user's
 * clicks back to it. The constructor builds the labels, gauge, log list and buttons, then installs
 * this widget's handlers into the progress object's OnShow, OnHide, OnRefresh and
 * OnProcessMessages callbacks, so the progress object drives showing, hiding, refreshing and event
 * processing; the destructor clears those callbacks again. Sync reads every displayed value from
 * the progress object and switches modality and the wait cursor with the running state. The log
 * list shows the progress object's model directly, and Ctrl+C copies its selected rows in four
 * formats.
 */
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"

#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// The icon of an entry by its log type.
class TLogItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxInformation, QStyle::SP_FileDialogInfoView};
    const int type = AIndex.data(TNWMCalcLogModel::LogTypeRole).toInt();
    // The table has four entries, so only types 0 to 3 index it; any other type leaves the entry
    // without an icon.
    if (type >= 0 && type < 4) {
      AOption->icon = QApplication::style()->standardIcon(icons[type]);
      AOption->features |= QStyleOptionViewItem::HasDecoration;
    }
    // Entries that the model marks as jump targets are underlined, the ones the Jump button can
    // act on.
    if (AIndex.data(TNWMCalcLogModel::JumpRole).toBool())
      AOption->font.setUnderline(true);
  }
};
}  // namespace

// A top-level window that stays above other windows; the progress object is held by reference, so
// it must outlive this widget.
TfrmPluginNWMCalcProgressWidget::TfrmPluginNWMCalcProgressWidget(TfrmPluginNWMCalcProgress& AProgress, QWidget* AParent)
    : QWidget(AParent, Qt::Window | Qt::WindowStaysOnTopHint), FProgress(AProgress) {
  setObjectName(QStringLiteral("frmPluginNWMCalcProgress"));
  auto* layout = new QVBoxLayout(this);
  FPleaseWait = new QLabel(this);
  QFont bold = FPleaseWait->font();
  bold.setBold(true);
  FPleaseWait->setFont(bold);
  FDone = new QLabel(this);
  FDone->setFont(bold);
  FDone->setAlignment(Qt::AlignCenter);
  FDone->setAutoFillBackground(true);
  FDone->setWordWrap(true);  // a statement run says at length why it wrote nothing
  FModuleLine = new QLabel(this);
  FState = new QLabel(this);
  FLogLine = new QLabel(this);
  FLogLine->setTextFormat(Qt::PlainText);
  FTime = new QLabel(this);
  FTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FGauge = new QProgressBar(this);
  FGauge->setTextVisible(false);
  FList = new QListView(this);
  FList->setObjectName(QStringLiteral("vtTreeLogFile"));
  // The list shows the progress object's own model, so new log entries appear without being copied
  // here.
  FList->setModel(&FProgress.Model());
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setUniformItemSizes(true);
  FList->setItemDelegate(new TLogItemDelegate(FList));
  // The filter sends the list's key presses through eventFilter, which turns Ctrl+C into
  // CopySelection.
  FList->installEventFilter(this);
  FJump = new QPushButton(this);
  FCancel = new QPushButton(this);
  FClose = new QPushButton(this);

  layout->addWidget(FPleaseWait);
  layout->addWidget(FDone);
  layout->addWidget(FModuleLine);
  auto* stateRow = new QHBoxLayout;
  stateRow->addWidget(FState, 1);
  stateRow->addWidget(FTime);
  layout->addLayout(stateRow);
  layout->addWidget(FGauge);
  layout->addWidget(FLogLine);
  layout->addWidget(FList, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FJump);
  buttons->addStretch(1);
  buttons->addWidget(FCancel);
  buttons->addWidget(FClose);
  layout->addLayout(buttons);
  resize(560, 420);

  connect(FClose, &QPushButton::clicked, this, [this] { FProgress.CloseClick(); });
  connect(FCancel, &QPushButton::clicked, this, [this] { FProgress.CancelClick(); });
  // One handler serves both the button and a double-click; it does nothing without a current row,
  // so JumpClick only ever gets a valid row number.
  const auto jump = [this] {
    const QModelIndex current = FList->currentIndex();
    if (current.isValid())
      FProgress.JumpClick(current.row());
  };
  connect(FJump, &QPushButton::clicked, this, jump);
  connect(FList, &QListView::doubleClicked, this, jump);
  // A new current row can change whether a jump is possible, and Sync enables or disables the Jump
  // button to match.
  connect(FList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Sync(); });

  // From here on the progress object calls into this widget; each handler captures this, which is
  // why the destructor clears them.
  FProgress.OnShow = [this] { ShowWindow(); };
  FProgress.OnHide = [this] { hide(); };
  FProgress.OnRefresh = [this] { Sync(); };
  FProgress.OnProcessMessages = [this] { ProcessEvents(); };
  // Sets the texts and runs a first Sync, so the window starts out matching the progress state.
  Retranslate();
}

TfrmPluginNWMCalcProgressWidget::~TfrmPluginNWMCalcProgressWidget() {
  // Pops the wait cursor that Sync pushed if a job was still running, so the application's
  // override cursor stack stays balanced.
  if (FWaitCursor)
    QApplication::restoreOverrideCursor();
  FProgress.OnShow = nullptr;
  FProgress.OnHide = nullptr;
  FProgress.OnRefresh = nullptr;
  FProgress.OnProcessMessages = nullptr;
}

void TfrmPluginNWMCalcProgressWidget::Retranslate() {
  setWindowTitle(FProgress.Text("Caption"));
  FPleaseWait->setText(FProgress.Text("lblPrg"));
  FClose->setText(FProgress.Text("btnClose"));
  FCancel->setText(FProgress.Text("btnCancel"));
  FJump->setText(FProgress.Text("btnJump"));
  Sync();
}

// While a job runs the window is application-modal; modality changes only while it is hidden.
void TfrmPluginNWMCalcProgressWidget::ShowWindow() {
  const Qt::WindowModality wanted = FProgress.Running() ? Qt::ApplicationModal : Qt::NonModal;
  if (windowModality() != wanted) {
    const bool shown = isVisible();
    if (shown)
      hide();
    setWindowModality(wanted);
  }
  // show and raise run on every call, so the window comes to the front even when its modality was
  // already right.
  show();
  raise();
}

void TfrmPluginNWMCalcProgressWidget::Sync() {
  const bool running = FProgress.Running();
  // A running state that changed while the window is visible needs a hide and show to take the new
  // modality.
  if (isVisible() && windowModality() != (running ? Qt::ApplicationModal : Qt::NonModal))
    ShowWindow();
  FPleaseWait->setVisible(running);
  const auto result = FProgress.Result();
  // The result banner appears only after a job has ended, and only when there is a result to
  // report.
  FDone->setVisible(!running && result != TfrmPluginNWMCalcProgress::rNone);
  FDone->setText(FProgress.ResultText());
  QPalette palette = FDone->palette();
  // One background per result: success, nothing written, and every other result; the text stays
  // black on all three.
  palette.setColor(QPalette::Window, result == TfrmPluginNWMCalcProgress::rSuccess   ? QColor(0x00, 0xCA, 0x00)
                                     : result == TfrmPluginNWMCalcProgress::rNothing ? QColor(0xFF, 0xD0, 0x60)
                                                                                     : QColor(0xFF, 0x80, 0x80));
  palette.setColor(QPalette::WindowText, Qt::black);
  FDone->setPalette(palette);
  layout()->activate();  // a result of several lines takes its height at once
  FModuleLine->setText(FProgress.ModuleLine());
  FState->setText(FProgress.StateLine());
  FLogLine->setText(FProgress.LogLine());
  FTime->setText(FProgress.TimeText());
  // A negative maximum is clamped to 0 and the position is bounded into 0..maximum; a maximum of
  // -1 with position 5 gives range 0..0 and value 0, where QProgressBar shows its busy indicator.
  FGauge->setMaximum(qMax(FProgress.GaugeMax(), 0));
  FGauge->setValue(qBound(0, FProgress.GaugePosition(), qMax(FProgress.GaugeMax(), 0)));
  FClose->setEnabled(FProgress.CloseEnabled());
  FCancel->setEnabled(FProgress.CancelEnabled());
  // Cancel is shown only while a job runs; whether it can be clicked is left to the progress
  // object.
  FCancel->setVisible(running);
  const QModelIndex current = FList->currentIndex();
  FJump->setEnabled(current.isValid() && FProgress.CanJump(current.row()));
  // FWaitCursor records whether an override cursor is pushed, so each push gets exactly one
  // restore however often Sync runs in the same state.
  if (running != FWaitCursor) {
    FWaitCursor = running;
    if (running)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
}

void TfrmPluginNWMCalcProgressWidget::ProcessEvents() {
  // Counts the call for Repaints, paints the window at once so the latest state is on screen, then
  // runs all pending events while the job holds the main thread.
  ++FRepaints;
  repaint();
  QApplication::processEvents(QEventLoop::AllEvents);
}

void TfrmPluginNWMCalcProgressWidget::closeEvent(QCloseEvent* AEvent) {
  // A running job cannot be closed from the title bar; otherwise the close goes to the progress
  // object just like the Close button.
  if (FProgress.Running()) {
    AEvent->ignore();
    return;
  }
  FProgress.CloseClick();
  AEvent->accept();
}

bool TfrmPluginNWMCalcProgressWidget::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FList && AEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(AEvent);
    // Ctrl+C is consumed here, so the list's own key handling never sees it; every other key goes
    // on to the base class.
    if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
      CopySelection();
      return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

QList<int> TfrmPluginNWMCalcProgressWidget::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : FList->selectionModel()->selectedRows())
    rows.append(index.row());
  // The selection model gives no guaranteed order, so the rows are sorted to keep copied lines in
  // list order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TfrmPluginNWMCalcProgressWidget::CopySelection() {
  const QList<int> rows = SelectedRows();
  // With nothing selected, the clipboard is left untouched.
  if (rows.isEmpty())
    return;
  // Ownership of the mime data passes to the clipboard in setMimeData.
  auto* data = new QMimeData;
  data->setText(FProgress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfText));
  data->setHtml(FProgress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfHTML));
  // QMimeData has no setters for CSV or RTF, so these two are stored as UTF-8 bytes under their
  // MIME types.
  data->setData(QStringLiteral("text/csv"), FProgress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfCSV).toUtf8());
  data->setData(QStringLiteral("text/rtf"), FProgress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfRTF).toUtf8());
  QApplication::clipboard()->setMimeData(data);
}
