/*
 * A writer that a pre-processor's table uses for its exports. AttachAndExport hands the writer to
 * the table's settings and runs ExportPart. It turns Exception and std::exception into a recorded
 * error and a false result. AttachDataTableSettings keeps the settings and turns their option
 * lines into writer options. CreateChildWriter makes a writer with the same owner, this writer as
 * parent and a copy of the options. The base ExportPart always throws, so storing needs a
 * descendant.
 */
#include "src/components/CustomProcessorQVXMLWriter.h"

#include "host/rtl/Exceptions.h"
#include "src/components/DataTableSettings.h"
#include "src/components/_CustomImportPreProcessor.h"

TCustomProcessorQVXMLWriter::TCustomProcessorQVXMLWriter(TCustomImportPreProcessor* AOwner,
                                                         TCustomProcessorQVXMLWriter* AParentWriter,
                                                         bool AOnlyThisPlace, INamedVariantListData* AOptions)
  : TCustomQVXMLWriter(AOnlyThisPlace, AOptions), FOwner(AOwner), FParentWriter(AParentWriter)
{
}

TCustomProcessorQVXMLWriter* TCustomProcessorQVXMLWriter::CreateInstance(TCustomImportPreProcessor* AOwner,
                                                                         TCustomProcessorQVXMLWriter* AParentWriter,
                                                                         bool AOnlyThisPlace,
                                                                         INamedVariantListData* AOptions)
{
  return NewInterfaced<TCustomProcessorQVXMLWriter>(AOwner, AParentWriter, AOnlyThisPlace, AOptions);
}

bool TCustomProcessorQVXMLWriter::GetInterface(const TGUID& AIID, void** AObj)
{
  // This writer's own interface is tried first, then the base writer's interfaces.
  return GetInterfaceOf<IProcessorQVXMLWriter>(this, AIID, AObj) || TCustomQVXMLWriter::GetInterface(AIID, AObj);
}

bool TCustomProcessorQVXMLWriter::AttachAndExport(TDataTableSettings* ASettings)
{
  try {
    // The settings get this writer before ExportPart runs.
    ASettings->SetXMLWriter(this);
    ExportPart();
    return true;
  } catch (const Exception& E) {
    // The message is kept together with the captured exception. Only these two exception types are
    // caught here.
    RecordError(E.Message(), std::current_exception());
  } catch (const std::exception& E) {
    // A std::exception's text is prefixed "Exception: " and decoded as UTF-8.
    RecordError(QStringLiteral("Exception: ") + QString::fromUtf8(E.what()), std::current_exception());
  }
  return false;
}

void TCustomProcessorQVXMLWriter::AttachDataTableSettings(TDataTableSettings* ADataTableSettings)
{
  FDataTableSettings = ADataTableSettings;
  for (const QString& line : ADataTableSettings->WriterOptions()) {
    // Each line is split at the first '='. "a=b=c" gives option "a" with value "b=c", and a line
    // without '=' gives an empty value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    FParams.SetOption(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
  }
}

TCustomProcessorQVXMLWriter* TCustomProcessorQVXMLWriter::CreateChildWriter(TDataTableSettings*)
{
  // The child inherits OnlyThisPlace but starts with no options; the parent's are copied below
  // with the same split.
  TCustomProcessorQVXMLWriter* child = NewInterfaced<TCustomProcessorQVXMLWriter>(FOwner, this, FParams.OnlyThisPlace, nullptr);
  for (const QString& line : FParams.Options()) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    child->FParams.SetOption(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
  }
  return child;
}

void TCustomProcessorQVXMLWriter::ExportPart()
{
  // The message names the owner's class, or "The pre-processor" without an owner, and the part,
  // which is empty without settings.
  throw Exception(QStringLiteral("%1 cannot export part '%2' into its tables: it has no dataset export writer")
                    .arg(FOwner ? FOwner->ClassName() : QStringLiteral("The pre-processor"),
                         FDataTableSettings ? FDataTableSettings->XMLPartName() : QString()));
}
