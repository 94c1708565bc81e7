/*
 * Registers the class DIExtFuncPluginCalvane and three enumerations with a script. All six
 * declared methods go through CallMethod, which requires an instance supporting
 * IExtFuncPluginCalvane and branches on the upper-case method name. The class derives from
 * DIExtFuncPlugin when the script already knows that class, otherwise from TObject.
 */
#include "plugins/src/generalcalc/_fs_ExtFuncPluginCalvaneRTTI.h"

#include "host/calc/IExtFuncPluginCalvane.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"

// The class reference pairs the module name with a factory that builds the module for a given
// script.
const TfsRTTIModuleClass TExtFuncPluginCalvaneRTTIFunctions::ClassRef{
    "TExtFuncPluginCalvaneRTTIFunctions",
    [](TfsScript* AScript) -> TfsRTTIModule* { return new TExtFuncPluginCalvaneRTTIFunctions(AScript); }};

namespace {

QVariant CallMethod(void* AInstance, const QString& AMethod, TfsMethodHelper& AArgs) {
  IntfPtr<IExtFuncPluginCalvane> calvane;
  // A null instance, or one without the interface, throws before any method name is examined.
  if (!AInstance || !Supports(static_cast<IInterface*>(AInstance), calvane))
    throw Exception(QStringLiteral("DIExtFuncPluginCalvane expected"));
  if (AMethod == u"DO_SHOWCOMMISSION") {
    calvane->Do_ShowCommission(AArgs.Param(0).toLongLong());
    return 0;
  }
  if (AMethod == u"GET_COMMISSIONTYPEIDBYNAME")
    return calvane->Get_CommissionTypeIDByName(AArgs.Param(0).toString());
  if (AMethod == u"GET_COMMISSIONPAYRECORDTYPEID")
    return calvane->Get_CommissionPayRecordTypeID(AArgs.Param(0).toLongLong());
  if (AMethod == u"GET_DEFAULTCOMMISSIONTYPEBYPAYRECORDTYPEID")
    return calvane->Get_DefaultCommissionTypeByPayRecordTypeID(AArgs.Param(0).toLongLong());
  if (AMethod == u"GET_CARREERTYPEIDIDBYNAME")
    return calvane->Get_CarreerTypeIDIDByName(AArgs.Param(0).toString());
  // The var parameters are filled in locals that start at zero and are then copied back by
  // position. MinLevel and MaxLevel go to arguments 3 and 4; PercentFix through AdvVolUV go to
  // arguments 5 to 10. The function result is the level.
  if (AMethod == u"GET_OPTIONALPERSONPRODUCTLEVEL") {
    int minLevel = 0, maxLevel = 0;
    double values[6] = {};
    const int level = calvane->Get_OptionalPersonProductLevel(
        AArgs.Param(0).toLongLong(), AArgs.Param(1).toLongLong(), AArgs.Param(2).toLongLong(), minLevel, maxLevel,
        values[0], values[1], values[2], values[3], values[4], values[5]);
    AArgs.SetParam(3, minLevel);
    AArgs.SetParam(4, maxLevel);
    for (int i = 0; i < 6; ++i)
      AArgs.SetParam(5 + i, values[i]);
    return level;
  }
  // Only names outside the six declarations land here.
  throw Exception(QStringLiteral("DIExtFuncPluginCalvane has no method %1").arg(AMethod));
}

}  // namespace

TExtFuncPluginCalvaneRTTIFunctions::TExtFuncPluginCalvaneRTTIFunctions(TfsScript* AScript) : TfsRTTIModule(AScript) {
  TfsScript& s = *AScript;
  s.AddEnum(QStringLiteral("TPropBackBookMode"),
            QStringLiteral("pbmAmountProportionOfTotal,pbmTotal,pbmAmountOfBooking,pbmVolumeProportionOfTotalVol"));
  s.AddEnum(QStringLiteral("TPropBackBookValidCancellationCalcPassMode"), QStringLiteral("vcpmAny,vcpmUnprocessed,vcpmProcessed"));
  s.AddEnum(QStringLiteral("TPropBackBookBruttoFactorMode"), QStringLiteral("pbbfNone,pbbfAmountBrutto,pbbfAmountIncome"));
  // The host declares the base of every module's interface class with its calculation view.
  const QString parent = s.FindClass(QStringLiteral("DIExtFuncPlugin")) ? QStringLiteral("DIExtFuncPlugin") : QStringLiteral("TObject");
  TfsClassVariable* cls = s.AddClass(QStringLiteral("DIExtFuncPluginCalvane"), parent);
  const auto call = [](void* AInstance, const QString&, const QString& AMethod, TfsMethodHelper& AArgs) {
    return CallMethod(AInstance, AMethod, AArgs);
  };
  for (const char* decl :
       {"procedure Do_ShowCommission(const ACommissionDBID: Int64);",
        "function Get_CommissionTypeIDByName( AName: String): Int64;",
        "function Get_CommissionPayRecordTypeID( ACommissionTypeID: Int64): Int64;",
        "function Get_DefaultCommissionTypeByPayRecordTypeID( APayRecordTypeID: Int64): Int64;",
        "function Get_CarreerTypeIDIDByName(const AName: String): Int64;",
        "function Get_OptionalPersonProductLevel( CarreerTypeID, ProductTypeDBID, AddressID: Int64 ;var MinLevel, "
        "MaxLevel: Integer ;var PercentFix, PercentUVFix: double ;var ProvisionFactor, ProvisionFactorUV: double ;var "
        "AdvVolEV: double ;var AdvVolUV: double): Integer;"})
    cls->AddMethod(QLatin1String(decl), call);
}
