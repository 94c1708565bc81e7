#pragma once
// Function macros in configuration values: a value that is, as a whole, "{fn:NAME}" or
// "{fn:NAME(ARGUMENT)}" (name in any case) is replaced by the function's result:
//   NOW            the host's date and time as XML date-time text
//   DATE           the host's date as XML date text
//   FORMATNOW(f)   the host's date and time in the format f, with the user's formats
//   PROGRAMFOLDER  the host program's folder
//   VALUE(name)    the value of that name in the record data given (empty when absent)
// The clock, folder and formats come from the host's main interface given to the handler.
#include "host/qvxml/QVXMLExport.h"

#include <QString>
#include <QVariant>

class IMainInterface;
class TXMLDataStore;

class NWM_QVXML_EXPORT TQVXMLProcessorFunctionMacroHandler {
public:
  void SetMainInterface(IMainInterface* AMainInterface) { FMainInterface = AMainInterface; }

  bool IsFunctionMacro(const QString& AText) const;
  // The macro's result; AIsXMLText tells that it is an XML value text (NOW, DATE). Raises Exception
  // for an unknown function or one that needs the host when none is given.
  QVariant Execute(const QString& AText, const TXMLDataStore* AData, bool& AIsXMLText) const;

private:
  IMainInterface* MainInterface(const QString& AName) const;

  IMainInterface* FMainInterface = nullptr;
};
