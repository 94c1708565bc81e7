/*
 * Imports commission statements and their detail rows from XML into the commission tables, then
 * settles the imported lines against the statements already stored. The constructor declares a
 * commission part and a detail part and routes the container's callbacks to the member handlers.
 * Every handler shares one TImportHelper that lives in the import context: item handling fills it
 * with taken lines, periods and per-file statement lines, and the end of the commission part
 * consumes them. At that end the taken lines are matched to contracts first, and SettleStatements
 * runs after that. SettleStatements assigns each file's lines to a statement, logs repeats, and
 * holds lines that may repeat or correct stored ones for the clerk.
 */
#include "plugins/src/generalcalc/_NWMCalcQVXMLImportContext.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "plugins/src/generalcalc/_CommissionCalculator.h"
#include "host/calc/CommissionChain.h"
#include "host/calc/CommissionDecision.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/shared/_CustomNWMCalculator.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/DateTime.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// The key under which GetHelper keeps its one TImportHelper in the import context, so every
// callback of an import reaches the same state.
const QString HelperName = QStringLiteral("ImportHelper");
const QString CommissionPart = QStringLiteral("nwm_contractrecord");
const QString DetailPart = QStringLiteral("nwm_contractrecord_detail");
const QString SourceField = QStringLiteral("nwm_contractrecord_source");
const QString IdentField = QStringLiteral("nwm_contractrecord_ident");

// SettleStatements reads and writes these tables, and IdentityValues resolves look-up values in
// CommissionSchema.
const QString Commissions = QStringLiteral("nwmgc_commissions");
const QString CommissionItem = QStringLiteral("nwm_contractrecord_item");
const QString CommissionSchema = QStringLiteral("nwmgc_commissions_qvxml");
const QString Statements = QStringLiteral("nwmgc_commission_statements");

// A field counts as given when the item has it at all, even empty. Only a missing field is filled
// from the defaults store.
bool Present(const TXMLDataStore& AData, const QString& AName) { return AData.IndexOf(AName) >= 0; }

// The ids, in their given order, as a variant list for an IN or NOT IN filter.
QVariantList IdList(const QList<qint64>& AIDs)
{
  QVariantList ids;
  for (qint64 id : AIDs)
    ids << id;
  return ids;
}

// A day written in ISO form as the day it is, other texts as written.
QString DayText(const QString& AText)
{
  const QString text = AText.trimmed();
  // Only the first ten characters are parsed, so an ISO day followed by a time becomes the day
  // alone. A text that does not start with an ISO day is returned trimmed but otherwise unchanged.
  const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
  return day.isValid() ? day.toString(Qt::ISODate) : text;
}

// A number written with "." or "," as its decimal separator, to the cent.
QString AmountText(const QString& AText)
{
  QString text = AText.trimmed();
  // A comma is taken as the decimal separator only when the text has no point. So "12,5" becomes
  // "12.5", but "1.234,5" keeps its comma, fails to parse and is returned as written.
  if (!text.contains(u'.'))
    text.replace(u',', u'.');
  bool ok = false;
  const double value = text.toDouble(&ok);
  // The value is rounded to whole cents with qRound64 and printed with two decimals. For example
  // "3.14159" gives 314.159, which rounds to 314 and prints as "3.14", and "12,5" gives "12.50".
  return ok ? QString::number(double(qRound64(value * 100)) / 100, 'f', 2) : text;
}
}  // namespace

TNWMCalcQVXMLImportContext::TNWMCalcQVXMLImportContext(TdmCalvaneMain* AOwner, TQVXMLImportContainer& AContainer)
  : TCustomXMLImportProcessor(AOwner), FOwner(AOwner)
{
  // Neither part can be exported. Each part names its own translation schema, and its caption
  // comes from the text of its identifier.
  TQVXMLImportPart commissions;
  commissions.Identifier = CommissionPart;
  commissions.Caption = FOwner->GetText(QStringLiteral("QVX_nwm_contractrecord"));
  commissions.ExportByDefault = false;
  commissions.Exportable = false;
  commissions.TranslationSchema = QStringLiteral("nwmgc_commissions");
  TQVXMLImportPart details;
  details.Identifier = DetailPart;
  details.Caption = FOwner->GetText(QStringLiteral("QVX_nwm_contractrecord_detail"));
  details.ExportByDefault = false;
  details.Exportable = false;
  details.TranslationSchema = QStringLiteral("nwmgc_commission_details_qvxml");
  // Assigning the list replaces whatever parts the container held. The commission part comes
  // before the detail part.
  AContainer.Parts() = {commissions, details};
  // A line's flags are its users' (not approved, assigned by hand): a statement imported again keeps them.
  SetFieldOptions(QStringLiteral("nwm_contractrecord_item"), QStringLiteral("recordflags"), xfoKeepExisting);
  // The customer's name parts make "customername".
  SetConsumedAttributes(QStringLiteral("nwm_contractrecord_item"),
                        {QStringLiteral("customercompanyname"), QStringLiteral("customerfirstname"), QStringLiteral("customerlastname")});
  // Each lambda captures this, so the container may only call them while this context exists.
  AContainer.OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
    QVXMLImportContainerBeginPart(APart, AData);
  };
  AContainer.OnEndPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart) { QVXMLImportContainerEndPart(APart); };
  AContainer.OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                   const TXMLDataStore& AData) { QVXMLImportContainerImportData(APart, AName, AData); };
  AContainer.OnEndChildPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler&, const QString& AName) {
    QVXMLImportContainerEndChildPart(AName);
  };
  // This lambda captures nothing, because the handler needs only the part name and the field list.
  AContainer.OnGetFields = [](TQVXMLImportContainer&, const QString& APart, QStringList& AFields, bool) {
    QVXMLImportContainerGetFields(APart, AFields);
  };
  AContainer.OnGetFieldCaption = [this](TQVXMLImportContainer&, const QString&, const QString& AField, QString& ACaption) {
    QVXMLImportContainerGetFieldCaption(AField, ACaption);
  };
}

