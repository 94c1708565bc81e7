#pragma once
// Turns a text key into the text shown to the user (menus that name their entries by key).
#include <QString>

class ITranslator {
public:
  virtual ~ITranslator() = default;
  virtual QString Translate(const QString& AKey) = 0;
};
