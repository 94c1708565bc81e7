/*
 * Runs every writer step through RunStep. A step runs only while no error is recorded, and any
 * exception it throws is caught and recorded, with the first error winning. Where the exception
 * can be captured, it is kept alongside its text. Steps that return a value start from a default
 * and keep it when they are skipped or fail. RaiseRecordedError later raises that error again in
 * the writer's own library.
 */
#include "host/qvxml/CustomQVXMLWriter.h"

#include "host/qvxml/INamedVariantListData.h"
#include "host/rtl/Exceptions.h"

TCustomQVXMLWriter::TCustomQVXMLWriter(bool AOnlyThisPlace, INamedVariantListData* AOptions)
{
  // Options are converted to text with toString.
  FParams.OnlyThisPlace = AOnlyThisPlace;
  if (!AOptions)
    return;
  for (int i = 0; i < AOptions->GetCount(); ++i)
    FParams.SetOption(AOptions->GetName(i), AOptions->GetValue(i).toString());
}

bool TCustomQVXMLWriter::GetInterface(const TGUID& AIID, void** AObj)
{
  return GetInterfaceOf<IQVXMLWriter>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

void TCustomQVXMLWriter::RecordError(const QString& AText, std::exception_ptr AError)
{
  // Only the first error is kept; later ones are dropped.
  if (!FErrorText.isEmpty())
    return;
  // An empty text is replaced, because Failed tests for non-empty text. Without this, an empty
  // message would leave the writer unfailed.
  FErrorText = AText.isEmpty() ? QStringLiteral("the QVXML writer failed") : AText;
  FError = AError;
}

void TCustomQVXMLWriter::RaiseRecordedError() const
{
  // A captured exception is rethrown with its own class and text.
  if (FError)
    std::rethrow_exception(FError);
  // Without a captured exception, as with unknown exceptions or an error recorded without one, a
  // plain Exception carries the text.
  if (Failed())
    throw Exception(FErrorText);
}

template <class TStep>
bool TCustomQVXMLWriter::RunStep(TStep&& AStep)
{
  // Once failed, no step runs again and every step answers false.
  if (Failed())
    return false;
  try {
    AStep();
    return true;
  } catch (const Exception& E) {
    RecordError(E.Message(), std::current_exception());
  } catch (const std::exception& E) {
    RecordError(QStringLiteral("Exception: ") + QString::fromUtf8(E.what()), std::current_exception());
  } catch (...) {
    // No exception_ptr is kept here, so RaiseRecordedError raises a plain Exception with this
    // text.
    RecordError(QStringLiteral("Exception: unknown error in the QVXML writer"));
  }
  return false;
}

bool TCustomQVXMLWriter::StartDocument(const QString& AApplication)
{
  return RunStep([&] { InternalStartDocument(AApplication); });
}

bool TCustomQVXMLWriter::EndDocument()
{
  return RunStep([&] { InternalEndDocument(); });
}

bool TCustomQVXMLWriter::StartElement(const QString& AName, const TXMLDataStore* AAttributes,
                                      TQVXMLDataEncoding AEncoding, TQVXMLDataEncoding ASourceEncoding,
                                      TQVXMLBinaryHandlingMode ABinaryHandlingMode, quint16 ACodePage)
{
  return RunStep([&] {
    // The depth rises before InternalStartElement, so Level there already counts the new element.
    // If the step throws, the depth stays raised.
    ++FLevel;
    InternalStartElement(AName, AAttributes, AEncoding, ASourceEncoding, ABinaryHandlingMode, ACodePage);
  });
}

bool TCustomQVXMLWriter::EndElement(const QString& AName)
{
  return RunStep([&] {
    // The depth falls only after InternalEndElement succeeds, so Level there still counts the
    // element being closed.
    InternalEndElement(AName);
    --FLevel;
  });
}

bool TCustomQVXMLWriter::StartCData()
{
  return RunStep([&] { InternalStartCData(); });
}

bool TCustomQVXMLWriter::EndCData()
{
  return RunStep([&] { InternalEndCData(); });
}

bool TCustomQVXMLWriter::Characters(const QVariant& AData)
{
  return RunStep([&] { InternalCharacters(AData); });
}

TQVXMLWriterParams* TCustomQVXMLWriter::Get_Params(const QString& APartName)
{
  TQVXMLWriterParams* params = &FParams;
  RunStep([&] { params = ActiveParams(APartName); });
  // A failed or skipped step, or a null answer from ActiveParams, falls back to the writer's own
  // parameters.
  return params ? params : &FParams;
}

bool TCustomQVXMLWriter::GetDataRequired()
{
  bool result = false;
  // Answers false when the writer has failed or the step throws.
  RunStep([&] { result = DoOnGetDataRequired(); });
  return result;
}

bool TCustomQVXMLWriter::ExportChildPartRequired(const QString& APartName)
{
  bool result = false;
  RunStep([&] { result = DoOnExportChildPartRequired(APartName); });
  return result;
}

TLookupFieldValueMode TCustomQVXMLWriter::GetLookupFieldExportMode(const QString& AFieldName,
                                                                   QString& ACustomLookupField)
{
  TLookupFieldValueMode result = lfvmDefault;
  // Answers lfvmDefault when the writer has failed or the step throws.
  RunStep([&] { result = DoOnGetLookupFieldExportMode(AFieldName, ACustomLookupField); });
  return result;
}

IQVXMLRecordFilter* TCustomQVXMLWriter::GetRecordExpressionFilter()
{
  IQVXMLRecordFilter* result = nullptr;
  // Answers nullptr when the writer has failed or the step throws.
  RunStep([&] { result = DoOnGetRecordExpressionFilter(); });
  return result;
}
