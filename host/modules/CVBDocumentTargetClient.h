#pragma once
// Document targets: places a document (a generated letter, a report, a received file) can be stored to.
// A module declares its targets on a client; each target has properties that the user or a template fills
// (a record picked by look-up, or a value from a list), and the client's OnStoreDocument files the document.
// The CRM module's own journal target is always there (TCRMPlugin::HostDocumentTarget).
#include "host/modules/ModulesExport.h"

#include "host/framework/HostDeclarations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TCVBDocumentTargetClient;

enum TCVBDocumentTargetPropKind { dtpLookup, dtpValueList };

struct NWM_MODULES_EXPORT TCVBDocumentTargetProp {
  QString Identifier;
  TLangText Caption;
  TCVBDocumentTargetPropKind Kind = dtpLookup;
  QString LookupTable;       // dtpLookup: the table whose record id the property holds
  QStringList LookupFields;  // dtpLookup: the fields a picker shows
  QStringList ValueList;     // dtpValueList: the values offered (filled on demand)
};

struct NWM_MODULES_EXPORT TCVBDocumentTarget {
  TCVBDocumentTargetClient* Client = nullptr;
  int Index = 0;
  TLangText Caption;
  QString Identifier;
  QString AttributeSchemas;  // comma-separated schemas whose values a template may fill
  QList<TCVBDocumentTargetProp> TargetProps;

  // The property of that identifier (ignoring case), or nullptr.
  TCVBDocumentTargetProp* TargetPropByIdentifier(const QString& AIdentifier);
};

// What the host hands to a target when it stores a document: the file, the values of the target's
// properties and the document's own attributes (any other name=value given with it).
class NWM_MODULES_EXPORT TDocumentAttributeValues {
public:
  QString FileName;
  QVariantMap PropertyValues;  // by property identifier
  QVariantMap Attributes;      // by attribute name

  // The value set for the property; Null when none.
  QVariant ResolvedValue(const TCVBDocumentTargetProp& AProp) const;
  // Adds the document's attributes to ANamedValues for storing into ASchema (the receiver checks the names).
  void FillNamedValues(const QString& ASchema, QVariantMap& ANamedValues) const;
  // Where the document went, as the target reports it (for the caller's message).
  QString StoredTo;
};

class NWM_MODULES_EXPORT TCVBDocumentTargetClient {
public:
  // AOwner: the declaring data module; its targets go when the client goes. Without an owner the
  // targets are not declared with the host (the host's own target).
  explicit TCVBDocumentTargetClient(TDeclarationOwner AOwner);
  ~TCVBDocumentTargetClient();
  TCVBDocumentTargetClient(const TCVBDocumentTargetClient&) = delete;
  TCVBDocumentTargetClient& operator=(const TCVBDocumentTargetClient&) = delete;

  // Appends a target (its Index set to its position) and declares it with the host.
  TCVBDocumentTarget& Add(TCVBDocumentTarget ATarget);
  int Count() const { return int(FTargets.size()); }
  TCVBDocumentTarget& Item(int AIndex) { return *FTargets.at(size_t(AIndex)); }

  std::function<void(TCVBDocumentTargetClient* Sender, TCVBDocumentTarget& AItem, TCVBDocumentTargetProp& ATargetPropItem)>
      OnInvalidateValueList;
  std::function<void(TCVBDocumentTargetClient* Sender, TCVBDocumentTarget& AItem, TDocumentAttributeValues& AAttributeValues,
                     bool AMoveDocument)>
      OnStoreDocument;

  // Refills the property's value list through OnInvalidateValueList.
  void InvalidateValueList(TCVBDocumentTarget& AItem, TCVBDocumentTargetProp& AProp);
  void StoreDocument(TCVBDocumentTarget& AItem, TDocumentAttributeValues& AValues, bool AMoveDocument);

  // A target of the host or of any running module, by identifier; nullptr when there is none.
  static TCVBDocumentTarget* FindTarget(const QString& AIdentifier);
  // Every target: the host's first, then the modules' in declaration order.
  static QList<TCVBDocumentTarget*> Targets();

private:
  TDeclarationOwner FOwner;
  std::vector<std::unique_ptr<TCVBDocumentTarget>> FTargets;
};
