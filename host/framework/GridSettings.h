#pragma once
// How a user set up a grid: its columns in order with their widths and whether they are shown; kept per
// user and grid, and as named views (presets) of one user or for everybody.
#include "host/framework/FrameworkExport.h"

#include <QList>
#include <QString>
#include <QStringList>

class TSettingsStore;

struct NWM_FRAMEWORK_EXPORT TGridColumnSetting {
  QString Field;
  int Width = 0;  // logical pixels; 0: the grid's own
  bool Visible = true;
  bool operator==(const TGridColumnSetting& AOther) const {
    return Field == AOther.Field && Width == AOther.Width && Visible == AOther.Visible;
  }
};

struct NWM_FRAMEWORK_EXPORT TGridSettings {
  QList<TGridColumnSetting> Columns;  // in display order

  QString ToText() const;
  // False when the text is no stored layout (the settings are left empty).
  bool FromText(const QString& AText);

  // The user's own settings of the grid (the local settings store), and back; Load answers false when
  // nothing was stored.
  void Save(TSettingsStore& AUserSettings, const QString& AGrid) const;
  bool Load(TSettingsStore& AUserSettings, const QString& AGrid);

  // Named views: the user's own (local settings) or for everybody (global settings). A user's view
  // hides one for everybody of the same name.
  static void SavePreset(TSettingsStore& AStore, const QString& AGrid, const QString& AName, const TGridSettings& ASettings);
  static bool LoadPreset(TSettingsStore& AUserSettings, TSettingsStore& AGlobalSettings, const QString& AGrid,
                         const QString& AName, TGridSettings& ASettings);
  static void DeletePreset(TSettingsStore& AStore, const QString& AGrid, const QString& AName);
  // The names of both stores, each once, sorted.
  static QStringList PresetNames(TSettingsStore& AUserSettings, TSettingsStore& AGlobalSettings, const QString& AGrid);
};
