/*
 * Provides a record search dialog, an open-record dialog and the service that shows the search
 * dialog modally. The search dialog lays out a mode list, a search text, a Find button and a
 * read-only single-row grid over FSearch's rows. Find runs FSearch.Search with the chosen mode and
 * text, selects the first row found and updates the count. The dialog ends with 1 only while a row
 * with a positive id is current, and with 2 on cancel. The service writes the chosen id back to
 * the caller. The open-record dialog lists the table-action tables and takes an id, either typed
 * or found through the table's search action.
 */
#include "host/ui/QVRecordSearchDialog.h"

#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/UiTexts.h"

#include "host/framework/CVBLang.h"
#include "host/framework/CVBTableActionHandlerClient.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Errors go to the main interface's message service; without a main interface they are dropped.
void ShowError(const QString& AMessage) {
  if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, AMessage);
}

// Ok goes to accept and Cancel to reject, so each dialog's overrides decide its result code.
QDialogButtonBox* OkCancel(QDialog* ADialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, ADialog);
  SetTextKey(buttons->button(QDialogButtonBox::Ok), QStringLiteral("OK"));
  SetTextKey(buttons->button(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
  return buttons;
}
}  // namespace

TQVRecordSearchDialog::TQVRecordSearchDialog(TDatabase& ADatabase, const QString& ATable, const QString& ACaption, qint64 APresetID,
                                             QWidget* AParent)
    : QDialog(AParent),
      FSearch(ADatabase, ATable),
      FCaption(ACaption),
      FTextLabel(new QLabel(this)),
      FModes(new QComboBox(this)),
      FText(new QLineEdit(this)),
      FGrid(new TQVGridView(this)),
      FModeLabel(new QLabel(this)),
      FCount(new QLabel(this)),
      FFind(new QPushButton(this)) {
  setObjectName(QStringLiteral("RecordSearchDialog"));
  auto* layout = new QVBoxLayout(this);
  FTextLabel->setObjectName(QStringLiteral("SearchDialogText"));
  FTextLabel->setWordWrap(true);
  FTextLabel->hide();
  layout->addWidget(FTextLabel);
  auto* line = new QHBoxLayout;
  line->addWidget(FModeLabel);
  line->addWidget(FModes);
  line->addWidget(FText, 1);
  line->addWidget(FFind);
  layout->addLayout(line);
  layout->addWidget(FGrid, 1);
  layout->addWidget(FCount);
  QDialogButtonBox* buttons = OkCancel(this);
  // With auto-default off, Enter does not press OK; Find is made the default below, so Enter runs
  // the search instead of closing.
  for (QAbstractButton* button : buttons->buttons())
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
  layout->addWidget(buttons);
  SetTextKey(FModeLabel, QStringLiteral("SearchMode"));
  SetTextKey(FFind, QStringLiteral("Search"));
  SetTextKey(FText, QStringLiteral("SearchText"), "placeholderText");
  FFind->setDefault(true);  // Enter in the text searches
  FText->setObjectName(QStringLiteral("SearchText"));
  FModes->setObjectName(QStringLiteral("SearchMode"));
  FModeLabel->setObjectName(QStringLiteral("SearchModeLabel"));
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->SetRecordSet(&FSearch.Rows());
  // Columns the client names itself ("cap.TABLE.FIELD") take its text in the active language.
  FGrid->RecordSetModel()->CaptionTranslator = [](const QString& ASchema, const QString& AField, const QString& ACaption) {
    // For example, schema "orders" and field "descr" give "cap.orders.descr". When UiText returns
    // the key itself, no text exists and the model's caption stays.
    const QString key = QStringLiteral("cap.%1.%2").arg(ASchema, AField);
    const QString text = UiText(key);
    return text == key ? ACaption : text;
  };
  if (IMainInterface* main = HostMainInterface()) FGrid->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  connect(FFind, &QPushButton::clicked, this, &TQVRecordSearchDialog::RunSearch);
  // A double click on a cell accepts, and accept still refuses a row without a positive id.
  connect(FGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
    if (AIndex.isValid()) accept();
  });
  // A language switch rebuilds the title, the mode captions and the count.
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, &TQVRecordSearchDialog::SetTexts);
  SetTexts();
  // Set after SetTexts filled the list; on an empty combo box the index would not take.
  FModes->setCurrentIndex(FSearch.DefaultMode());
  // A preset id above 0 loads that row and makes it current, so OK accepts it without a search.
  if (APresetID > 0) {
    FSearch.ShowRow(APresetID);
    if (FSearch.Rows().RecordCount() > 0) FGrid->setCurrentIndex(FGrid->model()->index(0, 0));
  }
  ShowCount();
  resize(720, 420);
}