TImportHelper& TNWMCalcQVXMLImportContext::GetHelper()
{
  // The helper is created on first use and owned by the context. Every later call returns the same
  // object, so its fields carry over from one callback to the next.
  if (auto* helper = Context().ByNameAs<TImportHelper>(HelperName))
    return *helper;
  auto helper = std::make_unique<TImportHelper>();
  // The reference is taken before the move, because the pointer is empty afterwards. The object
  // itself stays where it is and keeps its address.
  TImportHelper& result = *helper;
  Context().AddObject(HelperName, std::move(helper));
  return result;
}

void TNWMCalcQVXMLImportContext::DeleteCommissionDetails(qint64 ACommissionRecordID, const QSet<qint64>& AKeep)
{
  // The current import session's database is used while a session is active, and the host database
  // otherwise.
  TClientSQL sql(TQVXMLImportSession::Current() ? TQVXMLImportSession::Current()->Database() : HostDatabaseRef(),
                 QStringLiteral("nwmgc_commission_details"), csaDelete);
  sql.Filters().AddFilter(QStringLiteral("commissionid"), ACommissionRecordID);
  // With nothing to keep, no NOT IN filter is added, and every detail of the commission is
  // deleted.
  if (!AKeep.isEmpty()) {
    QVariantList kept;
    for (qint64 id : AKeep)
      kept << id;
    sql.Filters().AddFilter(QStringLiteral("id"), kept, qftNotIn);
  }
  sql.Execute();
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& AData)
{
  // The context is new for every import: no detail reaches a commission of an earlier one.
  if (APartHandler.PartName() == CommissionPart) {
    // Everything the previous commission part collected is dropped here. This includes the
    // contract numbers and currencies, which ContractCurrency reads again on its first call.
    GetHelper().FContractRecordID = -1;
    GetHelper().FTaken.clear();
    GetHelper().FStatements.clear();
    GetHelper().FIdentFields = APartHandler.IdentFields();
    // A line a user removed is not brought back by its statement imported again.
    SetRemovedStayRemoved(QStringLiteral("nwm_contractrecord_item"));
    GetHelper().FContractNamed.clear();
    GetHelper().FPeriods.clear();
    GetHelper().FCurrenciesRead = false;
    GetHelper().FNumberCurrencies.clear();
    GetHelper().FNumberContracts.clear();
  }
  // Both parts are opened here with the caption text keyed "QVX_" plus the part name.
  BeginPart(APartHandler, AData, FOwner->GetText(QStringLiteral("QVX_") + APartHandler.PartName()), true);
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler)
{
  // The generic end of the part runs first, for both parts.
  EndPart(APartHandler);
  // Details in a part of their own, after their commission's part.
  if (APartHandler.PartName() == DetailPart)
    ReplaceCommissionDetails();
  if (APartHandler.PartName() == CommissionPart) {
    // Matched as the run matches them: a line that finds no contract is kept, warned about and counted.
    // Then the statements are settled, each new line compared with the stored lines of its contract.
    TImportHelper& helper = GetHelper();
    TQVXMLImportSession& session = APartHandler.Session();
    // The lines taken in this part are matched against the contracts the session's user may see.
    // Lines that named a contract themselves are passed separately as FContractNamed.
    const auto unmatched =
        FOwner->MatchImportedCommissions(helper.FTaken, session.VisibleRows(QStringLiteral("nwm_products")), session.UserLogin(),
                                         helper.FContractNamed);
    // The lists are cleared after matching, so a later commission part does not match these lines
    // again.
    helper.FTaken.clear();
    helper.FContractNamed.clear();
    for (const auto& line : unmatched)
      APartHandler.Session().NoteUnmatched(CommissionPart, line.ID, line.Text, line.Warning);
    // Statements are settled after matching, from the rows as they are stored at that point.
    SettleStatements(APartHandler);
  }
  // The imported callback fires at the end of either part, and only when a main interface exists
  // and the call is on its main thread.
  IMainInterface* main = FOwner->MainInterface();
  if (FOwner->OnCommissionsImported && main && main->IsMainThread())
    FOwner->OnCommissionsImported(FOwner);
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName,
                                                                const TXMLDataStore& AData)
{
  TImportHelper& helper = GetHelper();
  if (AName == u"nwm_contractrecord_item") {
    // A failed item leaves no current commission behind.
    helper.FContractRecordID = -1;
    helper.FReimportDetails = false;
    helper.FDetailsNamed.clear();
    // The defaults store fills only fields the item lacks. A missing amount and income each take
    // the other's value, and a line without flags gets the value 2.
    TXMLDataStore store;
    if (!Present(AData, QStringLiteral("amount")))
      store.Add(QStringLiteral("amount"), AData.Value(QStringLiteral("amountincome")));
    if (!Present(AData, QStringLiteral("amountincome")))
      store.Add(QStringLiteral("amountincome"), AData.Value(QStringLiteral("amount")));
    if (!Present(AData, QStringLiteral("customername"))) {
      // The three name parts are joined with spaces and trimmed. For example, an empty company
      // name with the parts "A" and "B" gives "A B".
      QStringList parts;
      for (const char* name : {"customercompanyname", "customerfirstname", "customerlastname"})
        parts << AData.Value(QLatin1String(name));
      store.Add(QStringLiteral("customername"), parts.join(u' ').trimmed());
    }
    if (!Present(AData, QStringLiteral("recordflags")))
      store.Add(QStringLiteral("recordflags"), QStringLiteral("2"));
    const qint64 id = ImportData(APartHandler, AName, AData, QStringLiteral("nwmgc_commissions_qvxml"), SourceField,
                                 IdentField, FOwner->GetText(QStringLiteral("IDS_XMLCRIMP")), QStringLiteral("pnumber"),
                                 true, &store, false);
    const TImportedItem& imported = LastImported();
    // Only a taken item with a row id joins contract matching. Such an item is also recorded in
    // FContractNamed when it names a contract itself.
    if (APartHandler.Session().LastTaken && id > 0) {
      helper.FTaken.append(id);
      if (Present(AData, QStringLiteral("contractid")))
        helper.FContractNamed.insert(id);
    }
    // A statement's line found stored is left alone, its details too: only a new line takes its details.
    helper.FContractRecordID = APartHandler.Session().LastTaken && id > 0 && (imported.Inserted || imported.IdentValues.isEmpty()) ? id : -1;
    // The header's period is kept only for a newly inserted row, keyed by its id. An empty or
    // unreadable day is stored as 0, which SettleStatements turns into MinDateTime.
    if (imported.Inserted && imported.Row > 0) {
      const TDateTime from = VarToDateTimeDef(DayText(AData.Value(QStringLiteral("exchangefromdate"))), 0);
      const TDateTime to = VarToDateTimeDef(DayText(AData.Value(QStringLiteral("exchangetodate"))), 0);
      helper.FPeriods.insert(imported.Row, {from, to});
    }
    // Lines are grouped by their import group, and the groups are kept in the order they first
    // appear. A removed row joins no group.
    if (imported.Row > 0 && !imported.Removed) {
      auto lines = std::find_if(helper.FStatements.begin(), helper.FStatements.end(),
                                [&](const TImportHelper::TStatementLines& ALines) { return ALines.Group == imported.Group; });
      if (lines == helper.FStatements.end())
        lines = helper.FStatements.insert(helper.FStatements.end(), TImportHelper::TStatementLines{imported.Group, {}, {}, {}, {}});
      if (imported.Inserted) {
        lines->Added << imported.Row;
        lines->Values.insert(imported.Row, imported.IdentValues);
      } else if (!lines->Found.contains(imported.Row)) {
        lines->Found << imported.Row;
        // What the file says, to be named beside the stored line it equals.
        IMainInterface* main = FOwner->MainInterface();
        const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::Invariant();
        const TDateTime valdate = VarToDateTimeDef(DayText(AData.Value(QStringLiteral("valdate"))), MinDateTime);
        QString customer = AData.Value(QStringLiteral("customername"));
        if (customer.isEmpty())
          customer = store.Value(QStringLiteral("customername"));
        // The file's view of the line: its description, then the amount normalised by AmountText
        // and formatted as money. It is used in place of the stored description when the repeat is
        // logged.
        lines->Incoming.insert(imported.Row,
                               FOwner->FormatText(QStringLiteral("IDS_COMDESCR"),
                                                  {AData.Value(QStringLiteral("pnumber")).trimmed(), AData.Value(QStringLiteral("descr")).trimmed(),
                                                   customer.trimmed(), valdate <= MinDateTime ? QString() : DateToStr(valdate, formats)}) +
                                   QStringLiteral(", ") + FormatFloat(QStringLiteral("#,##0.00"), AmountText(AData.Value(QStringLiteral("amount"))).toDouble(), formats));
      }
    }
    return;
  }
  if (AName == DetailPart) {
    // The details are replaced: those the items name again are kept (found by their identity), the rest
    // are deleted once the commission's item ends.
    if (helper.FContractRecordID > 0 && AData.Value(QStringLiteral("qvxml_command")).toLower() == u"reimport")
      helper.FReimportDetails = true;
    return;
  }
  if (AName == u"nwm_contractrecord_detail_item") {
    // A detail item without a current commission is skipped. This happens when its commission was
    // found stored or its item failed.
    if (helper.FContractRecordID <= 0)
      return;
    TXMLDataStore store;
    // The detail is tied to the current commission through the defaults store.
    store.Add(QStringLiteral("commissionid"), QString::number(helper.FContractRecordID));
    store.Add(QStringLiteral("commissionid--refid"), QStringLiteral("value"));
    const qint64 id = ImportData(APartHandler, AName, AData, QStringLiteral("nwmgc_commission_details_qvxml"), SourceField,
                                 IdentField, FOwner->GetText(QStringLiteral("IDS_XMLCRDETIMP")), QStringLiteral("descr"),
                                 false, &store, false);
    // The detail's id is remembered so a reimport keeps this detail when the others are deleted.
    if (id > 0)
      helper.FDetailsNamed.insert(id);
    return;
  }
  // Any other item name stops the import with an exception.
  throw Exception(QStringLiteral("Unknown XML-Import-Part item: '") + AName + QStringLiteral("'!"));
}

