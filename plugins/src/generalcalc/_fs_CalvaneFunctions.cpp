/*
 * Registers the script classes TCalcPerson, TScriptPersonStructure and TScriptCalculationData,
 * plus five enumerations, with a script and routes each script access to a small adapter. Person
 * members reach the person object behind an ICalcPersonObject interface. Structure members hand
 * persons back as interface variants, or an empty variant for no person. The eighteen declared
 * calculation methods share one dispatcher, CallCalculation, which compares the method name with
 * upper-case spellings and works on the booking record held by the calculation data. Bookings
 * refused by the record or the engine end the script through Abort.
 */
#include "plugins/src/generalcalc/_fs_CalvaneFunctions.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/NWMCalcClient.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"
#include "src/components/_ScriptCalculationData.h"

using generalcalc::TFunctions;

// The class reference pairs the module's name with a factory that builds the module for a given
// script.
const TfsRTTIModuleClass TFunctions::ClassRef{
    "TFunctions", [](TfsScript* AScript) -> TfsRTTIModule* { return new TFunctions(AScript); }};

namespace {

// A booking the engine refused ends the script silently, as the engine's own bookings do.
void Booked(bool AResult) {
  if (!AResult)
    Abort();
}

// A null person becomes an empty variant, so the script sees no object at all rather than a
// wrapped null.
QVariant PersonVar(TCalcPerson* APerson) { return APerson ? IntfToVar(APerson) : QVariant(); }

// Null or any instance that does not support ICalcPersonObject throws "TCalcPerson expected";
// otherwise Self() yields the concrete person that the property and method lambdas read.
TCalcPerson& PersonOf(void* AInstance) {
  IntfPtr<ICalcPersonObject> person;
  if (!AInstance || !Supports(static_cast<IInterface*>(AInstance), person))
    throw Exception(QStringLiteral("TCalcPerson expected"));
  return *person->Self();
}

// Picks the typed getter by the field's declared data type so the variant keeps that type, with
// integers widened to qlonglong.
QVariant FieldValue(INWMCalcRecord& ARecord, const QString& AField) {
  switch (ARecord.Get_DataType(AField)) {
  case crdtString: return ARecord.Get_Value(AField);
  case crdtFloat: return ARecord.Get_AsFloat(AField);
  case crdtInteger: return qlonglong(ARecord.Get_AsInteger(AField));
  case crdtDate: return ARecord.Get_AsDate(AField);
  case crdtTime: return ARecord.Get_AsTime(AField);
  case crdtDateTime: return ARecord.Get_AsDateTime(AField);
  }
  // Reached only for a data type outside the switch; the caller then gets an empty variant.
  Assert(false, QStringLiteral("unknown datatype!"));
  return {};
}

// "Calculation": every method answers 0 and does nothing while no booking is bound.
QVariant CallCalculation(void* AInstance, const QString& AMethod, TfsMethodHelper& AArgs) {
  auto& data = *static_cast<TScriptCalculationData*>(AInstance);
  INWMCalcRecord* rec = data.NWMCalcRecord();
  // Without a record the result still has the declared result type: strings come back empty,
  // FieldValue is an empty variant, PayAmount and PayValDate are 0.0, and all others are integer
  // 0. This includes the booking methods, WriteLog and even AbortCalculation, which then does not
  // throw.
  if (!rec) {
    if (AMethod == u"CALCNAME" || AMethod == u"PAYDESCR")
      return QString();
    if (AMethod == u"FIELDVALUE")
      return QVariant();
    if (AMethod == u"PAYAMOUNT" || AMethod == u"PAYVALDATE")
      return 0.0;
    return qlonglong(0);
  }
  // Script names do not always match the getters: DealerDBID reads the handler ID, ProductDBID the
  // product type ID and ContractDBID the product ID.
  if (AMethod == u"COMPANYDBID") return qlonglong(rec->Get_CompanyID());
  if (AMethod == u"DEALERDBID") return qlonglong(rec->Get_HandlerID());
  if (AMethod == u"CALCNAME") return rec->Get_CalcName();
  if (AMethod == u"PRODUCTDBID") return qlonglong(rec->Get_ProductTypeDBID());
  if (AMethod == u"CUSTOMERDBID") return qlonglong(rec->Get_CustomerDBID());
  if (AMethod == u"CONTRACTDBID") return qlonglong(rec->Get_ProductDBID());
  if (AMethod == u"SALESPARTNERDBID") return qlonglong(rec->Get_SellingPartnerDBID());
  if (AMethod == u"CUSTOMERRESPONSIBLEDBID") return qlonglong(rec->Get_CustomerResponsibleDBID());
  if (AMethod == u"PAYAMOUNT") return rec->Get_Pay_Amount();
  if (AMethod == u"PAYRECORDTYPEDBID") return qlonglong(rec->Get_Pay_PayRecordTypeDBID());
  // The script's ADefault argument is passed straight through to the record.
  if (AMethod == u"PAYDESCR") return rec->Get_Pay_Descr(AArgs.Param(0).toBool());
  if (AMethod == u"PAYVALDATE") return rec->Get_Pay_ValDate();
  if (AMethod == u"FIELDVALUE") return FieldValue(*rec, AArgs.Param(0).toString());
  if (AMethod == u"ADDCONTRACTACCOUNT") {
    // Contract account bookings go to the engine plugin, not to the record, so a missing calc
    // client or an unloaded plugin throws here.
    IntfPtr<INWMCalcExtFunc> engine = data.CalcClient() ? data.CalcClient()->GetPlugin() : IntfPtr<INWMCalcExtFunc>();
    if (!engine)
      throw Exception(QStringLiteral("AddContractAccount: the calculation engine is not loaded"));
    const double amount = AArgs.Param(3).toDouble();
    // Script arguments map as payment type (0), date (1, passed as its floating value), caption
    // (2) and amount (3). The amount is given twice, and the dealt volume comes from the record.
    Booked(engine->Do_AddProductAccountRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(),
                                              rec->Get_ProductDBID(), AArgs.Param(0).toLongLong(), rec->Get_HandlerID(),
                                              AArgs.Param(1).toDouble(), AArgs.Param(2).toString(), amount, amount,
                                              rec->Get_Pay_DealedVolume(), nullptr, 0, -1));
    return 0;
  }
  // Gross bookings go through the record itself; DebAccount and DebOnly come from arguments 4 and
  // 5, which the declaration defaults to false.
  if (AMethod == u"ADDBRUTTO") {
    const double amount = AArgs.Param(3).toDouble();
    qint64 grossID = -1;
    Booked(rec->Do_AddProductBruttoRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(),
                                          rec->Get_Pay_AccountRecDBID(), rec->Get_ProductDBID(),
                                          AArgs.Param(0).toLongLong(), rec->Get_HandlerID(), AArgs.Param(1).toDouble(),
                                          AArgs.Param(2).toString(), amount, amount, grossID, AArgs.Param(4).toBool(),
                                          AArgs.Param(5).toBool(), rec->Get_Pay_DealedVolume(), QString(), QString(),
                                          abbmDefault, false, nullptr, 0, -1, matAmount));
    return 0;
  }
  if (AMethod == u"ADDACCOUNT") {
    // The record's order differs from the script's: address (4), amount (3), date (1), caption
    // (2), payment type (0). The mode is an integer cast, so sbmEV in a script, the third name,
    // arrives as 2.
    Booked(rec->Do_AddAccountRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(),
                                    AArgs.Param(4).toLongLong(), AArgs.Param(3).toDouble(), AArgs.Param(1).toDouble(),
                                    AArgs.Param(2).toString(), AArgs.Param(0).toLongLong(), rec->Get_ProductDBID(),
                                    rec->Get_Pay_BruttoRecDBID(), TStructBookingMode(AArgs.Param(5).toInt()),
                                    rec->Get_Pay_DealedVolume(), 0, false, 1.0, 0, false, nullptr, 0, 0, true, true,
                                    true));
    return 0;
  }
  if (AMethod == u"WRITELOG") {
    // Without a calc client or plugin, WriteLog does nothing and still returns 0.
    if (IntfPtr<INWMCalcExtFunc> engine = data.CalcClient() ? data.CalcClient()->GetPlugin() : nullptr)
      engine->Do_WriteLog(AArgs.Param(0).toString(), TLogType(AArgs.Param(1).toInt()),
                          TLogLevel(AArgs.Param(2).toInt()), cejNone, -1);
    return 0;
  }
  // Unlike a refused booking, AbortCalculation raises an exception that carries the script's
  // message.
  if (AMethod == u"ABORTCALCULATION")
    throw Exception(AArgs.Param(0).toString());
  // Only names outside the declared list reach this line.
  throw Exception(QStringLiteral("TScriptCalculationData has no method %1").arg(AMethod));
}

}  // namespace

