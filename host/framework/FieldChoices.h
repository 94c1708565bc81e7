#pragma once
// What a field may be set to in an editor: the entries of its value list, or the rows its look-up offers
// for a row. Grid cells, field edits, detail viewers and record editors all take their choices here.
#include "host/framework/FrameworkExport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TQVCustomRecordSet;

struct TFieldChoice {
  QVariant Value;  // a look-up's id, a value list's code in the field's type
  QString Text;
  // The look-up's entry for "every row" or "no row" (its default, named): editors offer it in place of an
  // empty entry.
  bool Unset = false;
};

// A value list's entries: "code=text" lines give the code (in the field's type when AType converts it)
// and the text; a plain line is both. A first entry with a code and without text ("0=") stands for "none" (TFieldChoice::
// Unset): editors offer it in place of an empty entry.
NWM_FRAMEWORK_EXPORT QList<TFieldChoice> ValueListChoices(const QStringList& AValueList);
// The text a value list shows for a value: the entry whose code equals the value (compared as text), else
// the value as text; Null shows as nothing.
NWM_FRAMEWORK_EXPORT QString ValueListText(const QStringList& AValueList, const QVariant& AValue);
// The choices of field AField for row ARecNo of the set (-1: no row): its value list (the catalogue's,
// run-time lists included), else for a look-up the rows of the look-up table the user may see, narrowed
// by the look-up handler a module declared for the field (given the row's values) and by the set's
// OnLookupCustomFilter, in the table's order. Empty for any other field.
NWM_FRAMEWORK_EXPORT QList<TFieldChoice> FieldChoices(TQVCustomRecordSet& ARecordSet, int ARecNo, const QString& AField);
// Whether the field offers choices (a value list or a look-up).
NWM_FRAMEWORK_EXPORT bool FieldHasChoices(const TQVCustomRecordSet& ARecordSet, const QString& AField);
// A look-up whose default stands for "every row" or "no row" (TCatalogueField::HasUnsetValue): its choices
// begin with that value named "(alle)"/"(all)" or "(keine)"/"(none)" in the active language, and a value of
// 0 or less shows as that name. AText is set and the answer true when AValue is such a value of the field.
NWM_FRAMEWORK_EXPORT bool UnsetValueText(const TQVCustomRecordSet& ARecordSet, const QString& AField, const QVariant& AValue, QString& AText);
