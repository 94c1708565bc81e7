#pragma once
// Conversions between plain text, HTML and RTF for memo values (docs/dataset.md). The RTF written is
// plain: one font, paragraphs, bold, italic and underline; its source lines end in CR LF. Non-ASCII
// characters are written as \uN escapes.
#include "host/dataset/DataSetExport.h"

#include <QString>

// Every line of AText (CR LF, LF or CR ends a line) becomes a paragraph; empty text gives an RTF
// document without text. AFontSize in points.
NWM_DATASET_EXPORT QString TextToRTF(const QString& AText, const QString& AFontName, int AFontSize);
// The text of an RTF document: paragraphs and line breaks become CR LF (the last paragraph's break
// goes), tabs stay, destinations such as font tables and pictures are left out. A text that is no RTF
// document comes back unchanged; \'hh bytes are read as Windows-1252.
NWM_DATASET_EXPORT QString RTFToText(const QString& ARtf);
// Paragraph and line tags, lists, bold, italic, underline and character references of AHtml; other
// markup, scripts and styles are left out, and blanks collapse as a browser shows them.
NWM_DATASET_EXPORT QString HTMLToRTF(const QString& AHtml, const QString& AFontName, int AFontSize);
