/*
 * Shows the form's data source in a table view through a TQVDataSourceModel, with delegates for
 * the product and state pick lists, the delete column and the month dates, and a combo box below
 * the grid that adds a product. A grid edit goes through the model into the data source's
 * SetValue; the data source's ValueChanged then calls the form's AfterPost. The form's Changed
 * signal calls ShowForm, which refills the new-product list and the empty label. The widget
 * filters the grid's keys, so Ctrl+Z cancels the form's changes and reloads them.
 */
#include "plugins/src/persons-ui/_QVContractProductsControlWidget.h"

#include "host/framework/MainInterface.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/SmallWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A negative colour gives an empty icon; any other value is taken as RGB for a colour icon.
QIcon PickIcon(const TContractProductsPickItem& AItem) {
  return AItem.Colour >= 0 ? ColourIcon(QColor::fromRgb(QRgb(AItem.Colour))) : QIcon();
}

// Product and state cells: the item's text and colour, a combo box of the pick list to edit.
class TPickDelegate : public QStyledItemDelegate {
public:
  // AItems answers the pick list for a row; AIconOnly shows only the colour icon and no caption,
  // as the state column does.
  TPickDelegate(std::function<QList<TContractProductsPickItem>(int ARow)> AItems, bool AIconOnly, QObject* AParent)
      : QStyledItemDelegate(AParent), FItems(std::move(AItems)), FIconOnly(AIconOnly) {}

  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    // The cell's edit value is the id. The text is cleared first, so an id that is not in the list
    // shows an empty cell.
    const qint64 id = AIndex.data(Qt::EditRole).toLongLong();
    AOption->text.clear();
    // A product no longer offered stays in its row: the display list holds every product.
    for (const auto& item : FItems(-2))
      if (item.ID == id) {
        AOption->text = FIconOnly ? QString() : item.Caption;
        AOption->icon = PickIcon(item);
        AOption->features |= QStyleOptionViewItem::HasDecoration;
      }
  }
  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex& AIndex) const override {
    auto* combo = new QComboBox(AParent);
    // The row is passed so that the form can keep this row's own product in the list while it
    // builds the offer.
    for (const auto& item : FItems(AIndex.row())) combo->addItem(PickIcon(item), item.Caption, item.ID);
    return combo;
  }
  void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
    auto* combo = static_cast<QComboBox*>(AEditor);
    // When the id is not in the list, findData answers -1 and the combo box opens with nothing
    // selected.
    combo->setCurrentIndex(combo->findData(AIndex.data(Qt::EditRole).toLongLong()));
  }
  void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
    auto* combo = static_cast<QComboBox*>(AEditor);
    // With no selection a null variant is written, not an id of 0.
    AModel->setData(AIndex, combo->currentIndex() < 0 ? QVariant() : combo->currentData(), Qt::EditRole);
  }

private:
  std::function<QList<TContractProductsPickItem>(int)> FItems;
  bool FIconOnly;
};

// The delete column: a cross in every row, its hint in the form's language.
class TDeleteDelegate : public QStyledItemDelegate {
public:
  TDeleteDelegate(TQVContractProductsControlForm* AForm, QObject* AParent) : QStyledItemDelegate(AParent), FForm(AForm) {}
  // The normal cell is painted first (background, selection), then the cross is drawn centred on
  // top of it.
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    APainter->drawText(AOption.rect, Qt::AlignCenter, QStringLiteral("\u2715"));
  }

private:
  TQVContractProductsControlForm* FForm;
};

// The date a date edit holds for "no date": shown as "-".
const QDate NoMonth(1900, 1, 1);

