#pragma once
// Pieces the trading windows share: buttons, grids over record sets, the error message, and the period box
// of the lists. Header-only: each trading module compiles its own copy.
#include "trading/shared/ListPeriod.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/CVBLang.h"
#include "host/framework/MainInterface.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <functional>

namespace TradingForms {

inline QToolButton* NewButton(const QString& AName, QWidget* AParent) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(AName);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// A grid over ASet showing numbers and dates in the host's format.
inline TQVGridView* NewGrid(const QString& AName, TQVRecordSet& ASet, QWidget* AParent) {
  auto* grid = new TQVGridView(AParent);
  grid->setObjectName(AName);
  grid->SetRecordSet(&ASet);
  if (IMainInterface* main = HostMainInterface())
    grid->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  return grid;
}

// Hides the key and the row version.
inline void HideKeys(TQVGridView* AGrid, const TQVRecordSet& ASet) {
  for (const QString& field : {QStringLiteral("id"), TCatalogueSchema::RowVersionField()})
    if (const int index = ASet.IndexOfField(field); index >= 0)
      AGrid->setColumnHidden(index, true);
}

inline void ShowError(const QString& AText) {
  if (IMainInterface* main = HostMainInterface())
    main->Messages()->ShowMessage(mtError, AText);
}

// The grid's cursor on the record set's current row (a new or copied row, for one), in its first visible
// column.
inline void FocusCurrentRow(TQVGridView* AGrid, const TQVRecordSet& ASet) {
  QAbstractItemModel* model = AGrid->model();
  const int row = ASet.Active() ? ASet.RecNo() : -1;
  if (row < 0 || row >= model->rowCount())
    return;
  int column = 0;
  while (column < model->columnCount() && AGrid->isColumnHidden(column))
    ++column;
  AGrid->setCurrentIndex(model->index(row, column));
}

// The period filter of a list: two dates that may stay empty, a month back, a month forward and the
// current year. The box tells what the user does; ShowPeriod sets the dates without telling.
class TListPeriodBox : public QGroupBox {
public:
  std::function<void(const QDate&)> OnFromChanged;
  std::function<void(const QDate&)> OnToChanged;
  std::function<void()> OnMonthBack;
  std::function<void()> OnMonthForward;
  std::function<void()> OnWholeYear;

  TListPeriodBox(const QString& AName, QWidget* AParent) : QGroupBox(AParent) {
    setObjectName(AName);
    lblFrom = new QLabel(this);
    lblTo = new QLabel(this);
    cxDtFrom = NewDateEdit(QStringLiteral("cxDtFrom"));
    cxDtTo = NewDateEdit(QStringLiteral("cxDtTo"));
    cxQVButton1 = NewButton(QStringLiteral("cxQVButton1"), this);
    cxQVButton1->setArrowType(Qt::LeftArrow);
    cxQVButton2 = NewButton(QStringLiteral("cxQVButton2"), this);
    cxQVButton2->setArrowType(Qt::RightArrow);
    cxQVButton3 = NewButton(QStringLiteral("cxQVButton3"), this);
    cxQVButton3->setText(QStringLiteral("12"));
    auto* layout = new QHBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{lblFrom, cxDtFrom, lblTo, cxDtTo, cxQVButton1, cxQVButton2, cxQVButton3})
      layout->addWidget(widget);

    connect(cxDtFrom, &QDateEdit::dateChanged, this, [this] { Tell(OnFromChanged, DateOf(cxDtFrom)); });
    connect(cxDtTo, &QDateEdit::dateChanged, this, [this] { Tell(OnToChanged, DateOf(cxDtTo)); });
    connect(cxQVButton1, &QToolButton::clicked, this, [this] { Tell(OnMonthBack); });
    connect(cxQVButton2, &QToolButton::clicked, this, [this] { Tell(OnMonthForward); });
    connect(cxQVButton3, &QToolButton::clicked, this, [this] { Tell(OnWholeYear); });
  }

  void ShowPeriod(const TListPeriod& APeriod) {
    FShowing = true;
    cxDtFrom->setDate(APeriod.From.isValid() ? APeriod.From : NoDate());
    cxDtTo->setDate(APeriod.To.isValid() ? APeriod.To : NoDate());
    FShowing = false;
  }

  void SetTexts(const TCVBLang& ALang, const QString& ATitleKey) {
    setTitle(ALang.Text(ATitleKey));
    lblFrom->setText(ALang.Text(QStringLiteral("IDS_FROM")));
    lblTo->setText(ALang.Text(QStringLiteral("IDS_TO")));
    cxQVButton1->setToolTip(ALang.Text(QStringLiteral("IDS_MONTHBACK")));
    cxQVButton2->setToolTip(ALang.Text(QStringLiteral("IDS_MONTHFORWARD")));
    cxQVButton3->setToolTip(ALang.Text(QStringLiteral("IDS_WHOLEYEAR")));
  }

private:
  // A date edit shows its minimum as empty: that is "no date".
  static QDate NoDate() { return QDate(1900, 1, 1); }
  static QDate DateOf(const QDateEdit* AEdit) { return AEdit->date() <= NoDate() ? QDate() : AEdit->date(); }

  QDateEdit* NewDateEdit(const QString& AName) {
    auto* edit = new QDateEdit(this);
    edit->setObjectName(AName);
    edit->setCalendarPopup(true);
    edit->setMinimumDate(NoDate());
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDate(NoDate());
    return edit;
  }

  void Tell(const std::function<void()>& AHandler) const {
    if (!FShowing && AHandler)
      AHandler();
  }
  void Tell(const std::function<void(const QDate&)>& AHandler, const QDate& ADate) const {
    if (!FShowing && AHandler)
      AHandler(ADate);
  }

  QLabel* lblFrom;
  QLabel* lblTo;
  QDateEdit* cxDtFrom;
  QDateEdit* cxDtTo;
  QToolButton* cxQVButton1;
  QToolButton* cxQVButton2;
  QToolButton* cxQVButton3;
  bool FShowing = false;
};

}  // namespace TradingForms
