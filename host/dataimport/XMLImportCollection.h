#pragma once
// The exchange definitions one menu offers: those of the "qvxml" folder that belong to the collection's
// identifier and allow a direction asked for, in file-name order.
#include "host/dataimport/DataImportDefinition.h"
#include "host/dataimport/DataImportExport.h"

#include <QList>
#include <QStringList>

enum TXMLImportCollectionLoadType { xicltImport = 0, xicltExport = 1 };
// A set of load types: bit 1 << type.
using TXMLImportCollectionLoadTypeSet = unsigned;
constexpr TXMLImportCollectionLoadTypeSet XMLImportLoadTypes(std::initializer_list<TXMLImportCollectionLoadType> ATypes)
{
  unsigned set = 0;
  for (const TXMLImportCollectionLoadType type : ATypes)
    set |= 1u << type;
  return set;
}
inline bool HasLoadType(TXMLImportCollectionLoadTypeSet ASet, TXMLImportCollectionLoadType AType) { return ASet & (1u << AType); }

class NWM_DATAIMPORT_EXPORT TXMLImportCollection {
public:
  explicit TXMLImportCollection(QString AIdentifier) : FIdentifier(std::move(AIdentifier)) {}

  // Loads the definitions of AFolder ("*.qvximport") for the identifier that allow one of ATypes; a
  // missing folder gives none, a file that cannot be read is left out and named in LoadErrors.
  void LoadAdditionalImports(const QString& AFolder, TXMLImportCollectionLoadTypeSet ATypes);
  const QList<TDataImportDefinition>& Items() const { return FItems; }
  const QStringList& LoadErrors() const { return FErrors; }

private:
  QString FIdentifier;
  QList<TDataImportDefinition> FItems;
  QStringList FErrors;
};
