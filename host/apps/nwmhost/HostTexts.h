#pragma once
// nwmhost's own texts (its messages, headers, results and errors) in the user's language
// (TCVBLang::ActiveLanguage(): --language, else the installation's setting, else the process locale's).
// German and English; French and Italian read the English text. The usage texts (--help) stay English: they
// document the option names.
#include <QString>

// The text of AKey in the active language; "%1", "%2", ... are filled with QString::arg.
QString HostText(const char* AKey);
// The width of a listing's column (negative: left-aligned, as QString::arg takes it) widened to its header,
// whose length differs between the languages.
int HostColumnWidth(const QString& AHeader, int AWidth);
