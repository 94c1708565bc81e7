// Field rules of contract rows: the processing date, the rules of a chosen contract state and of a
// chosen quit reason. Their writes raise field changes of their own, so a state's reason and a reason's
// state follow at once; the record set ends rules that lead back to each other.
#include "_dmPluginNWMCalculations.h"

#include "_NWMCalcLookups.h"
#include "_NWMThreadedClone.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVDataRecordHelper.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

#include <QRegularExpression>

namespace {

// Any date at or below MinDateTime counts as unset.
bool IsEmptyDate(TDateTime ADate) { return ADate <= MinDateTime; }

// ";"-separated field names; blanks separate too.
QStringList FieldList(const QString& AText) {
  // The pattern is compiled once; for example, "a; b;;c" yields "a", "b" and "c", and an empty
  // text yields no fields.
  static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
  return AText.split(separators, Qt::SkipEmptyParts);
}

TDateTime DateOrEmpty(const TQVDataRecordHelper& ARow, const QString& AField) {
  // A field the row lacks reads as an unset date, so a schema without "denieddate" treats it as
  // empty.
  return ARow.HasField(AField) ? ARow.AsDateTime(AField) : MinDateTime;
}

}  // namespace

void TdmPluginNWMCalculations::DoContractFieldChanged(TQVCustomRecordSet* AContractRecordSet, int RecNo, int FieldIndex) {
  // Changes made while defaults load or while a row is reread after posting trigger no rules.
  if (!AContractRecordSet || (AContractRecordSet->GetRecordState(RecNo) & (rsfDefaultsLoading | rsfRereadAfterPost)))
    return;
  const QString field = AContractRecordSet->FieldName(FieldIndex);
  TQVDataRecordHelper row(*AContractRecordSet, RecNo);
  if (field == QStringLiteral("startdate") || field == QStringLiteral("denieddate")) {
    if (!row.HasField(QStringLiteral("processingdate")))
      return;
    // The processing date is set to now when the start and denied dates are both unset and it has
    // none yet; once either date is set, an existing processing date is cleared.
    if (IsEmptyDate(DateOrEmpty(row, QStringLiteral("startdate"))) && IsEmptyDate(DateOrEmpty(row, QStringLiteral("denieddate")))) {
      if (IsEmptyDate(row.AsDateTime(QStringLiteral("processingdate"))))
        row.SetAsDateTime(QStringLiteral("processingdate"), Now());
    } else if (!IsEmptyDate(row.AsDateTime(QStringLiteral("processingdate")))) {
      row.Clear(QStringLiteral("processingdate"));
    }
    return;
  }
  if (field == QStringLiteral("quitreasonid")) {
    ApplyPaymentReasonRules(AContractRecordSet, RecNo);
    return;
  }
  // State rules fire for any lookup field into "nwm_contractstates", not just one field name, and
  // use that field's new ID.
  const TCatalogueSchema* schema = AContractRecordSet->Database().Catalogue().FindSchema(AContractRecordSet->SchemaName());
  const TCatalogueField* schemaField = schema ? schema->FindField(field) : nullptr;
  if (schemaField && schemaField->IsLookup() && schemaField->LookupTable.compare(QStringLiteral("nwm_contractstates"), Qt::CaseInsensitive) == 0)
    ApplyContractStateRules(AContractRecordSet, RecNo, row.AsID(field));
}

void TdmPluginNWMCalculations::ApplyContractStateRules(TQVCustomRecordSet* ARecord, int RecNo, qint64 AStateID) {
  if (!ARecord)
    return;
  // Read before writing: the writes may run these rules again on the same clone.
  QStringList setFields, clearFields;
  QString dueField, dueStartField;
  double dueTime = 0;
  bool updateReason = false;
  qint64 reasonID = -1;
  {
    TNWMThreadedClone states(Lookups().ContractStates());
    // An unknown state ID changes nothing in the row.
    if (!states->Locate(QStringLiteral("id"), AStateID))
      return;
    setFields = FieldList(states->AsString(QStringLiteral("contractstatesetfield")));
    clearFields = FieldList(states->AsString(QStringLiteral("contractstateclearfield")));
    dueField = states->AsString(QStringLiteral("contractduedatefield")).trimmed();
    dueStartField = states->AsString(QStringLiteral("contractduestartdatefield")).trimmed();
    dueTime = states->AsFloat(QStringLiteral("duetime"));
    updateReason = states->AsBoolean(QStringLiteral("updatecontractcancellationreason"));
    reasonID = VarToInt64Def(states->Value(QStringLiteral("contractcancellationreasonid")), -1);
  }
  TQVDataRecordHelper row(*ARecord, RecNo);
  for (const QString& field : setFields)
    row.SetAsDateTime(field, Now());
  for (const QString& field : clearFields)
    row.Clear(field);
  if (!dueField.isEmpty()) {
    // The due date is the start date plus "duetime". For example, with a start date D and a
    // duetime of 14, the due field gets D + 14; an unset start date clears the due field instead.
    const TDateTime start = dueStartField.isEmpty() ? Now() : row.AsDateTime(dueStartField);
    if (IsEmptyDate(start))
      row.Clear(dueField);
    else
      row.SetAsDateTime(dueField, start + dueTime);
  }
  // Writing only a changed reason stops the loop in which the reason rules set the state and the
  // state rules set the reason. A reason ID of 0 or less clears the field.
  if (updateReason && reasonID != row.AsID(QStringLiteral("quitreasonid")))
    row.SetValue(QStringLiteral("quitreasonid"), reasonID > 0 ? QVariant(reasonID) : QVariant());
}

void TdmPluginNWMCalculations::ApplyPaymentReasonRules(TQVCustomRecordSet* AContractRecordSet, int RecNo) {
  if (!AContractRecordSet)
    return;
  TQVDataRecordHelper row(*AContractRecordSet, RecNo);
  qint64 newState = 0;
  double height = 0;
  {
    TNWMThreadedClone reasons(Lookups().PaymentReasons());
    // A reason ID that is not in the look-up (or is empty) leaves the row as it is.
    if (!reasons->Locate(QStringLiteral("id"), row.AsID(QStringLiteral("quitreasonid"))))
      return;
    newState = VarToInt64Def(reasons->Value(QStringLiteral("newcontractstateid")), 0);
    height = reasons->AsFloat(QStringLiteral("cancellationheight"));
  }
  // A state write raises a field change, which runs ApplyContractStateRules for the new state.
  if (newState > 0 && newState != row.AsID(QStringLiteral("contractstateid")))
    row.SetValue(QStringLiteral("contractstateid"), newState);
  // Only a positive height that differs from the current one is written, so a zero height never
  // clears the field.
  if (height > 0 && height != row.AsFloat(QStringLiteral("cancellationheight")))
    row.SetValue(QStringLiteral("cancellationheight"), height);
}
