// A pre-processor built only for tests. Its configuration's [Test] section says what a run does:
//   Caption=        caption used in log lines
//   Records=n       items written (default 2), one progress step each
//   Raise=kind      EcorvaneCustomException, EcorvaneUser (with the user flag), EQVUserMessageException,
//                   Exception, std (a C++ exception that is no Exception), EAbort
//   RaiseAt=n       the record before which it raises (default: before anything is written)
//   Message=        the raised message (<CR> and <LF> stand for line breaks, as statement data may hold them)
//   PostProcessFile, PostProcessCommand, PostProcessKey, PostProcessRunType: one post-process request
//   PostProcessOwnStore= the store file the run names as its own to the host (default PostProcessFile)
//   TouchStore=1    writes the host's time as the table's last-changed date (saved at the end)
// [Settings] ImportPreview=1 asks the host's preview first; [QVXML] ErrorLogFile names the log.
#include "host/qvxml/IDataStream.h"
#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/MemIniFile.h"
#include "host/qvxml/XMLDataStore.h"
#include "host/rtl/EcorvaneCustomException.h"
#include "host/rtl/Exceptions.h"
#include "src/components/CustomProcessorQVXMLWriter.h"
#include "src/components/DataTableSettings.h"
#include "src/components/_CustomImportPreProcessor.h"

#include <stdexcept>

namespace {

// Every key that shapes a test run is read from this section; the [Settings] and [QVXML] keys use
// their own literal section names.
const QLatin1String TestSection("Test");

// Preview source handed to the host: one field, "no", whose value for record i is i + 1, so
// Records=3 previews 1, 2, 3, the same numbers WritePart writes as row attributes. Its error text
// is always empty.
class TTestPreviewDataSource : public TInterfacedObject, public IXMLPreProcessorPreviewDataSource {
public:
  TTestPreviewDataSource(int ARecords, QString APart) : FRecords(ARecords), FPart(std::move(APart)) {}
  int GetFieldCount() override { return 1; }
  QString GetFieldName(int) override { return QStringLiteral("no"); }
  QString GetFieldCaption(int) override { return QStringLiteral("No."); }
  int GetRecordCount() override { return FRecords; }
  bool GetValue(int ARecordIndex, int, QVariant& AValue) override
  {
    AValue = ARecordIndex + 1;
    return true;
  }
  QStringList GetFieldMapping() override { return {QStringLiteral("no=no")}; }
  QString GetPartIdent() override { return FPart; }
  QString GetErrorText() override { return QString(); }

protected:
  // Answers queries for the preview interface from this object and passes every other IID to
  // TInterfacedObject.
  bool GetInterface(const TGUID& AIID, void** AObj) override
  {
    return GetInterfaceOf<IXMLPreProcessorPreviewDataSource>(this, AIID, AObj) ||
           TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  int FRecords;
  QString FPart;
};

class TTestPreProcessor : public TCustomImportPreProcessor {
public:
  // Only import and export to tables are advertised; a call for another function still reaches
  // Process, where CreateWriter has the final say.
  TTestPreProcessor() { FSupportedFunctions = XMLPreProcessorFunctionBit(xpfImport) | XMLPreProcessorFunctionBit(xpfExportToTables); }
  // Factory stored in RegisteredPreProcessorClass at the end of the file.
  static TCustomImportPreProcessor* Create() { return NewInterfaced<TTestPreProcessor>(); }
  QString ClassName() const override { return QStringLiteral("TTestPreProcessor"); }

protected:
  void Process(IDataStream* AInStream, IDataStream* AOutStream, const QString& AConfig, bool AIgnoreInStream,
               bool AConfigIsText, TXMLPreProcessorFunction AFunction, bool AOnlyThisPlace,
               INamedVariantListData* AOptions) override
  {
    const std::unique_ptr<TMemIniFile> ini = LoadConfig(AConfig, AConfigIsText);
    FCaption = ini->ReadString(TestSection, QStringLiteral("Caption"), QString());
    // The error log is configured before the first step that can throw, so a failure raised later
    // in this run can be written to it; an empty value names no file.
    SetConfiguredErrorLogFile(ini->ReadString(QStringLiteral("QVXML"), QStringLiteral("ErrorLogFile"), QString()));
    const std::unique_ptr<TDataTableSettings> settings = CreateMainTableSettings(AFunction);
    // The input stream's whole content becomes the settings' input file; an ignored or null stream
    // gives an empty name.
    settings->SetInFile(ReadInputReference(AInStream, AIgnoreInStream));
    settings->SetConfig(ini.get());
    const int records = ini->ReadInteger(TestSection, QStringLiteral("Records"), 2);
    // RaiseAt defaults to -1, which means raising here, before the preview and before any output.
    // With RaiseAt=0 the raise happens inside WritePart, after the part element is opened and
    // progress has started. A RaiseAt of Records or more never raises.
    const int raiseAt = ini->ReadInteger(TestSection, QStringLiteral("RaiseAt"), -1);
    if (raiseAt < 0)
      RaiseConfigured(*ini);
    // A refused preview ends the run through Abort, so the host gets a failed run with no error
    // text.
    if (settings->ImportPreview()) {
      QList<bool> selection;
      if (!ExecutePreview(IntfPtr<IXMLPreProcessorPreviewDataSource>(
                            NewInterfaced<TTestPreviewDataSource>(records, settings->XMLPartName())).get(),
                          selection))
        Abort();
    }
    IntfPtr<IQVXMLWriter> writer = CreateWriter(AOutStream, AFunction, AOnlyThisPlace, AOptions);
    // Export to tables writes nothing itself: the writer must offer IProcessorQVXMLWriter and
    // AttachAndExport must succeed, otherwise Check throws with the writer's error text. The store
    // is neither touched nor saved on this path.
    if (AFunction == xpfExportToTables) {
      auto export_ = IntfPtr<IProcessorQVXMLWriter>::queryFrom(writer.get());
      Check(writer.get(), export_ && export_->AttachAndExport(settings.get()));
      return;
    }
    Check(writer.get(), writer->StartDocument(ini->ReadString(QStringLiteral("Settings"), QStringLiteral("application"),
                                                              QStringLiteral("TestPreProcessor"))));
    WritePart(writer.get(), *settings, *ini, records, raiseAt);
    WritePostProcess(writer.get(), *ini);
    Check(writer.get(), writer->EndDocument());
    // The date is only set after EndDocument succeeded, so a failed run leaves it unchanged;
    // SaveConfigStores runs on every import run that gets this far, whether TouchStore is set or
    // not.
    if (ini->ReadBool(TestSection, QStringLiteral("TouchStore"), false))
      settings->SetLastChangedDate(HostNow());
    settings->SaveConfigStores();
  }

