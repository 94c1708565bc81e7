#pragma once
// The client's own texts by key, in the active language, and the one path a change of language takes:
// widgets that name their texts by key (SetTextKey) get them again, and models, editors and bars that
// show captions read them again (TUiLanguage::LanguageChanged).
#include "host/ui/UiExport.h"

#include <QObject>
#include <QString>

// The client's text of AKey in the active language; the key itself when there is no such text.
NWM_UI_EXPORT QString UiText(const QString& AKey);

// AObject's property (a widget's or action's "text", a group box's "title", a window's "windowTitle")
// shows the text of AKey: set now and again after every change of language.
NWM_UI_EXPORT void SetTextKey(QObject* AObject, const QString& AKey, const char* AProperty = "text");
// Sets the texts by key of AObject and of everything below it in the active language.
NWM_UI_EXPORT void ApplyTextKeys(QObject* AObject);

class NWM_UI_EXPORT TUiLanguage : public QObject {
  Q_OBJECT
public:
  static TUiLanguage& Instance();
  // The active language changed (the modules have taken it): every window's texts by key are set again,
  // then LanguageChanged tells the rest.
  static void Apply();

Q_SIGNALS:
  void LanguageChanged();
};
