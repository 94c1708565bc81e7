/*
 * Helpers the module's editor windows share. They read texts from the global data module when it
 * exists and fall back otherwise, and they post pending rows with errors shown.
 */
#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"

#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QLabel>

QString CalvaneText(const char* AKey) {
  const QString key = QLatin1String(AKey);
  // Without a loaded data module, the key itself is shown.
  return dmCalvaneMain ? dmCalvaneMain->GetText(key) : key;
}

// A lookup counts as found only when the returned text differs from its key. Example: schema
// nwmgc_scripts and field id try 'COL_nwmgc_scripts.id', then 'COL_id', and otherwise keep
// ACaption.
QString CalvaneFieldCaption(const QString& ASchema, const QString& AField, const QString& ACaption) {
  if (!dmCalvaneMain) return ACaption;
  for (const QString& key : {QStringLiteral("COL_%1.%2").arg(ASchema, AField), QStringLiteral("COL_") + AField}) {
    const QString text = dmCalvaneMain->GetText(key);
    if (text != key) return text;
  }
  return ACaption;
}

void SetUpCalvaneEditorGrid(TQVGridView& AGrid) {
  AGrid.RecordSetModel()->CaptionTranslator = CalvaneFieldCaption;
  if (IMainInterface* main = HostMainInterface()) AGrid.RecordSetModel()->SetFormatSettings(main->FormatSettings());
}

bool PostPendingRow(TQVCustomRecordSet& ARecords) {
  // Rows that are not being edited or inserted pass at once; otherwise the post runs under
  // RunShowingFormErrors, and its result is returned.
  if (ARecords.State() != rsEdit && ARecords.State() != rsInsert) return true;
  // A new row nobody touched is dropped, not stored empty.
  return RunShowingFormErrors([&ARecords] { ARecords.PostPending(); });
}

void SetCaptionFont(QLabel& ALabel) {
  QFont bold = ALabel.font();
  bold.setBold(true);
  // Scaled from the label's current size, so 10 points become 13.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  ALabel.setFont(bold);
}

// A row out of range, or an id not above zero as on a new unsaved row, gives -1.
qint64 CurrentRowID(const TQVCustomRecordSet& ARecords) {
  const int row = ARecords.RecNo();
  const qint64 id = row >= 0 && row < ARecords.RecordCount() ? ARecords.Value(row, QStringLiteral("id")).toLongLong() : -1;
  return id > 0 ? id : -1;
}
