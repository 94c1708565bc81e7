#pragma once
// The address module's import side: the part "addresses_adr" (addresses matched by
// "crm_address_sourcefields", default the module's match fields; assignments from "crm_address_groups";
// "birthday" goes to the address details). The container exists while an address-module accessor lives.
#include "host/modules/IExtFuncPluginAdresses.h"
#include "host/modules/ModulesExport.h"

#include "host/rtl/Guid.h"

#include <memory>

class NWM_MODULES_EXPORT TAddressModule : public IExtFuncPluginAdresses {
public:
  QString GetDefaultMatchFields() override;
  QStringList GetAssignmentList(const QString& AAddressIdentifier) override;
  void AddSearchFilter(TDBSchemaFilters& AFilters, const QString& AText) override;
  void AddAssignmentFilter(TDBSchemaFilters& AFilters, qint64 AAssignmentID) override;
  void AddContactPersonFilter(TDBSchemaFilters& AFilters, qint64 AAddressID, const QList<int>& ARelationKinds) override;
  void AddAddressTypeFilter(TDBSchemaFilters& AFilters, const QString& AAddressIdentifier, const QString& ASecondIdentifier = QString()) override;
  void ListSourceChanged(TAddressListSourceItem& AItem) override;

  // The quick-search mode "by name" the module offers on lists of addresses (while an accessor lives):
  // the addresses with a name linked to them (any category) or a company, last or first name beginning
  // with the text, or, for several words, one beginning with each word (anywhere with the global full
  // search). AddNameSearchFilter appends its conditions for a list keyed by AKeyField.
  static const TGUID& NameSearchMode();
  static void AddNameSearchFilter(TDBSchemaFilters& AFilters, const QString& AKeyField, const QString& AText);

  static TAddressModule& Instance();
  // Counted by the accessors: the first makes the import container, the last frees it.
  static void Acquire();
  static void Release();
};
