#pragma once
// The import side of QVXML: a part handler receives the parts of its name from the reader and can
// export its data as such a part into a writer; the container finds a handler by part name.
// Every operation answers false with AErrorText on failure; none throws across the interface.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/QVXMLElement.h"
#include "host/rtl/Interfaces.h"

#include <QStringList>

class IQVXMLWriter;

class NWM_QVXML_EXPORT IQVXMLPartHandler : public virtual IInterface {
public:
  NWM_IID("{B2282BF5-4ACD-4B1A-B1E8-A2A067C5D24A}");

  virtual QString GetIdentifier() = 0;  // the part name it handles
  // Reading, in document order: BeginPart, then one PartElement per element inside the part (items,
  // commands, value elements with their data, nested parts and their items), EndItem after each item's
  // value elements and nested parts, EndNestedPart, EndPart; EndImport once at the end of the document.
  virtual bool BeginPart(const TQVXMLElement& APart, QString& AErrorText) = 0;
  virtual bool PartElement(const TQVXMLElement& AElement, QString& AErrorText) = 0;
  virtual bool EndItem(const TQVXMLElement& AItem, QString& AErrorText) = 0;
  virtual bool EndNestedPart(const TQVXMLElement& APart, QString& AErrorText) = 0;
  virtual bool EndPart(const TQVXMLElement& APart, QString& AErrorText) = 0;
  virtual bool EndImport(bool ASuccess, QString& AErrorText) = 0;

  // Field names of the part and their captions, in the same order.
  virtual void GetFieldNames(QStringList& ANames, QStringList& ACaptions) = 0;
  // Writes the part's records into AWriter; on false, AErrorText says why.
  virtual bool ExportPart(IQVXMLWriter* AWriter, QString& AErrorText) = 0;
};

class NWM_QVXML_EXPORT IQVXMLPartHandlerContainer : public virtual IInterface {
public:
  NWM_IID("{11CD2CAC-67B8-4DCC-BC0E-F16B2B8772B0}");
  // The handler whose identifier is APartName (exact), or null; not counted: the container keeps it.
  virtual IQVXMLPartHandler* GetPartHandler(const QString& APartName) = 0;
  // The document being read (its source name and the root's "application"), before its first part.
  virtual void DocumentStarted(const QString& ASourceName, const QString& AApplication) {
    Q_UNUSED(ASourceName);
    Q_UNUSED(AApplication);
  }
  // A header element of the root ("publisher", "receiver"): its attributes' values in document order.
  virtual void DocumentHeader(const QString& AName, const QStringList& ALines) {
    Q_UNUSED(AName);
    Q_UNUSED(ALines);
  }
  // A part without handler: true passes it over, false ends the read with an error.
  virtual bool SkipPart(const TQVXMLElement& APart) {
    Q_UNUSED(APart);
    return false;
  }
  // The names of every part and nested part of a document that was read to its end, before its first part
  // reaches a handler: false with AErrorText refuses the whole document (nothing of it reaches a handler).
  virtual bool CheckParts(const QStringList& APartNames, QString& AErrorText) {
    Q_UNUSED(APartNames);
    Q_UNUSED(AErrorText);
    return true;
  }
};
