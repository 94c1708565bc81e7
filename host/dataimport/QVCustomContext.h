#pragma once
// What one import keeps across its parts: named variables (Null when never set) and named objects the
// context owns. Cleared when the next import begins.
#include "host/dataimport/DataImportExport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class NWM_DATAIMPORT_EXPORT TQVContextObject {
public:
  virtual ~TQVContextObject() = default;
};

class NWM_DATAIMPORT_EXPORT TQVContextStringList : public TQVContextObject {
public:
  explicit TQVContextStringList(QStringList ALines = {}) : Lines(std::move(ALines)) {}
  QStringList Lines;
};

class NWM_DATAIMPORT_EXPORT TQVCustomContext {
public:
  QVariant GetVariables(const QString& AName) const { return FVariables.value(AName); }
  void SetVariables(const QString& AName, const QVariant& AValue) { FVariables.insert(AName, AValue); }

  TQVContextObject* ByName(const QString& AName) const;
  template <class T> T* ByNameAs(const QString& AName) const { return dynamic_cast<T*>(ByName(AName)); }
  // Adds an owned object; an object of that name already there is freed first.
  void AddObject(const QString& AName, std::unique_ptr<TQVContextObject> AObject);
  void SetObject(const QString& AName, std::unique_ptr<TQVContextObject> AObject) { AddObject(AName, std::move(AObject)); }

  void Clear();

private:
  QHash<QString, QVariant> FVariables;
  QHash<QString, std::shared_ptr<TQVContextObject>> FObjects;
};