void TNWMCalcQVXMLImportContext::IdentityValues(TXMLImportPartHandler& APartHandler, const QString& AItemName, const QStringList& AFields,
                                                const TXMLDataStore& AData, QStringList& AValues)
{
  // Only commission items are normalised here. Detail items keep the identity values they were
  // given.
  if (AItemName != CommissionItem)
    return;
  const auto at = [&](const char* AName) {
    // The field is looked up by name without case; -1 means the item has no such identity field.
    for (int k = 0; k < AFields.size(); ++k)
      if (AFields[k].compare(QLatin1String(AName), Qt::CaseInsensitive) == 0)
        return k;
    return -1;
  };
  // A look-up value by its row's id; the text as written (in capitals) when it names none.
  const auto row = [&](const QString& AField, const QString& AText) {
    const int index = AData.IndexOf(AField);
    // A look-up is resolved only when the item has the field and its text is not blank. Otherwise,
    // or when the look-up yields no positive id, the trimmed text in capitals stands in for the
    // id.
    const QVariant id = index < 0 || AText.trimmed().isEmpty()
                            ? QVariant()
                            : GetNativeFieldValue(CommissionSchema, AField, AData, index, AItemName, IdentField, SourceField, QVariant());
    return VarToInt64Def(id, 0) > 0 ? QString::number(VarToInt64Def(id, 0)) : AText.trimmed().toUpper();
  };
  const int valdate = at("valdate");
  // The line counts as dated only when valdate is an identity field with a non-blank value.
  const bool dated = valdate >= 0 && !AValues[valdate].trimmed().isEmpty();
  // A line that names its contract itself means that contract, whatever its number says.
  const int contractAt = AData.IndexOf(QStringLiteral("contractid"));
  const QString contractText = contractAt < 0 ? QString() : AData.Value(QStringLiteral("contractid")).trimmed();
  // The named contract is resolved to its id. It stays 0 when the text is blank or names no
  // contract, and then the raw text is used in the suffix instead.
  const qint64 namedContract =
      contractText.isEmpty()
          ? 0
          : VarToInt64Def(GetNativeFieldValue(CommissionSchema, QStringLiteral("contractid"), AData, contractAt, AItemName, IdentField, SourceField, QVariant()), 0);
  QString number;
  // Both lists are walked only as far as the shorter one, so a value without a field, or a field
  // without a value, is left alone.
  for (int k = 0; k < AFields.size() && k < AValues.size(); ++k) {
    const QString name = AFields[k].toLower();
    QString& value = AValues[k];
    if (name == u"pnumber") {
      const QString written = value;
      // The number is reduced to its native form. When that form is empty, the written number is
      // kept, trimmed and in capitals.
      number = TCustomNWMCalculator::GetNativeContractNo(value);
      value = number.isEmpty() ? value.trimmed().toUpper() : number;
      if (!contractText.isEmpty()) {
        value += u'@' + (namedContract > 0 ? QString::number(namedContract) : contractText);
      } else if (!number.isEmpty()) {
        // Numbers that differ only in their separators but name two contracts ("X-11-1", "X-1-11"): the
        // contract the number names exactly is part of what the line means.
        if (const qint64 contract = LookAlikeContract(APartHandler.Session().Database(), written);
            contract > 0)
          value += u'@' + QString::number(contract);
      }
    } else if (name == u"insurercode") {
      // Comparison is without case and spacing, so " ab " and "AB" give the same identity.
      value = value.trimmed().toUpper();
    } else if (name == u"valdate") {
      value = DayText(value);
    } else if (name == u"exchangefromdate" || name == u"exchangetodate" || name == u"periodfrom" || name == u"periodto") {
      // The header's period tells the line's time only where the line gives no day of its own.
      value = dated ? QString() : DayText(value);
    } else if (name == u"amount" || name == u"amountincome") {
      // Amounts are compared to the cent after AmountText, so "12,5" and "12.50" give the same
      // identity.
      value = AmountText(value);
    } else if (name == u"commissiontypeid") {
      value = row(AFields[k], value);
    } else if (name != u"currencyid") {
      // Currency is skipped in this loop because it needs the contract's default and is set after
      // it.
      value = value.trimmed();
    }
  }
  const int currency = at("currencyid");
  // A stated currency is resolved like any other look-up. A blank one is replaced by a default, so
  // a line with no currency and a line stating that default give the same identity.
  if (currency >= 0 && currency < AValues.size()) {
    QString& value = AValues[currency];
    if (!value.trimmed().isEmpty()) {
      value = row(AFields[currency], value);
    } else {
      // None stated: the contract's currency, else the base currency, as the run books it.
      TDatabase& db = APartHandler.Session().Database();
      qint64 id = -1;
      if (!contractText.isEmpty()) {
        // A named contract gives its own currency from the contracts table. When it cannot be
        // resolved, or has no currency, id stays -1.
        if (namedContract > 0) {
          TClientSQL sql(db, QStringLiteral("nwm_products"), csaSelect);
          sql.AddField(QStringLiteral("currencyid"));
          sql.Filters().AddFilter(QStringLiteral("id"), namedContract);
          if (sql.Execute() > 0)
            id = VarToInt64Def(sql.Rows().first().value(0), -1);
        }
      } else {
        // Without a named contract, the currency comes from the number through ContractCurrency.
        // That gives -1 for a number no contract has, or one whose contracts differ in currency.
        if (number.isEmpty())
          number = TCustomNWMCalculator::GetNativeContractNo(AData.Value(QStringLiteral("pnumber")));
        id = ContractCurrency(db, number);
      }
      // When no contract currency was found, FBaseCurrency is used. When that is not positive
      // either, the value is left empty.
      if (id <= 0)
        id = GetHelper().FBaseCurrency;
      value = id > 0 ? QString::number(id) : QString();
    }
  }
}

