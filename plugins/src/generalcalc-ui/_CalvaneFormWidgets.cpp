#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"

#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/MainInterface.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QLabel>

QString CalvaneText(const char* AKey) {
  const QString key = QLatin1String(AKey);
  return dmCalvaneMain ? dmCalvaneMain->GetText(key) : key;
}

void SetUpCalvaneEditorGrid(TQVGridView& AGrid) {
  AGrid.RecordSetModel()->CaptionTranslator = [](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("COL_") + AField;
    const QString text = dmCalvaneMain ? dmCalvaneMain->GetText(key) : key;
    return text == key ? ACaption : text;
  };
  if (IMainInterface* main = HostMainInterface()) AGrid.RecordSetModel()->SetFormatSettings(main->FormatSettings());
}

bool PostPendingRow(TQVCustomRecordSet& ARecords) {
  if (ARecords.State() != rsEdit && ARecords.State() != rsInsert) return true;
  return RunShowingFormErrors([&ARecords] { ARecords.Post(); });
}

void SetCaptionFont(QLabel& ALabel) {
  QFont bold = ALabel.font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  ALabel.setFont(bold);
}