TQVRecordSearchDialog::~TQVRecordSearchDialog() {
  FGrid->SetRecordSet(nullptr);  // the grid's model leaves the rows before they go
}

void TQVRecordSearchDialog::SetTitle(const QString& ATitle) {
  FTitle = ATitle;
  SetTexts();
}

void TQVRecordSearchDialog::SetText(const QString& AText) {
  FTextLabel->setText(AText);
  FTextLabel->setVisible(!AText.isEmpty());
}

void TQVRecordSearchDialog::SetTexts() {
  // An explicit SetTitle wins; otherwise "RecordSearchTitle" gets its %1 from the caption passed
  // in, or from FSearch's own caption when that is empty.
  setWindowTitle(!FTitle.isEmpty() ? FTitle : UiText(QStringLiteral("RecordSearchTitle")).arg(FCaption.isEmpty() ? FSearch.Caption() : FCaption));
  // Keeps the chosen mode across a language switch. clear() resets the index, and the list is
  // refilled with the same modes, so the old index still fits.
  const int current = FModes->currentIndex();
  FModes->clear();
  for (const TRecordSearch::TMode& mode : FSearch.Modes())
    FModes->addItem(mode.Identifier.isNull() ? UiText(QStringLiteral("SearchTextFields")) : mode.Caption.In(TCVBLang::ActiveLanguage()));
  if (current >= 0) FModes->setCurrentIndex(current);
  ShowCount();
}

void TQVRecordSearchDialog::ShowCount() {
  // Stays empty until the rows are active, e.g. before the first search.
  FCount->setText(FSearch.Rows().Active() ? UiText(QStringLiteral("RowsFound")).arg(FSearch.Rows().RecordCount()) : QString());
}

