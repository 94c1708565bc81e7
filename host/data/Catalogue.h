#pragma once
#include "host/data/DataExport.h"
#include "host/data/CatalogueSchema.h"

#include <QHash>
#include <QReadWriteLock>
#include <memory>

// Every table, view and import schema of the loaded modules, and the answers to schema questions.
// The schemas are fixed once the database is opened; captions and value lists can be set at run time
// and read from any thread. Names match ignoring case; answers give the catalogue's spelling.
class NWM_DATA_EXPORT TCatalogue {
public:
    TCatalogue();
    ~TCatalogue();

    void AddFile(const QString& fileName);
    void AddSchemas(const QList<TCatalogueSchema>& schemas);
    // Fills each view's source tables and points each alias at its table; called once all files are
    // added. An alias whose table no loaded catalogue declares stays unknown.
    void Resolve();

    // "@table:NAME" names the table NAME itself.
    const TCatalogueSchema* FindSchema(const QString& name) const;
    // As FindSchema, raising Exception "Unknown schema \"x\"" when there is none.
    const TCatalogueSchema& Schema(const QString& name) const;
    // Raises Exception naming schema and field when the field is unknown.
    const TCatalogueField& Field(const QString& schema, const QString& field) const;
    QList<const TCatalogueSchema*> Schemas() const;
    // A field view by name (ignoring case), nullptr when no loaded file declares it. Raises at AddFile for
    // a name declared twice or a view naming a field its schema lacks (checked by Resolve).
    const TCatalogueFieldView* FieldView(const QString& name) const;
    void AddFieldViews(const QList<TCatalogueFieldView>& views);
    // Changes with every schema added or resolved and is never the same for two catalogues: what is
    // worked out from the schemas (the text that reads a record set) is kept under it.
    quint64 Generation() const { return FGeneration; }

    bool SchemaExists(const QString& name) const { return FindSchema(name) != nullptr; }
    bool FieldExists(const QString& schema, const QString& field) const;
    int FieldTypeCode(const QString& schema, const QString& field) const;
    QString LookupTable(const QString& schema, const QString& field) const;

    QString Caption(const QString& schema, const QString& field) const;
    void SetCaption(const QString& schema, const QString& field, const QString& caption);
    QStringList ValueList(const QString& schema, const QString& field) const;
    void SetValueList(const QString& schema, const QString& field, const QStringList& values);

private:
    QString RuntimeKey(const QString& schema, const QString& field) const;
    QStringList TablesOf(const TCatalogueSchema& s, int depth) const;
    void ResolveFieldSchema(TCatalogueSchema& s) const;

    void NewGeneration();

    quint64 FGeneration = 0;
    QList<std::shared_ptr<TCatalogueSchema>> FSchemas;
    QHash<QString, std::shared_ptr<TCatalogueSchema>> FByName; // lower-case name; aliases once resolved
    QList<TCatalogueSchema> FAliases;
    QHash<QString, std::shared_ptr<TCatalogueFieldView>> FFieldViews; // lower-case name
    mutable QReadWriteLock FRuntimeLock;
    QHash<QString, QString> FCaptions;
    QHash<QString, QStringList> FValueLists;
};