// Begin and end cells: month and year ("mmm yyyy") in the form's language, "-" when empty. Edited with
// Qt's date edit in the same format (no time), with a calendar and buttons that clear the date and take
// today's; the Delete key clears. The value is posted when the edit is finished or a button is used.
class TMonthDateDelegate : public QStyledItemDelegate {
public:
  TMonthDateDelegate(TQVContractProductsControlForm* AForm, QObject* AParent) : QStyledItemDelegate(AParent), FForm(AForm) {}

  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    AOption->text = ContractProductsMonthText(AIndex.data(Qt::EditRole).toDate(), FForm->Language());
  }
  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new QWidget(AParent);
    editor->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* date = new QDateEdit(editor);
    date->setObjectName(QStringLiteral("RepEdtDateEdit"));
    date->setLocale(QLocale(FForm->Language() == QLatin1String("de") ? QLocale::German : QLocale::English));
    date->setDisplayFormat(QStringLiteral("MMM yyyy"));
    date->setCalendarPopup(true);
    date->setMinimumDate(NoMonth);
    date->setSpecialValueText(QStringLiteral("-"));
    auto* today = new QToolButton(editor);
    today->setObjectName(QStringLiteral("btnToday"));
    today->setText(FForm->Text(QStringLiteral("Today")));
    auto* clear = new QToolButton(editor);
    clear->setObjectName(QStringLiteral("btnClear"));
    clear->setText(QStringLiteral("\u2715"));
    clear->setToolTip(FForm->Text(QStringLiteral("Clear")));
    layout->addWidget(date, 1);
    layout->addWidget(today);
    layout->addWidget(clear);
    editor->setFocusProxy(date);
    // createEditor is const, but the delegate must emit commitData and act as the date edit's
    // event filter, so this cast is needed.
    auto* self = const_cast<TMonthDateDelegate*>(this);
    // The whole editor widget is committed; setModelData then finds the date edit inside it
    // through findChild.
    const auto post = [self, editor] { Q_EMIT self->commitData(editor); };
    // Each connection uses the editor as its context, so it ends when the view destroys the
    // editor.
    connect(date, &QDateEdit::editingFinished, editor, post);
    connect(today, &QToolButton::clicked, editor, [date, post] {
      date->setDate(DateTimeToQDate(Date()));
      post();
    });
    connect(clear, &QToolButton::clicked, editor, [date, post] {
      date->setDate(NoMonth);
      post();
    });
    date->installEventFilter(self);
    return editor;
  }
  void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
    const QDate date = AIndex.data(Qt::EditRole).toDate();
    // An empty (invalid) cell value opens the editor at NoMonth, which shows "-".
    AEditor->findChild<QDateEdit*>()->setDate(date.isValid() ? date : NoMonth);
  }
  void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
    const QDate date = AEditor->findChild<QDateEdit*>()->date();
    // Any date on or before NoMonth is written as null, so a cleared date stores no value. For
    // example, 1900-01-01 becomes null while 1900-02-01 is kept.
    AModel->setData(AIndex, date <= NoMonth ? QVariant() : QVariant(date), Qt::EditRole);
  }
  void updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption, const QModelIndex&) const override {
    AEditor->setGeometry(AOption.rect);
  }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // The filter is installed only on the date edit. Delete sets NoMonth and commits the parent
    // editor, and returning true keeps the key away from the date edit.
    if (auto* date = qobject_cast<QDateEdit*>(AWatched); date && AEvent->type() == QEvent::KeyPress &&
                                                         static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Delete) {
      date->setDate(NoMonth);
      Q_EMIT commitData(date->parentWidget());
      return true;
    }
    return QStyledItemDelegate::eventFilter(AWatched, AEvent);
  }

private:
  TQVContractProductsControlForm* FForm;
};

}  // namespace

