#pragma once
// Accessor of the address module: the company's address, address types that modules declare, and the
// last change of an address assignment (a tag that marks addresses, such as "selling partner").
#include "host/modules/IExtFuncPluginAdresses.h"
#include "host/modules/ModulesExport.h"

#include "host/framework/HostDeclarations.h"
#include "host/framework/NamedRegistry.h"

#include "host/rtl/DateTime.h"

#include <QHash>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class TDatabase;
class TDBSchemaFilters;
class TQVMenuItem;
class TQVPopupMenu;

struct TAddressTypeDeclaration {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  TLangText Caption;
};

// An address list source: a module offers the user a pick list (rows of FilterDataSchema narrowed by
// OnCustomFilterDataFilter); the addresses of the picked rows (or of all) form the list, which the module
// narrows with OnAddressFilter and OnCustomFilter. The key field of "adresses" is "id".
class NWM_MODULES_EXPORT TAddressListSourceItem {
public:
  int Index = 0;  // among its accessor's sources
  QString Identifier;
  TLangText Caption;
  TLangText PickCaption;
  QString FilterDataSchema;
  QVariantMap& GetOptions() { return FOptions; }
  const QVariantMap& GetOptions() const { return FOptions; }

  std::function<void(TAddressListSourceItem& AItem, TDBSchemaFilters& APickFilters)> OnCustomFilterDataFilter;
  std::function<void(TAddressListSourceItem& AItem, const QString& AKeyField, TDBSchemaFilters& AFilters,
                     const QList<qint64>& ASelected, bool ASelectAll)>
      OnAddressFilter;
  std::function<void(TAddressListSourceItem& AItem, const QString& AKeyField, TDBSchemaFilters& AFilters)> OnCustomFilter;
  std::function<void(TAddressListSourceItem& AItem, TQVPopupMenu& AMenu, TQVMenuItem& ARoot)> OnFillPopUpMenu;

  // The pick list's filters and its rows' ids, in id order.
  void PickFilters(TDBSchemaFilters& AFilters);
  QList<qint64> PickList();
  // The list of the picked ids (or of all): address ids, ascending. Rebuild builds it again from the
  // last selection; BuildCount counts the builds.
  const QList<qint64>& Build(const QList<qint64>& ASelected, bool ASelectAll);
  void Rebuild() { Build(FSelected, FSelectAll); }
  const QList<qint64>& Addresses() const { return FAddresses; }
  int BuildCount() const { return FBuilds; }
  // The source's entries of the list's pop-up menu, under ARoot.
  void FillPopUpMenu(TQVPopupMenu& AMenu, TQVMenuItem& ARoot);

private:
  QVariantMap FOptions;
  QList<qint64> FSelected;
  bool FSelectAll = true;
  QList<qint64> FAddresses;
  int FBuilds = 0;
};

// Many searches by name in one category (a list of invoices matched in one go): answers as
// TAdrivoPlugin::SearchByName does, from the category's links and the addresses' names read once, at the
// first search, instead of a scan of the address table per search.
class NWM_MODULES_EXPORT TAddressNameSearch {
public:
  explicit TAddressNameSearch(QString ACategory);
  bool SearchByName(const QString& AName, const QVariantMap& ACriteria, QList<qint64>& AIDs);

private:
  void Load();

  QString FCategory;
  bool FLoaded = false;
  QHash<QString, QList<qint64>> FLinked;  // simplified name in the category -> addresses, in link order
  QHash<QString, QList<qint64>> FNamed;   // simplified company, person or joined name -> addresses
};

class NWM_MODULES_EXPORT TAdrivoPlugin {
public:
  // AOwner: the declaring data module; its address types go when the accessor goes.
  explicit TAdrivoPlugin(TDeclarationOwner AOwner);
  ~TAdrivoPlugin();
  TAdrivoPlugin(const TAdrivoPlugin&) = delete;
  TAdrivoPlugin& operator=(const TAdrivoPlugin&) = delete;

  // The installation's own company: the address the global setting "HOST"/"COMPANY" names (an
  // administrator chooses it), -1 when none is set or that address is gone. Never guessed from the
  // addresses marked as companies.
  qint64 GetCompanyAddressID() const;
  static qint64 CompanyAddressID(TDatabase& ADatabase);
  // Names the company (an address id; 0 or less: none). Writing the setting is an administrator's.
  static void SetCompanyAddressID(TDatabase& ADatabase, qint64 AAddressID);
  // Why no company can be used (none set, or the address set is gone), in the user's language, naming
  // where an administrator sets it; empty when the company is set.
  static QString CompanyMissingText(TDatabase& ADatabase);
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
  // Opens the record editor on a new address preset by lines "field=value" ("@name=text": the whole text
  // into the name); answers the new address's id, or -1 when it was not saved or no editor is offered
  // (server, nwmhost).
  // With the client's new-address dialog installed (SetNewAddressDialog) that dialog opens instead,
  // preset alike ("group=CAPTION" presets the address group).
  qint64 NewAddress(const QStringList& APresetLines) const;
  using TNewAddressDialog = std::function<qint64(const QStringList& APresetLines)>;
  static void SetNewAddressDialog(TNewAddressDialog ADialog);
  // Removes that link again (every link of the name to the address in the category).
  void RemoveCategoryName(const QString& ACategory, const QString& AName, qint64 AAddressID) const;
  // The address module's interface.
  IExtFuncPluginAdresses* GetPlugin() const;
  // Opens the address in the main interface's record editor; false when none is offered (server,
  // nwmhost) or the address was not saved.
  bool ShowAddress(qint64 AAddressID) const;
  // The dialogs choosing an address (the main interface's record search over "adresses"): the selection
  // dialog titled ATitle with ACaption above the rows, ADialogIdentifier naming it; the search dialog
  // titled ATitle with AText. Each starts at the address AAddressID (none below 1) and answers true with
  // the chosen address in AAddressID; false (unchanged) when cancelled or no dialog is offered (server,
  // nwmhost).
  bool SelectAddress(const QString& ATitle, const QString& ACaption, qint64& AAddressID, const QString& ADialogIdentifier) const;
  bool SearchAddress(const QString& ATitle, const QString& AText, qint64& AAddressID) const;
  // The addresses related to an address ("adr_relations", either way round), by caption.
  struct TRelatedAddress {
    qint64 ID = -1;
    QString Caption;
  };
  QList<TRelatedAddress> RelatedAddresses(qint64 AAddressID) const;
  // The related-address items of an address under ARoot: one per related address (caption, Tag = its id),
  // a click calling AOnChoose with that id.
  void FillRelatedAddressMenu(TQVPopupMenu& AMenu, TQVMenuItem& ARoot, qint64 AAddressID,
                              const std::function<void(qint64 AAddressID)>& AOnChoose) const;

  // Address types of every module, in declaration order.
  static TNamedRegistry<TAddressTypeDeclaration>& AddressTypes();

  // List sources this accessor declares (they go with it), and those of every accessor in declaration order.
  TAddressListSourceItem& AddListSource(const QString& AIdentifier, const TLangText& ACaption, const TLangText& APickCaption,
                                        const QString& AFilterDataSchema);
  int ListSourceCount() const { return int(FListSources.size()); }
  TAddressListSourceItem& ListSource(int AIndex) const { return *FListSources.at(size_t(AIndex)); }
  static QList<TAddressListSourceItem*> AllListSources();

private:
  TDeclarationOwner FOwner;
  std::vector<std::unique_ptr<TAddressListSourceItem>> FListSources;
};
