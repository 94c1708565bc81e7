#pragma once
// What "Liste drucken" prints: the list template of every branch (examples/reports) run through the report
// button into a CSV file; the contract numbers of its rows, in print order.
#include "host/reporting/ReportButton.h"
#include "host/reporting/ReportTemplates.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QStringList PrintedContractNumbers(TDatabase& ADb, TReportButton& AButton) {
  if (AButton.Templates(ADb).isEmpty())
    TReportTemplates::Import(ADb, TestDatabase::SourcePath(QStringLiteral("examples/reports/contracts-all-branches.json")));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("list.csv"));
  EXPECT_TRUE(AButton.Execute(ADb, 0, raSaveToFile, file));
  QFile csv(file);
  if (!csv.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file>")};
  QStringList numbers;
  const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
  for (int i = 1; i < lines.size(); ++i) {  // the header first; a sum line has no number
    // The first value: "," between values in English formats, ";" in German.
    const QString number = lines[i].section(QRegularExpression(QStringLiteral("[,;]")), 0, 0).remove(u'"');
    if (!number.isEmpty()) numbers << number;
  }
  return numbers;
}