  // Ignores every argument but the prefix and glues it straight onto each name, so any separator
  // must already be part of APrefix; an empty prefix gives plain no and text.
  bool GetTableFields(const QString&, bool, IDataStream*, bool, bool, QStringList& AFieldList,
                      const QString& APrefix) override
  {
    AFieldList = {APrefix + QStringLiteral("no"), APrefix + QStringLiteral("text")};
    return true;
  }

private:
  static QString ReadInputReference(IDataStream* AInStream, bool AIgnoreInStream)
  {
    // Rewinding to 0 makes the result the whole stream, whatever was read before; the bytes are
    // decoded as UTF-8.
    if (AIgnoreInStream || !AInStream)
      return QString();
    AInStream->SetPosition(0);
    QByteArray data(int(AInStream->GetSize()), '\0');
    AInStream->Read(data.data(), data.size());
    return QString::fromUtf8(data);
  }

  static void Check(IQVXMLWriter* AWriter, bool AOk)
  {
    // Turns a false result from the writer into an Exception carrying the writer's own error text,
    // or "no writer" when there is no writer.
    if (!AOk)
      throw Exception(AWriter ? AWriter->Get_ErrorText() : QStringLiteral("no writer"));
  }

  // Matches the kind case-sensitively; an empty or unknown kind returns without throwing, so
  // RaiseAt alone raises nothing. <CR> is replaced before <LF>, so "<CR><LF>" becomes "\r\n".
  // EcorvaneUser throws the same class as EcorvaneCustomException, with the user flag set.
  static void RaiseConfigured(const TMemIniFile& AIni)
  {
    const QString kind = AIni.ReadString(TestSection, QStringLiteral("Raise"), QString());
    const QString message = AIni.ReadString(TestSection, QStringLiteral("Message"), QStringLiteral("test error"))
                              .replace(QStringLiteral("<CR>"), QStringLiteral("\r"))
                              .replace(QStringLiteral("<LF>"), QStringLiteral("\n"));
    if (kind == QLatin1String("EcorvaneCustomException"))
      throw EcorvaneCustomException(message);
    if (kind == QLatin1String("EcorvaneUser"))
      throw EcorvaneCustomException(message, true);
    if (kind == QLatin1String("EQVUserMessageException"))
      throw EQVUserMessageException(message);
    if (kind == QLatin1String("Exception"))
      throw Exception(message);
    if (kind == QLatin1String("std"))
      throw std::runtime_error(message.toStdString());
    if (kind == QLatin1String("EAbort"))
      Abort();
  }

