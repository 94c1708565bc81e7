/*
 * Fills the "attachements" dataset from attachments handed over by SetRoot rather than from files.
 * SetRoot closes the dataset, stores the version and the attachments and marks the dataset bound;
 * each later LoadContent appends one row per stored attachment, in their stored order, and keeps
 * each attachment's row source beside its row.
 */
#include "importers/CVBInsuranceIGB2BXMLAttachementDetailsDataSet.h"

#include "host/dataset/MimeTypeExtension.h"
#include "host/rtl/Exceptions.h"

void TCVBInsuranceIGB2BXMLAttachementDetailsDataSet::SetRoot(double AIGB2BXMLVersion, const TIGB2BRowSource& AValue)
{
  Close();
  FIGB2BXMLVersion = AIGB2BXMLVersion;
  FAttachements = AValue.Attachements;
  FBound = true;
}

void TCVBInsuranceIGB2BXMLAttachementDetailsDataSet::LoadContent()
{
  if (!FBound)
    throw Exception(QStringLiteral("The IGB2B table '%1' has no billing file to read: it is a detail table of "
                                   "'billing' in detail mode 1").arg(FVirtualTableName));
  for (const TIGB2BAttachement& attachement : FAttachements)
    AppendAttachement(attachement);
}

void TCVBInsuranceIGB2BXMLAttachementDetailsDataSet::AppendAttachement(const TIGB2BAttachement& AAttachement)
{
  const QString extension = MimeTypeToFileExtension(AAttachement.MimeType);
  // An attachment without a file name is named after its kind followed by the extension derived
  // from its MIME type.
  const QString fileName = AAttachement.FileName.isEmpty() ? AAttachement.Kind + extension : AAttachement.FileName;
  Append();
  FieldByName(QStringLiteral("filetype"))->SetAsString(AAttachement.Kind);
  FieldByName(QStringLiteral("mimetype"))->SetAsString(AAttachement.MimeType);
  FieldByName(QStringLiteral("fileext"))->SetAsString(extension);
  FieldByName(QStringLiteral("content"))->SetAsString(AAttachement.Content);
  FieldByName(QStringLiteral("filename"))->SetAsString(fileName);
  Post();
  // Set after Post so that RecNo names the row just appended; the source is dereferenced, so each
  // attachment has to carry one.
  SetRowSource(*AAttachement.Source);
}
