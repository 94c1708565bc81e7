#pragma once
// How exports write look-up fields, per field: [<prefix>LookupFieldMode] lines field=mode (a number or the
// host's mode name), with a custom look-up field in [<prefix>LookupFieldMode_<field>] LookupFieldName.
#include "host/qvxml/QVXMLTypes.h"

#include <QHash>
#include <QString>

class TMemIniFile;

struct TLookupExportModeSetting {
  TLookupFieldValueMode FLookupFieldValueMode = lfvmValue;
  QString FCustomLookupField;
};

class TLookupExportModes {
public:
  void LoadFormINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName);
  // False when the field (exact name) has no setting.
  bool QueryExportMode(const QString& AFieldName, TLookupFieldValueMode& ALookupFieldValueMode,
                       QString& ACustomLookupField) const;

private:
  QHash<QString, TLookupExportModeSetting> FSettings;
};
