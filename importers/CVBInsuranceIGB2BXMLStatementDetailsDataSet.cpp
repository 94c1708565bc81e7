/*
 * Fills "commissiondetails" from a bound statement instead of from files. For each master record,
 * the preprocessor's BindDetailDataSet calls SetRootStatement with the master's current row
 * source. LoadContent then picks that source's candidate lines by total flag and version band, and
 * appends one row per line of the bound commission type. Each row is posted before SetRowSource
 * records its own source, which the attachment table below it reads.
 */
#include "importers/CVBInsuranceIGB2BXMLStatementDetailsDataSet.h"

#include "host/rtl/Exceptions.h"
#include "importers/IGB2BVersion.h"

void TCVBInsuranceIGB2BXMLStatementDetailsDataSet::SetRootStatement(double AIGB2BXMLVersion,
                                                                    const TIGB2BRowSource& AValue)
{
  // Closing first means the next open refills the rows from the new statement instead of keeping
  // the previous one's.
  Close();
  FIGB2BXMLVersion = AIGB2BXMLVersion;
  FRootStatement = AValue;
  FBound = true;
}

// A total's lines are the "02" statements beside it; other statements have detail elements, named by band.
const std::vector<TIGB2BLine>* TCVBInsuranceIGB2BXMLStatementDetailsDataSet::CandidateLines() const
{
  const TIGB2BSiblingLines* lines = FRootStatement.Lines.get();
  if (!lines)
    return nullptr;
  // For example, a non-total statement of a version 5.2 file reads commStatementDetails, and one
  // of 5.3 or later reads commStatementDetail.
  return FRootStatement.IsTotal                                ? &lines->TypeLine02
         : CompareIGB2BVersion(FIGB2BXMLVersion, 5.3) < 0 ? &lines->Details
                                                               : &lines->Detail;
}

void TCVBInsuranceIGB2BXMLStatementDetailsDataSet::LoadContent()
{
  if (!FBound)
    throw Exception(QStringLiteral("The IGB2B table '%1' has no statement to read: it is a detail table of "
                                   "'commissions' in detail mode 1").arg(FVirtualTableName));
  const std::vector<TIGB2BLine>* lines = CandidateLines();
  if (!lines)
    return;
  QString type;
  for (const TIGB2BLine& line : *lines) {
    if (!line.Find("typeComm", type) || type != FRootStatement.CommType)
      continue;  // a line of another commission type belongs to another statement
    Append();
    SetStatementValues(line, FIGB2BXMLVersion);
    Post();
    SetRowSource(FRootStatement.ForLine(line));
  }
}
