#pragma once
// The value lists of the module's choice fields ("value=text" lines) in the language of the text look-up.
#include <QString>

#include <functional>

class TCatalogue;

// Sets every list whose schema and field the catalogue holds; the others are passed over.
void SetCalvaneValueLists(TCatalogue& ACatalogue, const std::function<QString(const QString&)>& AText);
