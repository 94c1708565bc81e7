/*
 * Fills "[GROUP.NAME]" placeholders of a subject and a body from one record read once by id,
 * preferring the record's field display text over a declared macro of the same name.
 */
#include "host/framework/QVMacros.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"

#include <QRegularExpression>

void TQVMacros::ReplaceRecordSetMacros(const QString& AGroup, const QString& ASchema, qint64 ARecordID, QString* ASubject, QString* ABody) {
  TDatabase& db = HostDatabaseRef();
  TQVRecordSet row(db, ASchema);
  row.Filters().AddFilter(QStringLiteral("id"), ARecordID);
  row.Open();
  // With no row found, only a macro can fill a placeholder of the group.
  const bool found = row.RecordCount() > 0;
  // The group may hold no dot or brackets, the name no brackets: in "[Contract.Number]" the group
  // is "Contract" and the name "Number".
  const QRegularExpression placeholder(QStringLiteral("\\[([^\\[\\].]+)\\.([^\\[\\]]+)\\]"));
  const auto replace = [&](QString* AText) {
    if (!AText) return;
    QString result;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(*AText); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      // Copies the text between the previous match and this one; the tail after the last match is
      // added once the loop ends.
      result += AText->mid(last, match.capturedStart() - last);
      last = match.capturedEnd();
      const QString name = match.captured(2).trimmed();
      QString value = match.captured(0);
      if (match.captured(1).trimmed().compare(AGroup, Qt::CaseInsensitive) == 0) {
        if (found && row.IndexOfField(name) >= 0)
          value = row.DisplayText(row.FieldName(row.IndexOfField(name)));
        else if (const TMacroDeclaration* macro = HostRegistries().Macros.Find(name.toLower()); macro && macro->Expand)
          value = macro->Expand({ARecordID});
      }
      result += value;
    }
    result += AText->mid(last);
    *AText = result;
  };
  replace(ASubject);
  replace(ABody);
}
