#include "host/calc/CalcPassUndo.h"
#include "host/calc/CalcPassUndoCheck.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/rtl/Exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

QString TCalcPassUndoStep::ToText(const QList<TCalcPassUndoStep>& ASteps) {
  QJsonArray steps;
  for (const TCalcPassUndoStep& step : ASteps) {
    QJsonObject o{{QStringLiteral("table"), step.Table},
                  {QStringLiteral("field"), step.PassField},
                  {QStringLiteral("action"), step.Action == cuaDelete ? QStringLiteral("delete") : QStringLiteral("reset")}};
    if (step.Action == cuaReset)
      o.insert(QStringLiteral("values"), QJsonObject::fromVariantMap(step.Values));
    steps.append(o);
  }
  return QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact));
}

QList<TCalcPassUndoStep> TCalcPassUndoStep::FromText(const QString& AText) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(AText.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray())
    throw Exception(QStringLiteral("The stored undo of a calculation pass is no list of steps: %1").arg(AText.left(200)));
  QList<TCalcPassUndoStep> steps;
  for (const QJsonValue& value : document.array()) {
    const QJsonObject o = value.toObject();
    TCalcPassUndoStep step;
    step.Table = o.value(QStringLiteral("table")).toString();
    step.PassField = o.value(QStringLiteral("field")).toString();
    const QString action = o.value(QStringLiteral("action")).toString();
    if (step.Table.isEmpty() || step.PassField.isEmpty() || (action != u"reset" && action != u"delete"))
      throw Exception(QStringLiteral("The stored undo of a calculation pass has a step without table, field or action: %1")
                          .arg(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)).left(200)));
    step.Action = action == u"delete" ? cuaDelete : cuaReset;
    // JSON keeps numbers as doubles: a whole number goes back as one, for the id and integer columns.
    const QJsonObject values = o.value(QStringLiteral("values")).toObject();
    for (auto value = values.begin(); value != values.end(); ++value) {
      const double number = value->toDouble();
      const bool whole = value->isDouble() && number == std::trunc(number) && std::abs(number) < 9.0e15;
      step.Values.insert(value.key(), whole ? QVariant(qint64(number)) : value->toVariant());
    }
    steps.append(step);
  }
  return steps;
}

namespace {
// A step on a table that no loaded catalogue has (its module is not loaded here: nwmhost healing a
// client's run): the table and every field must stand in the database as plain names, are quoted, and the
// values are bound.
void ApplyOutsideCatalogue(TDatabase& ADb, const TCalcPassUndoStep& AStep, qint64 APass) {
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  TDbConnection& conn = ADb.Connection();
  const TDbDialect& dialect = ADb.Dialect();
  const auto refuse = [&](const QString& AWhat) {
    return Exception(QStringLiteral("The stored undo of calculation pass %1 names %2, which the database does not have")
                         .arg(APass)
                         .arg(AWhat));
  };
  if (!plainName.match(AStep.Table).hasMatch() ||
      !dialect.ExistingTables(conn.Database()).contains(AStep.Table, Qt::CaseInsensitive))
    throw refuse(QStringLiteral("the table \"%1\"").arg(AStep.Table));
  const QStringList columns = dialect.ExistingColumns(conn.Database(), AStep.Table).keys();
  const auto column = [&](const QString& AField) {
    if (!plainName.match(AField).hasMatch() || !columns.contains(AField, Qt::CaseInsensitive))
      throw refuse(QStringLiteral("the field \"%1\" of \"%2\"").arg(AField, AStep.Table));
    return TDbDialect::Quote(AField.toLower());
  };
  const QString where = column(AStep.PassField) + QStringLiteral(" = ?");
  QVariantList values;
  QString sql;
  if (AStep.Action == TCalcPassUndoStep::cuaDelete) {
    sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(TDbDialect::Quote(AStep.Table.toLower()), where);
  } else {
    QStringList assignments;
    for (auto value = AStep.Values.cbegin(); value != AStep.Values.cend(); ++value) {
      assignments.append(column(value.key()) + QStringLiteral(" = ?"));
      values.append(value.value());
    }
    if (assignments.isEmpty())
      return;
    sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(TDbDialect::Quote(AStep.Table.toLower()), assignments.join(QStringLiteral(", ")), where);
  }
  values.append(APass);
  conn.Exec(sql, values);
}
}  // namespace

