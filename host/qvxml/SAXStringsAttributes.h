#pragma once
// An attribute list held as "name=value" lines, in line order (the value is everything after the first
// "="). Owned by its user, not counted: the writer reads it only while it opens an element.
#include "host/qvxml/IAttributes.h"

#include <QStringList>

class NWM_QVXML_EXPORT TSAXStringsAttributes : public TUncountedInterfacedObject, public IAttributes {
public:
  TSAXStringsAttributes() = default;
  explicit TSAXStringsAttributes(QStringList ALines) : FLines(std::move(ALines)) {}

  QStringList& Lines() { return FLines; }
  const QStringList& Lines() const { return FLines; }
  void Clear() { FLines.clear(); }
  void Add(const QString& AName, const QString& AValue) { FLines << AName + QLatin1Char('=') + AValue; }

  int GetLength() override { return FLines.size(); }
  QString GetURI(int) override { return {}; }
  QString GetLocalName(int) override { return {}; }
  QString GetQName(int AIndex) override;
  QString GetType(int) override { return {}; }
  QString GetTypeByNS(const QString&, const QString&) override { return {}; }
  QString GetTypeByQName(const QString&) override { return {}; }
  QString GetValue(int AIndex) override;
  QString GetValueByNS(const QString&, const QString&) override { return {}; }
  QString GetValueByQName(const QString& AQName) override;
  int GetIndexByNS(const QString&, const QString&) override { return -1; }
  int GetIndexByQName(const QString& AQName) override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  QStringList FLines;
};
