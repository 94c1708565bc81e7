/*
 * Holds the product types form's data without widgets: read-only record sets of the types and of
 * their account, a tree model built from the types, the node chosen and the account's dates.
 * Choosing a node or changing the dates filters the account by the type's id and the dates and
 * reads it again, and each change ends in Changed, which tells OnChanged.
 */
#include "plugins/src/persons-ui/_frmPluginNWMProductTypes.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Variant.h"

#include <QDateTime>
#include <algorithm>

namespace {
// The account's filters by index, in the order the constructor adds them: type, from, to.
const QString TypeField = QStringLiteral("prtypeid");
const QString DateField = QStringLiteral("valdate");
constexpr int FilterType = 0;
constexpr int FilterFrom = 1;
constexpr int FilterTo = 2;
}  // namespace

TfrmPluginNWMProductTypes::TfrmPluginNWMProductTypes()
    : qvrsProductTypes(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_producttypes"))),
      qvrsProductTypeAccount(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_producttypeaccount"))) {
  qvrsProductTypes->AddOrder(QStringLiteral("producttypegroupid"));
  qvrsProductTypes->AddOrder(QStringLiteral("descr"));
  qvrsProductTypes->SetReadOnly(true);
  TDBSchemaFilters& filters = qvrsProductTypeAccount->Filters();
  filters.AddFilter(TypeField, -1);
  // The date filters stay off until ShowAccount finds a date on their side.
  filters.AddFilter(DateField, MinDateTime, qftGreaterEqual).Active = false;
  filters.AddFilter(DateField, MinDateTime, qftLessEqual).Active = false;
  qvrsProductTypeAccount->AddOrder(DateField, true);
  qvrsProductTypeAccount->SetReadOnly(true);
}

TfrmPluginNWMProductTypes::~TfrmPluginNWMProductTypes() = default;

QString TfrmPluginNWMProductTypes::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

void TfrmPluginNWMProductTypes::Changed() const {
  if (OnChanged) OnChanged();
}

void TfrmPluginNWMProductTypes::AfterShow(bool AFirst) {
  // A first show sets the dates without reading the account; a later one remembers the id chosen,
  // since FillTree drops the selection.
  qint64 remembered = -1;
  if (AFirst)
    SetDates(DateTimeToQDate(StartOfTheMonth(IncMonth(Date(), -12))), QDate());
  else
    remembered = GetSelectedProductTypeID();
  FillTree();
  // A group node's -2 is not kept either; selecting no node closes the account.
  if (remembered >= 0)
    SetSelectedProductTypeID(remembered);
  else
    SelectNode(QModelIndex());
}

void TfrmPluginNWMProductTypes::FillTree() {
  if (qvrsProductTypes->Active())
    qvrsProductTypes->Refresh();
  else
    qvrsProductTypes->Open();
  FSelected = QPersistentModelIndex();
  FTree.clear();
  QStandardItem* root = FTree.invisibleRootItem();
  const TQVRecordSet& types = *qvrsProductTypes;
  for (int row = 0; row < types.RecordCount(); ++row) {
    // Types are grouped by the group's display text; an empty text puts the type at the top level.
    const QString group = types.DisplayText(row, QStringLiteral("producttypegroupid"));
    QStandardItem* parent = root;
    if (!group.isEmpty()) {
      parent = nullptr;
      // Group nodes are looked up by id -2 and text among the top-level rows, so each group text
      // gets one node, in the order it first appears.
      for (int i = 0; i < root->rowCount() && !parent; ++i) {
        QStandardItem* node = root->child(i);
        if (node->data(IDRole).toLongLong() == GroupNodeID && node->text() == group) parent = node;
      }
      if (!parent) {
        parent = new QStandardItem(group);
        parent->setData(GroupNodeID, IDRole);
        parent->setEditable(false);
        root->appendRow(parent);
      }
    }
    auto* item = new QStandardItem(types.Value(row, QStringLiteral("descr")).toString());
    item->setData(VarToInt64Def(types.Value(row, QStringLiteral("id")), -1), IDRole);
    item->setEditable(false);
    parent->appendRow(item);
  }
  Changed();
}

void TfrmPluginNWMProductTypes::SelectNode(const QModelIndex& AIndex) {
  // An index from another model counts as no node.
  FSelected = AIndex.model() == &FTree ? QPersistentModelIndex(AIndex) : QPersistentModelIndex();
  ShowAccount();
}

qint64 TfrmPluginNWMProductTypes::GetSelectedProductTypeID() const {
  if (!FSelected.isValid()) return -1;
  return FSelected.data(IDRole).toLongLong();
}

void TfrmPluginNWMProductTypes::SetSelectedProductTypeID(qint64 AID) {
  // Searches the whole tree for the first node whose id matches exactly; -2 finds the first group
  // node.
  const QModelIndexList found = FTree.match(FTree.index(0, 0), IDRole, QVariant::fromValue(AID), 1,
                                            Qt::MatchExactly | Qt::MatchRecursive);
  SelectNode(found.isEmpty() ? QModelIndex() : found.first());
}

void TfrmPluginNWMProductTypes::SetDateFrom(const QDate& ADate) {
  if (ADate == FDateFrom) return;
  FDateFrom = ADate;
  if (!FInDateProbChange) ShowAccount();
}

void TfrmPluginNWMProductTypes::SetDateTo(const QDate& ADate) {
  if (ADate == FDateTo) return;
  FDateTo = ADate;
  if (!FInDateProbChange) ShowAccount();
}

// Sets both dates without reading the account; the callers call ShowAccount themselves.
void TfrmPluginNWMProductTypes::SetDates(const QDate& AFrom, const QDate& ATo) {
  FInDateProbChange = true;
  FDateFrom = AFrom;
  FDateTo = ATo;
  FInDateProbChange = false;
}

// From becomes the first of the month AMonths away from the current from date (today when none),
// to the end of the month twelve months later; stepping back from mid-March gives the first of
// February to the end of February a year on.
void TfrmPluginNWMProductTypes::StepMonth(int AMonths) {
  const TDateTime current = FDateFrom.isValid() ? QDateToDateTime(FDateFrom) : Date();
  const TDateTime from = StartOfTheMonth(IncMonth(current, AMonths));
  SetDates(DateTimeToQDate(from), DateTimeToQDate(EndOfTheMonth(IncMonth(from, 12))));
  ShowAccount();
}

void TfrmPluginNWMProductTypes::MonthBack() { StepMonth(-1); }

void TfrmPluginNWMProductTypes::MonthForward() { StepMonth(1); }

void TfrmPluginNWMProductTypes::WholeYear() {
  const TDateTime today = Date();
  SetDates(DateTimeToQDate(StartOfTheYear(today)), DateTimeToQDate(EndOfTheYear(today)));
  ShowAccount();
}

void TfrmPluginNWMProductTypes::ShowAccount() {
  TQVRecordSet& account = *qvrsProductTypeAccount;
  const qint64 type = GetSelectedProductTypeID();
  // No node or a group node (-1 or -2) closes the account and hides the NAV tabs.
  if (type < 0) {
    account.Close();
    FNavVisible = false;
    Changed();
    return;
  }
  // The NAV tabs are shown only for a type whose bkdmode is 1; a type not found counts as no.
  const int row = qvrsProductTypes->Locate(QStringLiteral("id"), type) ? qvrsProductTypes->RecNo() : -1;
  FNavVisible = row >= 0 && VarToInt64Def(qvrsProductTypes->Value(row, QStringLiteral("bkdmode")), 0) == 1;
  TDBSchemaFilters& filters = account.Filters();
  filters[FilterType].Value = type;
  // A null date turns its filter off; from starts at the beginning of its day and to ends at the
  // end of its day, so both whole days are in.
  filters[FilterFrom].Active = FDateFrom.isValid();
  filters[FilterFrom].Value = FDateFrom.isValid() ? StartOfTheDay(QDateToDateTime(FDateFrom)) : MinDateTime;
  filters[FilterTo].Active = FDateTo.isValid();
  filters[FilterTo].Value = FDateTo.isValid() ? EndOfTheDay(QDateToDateTime(FDateTo)) : MinDateTime;
  if (account.Active())
    account.Refresh();
  else
    account.Open();
  Changed();
}

bool TfrmPluginNWMProductTypes::ChartsHaveData() const {
  return qvrsProductTypeAccount->Active() && qvrsProductTypeAccount->RecordCount() >= 2;
}

QList<QPointF> TfrmPluginNWMProductTypes::ChartPoints(const QString& AField) const {
  QList<QPointF> points;
  if (!ChartsHaveData()) return points;
  const TQVRecordSet& account = *qvrsProductTypeAccount;
  // Rows are read from last to first and rows without a date are left out; the stable sort then
  // orders by date, keeping rows of one date in that reversed order.
  for (int row = account.RecordCount() - 1; row >= 0; --row) {
    const TDateTime date = VarToDateTimeDef(account.Value(row, DateField));
    if (date <= MinDateTime) continue;
    const qreal x = qreal(DateTimeToQDateTime(date).toMSecsSinceEpoch());
    points.append(QPointF(x, account.Value(row, AField).toDouble()));
  }
  std::stable_sort(points.begin(), points.end(), [](const QPointF& A, const QPointF& B) { return A.x() < B.x(); });
  return points;
}
