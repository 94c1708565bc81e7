/*
 * Puts the product types form on screen: the type tree on the left and, on the right, the date
 * filter above the account grid and three chart tabs. User actions go straight into the form
 * object FForm, and the form's OnChanged runs Update, which copies the form's state back into the
 * controls while FUpdating makes the handlers ignore the signals this copying raises. ShowCharts
 * then rebuilds each chart from the account.
 */
#include "plugins/src/persons-ui/_frmPluginNWMProductTypesWidget.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {
// A date edit shows its minimum as empty: that is "no date".
const QDate NoDate(1900, 1, 1);
// One chart per index: the field plotted and its tab's text key; tabs 0 and 1 are the ones hidden
// for types without NAV.
const char* const ChartFields[3] = {"nav", "shares", "amount"};
const char* const ChartTabKeys[3] = {"tbsNAV", "tbsShares", "tbsAmount"};

// The edit starts at its minimum, which it shows as the blank special-value text.
QDateEdit* NewDateEdit(QWidget* AParent, const char* AName) {
  auto* edit = new QDateEdit(AParent);
  edit->setObjectName(QLatin1String(AName));
  edit->setMinimumDate(NoDate);
  edit->setSpecialValueText(QStringLiteral(" "));
  edit->setDate(NoDate);
  edit->setCalendarPopup(true);
  return edit;
}

// The minimum, or anything before it, reads as a null date.
QDate EditDate(const QDateEdit* AEdit) { return AEdit->date() <= NoDate ? QDate() : AEdit->date(); }

// A null date shows as the blank minimum.
void ShowEditDate(QDateEdit* AEdit, const QDate& ADate) { AEdit->setDate(ADate.isValid() ? ADate : NoDate); }

// The user's short date format in Qt's letters (a date format's "m" is the month).
QString UserDateFormat() {
  IMainInterface* main = HostMainInterface();
  QString format = main ? main->FormatSettings().ShortDateFormat : QString();
  if (format.isEmpty()) format = QStringLiteral("dd.mm.yyyy");
  // Every 'm' becomes 'M', so the fallback "dd.mm.yyyy" shows as Qt's "dd.MM.yyyy".
  return format.replace(QLatin1Char('m'), QLatin1Char('M'));
}
}  // namespace

