#pragma once
// Report items: the datasets a report of a number offers its templates, beyond the template's own
// queries. The host declares its address reports (9901, 9903) and the journal report (5100); a module's
// template source declares an item for each of its numbers; modules add datasets to any item. Every
// dataset and item carries its owner (a data module) and goes when the owner's reporting accessor goes.
#include "host/reporting/ReportingExport.h"

#include <QList>
#include <QString>

using TReportOwner = const void*;

// A detail dataset's link to its master: DetailField equals the master's field, written as
// "<master name>:<field>" ("a:id").
struct TReportLink {
  QString DetailField;
  QString MasterRef;
  int Option1 = -1;  // host options, kept as given (modules set them to 0)
  int Option2 = -1;
  QString MasterName() const { return MasterRef.section(QLatin1Char(':'), 0, 0); }
  QString MasterField() const { return MasterRef.section(QLatin1Char(':'), 1); }
};

struct TReportItemQuery {
  TReportOwner Owner = nullptr;
  QString Name;         // "a" for the main dataset; the name links detail datasets
  QString Caption;      // plural caption
  QString Schema;
  int QueryOption = -1;  // kept as given (modules set it to 0)
  QList<TReportLink> Links;
  QString OrderFields;  // comma text

  void SetSchema(const QString& ASchema) { Schema = ASchema; }
  TReportLink& AddLink(const QString& ADetailField, const QString& AMasterRef, int AOption1 = 0, int AOption2 = 0) {
    Links.append({ADetailField, AMasterRef, AOption1, AOption2});
    return Links.last();
  }
};

class NWM_REPORTING_EXPORT TReportItem {
public:
  int Number = 0;
  TReportOwner Owner = nullptr;  // nullptr: the host
  QList<TReportItemQuery> Queries;

  // Adds a dataset owned by AOwner at the end of the item's queries.
  TReportItemQuery& AddQuery(TReportOwner AOwner);
  // Adds a nested dataset (its schema, single name and plural name) below the main dataset "a": its
  // ALinkField equals "a:id".
  TReportItemQuery& AddNestedData(TReportOwner AOwner, const QString& ASchema, const QString& AName,
                                  const QString& APluralName, const QString& ALinkField = QStringLiteral("contractid"));
  const TReportItemQuery* FindQuery(const QString& AName) const;
};

class NWM_REPORTING_EXPORT TReportItems {
public:
  // The item of that number, nullptr when no module or the host declares it.
  static TReportItem* Find(int ANumber);
  // Declares an item (an existing one of the number is answered as it is).
  static TReportItem& Declare(TReportOwner AOwner, int ANumber);
  // Withdraws the items AOwner declared and every dataset it added to other items.
  static void RemoveOwner(TReportOwner AOwner);
  static QList<int> Numbers();
};
