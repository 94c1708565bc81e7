#pragma once
// The multi-detail editor: adds and removes link rows (LookupLinkSchema) between each selected master
// row of RecordSet and the look-up items chosen under "Hinzufügen" and "Entfernen", for every master row
// in one transaction. An item chosen under both ends unlinked; an item linked already is not linked
// twice; an item to remove that is not linked is passed over.
#include "host/rtl/TSortedIntegerList.h"

#include <QColor>
#include <QList>
#include <QString>
#include <memory>

class TDatabase;
class TQVCustomRecordSet;

class TfrmCVBCustomMultiDetailRecordEditor {
public:
  static constexpr int mrOK = 1;
  static constexpr int mrCancel = 2;
  struct TLookupItem {
    qint64 ID = -1;
    QString Descr;
    QColor Color;  // invalid without a colour field
  };

  TfrmCVBCustomMultiDetailRecordEditor();
  ~TfrmCVBCustomMultiDetailRecordEditor();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption;

  QString LookupSchemaName;
  TQVCustomRecordSet* LookupData = nullptr;  // takes precedence over LookupSchemaName
  TQVCustomRecordSet* RecordSet = nullptr;
  QString LookupLinkSchema;
  QString LookupDataLinkFieldName;
  QString LookupLinkFieldName;
  QString LookupItemColorFieldName;

  // The look-up source: LookupData, else a set of its own over LookupSchemaName, opened.
  void InitializeUIState();
  // The items both tree edits offer, in the source's order.
  QList<TLookupItem> LookupItems() const;

  // The ids chosen under "Hinzufügen" and "Entfernen".
  TSortedIntegerList AddIDs;
  TSortedIntegerList DeleteIDs;

  // OK: every focused or selected master row (result 1).
  void PostEdit();
  void ApplyToRecordSet();
  // One master row by its id.
  void ApplyToRecord(qint64 AMasterID);
  int ModalResult() const { return FModalResult; }

private:
  TQVCustomRecordSet& Source() const;
  TDatabase& Database() const;

  QString FLanguage = QStringLiteral("de");
  std::unique_ptr<TQVCustomRecordSet> qvrsLookupData;
  int FModalResult = 0;
};
