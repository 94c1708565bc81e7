/*
 * Picks a TLangText's text by the first two letters of a language code, falling back to English,
 * then German.
 */
#include "host/framework/HostDeclarations.h"

QString TLangText::In(const QString& ALanguage) const {
  const QString code = ALanguage.left(2).toLower();
  // Example: "fr-CH" reads French and "es" reads English.
  const QString& text = code == u"de" ? German : code == u"fr" ? French : code == u"it" ? Italian : English;
  if (!text.isEmpty()) return text;
  return English.isEmpty() ? German : English;
}
