/*
 * Stores a module's options as rows of module GUID, name and value in the main_pluginoptions table
 * and reads them back. Read joins each row into a name=value line. Write updates the row of that
 * module and name, or inserts one. Clear deletes every row of the module. Each call takes its
 * database from the caller and keeps no state.
 */
#include "host/framework/PluginOptions.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/ScopedTransaction.h"

#include <QVariant>

namespace {
const QString Options = QStringLiteral("main_pluginoptions");
const QString ModuleField = QStringLiteral("moduleguid");
const QString NameField = QStringLiteral("name");
const QString ValueField = QStringLiteral("value");
}  // namespace

std::optional<QStringList> TPluginOptions::Read(TDatabase& ADatabase, const TGUID& AModule) {
  TClientSQL sql(ADatabase, Options, csaSelect);
  sql.AddField(NameField);
  sql.AddField(ValueField);
  sql.Filters().AddFilter(ModuleField, AModule.toString());
  sql.Execute();
  // With no row at all the result is nullopt, so a module whose options were cleared reads as
  // having none rather than an empty list.
  if (sql.Rows().isEmpty()) return std::nullopt;
  QStringList lines;
  for (const QVariantList& row : sql.Rows()) lines.append(row.value(0).toString() + QLatin1Char('=') + row.value(1).toString());
  lines.sort();
  return lines;
}

void TPluginOptions::Write(TDatabase& ADatabase, const TGUID& AModule, const QString& AName, const QString& AValue) {
  TScopedTransaction transaction(ADatabase);
  TClientSQL update(ADatabase, Options, csaUpdate);
  update.AddField(ValueField, AValue);
  update.Filters().AddFilter(ModuleField, AModule.toString());
  update.Filters().AddFilter(NameField, AName);
  // When the update reports 0, the option is inserted in the same transaction, so the update and
  // the insert commit together.
  if (update.Execute() == 0) {
    TClientSQL insert(ADatabase, Options, csaInsert);
    insert.AddField(ModuleField, AModule.toString());
    insert.AddField(NameField, AName);
    insert.AddField(ValueField, AValue);
    insert.Execute();
  }
  transaction.Commit();
}

void TPluginOptions::Clear(TDatabase& ADatabase, const TGUID& AModule) {
  TClientSQL sql(ADatabase, Options, csaDelete);
  sql.Filters().AddFilter(ModuleField, AModule.toString());
  sql.Execute();
}