namespace {
// The host's own tables, whichever catalogues are loaded: users and their rights, settings, claims, jobs,
// and the calculation passes with their log.
bool IsHostTable(TDatabase& ADb, const QString& ATable) {
  static const QStringList names{QStringLiteral("nwm_calcpasses"),   QStringLiteral("nwm_calclog"),
                                 QStringLiteral("nwm_databaseclaims"), QStringLiteral("nwm_globalsettings"),
                                 QStringLiteral("nwm_localsettings"), QStringLiteral("nwm_serverjobs")};
  if (names.contains(ATable, Qt::CaseInsensitive) || ATable.startsWith(QStringLiteral("main_"), Qt::CaseInsensitive))
    return true;
  const TCatalogueSchema* schema = ADb.Catalogue().FindSchema(ATable);
  return schema && (schema->Module == u"host" || schema->Module.startsWith(QStringLiteral("host.")));
}

// A step may only touch rows a calculation module booked: on a table of a module, never the host's,
// the rows whose pass field (one named "...calcpassid") names the pass. The pass row's text is data of
// the database: anybody who may write it must not reach further through it.
void CheckStep(TDatabase& ADb, const TCalcPassUndoStep& AStep, qint64 APass) {
  const bool passField = AStep.PassField.endsWith(QStringLiteral("calcpassid"), Qt::CaseInsensitive);
  if (passField && !IsHostTable(ADb, AStep.Table)) {
    // A reset clears what the pass wrote: its pass fields and its results go back to 0 (or empty). It never
    // writes another value, nor an id that links a row elsewhere (a contract, a person).
    for (auto value = AStep.Values.cbegin(); value != AStep.Values.cend(); ++value) {
      const QString& field = value.key();
      const QVariant& v = value.value();
      bool number = false;
      const double amount = v.toDouble(&number);
      const bool cleared = v.isNull() || (v.typeId() != QMetaType::QString && number && amount == 0);
      const bool link = !field.endsWith(QStringLiteral("calcpassid"), Qt::CaseInsensitive) && field.endsWith(QStringLiteral("id"), Qt::CaseInsensitive);
      if (!cleared || link)
        throw Exception(QStringLiteral("The stored undo of calculation pass %1 writes %2 into the field \"%3\" of the table \"%4\": a "
                                       "reset only clears the pass's own fields; nothing of it is applied")
                            .arg(APass)
                            .arg(v.isNull() ? QStringLiteral("nothing") : v.toString().left(40), field, AStep.Table));
    }
    return;
  }
  throw Exception(QStringLiteral("The stored undo of calculation pass %1 names the field \"%2\" of the table \"%3\", which no "
                                 "calculation module books: nothing of it is applied")
                      .arg(APass)
                      .arg(AStep.PassField, AStep.Table));
}
}  // namespace

void CheckCalcPassUndo(TDatabase& ADb, const QList<TCalcPassUndoStep>& ASteps, qint64 APass) {
  for (const TCalcPassUndoStep& step : ASteps)
    CheckStep(ADb, step, APass);
}

void TCalcPassUndoStep::Apply(TDatabase& ADb, const QList<TCalcPassUndoStep>& ASteps, qint64 APass) {
  CheckCalcPassUndo(ADb, ASteps, APass);
  for (const TCalcPassUndoStep& step : ASteps) {
    if (!ADb.Catalogue().SchemaExists(step.Table)) {
      ApplyOutsideCatalogue(ADb, step, APass);
      continue;
    }
    TClientSQL sql(ADb, step.Table, step.Action == cuaDelete ? csaDelete : csaUpdate);
    for (auto value = step.Values.cbegin(); value != step.Values.cend(); ++value)
      sql.AddField(value.key(), value.value());
    sql.Filters().AddFilter(step.PassField, APass);
    sql.Execute();
  }
}
