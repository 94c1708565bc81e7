/*
 * Builds the "tables" import container, whose parts are named after catalogue tables; each item of
 * such a part goes to the record import processor as one row of the schema "@table:<table>".
 * TakePart adds a part only when Refusal gives no reason, and Refusal checks the catalogue and the
 * parts of every registered container. An item's element must be "<table>_item", and its source
 * and ident come from the "<table>_source" and "<table>_ident" fields.
 */
#include "host/dataimport/TablesImportContainer.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"
#include "host/dataimport/QVXMLImportSession.h"

namespace {

// Tables refused by name alone, compared with the schema's name case-insensitively.
const QStringList RefusedTables = {
  QStringLiteral("nwm_calcpasses"), QStringLiteral("nwm_calclog"),       QStringLiteral("main_users"),
  QStringLiteral("main_userrights"), QStringLiteral("main_pluginoptions"), QStringLiteral("nwm_changestamps"),
  QStringLiteral("nwm_databaseclaims"), QStringLiteral("nwm_importidents"),
};

// The text field an item's caption shows: "descr", else the first text field.
QString CaptionField(const TCatalogueSchema& ATable)
{
  // "descr" wins even when another text field comes first in the schema.
  if (ATable.FindField(QStringLiteral("descr")))
    return QStringLiteral("descr");
  for (const TCatalogueField& field : ATable.Fields)
    if (field.Type == TDbType::Text)
      return field.Name;
  // With no "descr" and no text field at all, the key field's name serves as the caption field.
  return ATable.KeyField;
}

}  // namespace

TTablesImportContainer::TTablesImportContainer() : TQVXMLImportContainer(nullptr, QStringLiteral("tables"), false)
{
  OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
    FProcessor.BeginPart(APart, AData, QString(), false);
  };
  OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName, const TXMLDataStore& AData) {
    const QString table = APart.PartName();
    // In the part "rates", for example, only "rates_item" is accepted; any other element name
    // raises.
    if (AName != table + QLatin1String("_item"))
      throw Exception(QStringLiteral("item '%1' is not an item of the table part '%2'").arg(AName, table));
    const TCatalogueSchema& schema = APart.Session().Database().Catalogue().Schema(QStringLiteral("@table:") + table);
    // A configuration table's rows come in open: the pass that uses them sets "calcpassid".
    const int passIndex = AData.IndexOf(QStringLiteral("calcpassid"));
    // Checked only when the item carries "calcpassid" and the table has that column; otherwise the
    // value is not looked at.
    if (passIndex >= 0 && schema.FindField(QStringLiteral("calcpassid"))) {
      bool ok = false;
      const qint64 pass = AData.Text(passIndex).trimmed().toLongLong(&ok);
      // Blank text or a number equal to 0 passes; "3" fails because it is not 0, and "abc" fails
      // because it does not parse.
      if (!AData.Text(passIndex).trimmed().isEmpty() && (!ok || pass != 0))
        throw Exception(QStringLiteral("a row of '%1' is imported open: calcpassid '%2' is not 0")
                          .arg(table, AData.Text(passIndex)));
    }
    // The caption format "<table> '%s'" is paired with the caption field chosen by CaptionField.
    FProcessor.ImportData(APart, AName, AData, QStringLiteral("@table:") + table, table + QLatin1String("_source"),
                          table + QLatin1String("_ident"), table + QLatin1String(" '%s'"), CaptionField(schema), false,
                          nullptr, true);
  };
}

QString TTablesImportContainer::Refusal(const TCatalogue& ACatalogue, const QString& ATable)
{
  // The checks run in order (missing, not a table, refused by name, booking table, claimed by
  // another container's part), and the first that matches gives the reason.
  const TCatalogueSchema* schema = ACatalogue.FindSchema(ATable);
  if (!schema)
    return QStringLiteral("no table '%1'").arg(ATable);
  if (schema->Kind != TCatalogueSchema::skTable)
    return QStringLiteral("'%1' is no table").arg(ATable);
  if (RefusedTables.contains(schema->Name, Qt::CaseInsensitive))
    return QStringLiteral("the table '%1' cannot be imported").arg(schema->Name);
  // A table with "calcpassid" is refused unless its schema is marked as configuration.
  if (schema->FindField(QStringLiteral("calcpassid")) && !schema->Configuration)
    return QStringLiteral("'%1' is a booking table").arg(schema->Name);
  for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
    for (const TQVXMLImportPart& part : container->Parts()) {
      if (part.TranslationSchema.isEmpty())
        continue;
      const TCatalogueSchema* imported = ACatalogue.FindSchema(part.TranslationSchema);
      // An import schema counts by its base table and any other schema by its own name; a
      // translation schema the catalogue cannot find gives an empty name.
      const QString base = !imported ? QString()
                           : imported->Kind == TCatalogueSchema::skImport ? imported->BaseTable
                                                                           : imported->Name;
      if (base.compare(schema->Name, Qt::CaseInsensitive) == 0)
        return QStringLiteral("'%1' is imported by the part '%2'").arg(schema->Name, part.Identifier);
    }
  return QString();
}

bool TTablesImportContainer::TakePart(const TCatalogue& ACatalogue, const QString& ATable)
{
  // A part that already exists is accepted again without running Refusal a second time.
  if (IndexOfPart(ATable) >= 0)
    return true;
  if (!Refusal(ACatalogue, ATable).isEmpty())
    return false;
  TQVXMLImportPart part;
  part.Identifier = ATable;
  // The schema uses the catalogue's spelling of the table name, while the identifier and the
  // caption keep ATable as passed.
  part.TranslationSchema = QStringLiteral("@table:") + ACatalogue.Schema(ATable).Name;
  part.Caption = ATable;
  part.Exportable = false;
  Parts().append(part);
  return true;
}
