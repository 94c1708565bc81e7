#pragma once
// Table actions: a module answers the host's requests to show or to search a record of its tables
// (nwmclient --open TABLE:ID, a link in another module's window).
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// The actions the host asks for; other numbers are the handler's to refuse.
enum TTableActionType { tatShowRecord = 1, tatSearchRecord = 2 };

struct TTableActionItem {
  QString Table;
  QString Caption;
};

class NWM_FRAMEWORK_EXPORT TCVBTableActionHandlerClient {
public:
  explicit TCVBTableActionHandlerClient(TDeclarationOwner AOwner);
  ~TCVBTableActionHandlerClient();
  TCVBTableActionHandlerClient(const TCVBTableActionHandlerClient&) = delete;
  TCVBTableActionHandlerClient& operator=(const TCVBTableActionHandlerClient&) = delete;

  int Add(const TTableActionItem& AItem);
  int Count() const { return int(FItems.size()); }
  const TTableActionItem& Item(int AIndex) const { return FItems.at(AIndex); }
  // Answers ids where an action finds a record, so 64-bit.
  std::function<qint64(TCVBTableActionHandlerClient* Sender, int AItem, int AAction, const QVariant& AParameter)> OnExecuteTableAction;

  // The first handler of ATable answers; -1 when none handles it.
  static qint64 Execute(const QString& ATable, int AAction, const QVariant& AParameter);
  static bool Handles(const QString& ATable);
  // Every table some handler shows or searches, each once, in the order the handlers were made.
  static QList<TTableActionItem> Items();

private:
  TDeclarationOwner FOwner;
  QList<TTableActionItem> FItems;
};