  // The part carries count = ARecords, and each row is an empty element whose only attribute is no
  // = i + 1. With Records=2 that gives rows no=1 and no=2 and progress steps (1, 2) and (2, 2).
  void WritePart(IQVXMLWriter* AWriter, TDataTableSettings& ASettings, const TMemIniFile& AIni, int ARecords, int ARaiseAt)
  {
    TXMLDataStore attributes;
    attributes.Add(QStringLiteral("count"), QString::number(ARecords));
    Check(AWriter, AWriter->StartElement(ASettings.XMLPartName(), &attributes, qdeNone, qdeNone, qbhInline, 0));
    ProgressStart(ARecords);
    for (int i = 0; i < ARecords; ++i) {
      // The check comes before row i is written, so RaiseAt=1 writes row 1 and raises after the
      // first progress step, and ProgressEnd is never reached.
      if (i == ARaiseAt)
        RaiseConfigured(AIni);
      // The attribute store is reused, so clearing it keeps count off the rows.
      attributes.Clear();
      attributes.Add(QStringLiteral("no"), QString::number(i + 1));
      Check(AWriter, AWriter->StartElement(ASettings.XMLRowName(), &attributes, qdeNone, qdeNone, qbhInline, 0));
      Check(AWriter, AWriter->EndElement(ASettings.XMLRowName()));
      ProgressStep(i + 1, ARecords);
    }
    ProgressEnd();
    Check(AWriter, AWriter->EndElement(ASettings.XMLPartName()));
  }

  // Without PostProcessFile nothing is written and no store file is registered. Otherwise the
  // store file is named first (PostProcessOwnStore, defaulting to the same file). Then one
  // qvxmlpostprocess element is written, holding four CRLF-terminated lines as CDATA: the file,
  // DB, the key and a fixed value.
  void WritePostProcess(IQVXMLWriter* AWriter, const TMemIniFile& AIni)
  {
    const QString file = AIni.ReadString(TestSection, QStringLiteral("PostProcessFile"), QString());
    if (file.isEmpty())
      return;
    AddRunStoreFile(AIni.ReadString(TestSection, QStringLiteral("PostProcessOwnStore"), file));
    TXMLDataStore attributes;
    attributes.Add(QStringLiteral("command"),
                   AIni.ReadString(TestSection, QStringLiteral("PostProcessCommand"), QStringLiteral("WriteINIFileValue")));
    attributes.Add(QStringLiteral("runtype"), AIni.ReadString(TestSection, QStringLiteral("PostProcessRunType"), QStringLiteral("success")));
    const QString lines = file + QStringLiteral("\r\nDB\r\n") +
                          AIni.ReadString(TestSection, QStringLiteral("PostProcessKey"), QStringLiteral("LastChangedDate")) +
                          QStringLiteral("\r\n15.03.2024 13:45:30\r\n");
    Check(AWriter, AWriter->StartElement(QStringLiteral("qvxmlpostprocess"), &attributes, qdeBase64, qdeNone, qbhInline, 0));
    Check(AWriter, AWriter->StartCData());
    Check(AWriter, AWriter->Characters(lines));
    Check(AWriter, AWriter->EndCData());
    Check(AWriter, AWriter->EndElement(QStringLiteral("qvxmlpostprocess")));
  }
};

}  // namespace

// The exported hook through which the library creates this pre-processor.
TCustomImportPreProcessorClass RegisteredPreProcessorClass = &TTestPreProcessor::Create;
