/*
 * Shows the due reminders of a TRememberList in a single-selection grid through the file-local
 * TReminderModel, with buttons that open or close the current row. The model reads the list's rows
 * on each call and keeps no copy, so every change to the rows goes through Reset, which wraps the
 * change in a model reset. Reload reloads the list and selects the first row; the close button
 * resets the model around TRememberList::Close for the current row.
 */
#include "host/ui/frmReminders.h"

#include "host/framework/CVBLang.h"
#include "host/rtl/DateTime.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The language is checked at each call, so buttons built before a switch keep their old text while
// headers follow the new one.
bool English() { return TCVBLang::ActiveLanguage() == QStringLiteral("en"); }
}  // namespace

class TReminderModel : public QAbstractTableModel {
public:
  explicit TReminderModel(TRememberList& AList, QObject* AParent) : QAbstractTableModel(AParent), FList(AList) {}
  // A flat table: a valid parent index has no children.
  int rowCount(const QModelIndex& AParent = {}) const override { return AParent.isValid() ? 0 : int(FList.Rows().size()); }
  int columnCount(const QModelIndex& AParent = {}) const override { return AParent.isValid() ? 0 : 5; }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    if (ARole != Qt::DisplayRole || !AIndex.isValid())
      return {};
    const TDueReminder& row = FList.Rows().at(AIndex.row());
    // Columns 0 to 3 are the date, the days left, the caption and the record id; every other
    // column falls to the details text.
    switch (AIndex.column()) {
      case 0: return DateTimeToQDate(row.Date);
      case 1: return row.DaysLeft;
      case 2: return FList.Caption(AIndex.row());
      case 3: return row.RecordID;
      default: return FList.Details(AIndex.row());
    }
  }
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
      return {};
    static const char* const german[] = {"Datum", "Tage", "Erinnerung", "Datensatz", "Details"};
    static const char* const english[] = {"Date", "Days", "Reminder", "Record", "Details"};
    return QString::fromUtf8((English() ? english : german)[ASection]);
  }
  // The model holds a reference to the list, so its rows must change only between beginResetModel
  // and endResetModel; a change outside would leave the view with indices to rows that no longer
  // exist.
  void Reset(const std::function<void()>& AChange) {
    beginResetModel();
    AChange();
    endResetModel();
  }

private:
  TRememberList& FList;
};

TfrmReminders::TfrmReminders(TDatabase& ADb, QWidget* AParent)
    : QWidget(AParent), FList(ADb), FModel(new TReminderModel(FList, this)), FGrid(new QTableView(this)),
      FOpen(new QPushButton(English() ? QStringLiteral("Open") : QStringLiteral("Öffnen"), this)),
      FClose(new QPushButton(English() ? QStringLiteral("Close") : QStringLiteral("Erledigt"), this)) {
  setObjectName(QStringLiteral("frmReminders"));
  FGrid->setModel(FModel);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FOpen);
  buttons->addWidget(FClose);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGrid);
  layout->addLayout(buttons);
  connect(FOpen, &QPushButton::clicked, this, [this] {
    // Opening does not change the rows, so it needs no model reset.
    if (const int row = CurrentRow(); row >= 0)
      FList.Open(row);
  });
  connect(FClose, &QPushButton::clicked, this, [this] {
    const int row = CurrentRow();
    if (row >= 0)
      FModel->Reset([&] { FList.Close(row); });
  });
  Reload();
}

TfrmReminders::~TfrmReminders() = default;

void TfrmReminders::Reload() {
  // The first row is selected only when the reload brought any rows, since selectRow on an empty
  // grid has nothing to select.
  FModel->Reset([this] { FList.Load(); });
  if (FModel->rowCount() > 0)
    FGrid->selectRow(0);
}

int TfrmReminders::CurrentRow() const {
  const QModelIndex index = FGrid->currentIndex();
  // -1 when nothing is current; both buttons then do nothing.
  return index.isValid() ? index.row() : -1;
}
