#pragma once
// Accessor of the address module: the company's address, address types that modules declare, and the
// last change of an address assignment (a tag that marks addresses, such as "selling partner").
#include "host/modules/IExtFuncPluginAdresses.h"
#include "host/modules/ModulesExport.h"

#include "host/framework/HostDeclarations.h"
#include "host/framework/NamedRegistry.h"

#include "host/rtl/DateTime.h"

#include <QVariantMap>

struct TAddressTypeDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  TLangText Caption;
};

class NWM_MODULES_EXPORT TAdrivoPlugin {
public:
  // AOwner: the declaring data module; its address types go when the accessor goes.
  explicit TAdrivoPlugin(TDeclarationOwner AOwner);
  ~TAdrivoPlugin();
  TAdrivoPlugin(const TAdrivoPlugin&) = delete;
  TAdrivoPlugin& operator=(const TAdrivoPlugin&) = delete;

  // The address marked as the company (the lowest such id), -1 when none is.
  int GetCompanyAddressID() const;
  // An address's caption by id: "name first name" (as the person structure shows it), a company's name with the person in brackets; empty
  // when there is no such address.
  static QString GetAddressCaption(qint64 AAddressID);
  // When the assignment last changed (MinDateTime when unknown or never).
  TDateTime GetAssignmentLastChange(qint64 AAssignmentID) const;
  void AddAddressType(const QString& AIdentifier, const TLangText& ACaption);
  // Sets the caption of the AIndex-th address type this accessor declared (from 0) to a text in the
  // chosen language; raises Exception on an index that names no type.
  void SetAddressTypeCaption(int AIndex, const QString& ACaption);
  // Address searches; both answer true when they found an address, its ids in AIDs (ascending).
  // By name in a category: the addresses linked to the name there ("adr_categorynames"), else those
  // whose company name, first and last name, or the three joined by blanks equal the name, ignoring case
  // and repeated blanks. Criteria narrow either search: "birthday" (a date), "adress", "zip", "city",
  // "snumber", "insnumber", "ahvinsnumber" and "custnumber" (texts, compared trimmed, ignoring case).
  bool SearchByName(const QString& AName, const QString& ACategory, const QVariantMap& ACriteria,
                    QList<qint64>& AIDs) const;
  bool SearchByCriteria(const QVariantMap& ACriteria, QList<qint64>& AIDs) const;
  // Deletes the addresses AIDs, the rows that depend on them with them (the modules' deletion listeners),
  // after the host's record-dependency check of "adresses", whose handlers show why they refuse when
  // AShowUserMessage is set. Answers false and deletes nothing when a handler refuses (its caption in
  // *ARefusedBy); true when the deletion ran (rows the caller may not see stay).
  bool DeleteAddresses(const QList<qint64>& AIDs, bool AShowUserMessage, QString* ARefusedBy = nullptr) const;
  // Links a name to an address in a category.
  void AddCategoryName(const QString& ACategory, const QString& AName, qint64 AAddressID) const;
  // The address module's interface.
  IExtFuncPluginAdresses* GetPlugin() const;

  // Address types of every module, in declaration order.
  static TNamedRegistry<TAddressTypeDeclaration>& AddressTypes();

private:
  TDeclarationOwner FOwner;
};
