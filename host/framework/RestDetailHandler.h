#pragma once
// REST detail-table handlers: a module contributes detail tables of a master table by registering a
// handler class under the master's name; the REST service creates the handler and lets it declare them.
#include "host/framework/FrameworkExport.h"
#include "host/framework/NamedRegistry.h"

#include <QList>
#include <QString>

class TQVCustomRecordSet;

struct TRestDetailDeclaration {
  QString Name;
  QString Schema;
  QString LinkField;
  QString NameField;
};

class NWM_FRAMEWORK_EXPORT TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  virtual ~TCVBRestAPIDatabaseCustomTableDetailHandler() = default;
  virtual void InitializeDetails() = 0;
  const QList<TRestDetailDeclaration>& Details() const { return FDetails; }

protected:
  // Declares a detail; answers its record set, or nullptr when the service creates none.
  TQVCustomRecordSet* InitDetail(const QString& AName, const QString& ASchema, const QString& ALinkField,
                                 const QString& ANameField);

private:
  QList<TRestDetailDeclaration> FDetails;
};

struct TRestDetailHandlerClass {
  const char* ClassName;
  TCVBRestAPIDatabaseCustomTableDetailHandler* (*Create)();
};

using TRestDetailHandlerRegistry = TNamedRegistry<const TRestDetailHandlerClass*>;

// The registry of handler classes by master table name.
class NWM_FRAMEWORK_EXPORT TCVBRestAPIDatabaseCustomDetailTableHandler {
public:
  static void RegisterDetailHandler(const TRestDetailHandlerClass& AClass, const QString& AMaster);
  // Removes AClass under AMaster; nothing when the registry is gone or holds no such entry.
  static void UnRegisterDetailHandler(const TRestDetailHandlerClass& AClass, const QString& AMaster);
  static QList<const TRestDetailHandlerClass*> HandlersOf(const QString& AMaster);
};
