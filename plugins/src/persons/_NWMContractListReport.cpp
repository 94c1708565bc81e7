#include "_NWMContractListReport.h"

#include "host/data/QVRecordSet.h"

#include <QHash>

namespace {
// The lists alive, by key (the main thread's: forms and report runs live there).
QHash<qint64, TContractListReportRows*>& Lists() {
  static QHash<qint64, TContractListReportRows*> lists;
  return lists;
}
qint64 NextKey = 0;
}  // namespace

const QString TContractListReportRows::Variable = QStringLiteral("NWM_CONTRACTLIST");

TContractListReportRows::TContractListReportRows(TQVCustomRecordSet& AList) : FList(AList), FKey(++NextKey) { Lists().insert(FKey, this); }

TContractListReportRows::~TContractListReportRows() { Lists().remove(FKey); }

void TContractListReportRows::AddTo(QVariantMap& AVariables) const { AVariables.insert(Variable, FKey); }

void TContractListReportRows::BeginRun() {
  for (TContractListReportRows* list : std::as_const(Lists())) list->FRows.reset();
}

TQVCustomRecordSet* TContractListReportRows::Rows(const QVariant& AKey) {
  bool ok = false;
  const qint64 key = AKey.toLongLong(&ok);
  TContractListReportRows* list = ok ? Lists().value(key) : nullptr;
  if (!list) return nullptr;
  if (list->FRows) return list->FRows.get();
  // The list read again as it reads itself: walking the list's own rows would move its current row (and
  // what follows it on the form) under the user's eyes.
  TQVCustomRecordSet& source = list->FList;
  auto rows = std::make_unique<TQVRecordSet>(source.Database(), source.SchemaName());
  rows->SetSelectFields(source.SelectFields());
  rows->Filters() = source.Filters();
  rows->SetOrder(source.Order());
  rows->SetAccessMode(source.AccessMode());
  for (int i = 0; i < source.SchemaVariableCount(); ++i) rows->AddSchemaVariable(source.SchemaVariableName(i), source.SchemaVariable(i));
  if (!source.Active()) rows->SetOptions(rows->Options() | rsoNoLoad);  // a closed list prints nothing
  rows->Open();
  list->FRows = std::move(rows);
  return list->FRows.get();
}