qint64 TNWMCalcQVXMLImportContext::ContractCurrency(TDatabase& ADb, const QString& ANumber)
{
  TImportHelper& helper = GetHelper();
  // The contracts are read once per commission part, because FCurrenciesRead is reset when the
  // part begins. Both the policy number and the proposal number of each contract are indexed.
  if (!helper.FCurrenciesRead) {
    helper.FCurrenciesRead = true;
    helper.FBaseCurrency = TCurrenciesPlugin(&ADb).GetBaseCurrencyDBID();
    TClientSQL sql(ADb, QStringLiteral("nwm_products"), csaSelect);
    for (const char* field : {"pnumber", "proposalnumber", "currencyid", "id"})
      sql.AddField(QLatin1String(field));
    sql.Execute();
    for (const QVariantList& contract : sql.Rows()) {
      for (int k : {0, 1}) {
        const QString number = TCustomNWMCalculator::GetNativeContractNo(contract.value(k).toString());
        // Every written form is listed under its native number together with the contract's id.
        // LookAlikeContract later tells apart contracts whose numbers look alike.
        if (!number.isEmpty())
          helper.FNumberContracts[number].append({contract.value(k).toString().trimmed(), VarToInt64Def(contract.value(3), 0)});
      }
      qint64 currency = VarToInt64Def(contract.value(2), 0);
      if (currency <= 0)
        currency = helper.FBaseCurrency;  // a contract without currency is in the base currency
      // A set is used so a contract whose two numbers have the same native form counts only once
      // for that number.
      QSet<QString> numbers;
      for (int k : {0, 1}) {
        const QString number = TCustomNWMCalculator::GetNativeContractNo(contract.value(k).toString());
        if (!number.isEmpty())
          numbers.insert(number);
      }
      for (const QString& number : std::as_const(numbers)) {
        const auto known = helper.FNumberCurrencies.constFind(number);
        // A number keeps a currency only while every contract found under it agrees. For example,
        // contracts with currencies 3 and 5 under one number give 3 and then -1, and a third
        // contract with 3 leaves it at -1.
        helper.FNumberCurrencies.insert(number, known == helper.FNumberCurrencies.constEnd() || *known == currency ? currency : -1);
      }
    }
  }
  // An unknown number, including the empty one, gives -1.
  return helper.FNumberCurrencies.value(ANumber, -1);
}