void TQVRecordSearchDialog::RunSearch() {
  try {
    // A failing search only shows its message; the grid and the count then reflect whatever state
    // the rows are left in.
    FSearch.Search(FModes->currentIndex(), FText->text());
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  if (FSearch.Rows().Active() && FSearch.Rows().RecordCount() > 0) FGrid->setCurrentIndex(FGrid->model()->index(0, 0));
  ShowCount();
}

qint64 TQVRecordSearchDialog::ChosenID() const {
  const QModelIndex current = FGrid->currentIndex();
  // -1 when no row is current; accept refuses any id of 0 or below.
  return current.isValid() ? FSearch.RowID(current.row()) : -1;
}

void TQVRecordSearchDialog::accept() {
  // Returning keeps the dialog open, so OK without a chosen row does nothing.
  if (ChosenID() <= 0) return;
  done(1);
}

// Esc and closing the window also end here; SearchRecordIn treats every code other than 1 as
// cancelled.
void TQVRecordSearchDialog::reject() { done(2); }

bool TQtRecordSearchService::SearchRecord(const QString& ATable, const QString& ACaption, qint64& AID) {
  return SearchRecordIn(ATable, QString(), ACaption, QString(), AID);
}

bool TQtRecordSearchService::SearchRecordIn(const QString& ATable, const QString& ATitle, const QString& AText, const QString& ADialog,
                                            qint64& AID) {
  std::unique_ptr<TQVRecordSearchDialog> dialog;
  try {
    // Without a title of its own the text is the caption of "Find a record: ...".
    dialog = std::make_unique<TQVRecordSearchDialog>(HostDatabaseRef(), ATable, ATitle.isEmpty() ? AText : QString(), AID,
                                                     QApplication::activeWindow());
  } catch (const Exception& e) {
    // When construction raises, the user sees the message, and AID is left unchanged.
    ShowError(e.Message());
    return false;
  }
  if (!ATitle.isEmpty()) {
    dialog->SetTitle(ATitle);
    dialog->SetText(AText);
  }
  // An empty ADialog keeps the object name "RecordSearchDialog".
  if (!ADialog.isEmpty()) dialog->setObjectName(ADialog);
  // AID is written only on result 1, where accept has already ensured a positive id.
  if (dialog->exec() != 1) return false;
  AID = dialog->ChosenID();
  return true;
}

TQVOpenRecordDialog::TQVOpenRecordDialog(QWidget* AParent)
    : QDialog(AParent), FTables(new QComboBox(this)), FID(new QLineEdit(this)), FError(new QLabel(this)) {
  setObjectName(QStringLiteral("OpenRecordDialog"));
  SetTextKey(this, QStringLiteral("OpenRecord"), "windowTitle");
  const TCatalogue* catalogue = HostDatabase() ? &HostDatabase()->Catalogue() : nullptr;
  // Each entry carries the bare table name as item data, which Table() returns.
  for (const TTableActionItem& item : TCVBTableActionHandlerClient::Items()) {
    // The table's name in the user's language (the catalogue's caption set for it), else the entry's own.
    QString caption = catalogue && catalogue->SchemaExists(item.Table) ? catalogue->Caption(item.Table, QString()) : QString();
    // Falls back to the entry's own caption; if that is also empty or equals the table name, only
    // the table name is shown. For example, a caption "Orders" for table "t_orders" shows "Orders
    // (t_orders)".
    if (caption.isEmpty() || caption == item.Table) caption = item.Caption;
    FTables->addItem(caption.isEmpty() || caption == item.Table ? item.Table : QStringLiteral("%1 (%2)").arg(caption, item.Table), item.Table);
  }
  auto* form = new QFormLayout(this);
  auto* tableLabel = new QLabel(this);
  auto* idLabel = new QLabel(this);
  SetTextKey(tableLabel, QStringLiteral("Table"));
  SetTextKey(idLabel, QStringLiteral("RecordID"));
  auto* idLine = new QHBoxLayout;
  auto* search = new QPushButton(this);
  search->setObjectName(QStringLiteral("SearchRecord"));
  search->setAutoDefault(false);
  SetTextKey(search, QStringLiteral("SearchRecord"));
  idLine->addWidget(FID, 1);
  idLine->addWidget(search);
  form->addRow(tableLabel, FTables);
  form->addRow(idLabel, idLine);
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: #b00020"));
  form->addRow(FError);
  form->addRow(OkCancel(this));
  connect(search, &QPushButton::clicked, this, &TQVOpenRecordDialog::SearchID);
}

QString TQVOpenRecordDialog::Table() const { return FTables->currentData().toString(); }

qint64 TQVOpenRecordDialog::ID() const {
  bool ok = false;
  // Parses the trimmed text; "abc", "0" or "-5" all give -1.
  const qint64 id = FID->text().trimmed().toLongLong(&ok);
  return ok && id > 0 ? id : -1;
}

void TQVOpenRecordDialog::SearchID() {
  if (Table().isEmpty()) return;
  // Runs the table's search action with the current id as the preset. Only a positive result
  // replaces the typed id.
  const qint64 chosen = TCVBTableActionHandlerClient::Execute(Table(), tatSearchRecord, ID());
  if (chosen > 0) FID->setText(QString::number(chosen));
}

void TQVOpenRecordDialog::accept() {
  // The error stays in the label and the dialog stays open until the input is valid.
  if (Table().isEmpty()) {
    FError->setText(UiText(QStringLiteral("NoTables")));
    return;
  }
  if (ID() <= 0) {
    FError->setText(UiText(QStringLiteral("NoRecordID")));
    return;
  }
  // Uses the same codes as the search dialog: 1 for OK here, 2 in reject.
  done(1);
}

void TQVOpenRecordDialog::reject() { done(2); }
