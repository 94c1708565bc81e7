/*
 * Parameters start out Null and are kept in creation order. Each lookup scans the list and
 * compares names without regard to case, and CreateParam refuses a name that is already there.
 */
#include "host/dataset/Param.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

TParam::TParam(const QString& AName, TFieldType AType) : FName(AName), FDataType(AType), FValue(Null())
{
}

bool TParam::IsNull() const
{
  return VarIsNullOrEmpty(FValue);
}

void TParam::Clear()
{
  FValue = Null();
}

QString TParam::AsString() const
{
  return VarToStr(FValue);
}

TParam& TParams::CreateParam(TFieldType AType, const QString& AName)
{
  // "ID" followed by "id" raises, because FindParam ignores case.
  if (FindParam(AName))
    throw Exception(QStringLiteral("Duplicate parameter '%1'").arg(AName));
  FItems.push_back(TParam(AName, AType));
  return FItems.back();
}

TParam* TParams::FindParam(const QString& AName)
{
  for (TParam& param : FItems)
    if (param.Name().compare(AName, Qt::CaseInsensitive) == 0)
      return &param;
  return nullptr;
}

TParam& TParams::ParamByName(const QString& AName)
{
  if (TParam* param = FindParam(AName))
    return *param;
  throw Exception(QStringLiteral("Parameter '%1' not found").arg(AName));
}
