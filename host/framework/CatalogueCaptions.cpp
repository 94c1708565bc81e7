/*
 * For each catalogue schema, sets captions only for the keys "cap.SCHEMA" and "cap.SCHEMA.FIELD"
 * that the table holds. Absent keys leave the existing captions.
 */
#include "host/framework/CatalogueCaptions.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/framework/LanguageTable.h"

void ApplyCatalogueCaptions(TCatalogue& ACatalogue, const TLanguageTable& ATexts)
{
  for (const TCatalogueSchema* schema : ACatalogue.Schemas()) {
    const QString key = QStringLiteral("cap.") + schema->Name;
    if (ATexts.Contains(key))
      ACatalogue.SetCaption(schema->Name, QString(), ATexts.Text(key));
    for (const TCatalogueField& field : schema->Fields)
      if (const QString fieldKey = key + u'.' + field.Name; ATexts.Contains(fieldKey))
        ACatalogue.SetCaption(schema->Name, field.Name, ATexts.Text(fieldKey));
  }
}
