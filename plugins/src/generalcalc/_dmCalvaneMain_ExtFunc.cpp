// The module's interface for other modules (scripts call it as "FinanceCalc").
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/MainInterface.h"

#ifndef NWM_SERVER_BUILD
#include "host/framework/ClientPluginBaseGUI.h"
#endif

namespace {

// A threaded clone of a record set for the calling thread, current when used, given back afterwards.
class TThreadedClone {
public:
  // The clone is opened on first use and otherwise refreshed, so the rows read through it are
  // current when the caller starts walking them.
  explicit TThreadedClone(TQVCustomRecordSet& AOriginal) : FOriginal(AOriginal), FClone(AOriginal.CreateThreadedClone()) {
    if (FClone->Active())
      FClone->CheckForRefresh();
    else
      FClone->Open();
  }
  // The clone is handed back to the record set it came from on every exit, including the early
  // return from the row loop in FirstID and any exception thrown while reading.
  ~TThreadedClone() { FOriginal.DestroyThreadedClone(FClone); }
  // Copying is refused because two copies would each give the same clone back in their
  // destructors.
  TThreadedClone(const TThreadedClone&) = delete;
  TThreadedClone& operator=(const TThreadedClone&) = delete;
  TQVCustomRecordSet* operator->() const { return FClone; }

private:
  TQVCustomRecordSet& FOriginal;
  TQVCustomRecordSet* FClone;
};

// The id of the first row (record-set order) that AMatch accepts; -1 when none.
template <class TMatch>
qint64 FirstID(TQVCustomRecordSet& ARecordSet, TMatch&& AMatch) {
  TThreadedClone clone(ARecordSet);
  // Rows are visited from 0 to RecordCount-1 and the cursor is moved before each test, so AMatch
  // reads the current row of the clone and the original's cursor is left alone.
  for (int row = 0; row < clone->RecordCount(); ++row) {
    clone->SetRecNo(row);
    if (AMatch(*clone.operator->()))
      return clone->AsInteger(QStringLiteral("id"));
  }
  return -1;
}

}  // namespace

// The three listed interfaces are answered first, and any other iid falls through to the base
// object.
bool TCalvaneExtFunc::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IExtFuncPluginCalvane, IExtFuncPlugin, IPluginTextLookup>(this, iid, obj) ||
         TUncountedInterfacedObject::GetInterface(iid, obj);
}

QString TCalvaneExtFunc::GetText(const QString& AKey) { return FOwner.GetText(AKey); }

// Only the desktop client has the commissions work form; the server build does nothing.
void TCalvaneExtFunc::Do_ShowCommission(qint64 ACommissionID) {
#ifndef NWM_SERVER_BUILD
  auto* plugin = dynamic_cast<TClientPluginBaseGUI*>(FOwner.Plugin());
  IMainInterface* main = FOwner.MainInterface();
  if (!plugin || !main)
    return;
  // A negative index means the plugin has no such form, and nothing is shown.
  const int index = plugin->FormIndexOf(QStringLiteral("TfrmCalvaneContractBookings"));
  if (index < 0)
    return;
  // The commission id reaches the form as a parameter string: id 42 gives "COMID=42".
  main->ShowPluginForm(plugin->ModuleGUIDText(), index, QStringLiteral("COMID=%1").arg(ACommissionID));
#else
  Q_UNUSED(ACommissionID);
#endif
}

// Compares descr exactly with QString ==, so case and spaces must match; with duplicate names the
// first row wins.
qint64 TCalvaneExtFunc::Get_CommissionTypeIDByName(const QString& AName) {
  return FirstID(*FOwner.qvrsCommissionTypes,
                 [&](TQVCustomRecordSet& ARow) { return ARow.AsString(QStringLiteral("descr")) == AName; });
}

// Answers -1 both when no row has the id and when the row's payrecordtypeid is null, so a caller
// cannot tell these apart.
qint64 TCalvaneExtFunc::Get_CommissionPayRecordTypeID(qint64 ACommissionTypeID) {
  TThreadedClone clone(*FOwner.qvrsCommissionTypes);
  for (int row = 0; row < clone->RecordCount(); ++row) {
    clone->SetRecNo(row);
    if (clone->AsInteger(QStringLiteral("id")) == ACommissionTypeID)
      return clone->IsNull(QStringLiteral("payrecordtypeid")) ? -1 : clone->AsInteger(QStringLiteral("payrecordtypeid"));
  }
  return -1;
}

qint64 TCalvaneExtFunc::Get_DefaultCommissionTypeByPayRecordTypeID(qint64 APayRecordTypeID) {
  // Rows with a null payrecordtypeid are excluded before the comparison, so a null value never
  // matches APayRecordTypeID.
  return FirstID(*FOwner.qvrsCommissionTypes, [&](TQVCustomRecordSet& ARow) {
    return ARow.AsBoolean(QStringLiteral("isdefault")) && !ARow.IsNull(QStringLiteral("payrecordtypeid")) &&
           ARow.AsInteger(QStringLiteral("payrecordtypeid")) == APayRecordTypeID;
  });
}

qint64 TCalvaneExtFunc::Get_CarreerTypeIDIDByName(const QString& AName) {
  return FirstID(*FOwner.qvrsCarreerTypes,
                 [&](TQVCustomRecordSet& ARow) { return ARow.AsString(QStringLiteral("title")) == AName; });
}

// Reads the shared record set itself, not a threaded clone. All outputs are zeroed first, so when
// no row matches, the caller gets 0 with every out value at 0.
int TCalvaneExtFunc::Get_OptionalPersonProductLevel(qint64 CarreerTypeID, qint64 ProductTypeDBID, qint64 AddressID,
                                                    int& MinLevel, int& MaxLevel, double& PercentFix,
                                                    double& PercentUVFix, double& ProvisionFactor,
                                                    double& ProvisionFactorUV, double& AdvVolEV, double& AdvVolUV) {
  TQVRecordSet& levels = *FOwner.qvrsProductPersonLevels;
  if (levels.Active())
    levels.CheckForRefresh();
  else
    levels.Open();
  MinLevel = MaxLevel = 0;
  PercentFix = PercentUVFix = ProvisionFactor = ProvisionFactorUV = AdvVolEV = AdvVolUV = 0;
  for (int row = 0; row < levels.RecordCount(); ++row) {
    const auto value = [&](const char* AField) { return levels.Value(row, QLatin1String(AField)); };
    const qint64 productType = value("producttypeid").toLongLong();
    // A producttypeid of 0 or below matches any product type. The first matching row in record-set
    // order wins, so a general row stored before a specific one hides it: with ProductTypeDBID 7,
    // rows with types 0 and then 7 answer the row with type 0.
    if (value("carreertypeid").toLongLong() != CarreerTypeID || value("addressid").toLongLong() != AddressID ||
        (productType > 0 && productType != ProductTypeDBID))
      continue;
    MinLevel = value("minlevel").toInt();
    MaxLevel = value("maxlevel").toInt();
    PercentFix = value("percentfix").toDouble();
    PercentUVFix = value("percentuvfix").toDouble();
    ProvisionFactor = value("provfactorfix").toDouble();
    ProvisionFactorUV = value("provfactoruvfix").toDouble();
    AdvVolEV = value("advinvev").toDouble();
    AdvVolUV = value("advinvuv").toDouble();
    return value("level").toInt();
  }
  return 0;
}
