/*
 * Answers the attribute interface by splitting each line at its first "=": "a=b=c" gives name "a"
 * and value "b=c", and a line with no "=" is a name with an empty value.
 */
#include "host/qvxml/SAXStringsAttributes.h"

QString TSAXStringsAttributes::GetQName(int AIndex)
{
  const QString& line = FLines.at(AIndex);
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? line : line.left(eq);
}

QString TSAXStringsAttributes::GetValue(int AIndex)
{
  const QString& line = FLines.at(AIndex);
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TSAXStringsAttributes::GetValueByQName(const QString& AQName)
{
  const int index = GetIndexByQName(AQName);
  return index < 0 ? QString() : GetValue(index);
}

int TSAXStringsAttributes::GetIndexByQName(const QString& AQName)
{
  // Returns the first line whose name matches without regard to case, or -1 when none does.
  for (int i = 0; i < FLines.size(); ++i)
    if (GetQName(i).compare(AQName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool TSAXStringsAttributes::GetInterface(const TGUID& iid, void** obj)
{
  return GetInterfaceOf<IAttributes>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}
