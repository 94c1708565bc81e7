/*
 * Test doubles shared by the QVXML tests. TTestMainInterface answers every host query from public
 * fields, so a test can change the clock, folder or formats before use. Handlers made by
 * TTestPartHandlerContainer::Add all append to the container's Events and Elements lists, so lines
 * from several parts interleave in the order the reader calls them. Handlers must be added before
 * a read; GetPartHandler gives null for any part name that was never added. TTestPreProcessorHost
 * logs preview and progress calls and cancels at one chosen step.
 */
#pragma once
// Test doubles of the QVXML tests: a main interface with a fixed clock, folder and formats, a part
// handler that records its events, and a pre-processor host with scripted answers.
#include "host/framework/MainInterface.h"
#include "host/qvxml/IQVXMLPartHandler.h"
#include "host/qvxml/IXMLPreProcessor.h"
#include "host/rtl/Format.h"

#include <QMap>
#include <QStringList>

// Collects each shown message text; MessageDlg answers mrNo without showing anything.
class TTestMessageService : public IMessageService {
public:
  void ShowMessage(TMsgDlgType, const QString& AText) override { Shown.append(AText); }
  int MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons) override { return mrNo; }
  QStringList Shown;
};

class TTestMainInterface : public TInterfacedObject, public IMainInterface {
public:
  // The clock, folder and formats are fixed, so output that depends on them can be repeated
  // exactly.
  TDateTime Clock = EncodeDateTime(2024, 3, 15, 13, 45, 30, 0);
  QString Folder = QStringLiteral("/opt/nwm");
  TFormatSettings Formats = GermanFormats();
  TTestMessageService MessageService;

  // Starts from the German settings and sets the date separator, short date format and long time
  // format explicitly.
  static TFormatSettings GermanFormats()
  {
    TFormatSettings formats = TFormatSettings::German();
    formats.DateSeparator = QLatin1Char('.');
    formats.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    formats.LongTimeFormat = QStringLiteral("hh:nn:ss");
    return formats;
  }

  TDateTime Now() override { return Clock; }
  QString ProgramFolder() override { return Folder; }
  TFormatSettings FormatSettings() override { return Formats; }
  // Replaces every "$APP$" in a copy of APath with Folder; other paths come back unchanged.
  QString ExpandPath(const QString& APath) override { return QString(APath).replace(QStringLiteral("$APP$"), Folder); }
  // No progress service is offered; callers receive null.
  IProgressService* Progress() override { return nullptr; }
  IMessageService* Messages() override { return &MessageService; }
  void Wait(int) override {}
  TStartupContext StartupContext() override { return {}; }
  bool IsMainThread() override { return true; }
  bool GetPluginInterface(const TGUID&, void**) override { return false; }
  void GrantRightToAdministrators(const TGUID&, int) override {}

protected:
  // Answers IMainInterface queries with this object and hands every other interface query to the
  // base class.
  bool GetInterface(const TGUID& AIID, void** AObj) override
  {
    return GetInterfaceOf<IMainInterface>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }
};

// Records each event as one line "Event name attr=value ..." (value elements: "=data").
class TRecordingPartHandler : public TInterfacedObject, public IQVXMLPartHandler {
public:
  explicit TRecordingPartHandler(QString AIdentifier, QStringList* AEvents)
    : FIdentifier(std::move(AIdentifier)), FEvents(AEvents) {}

  // Compared with the event word given to Record ("BeginPart", "Item", "Value", "EndItem", …), not
  // with the element name; the line is recorded before false is returned.
  QString FailOn;  // an event name that answers false
  // Not owned; the container points it at its own list.
  QList<TQVXMLElement>* Elements = nullptr;  // when set, also keeps the items, values and nested parts

