#pragma once
// Opens a pre-processor library (".qip") by file name, checks its interface version and creates
// pre-processors from it. The library stays loaded for the life of the process: objects it made may
// outlive this loader.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/IXMLPreProcessor.h"

#include <QLibrary>

class NWM_QVXML_EXPORT TXMLPreProcessorLibrary {
public:
  explicit TXMLPreProcessorLibrary(const QString& AFileName);

  // Loads the library and checks that XMLPreProcVersion answers 2; false with AErrorText otherwise.
  bool Load(QString& AErrorText);
  // A new pre-processor from XMLPreProc; null with AErrorText when the library gives none.
  IntfPtr<IXMLPreProcessor> CreatePreProcessor(QString& AErrorText);

private:
  QLibrary FLibrary;
  TXMLPreProcFunc FCreate = nullptr;
};
