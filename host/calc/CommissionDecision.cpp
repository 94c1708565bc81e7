#include "host/calc/CommissionDecision.h"

#include "host/data/ClientSQL.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace CommissionDecision {

namespace {

const QString Commissions = QStringLiteral("nwmgc_commissions");

QString LookupText(TDatabase& ADb, const QString& ASchema, const QString& AField, qint64 AID) {
  if (AID < 1 || !ADb.Catalogue().SchemaExists(ASchema))
    return {};
  TClientSQL sql(ADb, ASchema, csaSelect);
  sql.AddField(AField);
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  return sql.Execute() > 0 ? sql.Rows().first().value(0).toString() : QString();
}

TLine LineOf(TDatabase& ADb, const TQVCustomRecordSet& ARows) {
  TLine line;
  line.ID = ARows.AsInteger(QStringLiteral("id"));
  line.PolicyNumber = ARows.AsString(QStringLiteral("pnumber"));
  line.Customer = ARows.AsString(QStringLiteral("customername"));
  line.Text = ARows.AsString(QStringLiteral("descr"));
  line.Amount = ARows.AsFloat(QStringLiteral("amount"));
  line.ValueDate = VarToDateTimeDef(ARows.Value(QStringLiteral("valdate")), MinDateTime);
  line.Pass = qMax<qint64>(0, ARows.AsInteger(QStringLiteral("calcpassid")));
  line.CorrectsID = qMax<qint64>(0, ARows.AsInteger(QStringLiteral("correctsid")));
  line.Flags = ARows.AsInteger(QStringLiteral("recordflags"));
  line.Currency = LookupText(ADb, QStringLiteral("currencies"), QStringLiteral("code"), ARows.AsInteger(QStringLiteral("currencyid")));
  line.Statement = LookupText(ADb, QStringLiteral("nwmgc_commission_statements"), QStringLiteral("filename"),
                              ARows.AsInteger(QStringLiteral("statementid")));
  return line;
}

bool Exists(TDatabase& ADb, qint64 AID) {
  if (AID < 1)
    return false;
  TClientSQL sql(ADb, Commissions, csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  return sql.Execute() > 0;
}

void OpenLine(TQVRecordSet& ARows, qint64 AID) {
  ARows.Filters().AddFilter(QStringLiteral("id"), AID);
  ARows.Open();
  if (ARows.RecordCount() == 0)
    throw Exception(QStringLiteral("There is no commission line %1").arg(AID));
}

}  // namespace

bool ReadLine(TDatabase& ADb, qint64 AID, TLine& ALine) {
  if (AID < 1)
    return false;
  TQVRecordSet rows(ADb, Commissions);
  rows.Filters().AddFilter(QStringLiteral("id"), AID);
  rows.Open();
  if (rows.RecordCount() == 0)
    return false;
  ALine = LineOf(ADb, rows);
  return true;
}

bool IsHeld(TDatabase& ADb, const TLine& ALine) {
  return ALine.ID > 0 && ALine.Pass < 1 && (ALine.Flags & DecisionFlag) != 0 && Exists(ADb, ALine.CorrectsID);
}

QList<TLine> HeldLines(TDatabase& ADb, TDateTime ATo) {
  QList<TLine> held;
  if (!ADb.Catalogue().SchemaExists(Commissions))
    return held;
  TQVRecordSet rows(ADb, Commissions);
  rows.Filters().AddFilter(QStringLiteral("calcpassid"), 0, qftLessEqual);
  rows.AddOrder(QStringLiteral("id"));
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if ((rows.AsInteger(QStringLiteral("recordflags")) & DecisionFlag) == 0)
      continue;
    const TDateTime valdate = VarToDateTimeDef(rows.Value(QStringLiteral("valdate")), MinDateTime);
    if (ATo > MinDateTime && valdate > ATo)
      continue;
    const TLine line = LineOf(ADb, rows);
    if (IsHeld(ADb, line))
      held.append(line);
  }
  return held;
}