  QString GetIdentifier() override { return FIdentifier; }
  bool BeginPart(const TQVXMLElement& APart, QString& AError) override { return Record("BeginPart", APart, AError); }
  bool PartElement(const TQVXMLElement& AElement, QString& AError) override
  {
    // AElement.Kind indexes this five-entry array, so it must lie between 0 and 4.
    static const char* kinds[] = {"Part", "Item", "Command", "Value", "NestedPart"};
    if (Elements)
      Elements->append(AElement);
    return Record(kinds[AElement.Kind], AElement, AError);
  }
  bool EndItem(const TQVXMLElement& AItem, QString& AError) override { return Record("EndItem", AItem, AError); }
  bool EndNestedPart(const TQVXMLElement& APart, QString& AError) override
  {
    return Record("EndNestedPart", APart, AError);
  }
  bool EndPart(const TQVXMLElement& APart, QString& AError) override { return Record("EndPart", APart, AError); }
  // Logs whether the import succeeded and always answers true, whatever FailOn holds.
  bool EndImport(bool ASuccess, QString&) override
  {
    FEvents->append(QStringLiteral("EndImport %1 %2").arg(FIdentifier, ASuccess ? "ok" : "failed"));
    return true;
  }
  // Reports no field names, and exports by answering true without writing anything.
  void GetFieldNames(QStringList&, QStringList&) override {}
  bool ExportPart(IQVXMLWriter*, QString&) override { return true; }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override
  {
    return GetInterfaceOf<IQVXMLPartHandler>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  // Builds one line: the event word, the element name, "L" plus the level, then " name=text" for
  // each attribute, and "=" plus the text for value elements only. For example, an item p_item at
  // level 1 with attribute id=5 gives "Item p_item L1 id=5".
  bool Record(const QString& AEvent, const TQVXMLElement& AElement, QString& AError)
  {
    QString line = AEvent + QLatin1Char(' ') + AElement.Name + QStringLiteral(" L") + QString::number(AElement.Level);
    for (int i = 0; i < AElement.Attributes.Count(); ++i)
      line += QLatin1Char(' ') + AElement.Attributes.Name(i) + QLatin1Char('=') + AElement.Attributes.Text(i);
    if (AElement.Kind == qekValue)
      line += QLatin1Char('=') + AElement.Text();
    FEvents->append(line);
    if (AEvent != FailOn)
      return true;
    // The error names the element, so a test can tell which element was refused.
    AError = QStringLiteral("handler refused ") + AElement.Name;
    return false;
  }

  QString FIdentifier;
  // Not owned; it points at the container's Events list.
  QStringList* FEvents;
};

class TTestPartHandlerContainer : public TInterfacedObject, public IQVXMLPartHandlerContainer {
public:
  QStringList Events;
  QList<TQVXMLElement> Elements;  // in document order, parts of every handler

  // Registers a recording handler for APartName; a second Add with the same name replaces the
  // first in the map. The raw pointer lets tests set FailOn, while the map's IntfPtr keeps the
  // handler alive.
  TRecordingPartHandler* Add(const QString& APartName)
  {
    auto* handler = NewInterfaced<TRecordingPartHandler>(APartName, &Events);
    handler->Elements = &Elements;
    FHandlers.insert(APartName, IntfPtr<IQVXMLPartHandler>(handler));
    return handler;
  }
  // A part name that was never added yields a default IntfPtr, so get() returns null.
  IQVXMLPartHandler* GetPartHandler(const QString& APartName) override { return FHandlers.value(APartName).get(); }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override
  {
    return GetInterfaceOf<IQVXMLPartHandlerContainer>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  QMap<QString, IntfPtr<IQVXMLPartHandler>> FHandlers;
};

class TTestPreProcessorHost : public TInterfacedObject, public IXMLPreProcessorHost {
public:
  bool AcceptPreview = true;
  // -1 matches no position a progress run reports, so by default ProgressStep always sets ACancel
  // to false.
  int CancelAtStep = -1;  // the position whose step answers cancel
  QStringList Events;

  bool ShowImportPreview(IXMLPreProcessorPreviewDataSource* ADataSource, QList<bool>&) override
  {
    // Logs the data source's record count, or -1 when there is none, and answers AcceptPreview
    // without touching the selection list.
    Events.append(QStringLiteral("preview %1 records").arg(ADataSource ? ADataSource->GetRecordCount() : -1));
    return AcceptPreview;
  }
  void ProgressStart(int ACount, int& AHandle) override
  {
    // A fixed handle of 7 makes the later "step 7 …" and "end 7" lines show that the handle was
    // passed back.
    AHandle = 7;
    Events.append(QStringLiteral("start %1").arg(ACount));
  }
  void ProgressStep(int AHandle, int APosition, int ACount, bool& ACancel) override
  {
    ACancel = APosition == CancelAtStep;
    Events.append(QStringLiteral("step %1 %2/%3").arg(AHandle).arg(APosition).arg(ACount));
  }
  void ProgressEnd(int AHandle) override { Events.append(QStringLiteral("end %1").arg(AHandle)); }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override
  {
    return GetInterfaceOf<IXMLPreProcessorHost>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }
};
