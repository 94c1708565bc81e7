/*
 * Catches any exception a handler throws during event dispatch and turns it into a form error
 * shown later, instead of letting it leave notify. It also keeps at most one Qt base translator
 * installed, replacing it whenever the UI language changes.
 */
#include "host/ui/ClientApplication.h"

#include "host/framework/CVBLang.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/FormErrors.h"
#include "host/ui/UiTexts.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {
// A function-local static holding the one installed translator, shared by the static
// LoadQtTranslations and the destructor.
std::unique_ptr<QTranslator>& QtTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}
}  // namespace

TClientApplication::TClientApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // No initial load happens here; the lambda needs no capture because LoadQtTranslations is
  // static.
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [] { LoadQtTranslations(TCVBLang::ActiveLanguage()); });
}

TClientApplication::~TClientApplication() {
  // The translator is removed from the application before the object is freed.
  if (QtTranslator()) removeTranslator(QtTranslator().get());
  QtTranslator().reset();
}

bool TClientApplication::notify(QObject* AReceiver, QEvent* AEvent) {
  try {
    return QApplication::notify(AReceiver, AEvent);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowFormErrorLater(FormErrorText(e));
  } catch (...) {
    ShowFormErrorLater(UiText(QStringLiteral("UnexpectedError")).arg(QStringLiteral("?")));
  }
  return false;
}

bool TClientApplication::LoadQtTranslations(const QString& ALanguage) {
  std::unique_ptr<QTranslator>& current = QtTranslator();
  if (current) {
    // The old translator is removed even if the new load fails, so a failed load leaves Qt's
    // built-in English texts.
    removeTranslator(current.get());
    current.reset();
  }
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_") + ALanguage, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  installTranslator(translator.get());
  current = std::move(translator);
  return true;
}