QString LineText(const TLine& ALine, const TFormatSettings& AFormats, const QString& AFileFormat, const QString& ABookedFormat) {
  QStringList parts;
  for (const QString& text : {ALine.PolicyNumber, ALine.Customer})
    if (!text.trimmed().isEmpty())
      parts << text.trimmed();
  QString amount = FormatFloat(QStringLiteral("#,##0.00"), ALine.Amount, AFormats);
  if (!ALine.Currency.isEmpty())
    amount += u' ' + ALine.Currency;
  parts << amount;
  if (ALine.ValueDate > MinDateTime)
    parts << DateToStr(ALine.ValueDate, AFormats);
  if (!ALine.Text.trimmed().isEmpty())
    parts << ALine.Text.trimmed();
  if (!ALine.Statement.isEmpty())
    parts << AFileFormat.arg(ALine.Statement);
  if (ALine.Pass > 0)
    parts << ABookedFormat.arg(ALine.Pass);
  return QString::number(ALine.ID) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

void MarkAsClerks(TQVCustomRecordSet& ARows, const QString& ALogin) {
  ARows.SetValue(QStringLiteral("recordflags"), ARows.AsInteger(QStringLiteral("recordflags")) | ClerkFlag);
  ARows.SetValue(QStringLiteral("decidedon"), Now());
  ARows.SetValue(QStringLiteral("decidedby"), ALogin);
}

void Decide(TDatabase& ADb, qint64 AID, TAction AAction, const QString& ALogin) {
  TLine held;
  if (!ReadLine(ADb, AID, held) || !IsHeld(ADb, held))
    throw Exception(QStringLiteral("The commission line %1 waits for no decision").arg(AID));
  TQVRecordSet line(ADb, Commissions);
  OpenLine(line, AID);
  if (AAction == TAction::Drop) {
    line.Delete();
    return;
  }
  qint64 flags = held.Flags & ~DecisionFlag;
  qint64 corrects = held.CorrectsID;
  if (AAction == TAction::Replace) {
    TLine stored;
    ReadLine(ADb, held.CorrectsID, stored);
    if (stored.Pass > 0) {
      flags |= ReplacesFlag;  // the next run books the difference
    } else {
      // An open stored line is simply replaced; what it replaced in turn, the held line replaces now.
      TQVRecordSet old(ADb, Commissions);
      OpenLine(old, stored.ID);
      if ((stored.Flags & ReplacesFlag) != 0 && Exists(ADb, stored.CorrectsID)) {
        flags |= ReplacesFlag;
        corrects = stored.CorrectsID;
      }
      old.Delete();
    }
  }
  line.Edit();
  line.SetValue(QStringLiteral("recordflags"), flags);
  line.SetValue(QStringLiteral("correctsid"), corrects);
  MarkAsClerks(line, ALogin);
  line.Post();
}

qint64 Copy(TDatabase& ADb, qint64 AID, const QString& ALogin) {
  TQVRecordSet line(ADb, Commissions);
  OpenLine(line, AID);
  TQVRecordSet copy(ADb, Commissions);
  copy.Filters().AddFilter(QStringLiteral("id"), -1);
  copy.Open();
  copy.Append();
  const TCatalogueSchema& schema = ADb.Catalogue().Schema(Commissions);
  for (int i = 0; i < line.FieldCount(); ++i) {
    const QString field = line.FieldName(i);
    if (!IsHostField(schema, field) && field != u"calcpassid" && field != u"statementid" && field != u"correctsid" &&
        field != u"bookdate")
      copy.SetValue(field, line.Value(0, field));
  }
  copy.SetValue(QStringLiteral("calcpassid"), 0);
  copy.SetValue(QStringLiteral("recordflags"), line.AsInteger(QStringLiteral("recordflags")) & ~(DecisionFlag | ReplacesFlag));
  MarkAsClerks(copy, ALogin);
  copy.Post();
  return copy.AsInteger(QStringLiteral("id"));
}

}  // namespace CommissionDecision
