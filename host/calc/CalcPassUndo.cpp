#include "host/calc/CalcPassUndo.h"

#include "host/data/ClientSQL.h"
#include "host/rtl/Exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

void TCalcPassUndoStep::Apply(TDatabase& ADb, const QList<TCalcPassUndoStep>& ASteps, qint64 APass) {
  for (const TCalcPassUndoStep& step : ASteps) {
    TClientSQL sql(ADb, step.Table, step.Action == cuaDelete ? csaDelete : csaUpdate);
    for (auto value = step.Values.cbegin(); value != step.Values.cend(); ++value)
      sql.AddField(value.key(), value.value());
    sql.Filters().AddFilter(step.PassField, APass);
    sql.Execute();
  }
}
