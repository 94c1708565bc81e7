#pragma once
// A part handler over a small table held in memory: reading a part stores its items as rows; exporting
// writes the rows as that part into a writer, asking the writer what to write:
//   - the part element carries "count" and, when the writer's parameters hold the option
//     "qvxml_command" (a "syncexisting" part, for example), that command;
//   - GetRecordExpressionFilter: rows it refuses are left out;
//   - GetLookupFieldExportMode for each look-up field: its value (value and default), its display value,
//     both (the display value as "<field>_display"), or the display value under the custom field name;
//   - GetDataRequired after each item's start: only then are its value elements written;
//   - ExportChildPartRequired: a row's child rows are written as a nested part of that name.
// The handler stops at the first step the writer refuses and answers its error text.
#include "host/qvxml/IQVXMLPartHandler.h"
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/XMLDataStore.h"

#include <QList>
#include <QMap>

struct NWM_QVXML_EXPORT TQVXMLTableRow {
  TXMLDataStore Attributes;
  QMap<QString, QString> Values;                  // value elements: name → text
  QMap<QString, QList<TQVXMLTableRow>> Children;  // nested parts: part name → rows
};

class NWM_QVXML_EXPORT TQVXMLTablePartHandler : public TInterfacedObject, public IQVXMLPartHandler {
public:
  // The item name is APartName + "_item" unless given.
  explicit TQVXMLTablePartHandler(const QString& APartName, const QString& AItemName = {});

  QList<TQVXMLTableRow>& Rows() { return FRows; }
  // AField holds the look-up value, ADisplayField the value shown for it.
  void AddLookupField(const QString& AField, const QString& ADisplayField);

  QString GetIdentifier() override { return FPartName; }
  bool BeginPart(const TQVXMLElement& APart, QString& AErrorText) override;
  bool PartElement(const TQVXMLElement& AElement, QString& AErrorText) override;
  bool EndItem(const TQVXMLElement&, QString&) override { return true; }
  bool EndNestedPart(const TQVXMLElement&, QString&) override { return true; }
  bool EndPart(const TQVXMLElement&, QString&) override { return true; }
  bool EndImport(bool, QString&) override { return true; }
  void GetFieldNames(QStringList& ANames, QStringList& ACaptions) override;
  bool ExportPart(IQVXMLWriter* AWriter, QString& AErrorText) override;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;
  // Writes one row as an item of APartName; false stops the export.
  virtual bool ExportRecord(IQVXMLWriter* AWriter, const QString& AItemName, const TQVXMLTableRow& ARow);
  bool ExportRows(IQVXMLWriter* AWriter, const QString& APartName, const QString& AItemName,
                  const QList<TQVXMLTableRow>& ARows, bool ANested);
  TXMLDataStore ExportAttributes(IQVXMLWriter* AWriter, const TXMLDataStore& AAttributes);

private:
  QString FPartName;
  QString FItemName;
  QList<TQVXMLTableRow> FRows;
  QMap<QString, QString> FLookupFields;  // field → display field
};