qint64 TNWMCalcQVXMLImportContext::LookAlikeContract(TDatabase& ADb, const QString& ANumber)
{
  // Called with an empty number only to make sure the contract index has been read.
  ContractCurrency(ADb, QString());
  const QString number = TCustomNWMCalculator::GetNativeContractNo(ANumber);
  const QList<QPair<QString, qint64>> contracts = GetHelper().FNumberContracts.value(number);
  QSet<qint64> all, exact;
  for (const auto& [written, id] : contracts) {
    all.insert(id);
    if (written.compare(ANumber.trimmed(), Qt::CaseInsensitive) == 0)
      exact.insert(id);
  }
  // A contract is returned only when the native number belongs to more than one contract and
  // exactly one of them is written as the item writes it, compared trimmed and without case. For
  // "x-11-1" against "X-11-1" and "X-1-11" this picks the first. A number with a single contract
  // gives 0, so no suffix is added.
  return all.size() > 1 && exact.size() == 1 ? *exact.constBegin() : 0;
}

bool TNWMCalcQVXMLImportContext::LeaveFoundRow(TXMLImportPartHandler&, const QString& AItemName, const QString&, qint64)
{
  // A statement's line (known by its values); an item naming its own identity updates its row as any record.
  return AItemName == CommissionItem && !LastImported().IdentValues.isEmpty();
}

