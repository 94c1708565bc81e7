#pragma once
// The desktop client's application: one guard around every event it dispatches, so that an error an
// event handler raises (a click, a key, a timer, a queued call) is shown to the user in his language and
// the client goes on; and Qt's own texts (standard buttons, file and print dialogs) in the user's language.
#include "host/ui/UiExport.h"

#include <QApplication>

class NWM_UI_EXPORT TClientApplication : public QApplication {
public:
  TClientApplication(int& argc, char** argv);
  ~TClientApplication() override;

  // An error raised while an event is handled is shown (FormErrors.h) once that event is over; an abort
  // passes silently. The event counts as not handled.
  bool notify(QObject* AReceiver, QEvent* AEvent) override;

  // Qt's translations of its own texts ("qtbase_CODE") for the language, from Qt's translations folder;
  // false when there are none (English stays). Follows every switch of the client's language.
  static bool LoadQtTranslations(const QString& ALanguage);
};
