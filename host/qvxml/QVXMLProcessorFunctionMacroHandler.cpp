/*
 * Recognises a configuration value that is a single "{fn:...}" macro and evaluates it. Evaluation
 * takes the clock, the formats and the program folder from the main interface, or takes a value
 * from the given record data. IsFunctionMacro and Execute share one compiled pattern, so a text
 * passes the test exactly when Execute can parse it. SetMainInterface must come before any macro
 * that needs the host.
 */
#include "host/qvxml/QVXMLProcessorFunctionMacroHandler.h"

#include "host/framework/MainInterface.h"
#include "host/qvxml/XMLDataStore.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& MacroPattern()
{
  // The pattern is anchored to the whole text. The argument is greedy and may span lines, so
  // "{fn:FORMATNOW(dd.MM (x))}" gives the argument "dd.MM (x)".
  static const QRegularExpression pattern(QStringLiteral("^\\{fn:(\\w+)(?:\\((.*)\\))?\\}$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

}  // namespace

bool TQVXMLProcessorFunctionMacroHandler::IsFunctionMacro(const QString& AText) const
{
  // Surrounding whitespace is trimmed first, so " {fn:DATE} " is still a macro.
  return MacroPattern().match(AText.trimmed()).hasMatch();
}

IMainInterface* TQVXMLProcessorFunctionMacroHandler::MainInterface(const QString& AName) const
{
  // This check happens only when a host-dependent macro is actually evaluated. VALUE works without
  // a host.
  if (!FMainInterface)
    throw Exception(QStringLiteral("Function macro %1 needs the host, which is only given during a run").arg(AName));
  return FMainInterface;
}

QVariant TQVXMLProcessorFunctionMacroHandler::Execute(const QString& AText, const TXMLDataStore* AData,
                                                      bool& AIsXMLText) const
{
  const auto match = MacroPattern().match(AText.trimmed());
  if (!match.hasMatch())
    throw Exception(QStringLiteral("'%1' is no function macro").arg(AText));
  const QString name = match.captured(1).toUpper();
  const QString argument = match.captured(2);
  // The flag is cleared before dispatch, so every result other than NOW and DATE reports plain
  // text.
  AIsXMLText = false;
  if (name == QLatin1String("NOW")) {
    AIsXMLText = true;
    return DateTimeToXMLStr(MainInterface(name)->Now());
  }
  if (name == QLatin1String("DATE")) {
    AIsXMLText = true;
    return DateToXMLStr(MainInterface(name)->Now());
  }
  if (name == QLatin1String("FORMATNOW")) {
    IMainInterface* main = MainInterface(name);
    return FormatDateTime(argument, main->Now(), main->FormatSettings());
  }
  if (name == QLatin1String("PROGRAMFOLDER"))
    return MainInterface(name)->ProgramFolder();
  // Missing record data gives an empty string rather than an error.
  if (name == QLatin1String("VALUE"))
    return AData ? AData->Value(argument) : QString();
  // The name is reported as written, not in the upper case used for matching.
  throw Exception(QStringLiteral("Unknown function macro '%1' in '%2'").arg(match.captured(1), AText));
}