// Columns are ordered by ColumnTags, so each delegate goes to the position of its tag in that
// list, not to the tag value itself.
TQVContractProductsControlWidget::TQVContractProductsControlWidget(TQVContractProductsControlForm* AForm, QWidget* AParent)
    : QWidget(AParent), FForm(AForm), FModel(new TQVDataSourceModel(AForm->DataSource(), this)), FGrid(new QTableView(this)),
      FNewProduct(new QComboBox(this)), FEmpty(new QLabel(this)) {
  FGrid->setObjectName(QStringLiteral("gvContractProducts"));
  FNewProduct->setObjectName(QStringLiteral("NewItemRow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FGrid);
  layout->addWidget(FEmpty);
  layout->addWidget(FNewProduct);
  FGrid->setModel(FModel);
  FGrid->setShowGrid(false);
  FGrid->verticalHeader()->hide();
  FGrid->horizontalHeader()->hide();
  FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // With AllEditTriggers, a single click or key press opens the cell's editor.
  FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  FGrid->installEventFilter(this);
  // Errors the model reports while writing a cell are shown through the host's messages.
  FModel->OnError = [this](const QString& AMessage) { ShowError(AMessage); };
  const QList<int> tags = AForm->DataSource()->ColumnTags();
  FGrid->setItemDelegateForColumn(int(tags.indexOf(cptProduct)),
                                  new TPickDelegate([this](int ARow) { return FForm->ProductItems(ARow); }, false, this));
  FGrid->setItemDelegateForColumn(int(tags.indexOf(cptStatus)),
                                  new TPickDelegate([this](int) { return FForm->StateItems(); }, true, this));
  FGrid->setItemDelegateForColumn(int(tags.indexOf(cptDelete)), new TDeleteDelegate(FForm, this));
  for (int tag : {cptBegin, cptEnd}) FGrid->setItemDelegateForColumn(int(tags.indexOf(tag)), new TMonthDateDelegate(FForm, this));
  // The tags are captured by value, and their positions match the grid's columns, so a click in
  // the delete column deletes that row.
  connect(FGrid, &QTableView::clicked, this, [this, tags](const QModelIndex& AIndex) {
    if (tags.value(AIndex.column()) == cptDelete) FForm->DeleteRow(AIndex.row());
  });
  // Each value written is a post: the form turns it into its change notification.
  connect(AForm->DataSource(), &TCustomDataSource::ValueChanged, this, [this] { FForm->AfterPost(); });
  connect(FNewProduct, &QComboBox::activated, this, [this](int AIndex) {
    // Index 0 is the prompt entry (id 0). FFilling guards against activations while ShowForm is
    // rebuilding the list.
    if (FFilling || AIndex <= 0) return;
    try {
      // A row of -1 makes ChooseProduct append a row first. On an exception the message is shown,
      // and the list is rebuilt either way.
      FForm->ChooseProduct(-1, FNewProduct->itemData(AIndex).toLongLong());
    } catch (const Exception& e) {
      ShowError(e.Message());
    }
    ShowForm();
    FNewProduct->setFocus();  // ready for the next product
  });
  connect(AForm, &TQVContractProductsControlForm::Changed, this, &TQVContractProductsControlWidget::ShowForm);
  // Applies the current column set to the newly built grid, then fills the list and the label.
  SetEnabledColumns(FColumns);
  ShowForm();
}

// Each grid column's tag is mapped to its data column, and that column's bit in AColumns decides
// whether it is visible. The delete column maps to -1 and is never hidden. With the default set,
// bits 4 and 5 are clear, so Amount and Premium are hidden.
void TQVContractProductsControlWidget::SetEnabledColumns(TContractProductsColumns AColumns) {
  FColumns = AColumns;
  const QList<int> tags = FForm->DataSource()->ColumnTags();
  for (int c = 0; c < tags.size(); ++c) {
    const int column = ContractProductsColumnOfTag(tags[c]);
    FGrid->setColumnHidden(c, column >= 0 && !(AColumns & (1 << column)));
  }
}

void TQVContractProductsControlWidget::SetColumnHeaderVisible(bool AVisible) { FGrid->horizontalHeader()->setVisible(AVisible); }

// Rebuilds the list as the prompt entry (id 0) followed by the products offered for the new-item
// row. The list is enabled only when the form can edit. The grid's number and date formats follow
// the language, and the empty text shows only when there are no rows.
void TQVContractProductsControlWidget::ShowForm() {
  FFilling = true;
  FNewProduct->clear();
  FNewProduct->addItem(FForm->Text(QStringLiteral("NewItemRow")), 0);
  for (const auto& item : FForm->ProductItems(-1)) FNewProduct->addItem(PickIcon(item), item.Caption, item.ID);
  FNewProduct->setCurrentIndex(0);
  FNewProduct->setEnabled(FForm->CanEdit());
  FModel->SetFormatSettings(FForm->Language() == QLatin1String("de") ? TFormatSettings::German() : TFormatSettings::English());
  FEmpty->setText(FForm->Text(QStringLiteral("EmptyText")));
  FEmpty->setVisible(FForm->DataSource()->RowCount() == 0);
  FFilling = false;
}

void TQVContractProductsControlWidget::ShowError(const QString& AMessage) {
  // When there is no host main interface, the message is dropped.
  if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, AMessage);
}

// Installed on the grid. Modifiers must be exactly Control, so Ctrl+Shift+Z goes on to the grid.
// Returning true consumes the key.
bool TQVContractProductsControlWidget::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(AEvent);
    // Ctrl+Z alone (no other modifier) drops every unsaved change and reloads.
    if (key->key() == Qt::Key_Z && key->modifiers() == Qt::ControlModifier) {
      FForm->CancelChanges(true);
      return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}