void TNWMCalcQVXMLImportContext::SettleStatements(TXMLImportPartHandler& APartHandler)
{
  TImportHelper& helper = GetHelper();
  TQVXMLImportSession& session = APartHandler.Session();
  TDatabase& db = session.Database();
  IMainInterface* main = FOwner->MainInterface();
  const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::Invariant();
  // The lines by id: the columns that describe a line, decide which statement it belongs to and what it means.
  const QStringList fields{QStringLiteral("id"), QStringLiteral("statementid"), QStringLiteral("pnumber"), QStringLiteral("descr"),
                           QStringLiteral("customername"), QStringLiteral("valdate"), QStringLiteral("amount"),
                           QStringLiteral("commissiontypeid"), QStringLiteral("currencyid"), QStringLiteral("recordflags"),
                           QStringLiteral("contractid"), QStringLiteral("guessedsocietyid"), QStringLiteral("societyname"),
                           QStringLiteral("decidedon"), QStringLiteral("decidedby"), QStringLiteral("periodfrom"),
                           QStringLiteral("periodto"), QStringLiteral("calcpassid"), QStringLiteral("correctsid")};
  // These indexes follow the order of fields, so a column added to one must be added to the other
  // at the same place.
  enum { fID, fStatement, fNumber, fDescr, fCustomer, fValDate, fAmount, fType, fCurrency, fFlags, fContract, fSociety, fSocietyName,
         fDecidedOn, fDecidedBy, fPeriodFrom, fPeriodTo, fPass, fCorrects };
  // Rows are sorted by id, so found lines, missing lines and the log come in id order whatever
  // order the database returns.
  const auto read = [&](const std::function<void(TDBSchemaFilters&)>& AFilter) {
    TClientSQL sql(db, Commissions, csaSelect);
    for (const QString& field : fields)
      sql.AddField(field);
    AFilter(sql.Filters());
    sql.Execute();
    QList<QVariantList> rows = sql.Rows();
    std::sort(rows.begin(), rows.end(),
              [](const QVariantList& A, const QVariantList& B) { return A.value(0).toLongLong() < B.value(0).toLongLong(); });
    return rows;
  };
  // Empty or unreadable days become MinDateTime, and any other value is cut to its day.
  const auto day = [](const QVariant& AValue) {
    const TDateTime value = VarToDateTimeDef(AValue, MinDateTime);
    return value <= MinDateTime ? MinDateTime : DateOf(value);
  };
  const auto describe = [&](const QVariantList& ALine) {
    const TDateTime valdate = day(ALine.value(fValDate));
    return FOwner->FormatText(QStringLiteral("IDS_COMDESCR"), {ALine.value(fNumber).toString(), ALine.value(fDescr).toString(),
                                                               ALine.value(fCustomer).toString(),
                                                               valdate <= MinDateTime ? QString() : DateToStr(valdate, formats)});
  };
  const auto money = [&](const QVariant& AValue) { return FormatFloat(QStringLiteral("#,##0.00"), AValue.toDouble(), formats); };
  QHash<qint64, QVariantList> statementRows;
  // Each statement is read at most once. A missing statement is cached as an empty row, so its
  // name and date come out empty.
  const auto statementRow = [&](qint64 AStatement) {
    if (!statementRows.contains(AStatement)) {
      TClientSQL sql(db, Statements, csaSelect);
      sql.AddField(QStringLiteral("filename"));
      sql.AddField(QStringLiteral("imported"));
      sql.Filters().AddFilter(QStringLiteral("id"), AStatement);
      sql.Execute();
      statementRows.insert(AStatement, sql.Rows().value(0));
    }
    return statementRows.value(AStatement);
  };
  // Lines without a statement (id 0 or less) get the fixed "no statement" text and no database
  // read.
  const auto statementName = [&](qint64 AStatement) {
    if (AStatement <= 0)
      return FOwner->GetText(QStringLiteral("IDS_COMNOSTATEMENT"));
    const QVariantList row = statementRow(AStatement);
    return FOwner->FormatText(QStringLiteral("IDS_COMSTATEMENT"),
                              {row.value(0).toString(), DateToStr(VarToDateTimeDef(row.value(1), MinDateTime), formats)});
  };
  // Lines without a group are named after the session's source, with the path removed. When there
  // is no name at all, "-" is used.
  const auto fileName = [&](const QString& AGroup) {
    const QString name = QFileInfo(AGroup.isEmpty() ? session.SourceName() : AGroup).fileName();
    return name.isEmpty() ? QStringLiteral("-") : name;
  };
  // The comparison of an incoming line with the stored ones is the chains' owner's (CommissionChain).
  CommissionChain::TFactsReader facts(db);
  // Gives the value of one differing fact for the log. The kind is shown by its description, or by
  // its id when it has none, and the currency by its code. Every other fact is shown as an amount.
  const auto factText = [&](int AFact, const CommissionChain::TFacts& ALine) {
    switch (AFact) {
    case CommissionChain::fcValDate:
      return ALine.ValueDate <= MinDateTime ? QString() : DateToStr(ALine.ValueDate, formats);
    case CommissionChain::fcKind: {
      TClientSQL sql(db, QStringLiteral("nwmgc_commissiontypes"), csaSelect);
      sql.AddField(QStringLiteral("descr"));
      sql.Filters().AddFilter(QStringLiteral("id"), ALine.Kind);
      sql.Execute();
      const QString name = sql.Rows().value(0).value(0).toString();
      return name.isEmpty() ? QString::number(ALine.Kind) : name;
    }
    case CommissionChain::fcCurrency: {
      TClientSQL sql(db, QStringLiteral("currencies"), csaSelect);
      sql.AddField(QStringLiteral("code"));
      sql.Filters().AddFilter(QStringLiteral("id"), facts.CurrencyOf(ALine));
      sql.Execute();
      return sql.Rows().value(0).value(0).toString();
    }
    default:
      return money(ALine.Amount);
    }
  };
  // These are indexed by the fact number taken from Differs, so their order must stay that of the
  // fact constants.
  const QStringList factNames{QStringLiteral("IDS_COMFACTVALDATE"), QStringLiteral("IDS_COMFACTKIND"), QStringLiteral("IDS_COMFACTAMOUNT"),
                              QStringLiteral("IDS_COMFACTCURRENCY")};

  // The counter covers every group of the part and decides at the end whether the headline is
  // singular or plural.
  int waiting = 0;  // the lines held for the clerk's decision
  for (const TImportHelper::TStatementLines& lines : std::as_const(helper.FStatements)) {
    const QString file = fileName(lines.Group);
    const QVariantList foundIDs = IdList(lines.Found);
    // The found lines are read again from the database, because their stored statement, flags and
    // decision columns decide what happens next.
    const QList<QVariantList> found =
        lines.Found.isEmpty() ? QList<QVariantList>() : read([&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("id"), foundIDs, qftIn); });
    QSet<qint64> foundSet;
    QList<qint64> stored;  // the statements of the lines found, in the order of their lines
    QList<qint64> adopted;  // lines found that belong to no statement: stored before statements were kept
    // A found line without a statement is adopted into this file's statement. The others list
    // their statements without duplicates, in order of first appearance.
    for (const QVariantList& line : found) {
      foundSet.insert(line.value(fID).toLongLong());
      const qint64 statement = VarToInt64Def(line.value(fStatement), 0);
      if (statement <= 0)
        adopted << line.value(fID).toLongLong();
      else if (!stored.contains(statement))
        stored << statement;
    }
    // The statement this file is again: every line it holds is found.
    qint64 home = 0;
    QSet<qint64> others;
    QHash<qint64, QList<QVariantList>> missing;  // of each other statement, its lines this file does not show
    for (qint64 statement : stored) {
      bool whole = true;
      for (const QVariantList& line : read([&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("statementid"), statement); }))
        if (!foundSet.contains(line.value(fID).toLongLong())) {
          whole = false;
          missing[statement] << line;
        }
      if (whole && home == 0)
        home = statement;
      else if (!whole)
        others.insert(statement);
    }
    const QVariantList addedIDs = IdList(lines.Added);
    const QList<QVariantList> added =
        lines.Added.isEmpty() ? QList<QVariantList>() : read([&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("id"), addedIDs, qftIn); });
    QList<qint64> joining = adopted;
    for (const QVariantList& line : added)
      joining << line.value(fID).toLongLong();
    // New and adopted lines join home. When the file repeats no whole statement, a new statement
    // row named after the file is inserted, and the result of that insert is used as its id.
    if (!joining.isEmpty()) {
      if (home <= 0) {
        TClientSQL insert(db, Statements, csaInsert);
        insert.AddField(QStringLiteral("filename"), file);
        insert.AddField(QStringLiteral("imported"), Now());
        home = insert.Execute();
      }
      TClientSQL join(db, Commissions, csaUpdate);
      join.AddField(QStringLiteral("statementid"), home);
      join.Filters().AddFilter(QStringLiteral("id"), IdList(joining), qftIn);
      join.Execute();
    }
    // The lines found are not imported again: counted by the statement that holds them.
    QList<QPair<QString, qint64>> foundIn;
    // Found lines are counted by the file name of the statement that holds them; lines without a
    // statement are counted under this file. Statements sharing a file name are counted together.
    for (const QVariantList& line : found) {
      const qint64 statement = VarToInt64Def(line.value(fStatement), 0);
      const QString where = statement > 0 ? statementRow(statement).value(0).toString() : file;
      auto entry = std::find_if(foundIn.begin(), foundIn.end(), [&](const QPair<QString, qint64>& A) { return A.first == where; });
      if (entry == foundIn.end())
        foundIn.append({where, 1});
      else
        ++entry->second;
    }
    for (const auto& [where, count] : std::as_const(foundIn))
      session.NoteFound(CommissionPart, where, count);
    for (const QVariantList& line : found) {
      const qint64 statement = VarToInt64Def(line.value(fStatement), 0);
      // A line the clerk decided on or edited is the clerk's: left as it is, and said so.
      if (VarToInt64Def(line.value(fFlags), 0) & TCommissionCalculator::ClerkFlag) {
        // The clerk check comes before the statement check, so a clerk's line is reported even
        // when its statement is home.
        const TDateTime on = VarToDateTimeDef(line.value(fDecidedOn), MinDateTime);
        session.Log(CommissionPart + QStringLiteral(": ") +
                    FOwner->FormatText(QStringLiteral("IDS_COMLEFTDECIDED"),
                                       {line.value(fID).toString(), describe(line), file, on <= MinDateTime ? QString() : DateToStr(on, formats),
                                        line.value(fDecidedBy).toString()}));
        continue;
      }
      // Lines another statement holds already: not imported again, named with that statement.
      if (!others.contains(statement))
        continue;
      // Only lines of partly shown statements are logged here; lines of home are silent. The text
      // shows the file's own wording when there is one, and the stored description otherwise.
      session.Log(CommissionPart + QStringLiteral(": ") +
                  FOwner->FormatText(QStringLiteral("IDS_COMREPEATED"),
                                     {lines.Incoming.value(line.value(fID).toLongLong(), describe(line)), file, line.value(fID).toString(),
                                      describe(line) + QStringLiteral(", ") + money(line.value(fAmount)), statementName(statement),
                                      line.value(fID).toString()}));
    }
    // A new line that agrees with a stored line of another statement of its insurer and contract in all but
    // one of value date, kind, amount and currency (its text aside) may repeat or correct it: it is held for
    // the clerk's decision, naming that line.
    QSet<qint64> held;
    QHash<qint64, QList<qint64>> claims;  // the open lines held against a version, by the version
    // The facts of all new lines are read in one call and looked up by id. A new line without
    // facts is skipped.
    const QList<CommissionChain::TFacts> addedFacts = facts.Read(lines.Added);
    for (const QVariantList& line : added) {
      const qint64 id = line.value(fID).toLongLong();
      // The header period remembered when the line was inserted narrows the search. A missing
      // period gives 0 and then MinDateTime.
      const QPair<double, double> period = helper.FPeriods.value(id);
      const TDateTime periodFrom = period.first > 0 ? DateOf(period.first) : MinDateTime;
      const TDateTime periodTo = period.second > 0 ? DateOf(period.second) : MinDateTime;
      const auto own = std::find_if(addedFacts.begin(), addedFacts.end(), [&](const CommissionChain::TFacts& A) { return A.ID == id; });
      if (own == addedFacts.end())
        continue;
      const CommissionChain::TFacts& lineFacts = *own;
      // A line left to be assigned by hand is looked at by the clerk as it is assigned.
      if ((lineFacts.Contract <= 0 && lineFacts.ValueDate <= MinDateTime) || (lineFacts.Flags & TCommissionCalculator::AssignByHandFlag))
        continue;
      // Versions in force, lines that wait themselves (a repeat or correction of one waits with it), and
      // lines assigned by hand of its number, whatever their contract.
      QList<CommissionChain::TCandidate> candidates;
      // A line is never held against itself, a line this file shows or adds, or a line of home.
      // Only lines CommissionChain accepts as candidates, and able to repeat or correct this one,
      // remain.
      for (const CommissionChain::TFacts& other : facts.Near(lineFacts, periodFrom, periodTo)) {
        CommissionChain::TCandidate candidate;
        if (other.ID == id || foundSet.contains(other.ID) || lines.Added.contains(other.ID) || (other.Statement > 0 && other.Statement == home) ||
            !CommissionChain::MayBeCandidate(db, other) ||
            !CommissionChain::MayRepeatOrCorrect(facts, lineFacts, other, periodFrom, periodTo, candidate))
          continue;
        candidates << candidate;
      }
      if (candidates.isEmpty())
        continue;
      // The best first: a version no other line is held against yet (two corrections of two equal lines
      // each find their own), one that does not wait itself, fewer differences, then the earliest.
      const auto versionOf = [&](const CommissionChain::TCandidate& A) { return CommissionChain::VersionInForce(db, A.Line.ID); };
      // The lines already held against a version are read once per version and cached in claims,
      // so the sort's comparator does not query the database for every comparison.
      const auto claimed = [&](const CommissionChain::TCandidate& A) {
        const qint64 version = versionOf(A);
        if (!claims.contains(version))
          claims.insert(version, CommissionChain::HeldAgainst(db, version));
        return !claims.value(version).isEmpty();
      };
      // The sort is stable, so candidates that are equal on every key keep the order in which Near
      // returned them.
      std::stable_sort(candidates.begin(), candidates.end(), [&](const CommissionChain::TCandidate& A, const CommissionChain::TCandidate& B) {
        const bool claimedA = claimed(A), claimedB = claimed(B);
        if (claimedA != claimedB)
          return !claimedA;
        if (CommissionChain::Waits(A.Line) != CommissionChain::Waits(B.Line))
          return !CommissionChain::Waits(A.Line);
        if (A.Differs.size() + int(A.TextDiffers) != B.Differs.size() + int(B.TextDiffers))
          return A.Differs.size() + int(A.TextDiffers) < B.Differs.size() + int(B.TextDiffers);
        return false;
      });
      const CommissionChain::TCandidate& best = candidates.first();
      // Reads the lines held against best's version before Hold adds this line, so before names
      // only the lines held earlier whenever Hold returns that version.
      claimed(best);
      const qint64 version = CommissionChain::Hold(db, id, best.Line.ID);
      const QList<qint64> before = claims.value(version);
      claims[version].append(id);
      held.insert(id);
      ++waiting;
      QString text;
      // A candidate that differs in no fact is reported as a possible repeat. Otherwise only the
      // first differing fact is named, with its value on both lines.
      if (best.Differs.isEmpty()) {
        text = FOwner->FormatText(QStringLiteral("IDS_COMMAYREPEAT"),
                                  {QString::number(id), describe(line), file, QString::number(best.Line.ID), statementName(best.Line.Statement),
                                   QString::number(id)});
      } else {
        const int fact = best.Differs.first();
        text = FOwner->FormatText(QStringLiteral("IDS_COMMAYCORRECTBY"),
                                  {QString::number(id), describe(line), file, FOwner->GetText(factNames[fact]), factText(fact, lineFacts),
                                   QString::number(best.Line.ID), factText(fact, best.Line), statementName(best.Line.Statement),
                                   QString::number(id)});
      }
      // It may repeat or correct a line that waits itself: it waits with it, on the version that one waits on.
      if (version != best.Line.ID && version > 0)
        text += u' ' + FOwner->FormatText(QStringLiteral("IDS_COMHELDWITH"), {QString::number(best.Line.ID), QString::number(version)});
      // The candidates that were not chosen are named, so the clerk can still pick one of them.
      QStringList further;
      for (int k = 1; k < candidates.size(); ++k)
        further << QString::number(candidates[k].Line.ID);
      if (!further.isEmpty())
        text += u' ' + FOwner->FormatText(QStringLiteral("IDS_COMALSOCANDIDATES"), {further.join(QStringLiteral(", "))});
      if (!before.isEmpty()) {
        QStringList others;
        for (qint64 other : before)
          others << QString::number(other);
        text += u' ' + FOwner->FormatText(QStringLiteral("IDS_COMALSOHELD"), {others.join(QStringLiteral(", ")), QString::number(version)});
      }
      // Every held line is logged once, with its choice and all of its notes joined into one log
      // line.
      session.Log(CommissionPart + QStringLiteral(": ") + text);
    }
    // The one new line of a file whose other lines repeat one stored statement that no longer shows some of
    // its lines may correct one of those: held too, naming them.
    if (added.size() == 1 && held.isEmpty() && others.size() == 1 && adopted.isEmpty() && stored.size() == 1) {
      const qint64 statement = *others.constBegin();
      QList<QVariantList> gone;  // of those, the versions in force
      // Of the missing lines, only those that are their own version in force and are not waiting
      // for a decision themselves can be replaced.
      for (const QVariantList& other : missing.value(statement))
        if (CommissionChain::VersionInForce(db, other.value(fID).toLongLong()) == other.value(fID).toLongLong() &&
            !(VarToInt64Def(other.value(fFlags), 0) & TCommissionCalculator::DecisionFlag))
          gone << other;
      if (!gone.isEmpty()) {
        const QVariantList& line = added.first();
        // The line is held against the first of those lines only, though all of them are named in
        // the log.
        CommissionChain::Hold(db, line.value(fID).toLongLong(), gone.first().value(fID).toLongLong());
        ++waiting;
        QStringList named;
        for (const QVariantList& other : gone)
          named << QStringLiteral("%1 ('%2', %3)").arg(other.value(fID).toString(), describe(other), money(other.value(fAmount)));
        session.Log(CommissionPart + QStringLiteral(": ") +
                    FOwner->FormatText(QStringLiteral("IDS_COMMAYREPLACE"),
                                       {line.value(fID).toString(), describe(line), money(line.value(fAmount)), file, statementName(statement),
                                        named.join(QStringLiteral(", ")), line.value(fID).toString()}));
      }
    }
  }
  // The headline appears only when at least one line was held in this part.
  if (waiting > 0)
    session.NoteHeadline(FOwner->FormatText(waiting == 1 ? QStringLiteral("IDS_COMWAITING1") : QStringLiteral("IDS_COMWAITINGN"),
                                            {QString::number(waiting)}));
  // Cleared so that a later commission part starts from no statements and no periods.
  helper.FStatements.clear();
  helper.FPeriods.clear();
}

