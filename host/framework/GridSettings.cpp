/*
 * Stores grid layouts as compact JSON arrays in a settings store: a user's own layout under the
 * section "Grid." plus the grid name, and named presets under "GridPresets." plus the grid name,
 * whose newline-joined name list sits under a key of its own.
 */
#include "host/framework/GridSettings.h"

#include "host/framework/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString Section(const QString& AGrid) { return QStringLiteral("Grid.") + AGrid; }
QString PresetSection(const QString& AGrid) { return QStringLiteral("GridPresets.") + AGrid; }
const QString NamesKey = QStringLiteral("\x01names");

QStringList Names(TSettingsStore& AStore, const QString& AGrid) {
  const QString text = AStore.ReadString(PresetSection(AGrid), NamesKey);
  return text.isEmpty() ? QStringList() : text.split(u'\n');
}
}  // namespace

QString TGridSettings::ToText() const {
  QJsonArray columns;
  for (const TGridColumnSetting& c : Columns)
    columns.append(QJsonObject{{"field", c.Field}, {"width", c.Width}, {"visible", c.Visible}});
  return QString::fromUtf8(QJsonDocument(columns).toJson(QJsonDocument::Compact));
}

bool TGridSettings::FromText(const QString& AText) {
  // Cleared first, so text that is no JSON array leaves no columns.
  Columns.clear();
  const QJsonDocument doc = QJsonDocument::fromJson(AText.toUtf8());
  if (!doc.isArray()) return false;
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    // Entries without a field name are skipped; a missing width reads 0 and a missing visible flag
    // reads true.
    if (o.value("field").toString().isEmpty()) continue;
    Columns.append({o.value("field").toString(), o.value("width").toInt(), o.value("visible").toBool(true)});
  }
  return true;
}

void TGridSettings::Save(TSettingsStore& AUserSettings, const QString& AGrid) const {
  AUserSettings.WriteString(Section(AGrid), QStringLiteral("Columns"), ToText());
}

bool TGridSettings::Load(TSettingsStore& AUserSettings, const QString& AGrid) {
  const QString text = AUserSettings.ReadString(Section(AGrid), QStringLiteral("Columns"));
  // When nothing was stored, the answer is false and Columns are left untouched.
  return !text.isEmpty() && FromText(text);
}

void TGridSettings::SavePreset(TSettingsStore& AStore, const QString& AGrid, const QString& AName, const TGridSettings& ASettings) {
  QStringList names = Names(AStore, AGrid);
  // The name list takes each name once, so saving over a preset only rewrites its layout.
  if (!names.contains(AName)) {
    names.append(AName);
    AStore.WriteString(PresetSection(AGrid), NamesKey, names.join(u'\n'));
  }
  AStore.WriteString(PresetSection(AGrid), AName, ASettings.ToText());
}

bool TGridSettings::LoadPreset(TSettingsStore& AUserSettings, TSettingsStore& AGlobalSettings, const QString& AGrid,
                               const QString& AName, TGridSettings& ASettings) {
  for (TSettingsStore* store : {&AUserSettings, &AGlobalSettings}) {
    // The user store is asked first, so its preset hides a global one of the same name even when
    // its text doesn't parse.
    if (!Names(*store, AGrid).contains(AName)) continue;
    return ASettings.FromText(store->ReadString(PresetSection(AGrid), AName));
  }
  return false;
}

void TGridSettings::DeletePreset(TSettingsStore& AStore, const QString& AGrid, const QString& AName) {
  QStringList names = Names(AStore, AGrid);
  // A name that isn't in the list changes nothing.
  if (!names.removeAll(AName)) return;
  AStore.WriteString(PresetSection(AGrid), NamesKey, names.join(u'\n'));
  AStore.DeleteKey(PresetSection(AGrid), AName);
}

QStringList TGridSettings::PresetNames(TSettingsStore& AUserSettings, TSettingsStore& AGlobalSettings, const QString& AGrid) {
  QStringList names = Names(AUserSettings, AGrid) + Names(AGlobalSettings, AGrid);
  names.removeDuplicates();
  names.sort();
  return names;
}
