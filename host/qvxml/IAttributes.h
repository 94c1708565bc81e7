#pragma once
// The attribute list of an element as the SAX document writer reads it: count, names and values by
// position, and look-ups by name. Namespaces are not used by our documents: the namespace and local-name
// forms answer empty texts (types) or -1 (indexes).
#include "host/qvxml/QVXMLExport.h"
#include "host/rtl/Interfaces.h"

#include <QString>

class NWM_QVXML_EXPORT IAttributes : public virtual IInterface {
public:
  NWM_IID("{B88C9D0F-1AFD-412A-B9EF-2313AB251CF1}");
  // In this order: the order of the interface's operations is part of the interface.
  virtual int GetLength() = 0;
  virtual QString GetURI(int AIndex) = 0;
  virtual QString GetLocalName(int AIndex) = 0;
  virtual QString GetQName(int AIndex) = 0;
  virtual QString GetType(int AIndex) = 0;
  virtual QString GetTypeByNS(const QString& AURI, const QString& ALocalName) = 0;
  virtual QString GetTypeByQName(const QString& AQName) = 0;
  // Values are plain texts: the writer escapes them once.
  virtual QString GetValue(int AIndex) = 0;
  virtual QString GetValueByNS(const QString& AURI, const QString& ALocalName) = 0;
  virtual QString GetValueByQName(const QString& AQName) = 0;
  virtual int GetIndexByNS(const QString& AURI, const QString& ALocalName) = 0;
  virtual int GetIndexByQName(const QString& AQName) = 0;

protected:
  ~IAttributes() = default;
};
