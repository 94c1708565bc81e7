#pragma once
// Row-level access filters. A module declares a filter on a table with an identifier, a caption and a
// filter right id; an administrator grants filters per user (main_useraclfilters). When a user reads the
// table, every granted and active filter adds its condition: the inclusive ones (link OR) together as
// one parenthesis whose conditions are joined with OR, each AND filter narrowing after it. A user with no
// granted filter of a table reads all of it. A schema that shows a filtered table's rows names that table
// and its id column in the catalogue ("access") and gets "column IN (key of table where ...)".
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"
#include "host/rtl/Guid.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TDatabase;
class TDBSchemaFilters;
class TUserAccess;
class TUserAccessContext;

enum TACLQueryLink { aqlOR = 0, aqlAND = 1 };

class NWM_FRAMEWORK_EXPORT TCVBDynamicACLFilter {
public:
  TCVBDynamicACLFilter(TDeclarationOwner AOwner, const TGUID& AModule, QString ASQLTableName, QString AIdentifier,
                       int ARightID, TACLQueryLink ALink, TLangText ACaption);
  ~TCVBDynamicACLFilter();
  TCVBDynamicACLFilter(const TCVBDynamicACLFilter&) = delete;
  TCVBDynamicACLFilter& operator=(const TCVBDynamicACLFilter&) = delete;

  TDeclarationOwner Owner() const { return FOwner; }
  const TGUID& Module() const { return FModule; }
  const QString& SQLTableName() const { return FSQLTableName; }
  const QString& Identifier() const { return FIdentifier; }
  int RightID() const { return FRightID; }
  TACLQueryLink ACLQueryLink() const { return FLink; }
  const TLangText& Caption() const { return FCaption; }

  // Without an active-test a filter is always active.
  bool Active() const;
  // The filter's condition on its table for the user, appended to AFilters.
  void BuildCondition(TDBSchemaFilters& AFilters, int AAccessMode, TUserAccessContext& AContext) const;
  // The per-user configuration page, nullptr when there is none (always in the server build).
  QObject* UserConfigControl() const;

  std::function<void(const TCVBDynamicACLFilter* Sender, bool& Active)> OnGetActive;
  std::function<void(const TCVBDynamicACLFilter* Sender, const QString& AFilterSchema, TDBSchemaFilters& ACLFilters,
                     int AAccessMode, TUserAccessContext& AUserAccessContext)>
      OnACLFilter;
  std::function<void(const TCVBDynamicACLFilter* Sender, QObject*& AConfigControl)> OnGetUserConfigControl;

  // Every declared filter (any thread).
  static QList<const TCVBDynamicACLFilter*> All();
  // The filters of a table that the user is granted and that are active.
  static QList<const TCVBDynamicACLFilter*> Effective(const QString& ATable, const TUserAccess& AUser);
  // Makes the database read through the declared filters for the user of each thread's scope, and stamp
  // "creaid" with that user's address.
  static void Install(TDatabase& ADatabase);
  // The conditions a read of the schema gets for the user (empty: no restriction).
  static void AppendUserFilters(TDatabase& ADatabase, const QString& ASchema, TDBSchemaFilters& AFilters,
                                int AAccessMode, const TUserAccess& AUser);

private:
  TDeclarationOwner FOwner;
  TGUID FModule;
  QString FSQLTableName;
  QString FIdentifier;
  int FRightID;
  TACLQueryLink FLink;
  TLangText FCaption;
};

// Rows of a table that a user sees whatever his filters on that table say, declared by a module: the
// insurers, for whoever reads contracts (a contract names its insurer). OnVisibleRows appends the condition
// on the table's rows for the user, nothing when none holds for him; it widens the user's filters of the
// table ("(filters) OR condition") and never narrows a read. A user without filters of the table sees all
// of it anyway.
class NWM_FRAMEWORK_EXPORT TCVBVisibleRows {
public:
  TCVBVisibleRows(TDeclarationOwner AOwner, QString ATable);
  ~TCVBVisibleRows();
  TCVBVisibleRows(const TCVBVisibleRows&) = delete;
  TCVBVisibleRows& operator=(const TCVBVisibleRows&) = delete;

  TDeclarationOwner Owner() const { return FOwner; }
  const QString& Table() const { return FTable; }
  std::function<void(const TCVBVisibleRows* Sender, TDBSchemaFilters& AFilters, TUserAccessContext& AUserAccessContext)> OnVisibleRows;

  // Every declaration (any thread).
  static QList<const TCVBVisibleRows*> All();

private:
  TDeclarationOwner FOwner;
  QString FTable;
};
