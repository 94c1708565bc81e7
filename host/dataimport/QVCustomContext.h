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

  // Binds the context to the running thread for the length of a part: an import on a worker thread and
  // one on the main thread never share its objects. A context bound to another thread raises; starting
  // it again on its own thread only counts. StopForThread undoes one start; the last frees the objects
  // added since the first and unbinds the context.
  void StartForThread();
  void StopForThread();
  bool IsStartedForThread() const;

private:
  QHash<QString, QVariant> FVariables;
  QHash<QString, std::shared_ptr<TQVContextObject>> FObjects;
  const void* FThread = nullptr;
  int FThreadStarts = 0;
  QStringList FThreadObjects;
};