void TNWMCalcQVXMLImportContext::ReplaceCommissionDetails()
{
  TImportHelper& helper = GetHelper();
  // Details are deleted only when the item asked for a reimport and has a commission. The flags
  // are reset in either case, so a second call at the end of the detail part deletes nothing.
  if (helper.FReimportDetails && helper.FContractRecordID > 0)
    DeleteCommissionDetails(helper.FContractRecordID, helper.FDetailsNamed);
  helper.FReimportDetails = false;
  helper.FDetailsNamed.clear();
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerEndChildPart(const QString& AName)
{
  // Only the end of a commission item settles its details.
  if (AName != u"nwm_contractrecord_item")
    return;
  TQVXMLImportSession* session = TQVXMLImportSession::Current();
  // A session still in its transaction means the item went through, so its unnamed details can be
  // replaced now.
  if (session && session->InTransaction()) {
    ReplaceCommissionDetails();
    return;
  }
  // The item failed and was rolled back: its commission is forgotten, its details are left as they were.
  TImportHelper& helper = GetHelper();
  helper.FContractRecordID = -1;
  helper.FReimportDetails = false;
  helper.FDetailsNamed.clear();
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerGetFields(const QString& APart, QStringList& AFields)
{
  // Both parts get the source and identity fields that record where each row came from.
  if (APart == CommissionPart || APart == DetailPart)
    AFields << SourceField << IdentField;
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerGetFieldCaption(const QString& AFieldName, QString& ACaption) const
{
  // Only the two added fields get captions here; every other caption is left as it was passed in.
  if (AFieldName == SourceField)
    ACaption = FOwner->GetText(QStringLiteral("IDF_qvxmlSource"));
  else if (AFieldName == IdentField)
    ACaption = FOwner->GetText(QStringLiteral("IDF_qvxmlIdent"));
}
