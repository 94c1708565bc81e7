#pragma once
// REST detail-table handlers: a module contributes detail tables of a master table by registering a
// handler class under the master's name; the REST service (TCVBCustomRestService) creates the handlers
// for each request and lets them declare their details (docs/rest.md).
#include "host/framework/FrameworkExport.h"
#include "host/framework/NamedRegistry.h"

#include <QList>
#include <QString>

#include <memory>

class TCVBCustomRestService;
class TQVCustomRecordSet;

struct TRestDetailDeclaration {
  QString Name;
  QString Schema;
  QString LinkField;
  QString NameField;
  // The detail's rows: the schema filtered on the link field = the master row's id (not yet loaded).
  std::shared_ptr<TQVCustomRecordSet> RecordSet;
};

class NWM_FRAMEWORK_EXPORT TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  virtual ~TCVBRestAPIDatabaseCustomTableDetailHandler() = default;
  // Declares the handler's details; subclasses call the inherited one first.
  virtual void InitializeDetails() {}
  const QList<TRestDetailDeclaration>& Details() const { return FDetails; }

  // Binds the handler to a request: the service answering it, the master table and the master row's id.
  // Unbound, InitDetail declares and answers nullptr.
  void Bind(TCVBCustomRestService* AService, const QString& AMaster, qint64 AMasterID);
  TCVBCustomRestService* RestService() const { return FService; }
  const QString& MasterTable() const { return FMaster; }
  qint64 MasterID() const { return FMasterID; }

protected:
  // Declares a detail and answers its record set (filtered on ALinkField = the master row's id), or
  // nullptr when the service creates none. A detail whose schema the database lacks is not declared.
  TQVCustomRecordSet* InitDetail(const QString& AName, const QString& ASchema, const QString& ALinkField,
                                 const QString& ANameField);
  // Withdraws a declared detail (a detail that cannot be served as declared).
  void RemoveDetail(const QString& AName);

private:
  QList<TRestDetailDeclaration> FDetails;
  TCVBCustomRestService* FService = nullptr;
  QString FMaster;
  qint64 FMasterID = -1;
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
