#pragma once
// What the host holds, printed for the user: the loaded modules and the database's tables.
#include <QString>
#include <QTextStream>

class THostSession;

void PrintModules(THostSession& ASession, QTextStream& AOut, bool ADetails);
void PrintTables(THostSession& ASession, QTextStream& AOut);
// Prints errors (one per line) and answers whether there were none.
bool PrintErrors(const QStringList& AErrors, QTextStream& AErr);

class TDatabase;
// Reports of CRM deliveries are the reporting module's runs, read as the user reads.
void RenderDeliveriesWithReportingModule(TDatabase& ADatabase);

// An amount as "#,##0.00" in the user's number formats (the host's main interface's).
QString UserAmount(double AValue);
