// The stored-script gross items: preparing and compiling an item's script at each start, running it for
// each forwarded booking, and the script editors' value lists.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"
#include "src/components/_ScriptCalculationData.h"

#include <QSet>

QString TdmCalvaneMain::GetScriptIdentifier(const QString& ADescr) {
  QString name = QStringLiteral("PT_");
  for (const QChar c : ADescr)
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_')
      name.append(c);
  return name;
}

QString TdmCalvaneMain::CarreerPlanScriptNameSpace() {
  return TSystemScriptRepository::TableNameSpace(QStringLiteral("nwmgc_careertype"));
}

void TdmCalvaneMain::InitScripting(TfsScript& AScript, TScriptCalculationData* AScriptCalculationData) {
  AScript.AddRTTI();
  {
    struct TCloser {
      TQVRecordSet& RecordSet;
      ~TCloser() { RecordSet.Close(); }
    } closer{*qvrsPayTypes};
    qvrsPayTypes->Refresh();
    // Script names ignore case: of two types whose texts reduce to one name the first row's id counts.
    QSet<QString> names;
    for (qvrsPayTypes->First(); !qvrsPayTypes->Eof(); qvrsPayTypes->Next()) {
      const QString name = GetScriptIdentifier(qvrsPayTypes->AsString(QStringLiteral("descr")));
      if (names.contains(name.toUpper()))
        continue;
      names.insert(name.toUpper());
      AScript.AddConst(name, QStringLiteral("Int64"), qvrsPayTypes->AsInteger(QStringLiteral("id")));
    }
  }
  AScript.AddObject(QStringLiteral("Calculation"), AScriptCalculationData, QStringLiteral("TScriptCalculationData"));
}

void TdmCalvaneMain::PrepareScriptItem(TCalvaneScriptItem& AItem) {
  TfsScript& script = *AItem.Script;
  script.Lines.clear();
  script.Tag = 0;
  AItem.ErrorPos.clear();
  AItem.HasText = false;
  struct TCloser {
    TQVRecordSet& RecordSet;
    ~TCloser() { RecordSet.Close(); }
  } closer{*qvrsScriptData};
  qvrsScriptData->SetFilter(QStringLiteral("id"), AItem.DBID);
  qvrsScriptData->Refresh();
  script.Clear();
  if (qvrsScriptData->RecordCount() == 0) {
    AItem.State = mosUnused;
    return;
  }
  InitScripting(script, AItem.ScriptCalculationData.get());
  qvrsScriptData->First();
  // The view's text column (the record set puts the key first).
  const QString text = qvrsScriptData->AsString(QStringLiteral("scriptdata")).trimmed();
  if (text.isEmpty()) {
    AItem.ErrorText = script.ErrorMsg();
    AItem.State = mosBadConfig;
    return;
  }
  AItem.HasText = true;
  script.Lines = text.split(u'\n');
  if (script.Compile()) {
    script.Tag = 1;
    AItem.ErrorText.clear();
    AItem.State = mosReady;
  } else {
    AItem.ErrorText = script.ErrorMsg();
    AItem.ErrorPos = script.ErrorPos();
    AItem.State = mosBadConfig;
  }
}

void TdmCalvaneMain::DoOnStartScript(TNWMCalcItem* AItem, bool& AResult) {
  Q_UNUSED(AResult);  // a failed preparation shows in the item's state and error text only
  PrepareScriptItem(*static_cast<TCalvaneScriptItem*>(AItem));
}

void TdmCalvaneMain::DoOnExecuteScript(TNWMCalcItem* AItem, INWMCalcRecord* ANWMCalcRecord, IPersonStructure* AStruct,
                                       bool& AResult) {
  AResult = false;
  auto& item = *static_cast<TCalvaneScriptItem*>(AItem);
  if (!item.Script || item.Script->Tag != 1) {
    // The engine aborts the forwarded booking; the log says which script is at fault.
    QString error = item.HasText ? item.ErrorText : GetText(QStringLiteral("IDS_SCRNOTEXT"));
    if (!item.ErrorPos.isEmpty())
      error = item.ErrorPos + QStringLiteral(": ") + error;
    if (IntfPtr<INWMCalcExtFunc> engine = NWMCalcClientScript.GetPlugin())
      engine->Do_WriteLog(siLang.Format(QStringLiteral("IDS_SCRNOTCOMP"), {item.Caption, item.Identifier, error}), ltError);
    return;
  }
  TScriptCalculationData& data = *item.ScriptCalculationData;
  // A booking forwarded back to this item runs the script again inside this execution: the outer
  // binding comes back when the inner run ends, returned or raised.
  TScriptCalculationData::TBinding outer = data.Bind(ANWMCalcRecord, AStruct);
  try {
    item.Script->Execute();
  } catch (const EfsScriptError& e) {
    data.Restore(outer);
    // The engine logs the message alone: a script's own error names where it happened.
    if (e.Line() <= 0 || e.Message().startsWith(e.ErrorPos() + u':'))
      throw;
    EfsScriptError located(e.ErrorPos() + QStringLiteral(": ") + e.Message(), e.Line(), e.Col());
    located.SetScriptClass(e.ClassName());
    throw located;
  } catch (...) {
    data.Restore(outer);
    throw;
  }
  data.Restore(outer);
  AResult = true;
}

QStringList TdmCalvaneMain::SystemScriptValueList() const {
  QStringList names;
  IMainInterface* main = MainInterface();
  if (TSystemScriptRepository* scripts = main ? main->SystemScriptRepository() : nullptr) {
    const TSystemScriptNameSpace ns = scripts->NameSpace(CarreerPlanScriptNameSpace());
    if (ns.Exists())
      names = ns.FunctionNames({QStringLiteral("Int64"), QStringLiteral("DINWMCalcRecord"), QStringLiteral("DIPersonStructure"),
                                QStringLiteral("DIPersonItem"), QStringLiteral("double"), QStringLiteral("double")});
  }
  names.prepend(QString());
  return names;
}

void TdmCalvaneMain::FillSystemScriptValueListData() {
  HostDatabaseRef().Catalogue().SetValueList(QStringLiteral("nwmgc_careertype"), QStringLiteral("vol_sysscript"),
                                             SystemScriptValueList());
}
