/*
 * Load checks a library file in steps: present on disk, loadable, exporting both entry points, and
 * reporting the expected interface version. It keeps the factory only when all steps pass, and
 * CreatePreProcessor then calls that factory. Each failure returns false or a null pointer with a
 * message in AErrorText instead of throwing.
 */
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include <QFileInfo>

TXMLPreProcessorLibrary::TXMLPreProcessorLibrary(const QString& AFileName) : FLibrary(AFileName) {}

bool TXMLPreProcessorLibrary::Load(QString& AErrorText)
{
  const QString name = FLibrary.fileName();
  // The file must exist under exactly the name given before QLibrary is asked to load it.
  if (!QFileInfo::exists(name)) {
    AErrorText = QStringLiteral("Pre-processor library '%1' not found").arg(name);
    return false;
  }
  if (!FLibrary.load()) {
    AErrorText = QStringLiteral("Cannot load the pre-processor library '%1': %2").arg(name, FLibrary.errorString());
    return false;
  }
  const auto version = reinterpret_cast<TXMLPreProcVersionFunc>(FLibrary.resolve("XMLPreProcVersion"));
  FCreate = reinterpret_cast<TXMLPreProcFunc>(FLibrary.resolve("XMLPreProc"));
  if (!version || !FCreate) {
    AErrorText = QStringLiteral("'%1' is no pre-processor library: it lacks XMLPreProcVersion or XMLPreProc").arg(name);
    // Cleared on each failure, so CreatePreProcessor refuses a library that was only partly
    // checked.
    FCreate = nullptr;
    return false;
  }
  if (const qint32 found = version(); found != XMLPreProcInterfaceVersion) {
    AErrorText = QStringLiteral("Pre-processor library '%1' has interface version %2; version %3 is needed")
                   .arg(name)
                   .arg(found)
                   .arg(XMLPreProcInterfaceVersion);
    FCreate = nullptr;
    return false;
  }
  return true;
}

IntfPtr<IXMLPreProcessor> TXMLPreProcessorLibrary::CreatePreProcessor(QString& AErrorText)
{
  IntfPtr<IXMLPreProcessor> processor;
  // Without a successful Load there is no factory to call.
  if (!FCreate) {
    AErrorText = QStringLiteral("Pre-processor library '%1' is not loaded").arg(FLibrary.fileName());
    return processor;
  }
  processor = IntfPtr<IXMLPreProcessor>::adopt(FCreate());
  if (!processor)
    AErrorText = QStringLiteral("Pre-processor library '%1' made no pre-processor").arg(FLibrary.fileName());
  return processor;
}
