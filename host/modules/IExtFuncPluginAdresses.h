#pragma once
// What the address module answers other modules about addresses: the fields by which an imported
// address finds an existing one, and the assignment names configured for an address type.
#include "host/modules/ModulesExport.h"

#include <QString>
#include <QStringList>

class TDBSchemaFilters;
class TAddressListSourceItem;

class NWM_MODULES_EXPORT IExtFuncPluginAdresses {
public:
  virtual ~IExtFuncPluginAdresses() = default;
  // Comma text of the fields that match an imported address with a stored one (import names:
  // "name" first name, "surname" last name).
  virtual QString GetDefaultMatchFields() = 0;
  // The assignments given to addresses of the address type AAddressIdentifier (a GUID): the global
  // setting "ADDRESSES"/AAddressIdentifier, assignment names separated by ","; empty when unset.
  virtual QStringList GetAssignmentList(const QString& AAddressIdentifier) = 0;
  // Appends to a filter list of "adresses" the conditions by which the module finds persons by a text:
  // last, first or company name from the text's start (anywhere with the global full search).
  virtual void AddSearchFilter(TDBSchemaFilters& AFilters, const QString& AText) = 0;
  // Filters of "adresses": the addresses holding the assignment; the contact persons of an address (its
  // relations, of the relation kinds given, all without); the addresses of an address type (holding one of
  // the assignments configured for it). An id below 1 and an empty configuration match no address.
  virtual void AddAssignmentFilter(TDBSchemaFilters& AFilters, qint64 AAssignmentID) = 0;
  virtual void AddContactPersonFilter(TDBSchemaFilters& AFilters, qint64 AAddressID, const QList<int>& ARelationKinds) = 0;
  // With ASecondIdentifier: the addresses holding an assignment configured for either type.
  virtual void AddAddressTypeFilter(TDBSchemaFilters& AFilters, const QString& AAddressIdentifier,
                                    const QString& ASecondIdentifier = QString()) = 0;
  // A list source's filters or options changed: its list is built again from its last selection.
  virtual void ListSourceChanged(TAddressListSourceItem& AItem) = 0;
};