TFunctions::TFunctions(TfsScript* AScript) : TfsRTTIModule(AScript) {
  TfsScript& s = *AScript;
  // Enumeration values follow name position, so ltError is 0 and ltHint is 3; WriteLog casts these
  // integers to TLogType and TLogLevel.
  s.AddEnum(QStringLiteral("TCalcLogType"), QStringLiteral("ltError,ltWarning,ltInfo,ltHint"));
  s.AddEnum(QStringLiteral("TCalcLogLevel"), QStringLiteral("lvInc,lvDec,lvNone"));
  s.AddEnum(QStringLiteral("TPersonLevelMode"),
            QStringLiteral("plmNone,plmStruct,plmPerson,plmInvestment,plmInvestementStruct,plmExpression"));
  s.AddEnum(QStringLiteral("TPercentCalcMode"), QStringLiteral("pcmEV_EVEV,pcmEV_EVUV,pcmUV_UVUV,pcmUVFix,pcmUV_EVEV,"
                                                               "pcmUV_EVUV,pcmEV_UVUV,pcmEVFix,pcmFixEVUV,pcmEV_UVEV"));
  s.AddEnum(QStringLiteral("TStructBookingMode"), QStringLiteral("sbmNone,sbmBoth,sbmEV,sbmUV"));

  TfsClassVariable* person = s.AddClass(QStringLiteral("TCalcPerson"), QStringLiteral("TObject"));
  person->AddProperty(QStringLiteral("BossID"), QStringLiteral("Int64"),
                      [](void* AInstance, const QString&, const QString&) { return QVariant(PersonOf(AInstance).BossID()); });
  person->AddProperty(QStringLiteral("ID"), QStringLiteral("Int64"),
                      [](void* AInstance, const QString&, const QString&) { return QVariant(PersonOf(AInstance).ID()); });
  person->AddProperty(QStringLiteral("PersonName"), QStringLiteral("String"),
                      [](void* AInstance, const QString&, const QString&) { return QVariant(PersonOf(AInstance).PersonName()); });
  // The mode arrives as the position of its name in TPersonLevelMode, for example plmPerson as 2.
  person->AddMethod(QStringLiteral("function PersonLevel(APersonLevelMode: TPersonLevelMode; ACarreerModuleIdent: String): Integer;"),
                    [](void* AInstance, const QString&, const QString&, TfsMethodHelper& AArgs) {
                      return QVariant(PersonOf(AInstance).PersonLevel(AArgs.Param(0).toInt(), AArgs.Param(1).toString()));
                    });

  TfsClassVariable* structure = s.AddClass(QStringLiteral("TScriptPersonStructure"), QStringLiteral("TObject"));
  structure->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"), [](void* AInstance, const QString&, const QString&) {
    return QVariant(static_cast<TScriptPersonStructure*>(AInstance)->Count());
  });
  // The index goes to the structure unchecked here; a null person comes back as an empty variant.
  structure->AddIndexProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("TCalcPerson"),
                              [](void* AInstance, const QString&, const QString&, TfsMethodHelper& AArgs) {
                                return PersonVar(static_cast<TScriptPersonStructure*>(AInstance)->Items(AArgs.Param(0).toInt()));
                              });
  structure->AddMethod(QStringLiteral("function ItemByID(AID: Int64): TCalcPerson;"),
                       [](void* AInstance, const QString&, const QString&, TfsMethodHelper& AArgs) {
                         return PersonVar(static_cast<TScriptPersonStructure*>(AInstance)->ItemByID(AArgs.Param(0).toLongLong()));
                       });

  TfsClassVariable* calc = s.AddClass(QStringLiteral("TScriptCalculationData"), QStringLiteral("TObject"));
  // One lambda serves every method, because the engine passes the method name and CallCalculation
  // branches on it.
  const auto call = [](void* AInstance, const QString&, const QString& AMethod, TfsMethodHelper& AArgs) {
    return CallCalculation(AInstance, AMethod, AArgs);
  };
  for (const char* decl : {
           "function CompanyDBID: Int64;", "function DealerDBID: Int64;", "function CalcName: String;",
           "function ProductDBID: Int64;", "function CustomerDBID: Int64;", "function ContractDBID: Int64;",
           "function SalesPartnerDBID: Int64;", "function CustomerResponsibleDBID: Int64;",
           "function PayAmount: double;", "function PayRecordTypeDBID: Int64;",
           "function PayDescr(ADefault: Boolean): String;", "function PayValDate: TDateTime;",
           "procedure AddContractAccount(PaymentType: Int64; ValDate: TDateTime; const Caption: String; Amount: double);",
           "procedure AddBrutto(PaymentType: Int64; Valuta: TDateTime; const Caption: String; Amount: double; "
           "DebAccount: Boolean = false; DebOnly: Boolean = false);",
           "procedure AddAccount(PaymentType: Int64; Valuta: TDateTime; const Caption: String; Amount: double; "
           "AddressID: Int64; StructBookingMode: TStructBookingMode = sbmNone);",
           "function FieldValue(const FieldName: String): Variant;",
           "procedure WriteLog(const AStr: String; ALogType: TCalcLogType = ltInfo; ALogLevel: TCalcLogLevel = lvNone);",
           "procedure AbortCalculation(const AMsg: String);"})
    calc->AddMethod(QLatin1String(decl), call);
  // The current person is wrapped by the script person structure, so the script gets the
  // structure's person object.
  calc->AddProperty(QStringLiteral("CurrentPerson"), QStringLiteral("TCalcPerson"), [](void* AInstance, const QString&, const QString&) {
    auto& data = *static_cast<TScriptCalculationData*>(AInstance);
    return PersonVar(data.ScriptPersonStructure().Wrap(data.CurrentPerson()));
  });
  calc->AddProperty(QStringLiteral("PersonStructure"), QStringLiteral("TScriptPersonStructure"),
                    [](void* AInstance, const QString&, const QString&) {
                      // The variant points at the calculation data's own structure object, whose
                      // lifetime is therefore bound to that data.
                      return ObjectToVar(&static_cast<TScriptCalculationData*>(AInstance)->ScriptPersonStructure());
                    });
}
