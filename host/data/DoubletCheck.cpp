#include "host/data/DoubletCheck.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <QHash>
#include <QLocale>

#include <QMap>
#include <QSet>
#include <algorithm>

TDoubletCheck::TDoubletCheck(TDatabase& ADb, QString ASchema, QStringList ACompareFields)
    : FDb(ADb), FSchema(std::move(ASchema)), FCompareFields(std::move(ACompareFields)) {}

QList<QList<qint64>> TDoubletCheck::Groups() const {
  const TCatalogueSchema& schema = FDb.Catalogue().Schema(FSchema);
  if (!schema.HasKey()) throw Exception(QStringLiteral("The doublet check needs a keyed schema: \"%1\"").arg(FSchema));
  if (FCompareFields.isEmpty()) throw Exception(QStringLiteral("The doublet check needs at least one compared field"));
  for (const QString& field : FCompareFields) schema.Field(field);

  TClientSQL sql(FDb, FSchema, csaSelect);
  sql.AddField(schema.KeyField);
  for (const QString& field : FCompareFields) sql.AddField(field);
  sql.Execute();

  // Rows keyed by their compared values, each value written with its type so 1 and "1" stay apart.
  QMap<QString, QList<qint64>> byValues;
  for (const QVariantList& row : sql.Rows()) {
    QString key;
    for (int i = 1; i < row.size(); ++i) {
      const QVariant& v = row[i];
      key += v.isNull() ? QStringLiteral("\x01") : QString::number(v.metaType().id()) + u':' + v.toString();
      key += u'\x02';
    }
    byValues[key].append(row[0].toLongLong());
  }
  const QSet<qint64> check(FCheckIDs.cbegin(), FCheckIDs.cend());
  QList<QList<qint64>> groups;
  for (QList<qint64>& ids : byValues) {
    if (ids.size() < 2) continue;
    if (!check.isEmpty() && std::none_of(ids.cbegin(), ids.cend(), [&](qint64 id) { return check.contains(id); })) continue;
    std::sort(ids.begin(), ids.end());
    groups.append(ids);
  }
  std::sort(groups.begin(), groups.end(), [](const QList<qint64>& a, const QList<qint64>& b) { return a.first() < b.first(); });
  return groups;
}

TDoubletCheckList::TDoubletCheckList(TDatabase& ADb, TDoubletCheckSettings ASettings, QObject* AParent)
    : QAbstractTableModel(AParent), FDb(ADb), FSettings(std::move(ASettings)) {}

QStringList TDoubletCheckList::ShownFields() const {
  return FSettings.ShownFields.isEmpty() ? FSettings.CompareFields : FSettings.ShownFields;
}

namespace {

QString FieldText(const TQVCustomRecordSet& ARows, const TCatalogueField& AField) {
  if (AField.IsLookup()) return ARows.DisplayText(AField.Name);
  const QVariant value = ARows.Value(AField.Name);
  if (value.isNull()) return {};
  if (AField.Type == TDbType::DateTime) {
    const TFormatSettings format = TFormatSettings::FromLocale(QLocale());
    const TDateTime when = value.toDouble();
    return AField.DateKind == TDateKind::Date ? DateToStr(when, format) : DateTimeToStr(when, format);
  }
  return VarToStr(value);
}

}  // namespace

void TDoubletCheckList::Load() {
  beginResetModel();
  FRows.clear();
  FHeaders.clear();
  FGroupCount = 0;
  try {
    TDoubletCheck check(FDb, FSettings.Schema, FSettings.CompareFields);
    check.SetCheckIDs(FSettings.CheckIDs);
    const QList<QList<qint64>> groups = check.Groups();
    const TCatalogueSchema& schema = FDb.Catalogue().Schema(FSettings.Schema);
    QList<const TCatalogueField*> fields;
    QStringList select{schema.KeyField};
    for (const QString& name : ShownFields()) {
      const TCatalogueField& field = schema.Field(name);
      fields << &field;
      FHeaders << (field.Caption.isEmpty() ? field.Name : field.Caption);
      if (!select.contains(field.Name, Qt::CaseInsensitive)) select << field.Name;
    }
    QVariantList ids;
    for (const QList<qint64>& group : groups)
      for (qint64 id : group) ids << id;
    QHash<qint64, QStringList> texts;
    if (!ids.isEmpty()) {
      TQVCustomRecordSet rows(FDb, FSettings.Schema);
      rows.SetSelectFields(select);
      for (const TCatalogueField* field : fields)
        if (field->IsLookup()) rows.SetLoadLookupValues(field->Name, true);
      rows.Filters().AddFilter(schema.KeyField, ids, qftIn);
      rows.Open();
      for (rows.First(); !rows.Eof(); rows.Next()) {
        QStringList line;
        for (const TCatalogueField* field : fields) line << FieldText(rows, *field);
        texts.insert(rows.AsInteger(schema.KeyField), line);
      }
    }
    for (const QList<qint64>& group : groups) {
      ++FGroupCount;
      for (qint64 id : group) FRows.append({id, FGroupCount, texts.value(id, QStringList(fields.size(), QString()))});
    }
  } catch (...) {
    FRows.clear();
    FHeaders.clear();
    FGroupCount = 0;
    endResetModel();
    throw;
  }
  endResetModel();
}

QString TDoubletCheckList::Text(int ARow, int AColumn) const {
  if (ARow < 0 || ARow >= FRows.size() || AColumn < 0 || AColumn > FHeaders.size()) return {};
  return AColumn == 0 ? QString::number(FRows[ARow].Group) : FRows[ARow].Texts.value(AColumn - 1);
}

int TDoubletCheckList::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : FRows.size(); }

int TDoubletCheckList::columnCount(const QModelIndex& AParent) const { return AParent.isValid() || FHeaders.isEmpty() ? 0 : FHeaders.size() + 1; }

QVariant TDoubletCheckList::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid() || ARole != Qt::DisplayRole) return {};
  return Text(AIndex.row(), AIndex.column());
}

QVariant TDoubletCheckList::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (ARole != Qt::DisplayRole) return {};
  if (AOrientation == Qt::Vertical) return ASection + 1;
  return ASection == 0 ? FGroupCaption : FHeaders.value(ASection - 1);
}
