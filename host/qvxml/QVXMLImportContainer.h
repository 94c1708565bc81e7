#pragma once
// Stand-in until the QVXML import lands: the part list of a module's import container.
#include <QList>
#include <QString>

struct TQVXMLImportPart {
  QString Identifier;
  QString TranslationSchema;
  bool ExportByDefault = true;
  QString Caption;
};

class TQVXMLImportContainer {
public:
  explicit TQVXMLImportContainer(const void* AOwner) : FOwner(AOwner) {}
  QList<TQVXMLImportPart>& Parts() { return FParts; }
  const QList<TQVXMLImportPart>& Parts() const { return FParts; }
  const void* Owner() const { return FOwner; }

private:
  const void* FOwner;
  QList<TQVXMLImportPart> FParts;
};
