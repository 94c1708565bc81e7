/*
 * Keeps a process-wide list of registered import containers behind a mutex. Containers join the
 * list in their constructor and leave it in their destructor, and Registered hands out a copy
 * taken under the lock. Parts are found by exact identifier and look-up handlers by table name,
 * ignoring case. GetFields and GetFieldCaption first read the part's translation schema from the
 * host database's catalogue, then pass the result to the container's OnGetFields or
 * OnGetFieldCaption event, which may add to it or replace it.
 */
#include "host/dataimport/QVXMLImportContainer.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/dataimport/DataImportPlugin.h"

#include <QMutex>

namespace {

// A function-local static is built on first use, so the lock exists even for containers built
// during static initialisation.
QMutex& RegistryLock()
{
  static QMutex lock;
  return lock;
}

// Holds raw pointers in registration order; each container removes its own pointer when it is
// destroyed.
QList<TQVXMLImportContainer*>& Registry()
{
  static QList<TQVXMLImportContainer*> list;
  return list;
}

}  // namespace

TQVXMLImportContainer::TQVXMLImportContainer(const void* AOwner, QString AName, bool ARegister)
  : RightModule(TDataImportPlugin::ModuleGUID), Right(TDataImportPlugin::ImportRight), FOwner(AOwner), FName(std::move(AName)),
    FRegistered(ARegister)
{
  // A container made without registering never touches the list, and FRegistered makes the
  // destructor skip removal as well.
  if (!FRegistered)
    return;
  QMutexLocker lock(&RegistryLock());
  Registry().append(this);
}

TQVXMLImportContainer::~TQVXMLImportContainer()
{
  if (!FRegistered)
    return;
  QMutexLocker lock(&RegistryLock());
  Registry().removeAll(this);
}

QList<TQVXMLImportContainer*> TQVXMLImportContainer::Registered()
{
  QMutexLocker lock(&RegistryLock());
  // Returns a copy taken under the lock, so callers can iterate it without holding the lock.
  return Registry();
}

int TQVXMLImportContainer::IndexOfPart(const QString& AIdentifier) const
{
  for (int i = 0; i < FParts.size(); ++i)
    if (FParts[i].Identifier == AIdentifier)
      return i;
  return -1;
}

const TQVXMLImportPart* TQVXMLImportContainer::FindPart(const QString& AIdentifier) const
{
  const int index = IndexOfPart(AIdentifier);
  return index < 0 ? nullptr : &FParts[index];
}

const TQVXMLImportLookupHandlerItem* TQVXMLImportContainer::FindLookupHandler(const QString& ATable) const
{
  for (const auto& item : FLookupHandlers)
    if (item.LookupTable.compare(ATable, Qt::CaseInsensitive) == 0)
      return &item;
  return nullptr;
}

QStringList TQVXMLImportContainer::GetFields(const QString& APart, bool AIncludeReadOnly)
{
  QStringList fields;
  const TQVXMLImportPart* part = FindPart(APart);
  if (!part)
    return fields;
  if (TDatabase* db = HostDatabase(); db && !part->TranslationSchema.isEmpty())
    if (const TCatalogueSchema* schema = db->Catalogue().FindSchema(part->TranslationSchema))
      for (const TCatalogueField& field : schema->Fields) {
        // The key field and the row-version field are never offered for assignment, whatever their
        // kind.
        if (field.Name.compare(schema->KeyField, Qt::CaseInsensitive) == 0 || field.Name == TCatalogueSchema::RowVersionField())
          continue;
        if (field.Kind == TCatalogueField::ReadOnlyKind && !AIncludeReadOnly)
          continue;
        fields << field.Name;
      }
  // The event also runs when the part is unknown to the schema lookup or no host database is open;
  // it then gets an empty list.
  if (OnGetFields)
    OnGetFields(*this, APart, fields, AIncludeReadOnly);
  return fields;
}

QString TQVXMLImportContainer::GetFieldCaption(const QString& APart, const QString& AFieldName)
{
  // The field's own name is the caption unless the catalogue holds a non-empty one for this schema
  // and field.
  QString caption = AFieldName;
  const TQVXMLImportPart* part = FindPart(APart);
  if (TDatabase* db = HostDatabase(); db && part && !part->TranslationSchema.isEmpty()) {
    const TCatalogue& catalogue = db->Catalogue();
    if (catalogue.FieldExists(part->TranslationSchema, AFieldName)) {
      const QString schemaCaption = catalogue.Caption(part->TranslationSchema, AFieldName);
      if (!schemaCaption.isEmpty())
        caption = schemaCaption;
    }
  }
  // The event sees the caption chosen so far and may overwrite it.
  if (OnGetFieldCaption)
    OnGetFieldCaption(*this, APart, AFieldName, caption);
  return caption;
}