TfrmPluginNWMProductTypesWidget::TfrmPluginNWMProductTypesWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), tvProductTypes(new QTreeView(this)), cxDtFrom(NewDateEdit(this, "cxDtFrom")),
      cxDtTo(NewDateEdit(this, "cxDtTo")), cxQVButton1(new QPushButton(this)), cxQVButton2(new QPushButton(this)),
      cxQVButton3(new QPushButton(this)), gvAccount(new TQVGridView(this)), pcCharts(new QTabWidget(this)) {
  setObjectName(QStringLiteral("frmPluginNWMProductTypes"));
  FForm.SetLanguage(PersonsFormLanguage());
  tvProductTypes->setObjectName(QStringLiteral("tvProductTypes"));
  // The tree view shows the form's model itself, so FillTree changes what it shows directly.
  tvProductTypes->setModel(&FForm.Tree());
  tvProductTypes->setHeaderHidden(true);
  tvProductTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxQVButton1->setObjectName(QStringLiteral("cxQVButton1"));
  cxQVButton2->setObjectName(QStringLiteral("cxQVButton2"));
  cxQVButton3->setObjectName(QStringLiteral("cxQVButton3"));
  gvAccount->setObjectName(QStringLiteral("gvAccount"));
  gvAccount->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvAccount->SetRecordSet(&FForm.ProductTypeAccount());
  gvAccount->SetColumns({QStringLiteral("valdate"), QStringLiteral("descr"), QStringLiteral("amount"), QStringLiteral("shares"),
                         QStringLiteral("nav"), QStringLiteral("calcpassid")});
  // For example valdate looks up "colAccount.valdate"; without that text the record set's caption
  // stays.
  gvAccount->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colAccount.") + AField;
    return ListFormsTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  if (IMainInterface* main = HostMainInterface()) gvAccount->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  // The value date is a day: shown without its time.
  gvAccount->RecordSetModel()->OnCellStyle = [](TQVRecordSetModel* ASender, int ARow, int AField, TQVCellStyle& AStyle) {
    const TQVCustomRecordSet* account = ASender->RecordSet();
    // Only the valdate column within the loaded rows; a missing date keeps the grid's own text.
    if (!account || account->FieldName(AField) != u"valdate" || ARow >= account->RecordCount()) return;
    const TDateTime date = VarToDateTimeDef(account->Value(ARow, QStringLiteral("valdate")));
    if (date > MinDateTime) AStyle.Text = DateToStr(date, ASender->FormatSettings());
  };
  pcCharts->setObjectName(QStringLiteral("pcCharts"));
  // Each tab holds its own chart view; the tab texts are set in SetLanguage.
  for (int i = 0; i < 3; ++i) {
    FCharts[i] = new QChartView(new QChart, pcCharts);
    FCharts[i]->setObjectName(QLatin1String(ChartTabKeys[i]));
    FCharts[i]->setRenderHint(QPainter::Antialiasing);
    FCharts[i]->chart()->legend()->hide();
    pcCharts->addTab(FCharts[i], QString());
  }

  auto* types = new QGroupBox(this);
  types->setObjectName(QStringLiteral("grpProductTypes"));
  (new QVBoxLayout(types))->addWidget(tvProductTypes);

  auto* filter = new QGroupBox(this);
  filter->setObjectName(QStringLiteral("grpAccountFilter"));
  // The dates on one line, the period buttons below them: the row stays within a narrow window.
  auto* filterLayout = new QVBoxLayout(filter);
  auto* dates = new QHBoxLayout;
  auto* buttons = new QHBoxLayout;
  filterLayout->addLayout(dates);
  filterLayout->addLayout(buttons);
  auto* from = new QLabel(filter);
  from->setObjectName(QStringLiteral("lblFrom"));
  auto* to = new QLabel(filter);
  to->setObjectName(QStringLiteral("lblTo"));
  dates->addWidget(from);
  dates->addWidget(cxDtFrom);
  dates->addWidget(to);
  dates->addWidget(cxDtTo);
  dates->addStretch(1);
  buttons->addWidget(cxQVButton1);
  buttons->addWidget(cxQVButton2);
  buttons->addWidget(cxQVButton3);
  buttons->addStretch(1);

  auto* history = new QGroupBox(this);
  history->setObjectName(QStringLiteral("grpAccountHistory"));
  (new QVBoxLayout(history))->addWidget(gvAccount);

  auto* rightSplitter = new QSplitter(Qt::Vertical, this);
  rightSplitter->addWidget(history);
  rightSplitter->addWidget(pcCharts);
  // The history and the charts start with equal parts of the height.
  rightSplitter->setSizes({1, 1});
  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(filter);
  rightLayout->addWidget(rightSplitter, 1);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(types);
  splitter->addWidget(right);
  // Extra width goes to the right side.
  splitter->setStretchFactor(1, 3);
  (new QVBoxLayout(this))->addWidget(splitter);

  // Update's own setCurrentIndex also raises this signal; FUpdating keeps it from selecting again.
  connect(tvProductTypes->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& ACurrent) {
    if (!FUpdating) RunShowingErrors([this, ACurrent] { FForm.SelectNode(ACurrent); });
  });
  // A blanked edit passes a null date, which opens that side of the range.
  connect(cxDtFrom, &QDateEdit::dateChanged, this, [this] {
    if (!FUpdating) RunShowingErrors([this] { FForm.SetDateFrom(EditDate(cxDtFrom)); });
  });
  connect(cxDtTo, &QDateEdit::dateChanged, this, [this] {
    if (!FUpdating) RunShowingErrors([this] { FForm.SetDateTo(EditDate(cxDtTo)); });
  });
  connect(cxQVButton1, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { FForm.MonthBack(); }); });
  connect(cxQVButton2, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { FForm.MonthForward(); }); });
  connect(cxQVButton3, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { FForm.WholeYear(); }); });

  // Every Changed of the form comes back here as Update.
  FForm.OnChanged = [this] { Update(); };
  SetLanguage();
}

// FForm is destroyed after this body, so its callback into this widget is dropped first.
TfrmPluginNWMProductTypesWidget::~TfrmPluginNWMProductTypesWidget() { FForm.OnChanged = nullptr; }

void TfrmPluginNWMProductTypesWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const auto text = [this](const char* AKey) { return FForm.Text(QLatin1String(AKey)); };
  // The group boxes and labels are found by their object names, which double as text keys.
  for (const char* key : {"grpProductTypes", "grpAccountFilter", "grpAccountHistory"})
    if (auto* box = findChild<QGroupBox*>(QLatin1String(key))) box->setTitle(text(key));
  for (const char* key : {"lblFrom", "lblTo"})
    if (auto* label = findChild<QLabel*>(QLatin1String(key))) label->setText(text(key));
  cxQVButton1->setText(text("btnMonthBack"));
  cxQVButton2->setText(text("btnMonthForward"));
  cxQVButton3->setText(text("btnWholeYear"));
  cxQVButton1->setToolTip(text("btnMonthBack"));
  cxQVButton2->setToolTip(text("btnMonthForward"));
  cxQVButton3->setToolTip(text("btnWholeYear"));
  for (int i = 0; i < 3; ++i) pcCharts->setTabText(i, text(ChartTabKeys[i]));
  // Read again here, so a change of the user's format shows after the next SetLanguage.
  cxDtFrom->setDisplayFormat(UserDateFormat());
  cxDtTo->setDisplayFormat(UserDateFormat());
  gvAccount->RecordSetModel()->LanguageChanged();
  // Redraws the charts so their titles come in the new language.
  ShowCharts();
}

void TfrmPluginNWMProductTypesWidget::AfterShow(bool AFirst) {
  RunShowingErrors([this, AFirst] { FForm.AfterShow(AFirst); });
}

void TfrmPluginNWMProductTypesWidget::Update() {
  FUpdating = true;
  const QIcon group = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon type = style()->standardIcon(QStyle::SP_FileIcon);
  QStandardItemModel& tree = FForm.Tree();
  // Only the top level and its children are walked, the depth FillTree builds; nodes that already
  // have an icon keep it, group nodes get a folder and types a file.
  for (int i = 0; i < tree.rowCount(); ++i) {
    QStandardItem* node = tree.item(i);
    const bool isGroup = node->data(TfrmPluginNWMProductTypes::IDRole).toLongLong() == TfrmPluginNWMProductTypes::GroupNodeID;
    if (node->icon().isNull()) node->setIcon(isGroup ? group : type);
    for (int c = 0; c < node->rowCount(); ++c)
      if (node->child(c)->icon().isNull()) node->child(c)->setIcon(type);
  }
  tvProductTypes->expandAll();
  // Set only when it differs, so no needless currentChanged is raised.
  if (tvProductTypes->currentIndex() != QModelIndex(FForm.SelectedNode()))
    tvProductTypes->setCurrentIndex(FForm.SelectedNode());
  ShowEditDate(cxDtFrom, FForm.DateFrom());
  ShowEditDate(cxDtTo, FForm.DateTo());
  // The NAV and shares tabs follow the bkdmode the form found for the type.
  pcCharts->setTabVisible(0, FForm.NavVisible());
  pcCharts->setTabVisible(1, FForm.NavVisible());
  FUpdating = false;
  ShowCharts();
}

void TfrmPluginNWMProductTypesWidget::ShowCharts() {
  const bool data = FForm.ChartsHaveData();
  const QString dateFormat = UserDateFormat();
  for (int i = 0; i < 3; ++i) {
    QChart* chart = FCharts[i]->chart();
    // Series and axes are rebuilt each time; removeAxis hands an axis back to the caller, so it is
    // deleted here.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
      chart->removeAxis(axis);
      delete axis;
    }
    // Without data the title says why: lblNoChart for a chosen type whose account has too few
    // rows, IDS_NOPRODUCTTYPE when nothing or a group node is chosen.
    chart->setTitle(data ? QString() : FForm.Text(QLatin1String(FForm.GetSelectedProductTypeID() >= 0 ? "lblNoChart" : "IDS_NOPRODUCTTYPE")));
    if (!data) continue;
    auto* series = new QLineSeries(chart);
    series->append(FForm.ChartPoints(QLatin1String(ChartFields[i])));
    series->setPointsVisible(true);
    chart->addSeries(series);
    auto* x = new QDateTimeAxis(chart);
    x->setFormat(dateFormat);
    // At most six date ticks, fewer when the series has fewer points.
    x->setTickCount(std::min(6, int(series->count())));
    auto* y = new QValueAxis(chart);
    y->setLabelFormat(QStringLiteral("%.2f"));
    // The values in the user's decimal separator, as the grid shows them.
    IMainInterface* main = HostMainInterface();
    // A comma separator picks a German locale and anything else an English one, so the labels'
    // decimal sign is a comma or a point like the user's.
    const bool comma = main && main->FormatSettings().DecimalSeparator == QLatin1Char(',');
    chart->setLocale(QLocale(comma ? QLocale::German : QLocale::English));
    chart->setLocalizeNumbers(true);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
  }
}

// Registers the widget's factory under the form's class name.
const TPluginFormClass TfrmPluginNWMProductTypesWidget::ClassRef{
    "TfrmPluginNWMProductTypes",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginNWMProductTypesWidget(APlugin, AParent); }};
