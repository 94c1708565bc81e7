#pragma once
// Record sets as XML: TSAXRecordSetAttributes gives one row of a record set as the attribute list of an
// element, TQVXMLHandlerForRecordSet writes a document of such elements through the host's SAX writer.
// Every row becomes one empty element whose attributes are the row's fields.
#include "host/qvxml/IAttributes.h"
#include "host/qvxml/SAXDocumentWriter.h"
#include "host/qvxml/SAXStringsAttributes.h"
#include "host/rtl/Format.h"

#include <QStringList>

class TQVCustomRecordSet;

// Applies "name=value" replacement lines in order: each replaces every occurrence of its name, in any
// letter case, left to right without rescanning what it inserted; the next line works on the result.
QString ApplyTextReplacements(const QString& AText, const QStringList& AReplacements);

// The text of a record set's value as the documents carry it, by the field's type: ids and integers in
// decimal, floats and date-times (as their day number) in the general format with 15 significant
// digits and the given decimal separator, Booleans "-1"/"0", blobs one character per byte, Null empty.
QString RecordValueText(const TQVCustomRecordSet& ARecordSet, int ARecNo, int AFieldIndex, const TFormatSettings& ASettings);

class TSAXRecordSetAttributes : public TUncountedInterfacedObject, public IAttributes {
public:
  // Keeps the record set (not owned) and a copy of the replacement lines. Numbers take the decimal
  // separator of the host's format settings.
  TSAXRecordSetAttributes(TQVCustomRecordSet* ARecordSet, const QStringList& AReplacementList);
  // Keeps a copy of the replacement lines and the record set's number formats.
  TSAXRecordSetAttributes(TQVCustomRecordSet* ARecordSet, const QStringList& AReplacementList,
                          const TFormatSettings& ASettings);

  // The row whose values are given; -1: the record set's current row.
  int FRecNo = -1;

  int GetLength() override;
  QString GetURI(int) override { return {}; }
  QString GetLocalName(int) override { return {}; }
  QString GetQName(int AIndex) override;
  QString GetType(int) override { return {}; }
  QString GetTypeByNS(const QString&, const QString&) override { return {}; }
  QString GetTypeByQName(const QString&) override { return {}; }
  QString GetValue(int AIndex) override;
  QString GetValueByNS(const QString&, const QString&) override { return {}; }
  QString GetValueByQName(const QString& AQName) override;
  int GetIndexByNS(const QString&, const QString&) override { return -1; }
  int GetIndexByQName(const QString& AQName) override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TQVCustomRecordSet* FRecordSet;
  QStringList FReplacementList;
  TFormatSettings FSettings;
};

class TQVXMLHandlerForRecordSet {
public:
  TQVXMLHandlerForRecordSet();
  ~TQVXMLHandlerForRecordSet();
  TQVXMLHandlerForRecordSet(const TQVXMLHandlerForRecordSet&) = delete;
  TQVXMLHandlerForRecordSet& operator=(const TQVXMLHandlerForRecordSet&) = delete;

  QString FileName() const { return FXMLWriter.FileName(); }
  void SetFileName(const QString& AFileName) { FXMLWriter.SetFileName(AFileName); }
  TSAXDocumentWriter& Writer() { return FXMLWriter; }
  QString RootName;
  TSAXStringsAttributes& RootAttributes() { return FRootAttributes; }
  // Handed to every row attribute list created afterwards.
  QStringList& GlobalReplacements() { return FGlobalReplacements; }
  // The number formats of the row values; the host's at creation.
  TFormatSettings FormatSettings;

  void StartRoot();
  void EndRoot();
  void StartElement(const QString& AName, IAttributes* AAttributes);
  void EndElement(const QString& AName);
  void AppendRecordSet(const QString& ARowName, TQVCustomRecordSet* ARecordSet);
  // Opens AChildName, appends the rows and closes AChildName, also when appending fails.
  void AddChildRecordSet(const QString& AChildName, const QString& ARowName, TQVCustomRecordSet* ARecordSet,
                         IAttributes* AAttributes);
  // One empty element AName with the attributes AItemName0, AItemName1, ... holding the lines.
  void AddChildStrings(const QString& AName, const QString& AItemName, const QStringList& AStrings);

private:
  TSAXDocumentWriter FXMLWriter;
  TSAXStringsAttributes FRootAttributes;
  QStringList FGlobalReplacements;
};
