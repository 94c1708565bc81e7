#pragma once
// Internal: builds the RTF documents of TextToRTF and HTMLToRTF.
#include <QString>

class TRtfWriter
{
public:
  TRtfWriter(const QString& AFontName, int AFontSize);

  void Text(const QString& AText);  // escaped; tabs become \tab
  void Control(const char* AWord);  // a control word such as "b" or "i0"
  void Paragraph();                 // \par and a source line break
  void LineBreak();                 // \line and a source line break
  QString Finish();

private:
  QString FRtf;
};
