#pragma once
// Enumerations of the QVXML layer shared by the writer, the reader and the pre-processors, with the
// host's text forms of the configurable ones.
#include "host/qvxml/QVXMLExport.h"
#include <QString>
#include <QtGlobal>

// How a binary value travels: inside the document (0) or as an attachment file named by its path (1).
enum TQVXMLBinaryHandlingMode : quint8 { qbhInline = 0, qbhAttachmentFile = 1 };

// Encoding of a value element's character data.
enum TQVXMLDataEncoding : quint8 { qdeNone = 0, qdeBase64 = 1, qdeBase64Compressed = 2, qdeHex = 3 };

// How an export writes a look-up field: its own value, the display value, both, ...
enum TLookupFieldValueMode : quint8 {
  lfvmValue = 0,
  lfvmDisplayValue = 1,
  lfvmBoth = 2,
  lfvmCustomField = 3,
  lfvmDefault = 4,
};

// What a pre-processor run does: 0 produces QVXML for the host to import; 1 and 2 export host data.
enum TXMLPreProcessorFunction : quint8 { xpfImport = 0, xpfExport = 1, xpfExportToTables = 2 };
using TXMLPreProcessorFunctionSet = quint32;  // bit n set: function n supported
constexpr TXMLPreProcessorFunctionSet XMLPreProcessorFunctionBit(int AFunction) { return 1u << AFunction; }

enum TMXCAction : quint8 { mxcImport = 0, mxcExport = 1 };

// Options a pre-processor declares to the host; a set held as bits (bit n = option n).
using TQVXLPreProcessorOptionSet = quint32;

enum TQVXMLRecordLocateMode : quint8 { rlmNone = 0, rlmKeyFields = 1, rlmFirstRecord = 2 };

// Text forms accepted in configurations: the number itself or the name (any letter case). Unknown texts
// give the default given.
NWM_QVXML_EXPORT TQVXMLBinaryHandlingMode TextToQVXMLBinaryHandlingMode(const QString& AText,
                                                       TQVXMLBinaryHandlingMode ADefault = qbhInline);
NWM_QVXML_EXPORT TQVXMLDataEncoding TextToQVXMLDataEncoding(const QString& AText, TQVXMLDataEncoding ADefault = qdeNone);
NWM_QVXML_EXPORT TLookupFieldValueMode TextToLookupFieldValueMode(const QString& AText,
                                                 TLookupFieldValueMode ADefault = lfvmValue);
NWM_QVXML_EXPORT QString QVXMLBinaryHandlingModeToText(TQVXMLBinaryHandlingMode AMode);
NWM_QVXML_EXPORT QString QVXMLDataEncodingToText(TQVXMLDataEncoding AEncoding);
NWM_QVXML_EXPORT QString LookupFieldValueModeToText(TLookupFieldValueMode AMode);

// Element and attribute names of the format (docs/qvxml.md).
constexpr QLatin1String QVXMLRootElement("qvxmldata");
constexpr QLatin1String QVXMLApplicationAttr("application");
constexpr QLatin1String QVXMLCountAttr("count");
constexpr QLatin1String QVXMLCommandAttr("qvxml_command");
constexpr QLatin1String QVXMLPostProcessElement("qvxmlpostprocess");
constexpr QLatin1String QVXMLPostProcessCommandAttr("command");
constexpr QLatin1String QVXMLPostProcessRunTypeAttr("runtype");
// A value element carries its encoding; these attributes are the format's own, not data.
constexpr QLatin1String QVXMLEncodingAttr("qvxml_encoding");
constexpr QLatin1String QVXMLCodePageAttr("qvxml_codepage");
constexpr QLatin1String QVXMLBinaryHandlingAttr("qvxml_binaryhandling");
