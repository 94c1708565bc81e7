#pragma once
// Checks and escapes for text that comes from outside (files, requests): bytes that are no text, and
// control characters that would act on a terminal when a message quotes them.
#include "host/rtl/RtlExport.h"

#include <QByteArrayView>
#include <QString>

// UTF-8 checked a byte at a time, so that a check can run across the blocks of a stream.
struct TUtf8Scan {
  int Following = 0;                          // continuation bytes still expected
  unsigned char Low = 0x80, High = 0xBF;      // the range of the next one
  unsigned char Lead = 0;                     // the first byte of the sequence
  // Whether AByte may come next; false for a byte that belongs to no valid sequence (overlong forms,
  // surrogates and code points above U+10FFFF included).
  NWM_RTL_EXPORT bool Next(unsigned char AByte);
  bool InSequence() const { return Following > 0; }
  // The byte to name when AByte was refused: the sequence's first byte when AByte broke one off.
  unsigned char Culprit(unsigned char AByte) const { return Following > 0 ? Lead : AByte; }
};

// The first NUL byte, or byte that is not valid UTF-8, of AText: its offset, -1 when there is none; AProblem
// names it ("a NUL byte", "a byte that is not UTF-8 (0xE4)") and ALine is its line (from 1).
NWM_RTL_EXPORT qsizetype FindBadTextByte(QByteArrayView AText, QString& AProblem, qint64& ALine);
// What a byte that is not text is called in messages.
NWM_RTL_EXPORT QString BadByteText(unsigned char AByte);

// AText with its control characters written as escapes (\x1B, \u009B, \u202E): C0 controls but tab, line
// feed and carriage return, DEL, C1 controls, and the marks that reorder a line's direction. For messages
// that quote what came from outside.
NWM_RTL_EXPORT QString EscapeControlCharacters(const QString& AText);
// The same for a text that must stay on one line (a login, a folder name): tab, line feed and carriage
// return are escaped too (\x09, \x0A, \x0D).
NWM_RTL_EXPORT QString EscapeLineControlCharacters(const QString& AText);
