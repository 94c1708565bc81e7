/*
 * Keeps one process-wide list of report items behind Items(), seeded on first use with the host's
 * items. Declare adds an item for a new number, AddQuery and AddNestedData append datasets to an
 * item, and RemoveOwner takes an owner's items and datasets away again. FindQuery matches dataset
 * names case-insensitively.
 */
#include "host/reporting/ReportItems.h"


#include <list>

namespace {

// std::list: items stay where they are while others come and go.
std::list<TReportItem>& Items() {
  // The seeding lambda runs once, so the host items always come first; their owner stays nullptr.
  static std::list<TReportItem> items = [] {
    std::list<TReportItem> host;
    // The address module's reports (a list of addresses, one address) and the CRM module's journal
    // report; each names its main dataset "a".
    const auto declare = [&](int ANumber, const char* ASchema) {
      TReportItem item;
      item.Number = ANumber;
      TReportItemQuery& main = item.AddQuery(nullptr);
      main.Name = QStringLiteral("a");
      main.Schema = QLatin1String(ASchema);
      host.push_back(item);
    };
    declare(9901, "adresses");
    declare(9903, "adresses");
    declare(5100, "crm_actions");
    return host;
  }();
  return items;
}

}  // namespace

TReportItemQuery& TReportItem::AddQuery(TReportOwner AOwner) {
  Queries.append(TReportItemQuery());
  Queries.last().Owner = AOwner;
  return Queries.last();
}

TReportItemQuery& TReportItem::AddNestedData(TReportOwner AOwner, const QString& ASchema, const QString& AName,
                                             const QString& APluralName, const QString& ALinkField) {
  TReportItemQuery& query = AddQuery(AOwner);
  query.Schema = ASchema;
  query.Name = AName;
  query.Caption = APluralName;
  // A nested dataset opens once per row of "a": with the default field that is contractid = a:id.
  query.AddLink(ALinkField, QStringLiteral("a:id"));
  return query;
}

const TReportItemQuery* TReportItem::FindQuery(const QString& AName) const {
  for (const TReportItemQuery& query : Queries)
    if (query.Name.compare(AName, Qt::CaseInsensitive) == 0) return &query;
  return nullptr;
}

TReportItem* TReportItems::Find(int ANumber) {
  for (TReportItem& item : Items())
    if (item.Number == ANumber) return &item;
  return nullptr;
}

TReportItem& TReportItems::Declare(TReportOwner AOwner, int ANumber) {
  // A second declaration of a number gets the first item back unchanged, keeping its first owner.
  if (TReportItem* item = Find(ANumber)) return *item;
  TReportItem item;
  item.Number = ANumber;
  item.Owner = AOwner;
  Items().push_back(item);
  return Items().back();
}

void TReportItems::RemoveOwner(TReportOwner AOwner) {
  // A null owner is the host's: returning here keeps the seeded items and every host dataset.
  if (!AOwner) return;
  Items().remove_if([&](const TReportItem& AItem) { return AItem.Owner == AOwner; });
  for (TReportItem& item : Items())
    item.Queries.removeIf([&](const TReportItemQuery& AQuery) { return AQuery.Owner == AOwner; });
}

QList<int> TReportItems::Numbers() {
  QList<int> numbers;
  for (const TReportItem& item : Items()) numbers.append(item.Number);
  return numbers;
}
