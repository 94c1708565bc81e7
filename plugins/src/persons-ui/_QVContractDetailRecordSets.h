#pragma once
// The rows a contract control keeps for a contract whose record set holds its rows in memory only: the
// contract row's own detail record set of the control's schema.
#include <QString>

class TQVCustomRecordSet;

// The options of a detail record set made for a contract row kept in memory (rows in memory only, plus a
// flag the host keeps for such sets).
constexpr int ContractDetailOptions = 4194312;

// The detail record set of row ARecNo of a contract memory table for the schema, made, opened and attached
// to the row when it has none; nullptr without row.
TQVCustomRecordSet* ContractDetailRecordSet(TQVCustomRecordSet& AContract, int ARecNo, const QString& ASchema);
