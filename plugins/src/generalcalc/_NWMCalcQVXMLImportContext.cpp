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
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {
const QString HelperName = QStringLiteral("ImportHelper");
const QString CommissionPart = QStringLiteral("nwm_contractrecord");
const QString DetailPart = QStringLiteral("nwm_contractrecord_detail");
const QString SourceField = QStringLiteral("nwm_contractrecord_source");
const QString IdentField = QStringLiteral("nwm_contractrecord_ident");

const QString Commissions = QStringLiteral("nwmgc_commissions");
const QString Statements = QStringLiteral("nwmgc_commission_statements");

bool Present(const TXMLDataStore& AData, const QString& AName) { return AData.IndexOf(AName) >= 0; }

QVariantList IdList(const QList<qint64>& AIDs)
{
  QVariantList ids;
  for (qint64 id : AIDs)
    ids << id;
  return ids;
}

// The values of a stored identity ("a|b|c#2"), less the fingerprint an earlier version held; empty when it
// is none made from values.
QStringList IdentityValues(const QString& AIdent)
{
  static const QRegularExpression fingerprint(QStringLiteral("^[0-9a-f]{64}$"));
  const qsizetype hash = AIdent.lastIndexOf(QLatin1Char('#'));
  if (hash < 0)
    return {};
  QStringList values = AIdent.left(hash).split(QLatin1Char('|'));
  values.removeIf([](const QString& AValue) { return fingerprint.match(AValue).hasMatch(); });
  return values;
}
}  // namespace

TNWMCalcQVXMLImportContext::TNWMCalcQVXMLImportContext(TdmCalvaneMain* AOwner, TQVXMLImportContainer& AContainer)
  : TCustomXMLImportProcessor(AOwner), FOwner(AOwner)
{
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
  AContainer.Parts() = {commissions, details};
  // A line's flags are its users' (not approved, assigned by hand): a statement imported again keeps them.
  SetFieldOptions(QStringLiteral("nwm_contractrecord_item"), QStringLiteral("recordflags"), xfoKeepExisting);
  // The customer's name parts make "customername".
  SetConsumedAttributes(QStringLiteral("nwm_contractrecord_item"),
                        {QStringLiteral("customercompanyname"), QStringLiteral("customerfirstname"), QStringLiteral("customerlastname")});
  AContainer.OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
    QVXMLImportContainerBeginPart(APart, AData);
  };
  AContainer.OnEndPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart) { QVXMLImportContainerEndPart(APart); };
  AContainer.OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                   const TXMLDataStore& AData) { QVXMLImportContainerImportData(APart, AName, AData); };
  AContainer.OnEndChildPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler&, const QString& AName) {
    QVXMLImportContainerEndChildPart(AName);
  };
  AContainer.OnGetFields = [](TQVXMLImportContainer&, const QString& APart, QStringList& AFields, bool) {
    QVXMLImportContainerGetFields(APart, AFields);
  };
  AContainer.OnGetFieldCaption = [this](TQVXMLImportContainer&, const QString&, const QString& AField, QString& ACaption) {
    QVXMLImportContainerGetFieldCaption(AField, ACaption);
  };
}

TImportHelper& TNWMCalcQVXMLImportContext::GetHelper()
{
  if (auto* helper = Context().ByNameAs<TImportHelper>(HelperName))
    return *helper;
  auto helper = std::make_unique<TImportHelper>();
  TImportHelper& result = *helper;
  Context().AddObject(HelperName, std::move(helper));
  return result;
}

void TNWMCalcQVXMLImportContext::DeleteCommissionDetails(qint64 ACommissionRecordID, const QSet<qint64>& AKeep)
{
  TClientSQL sql(TQVXMLImportSession::Current() ? TQVXMLImportSession::Current()->Database() : HostDatabaseRef(),
                 QStringLiteral("nwmgc_commission_details"), csaDelete);
  sql.Filters().AddFilter(QStringLiteral("commissionid"), ACommissionRecordID);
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
    GetHelper().FContractRecordID = -1;
    GetHelper().FTaken.clear();
    GetHelper().FStatements.clear();
    GetHelper().FIdentFields = APartHandler.IdentFields();
    // A line a user removed is not brought back by its statement imported again.
    SetRemovedStayRemoved(QStringLiteral("nwm_contractrecord_item"));
    GetHelper().FContractNamed.clear();
  }
  BeginPart(APartHandler, AData, FOwner->GetText(QStringLiteral("QVX_") + APartHandler.PartName()), true);
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler)
{
  EndPart(APartHandler);
  // Details in a part of their own, after their commission's part.
  if (APartHandler.PartName() == DetailPart)
    ReplaceCommissionDetails();
  if (APartHandler.PartName() == CommissionPart) {
    SettleStatements(APartHandler);
    // Matched as the run matches them: a line that finds no contract is kept, warned about and counted.
    TImportHelper& helper = GetHelper();
    TQVXMLImportSession& session = APartHandler.Session();
    const auto unmatched =
        FOwner->MatchImportedCommissions(helper.FTaken, session.VisibleRows(QStringLiteral("nwm_products")), session.UserLogin(),
                                         helper.FContractNamed);
    helper.FTaken.clear();
    helper.FContractNamed.clear();
    for (const auto& line : unmatched)
      APartHandler.Session().NoteUnmatched(CommissionPart, line.ID, line.Text, line.Warning);
  }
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
    TXMLDataStore store;
    if (!Present(AData, QStringLiteral("amount")))
      store.Add(QStringLiteral("amount"), AData.Value(QStringLiteral("amountincome")));
    if (!Present(AData, QStringLiteral("amountincome")))
      store.Add(QStringLiteral("amountincome"), AData.Value(QStringLiteral("amount")));
    if (!Present(AData, QStringLiteral("customername"))) {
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
    helper.FContractRecordID = APartHandler.Session().LastTaken && id > 0 ? id : -1;
    if (helper.FContractRecordID > 0) {
      helper.FTaken.append(id);
      if (Present(AData, QStringLiteral("contractid")))
        helper.FContractNamed.insert(id);
    }
    const TImportedItem& imported = LastImported();
    if (imported.Row > 0 && !imported.Removed) {
      auto lines = std::find_if(helper.FStatements.begin(), helper.FStatements.end(),
                                [&](const TImportHelper::TStatementLines& ALines) { return ALines.Group == imported.Group; });
      if (lines == helper.FStatements.end())
        lines = helper.FStatements.insert(helper.FStatements.end(), TImportHelper::TStatementLines{imported.Group, {}, {}, {}});
      if (imported.Inserted) {
        lines->Added << imported.Row;
        lines->Values.insert(imported.Row, imported.IdentValues);
      } else if (!lines->Found.contains(imported.Row)) {
        lines->Found << imported.Row;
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
    if (helper.FContractRecordID <= 0)
      return;
    TXMLDataStore store;
    store.Add(QStringLiteral("commissionid"), QString::number(helper.FContractRecordID));
    store.Add(QStringLiteral("commissionid--refid"), QStringLiteral("value"));
    const qint64 id = ImportData(APartHandler, AName, AData, QStringLiteral("nwmgc_commission_details_qvxml"), SourceField,
                                 IdentField, FOwner->GetText(QStringLiteral("IDS_XMLCRDETIMP")), QStringLiteral("descr"),
                                 false, &store, false);
    if (id > 0)
      helper.FDetailsNamed.insert(id);
    return;
  }
  throw Exception(QStringLiteral("Unknown XML-Import-Part item: '") + AName + QStringLiteral("'!"));
}

void TNWMCalcQVXMLImportContext::SettleStatements(TXMLImportPartHandler& APartHandler)
{
  TImportHelper& helper = GetHelper();
  TQVXMLImportSession& session = APartHandler.Session();
  TDatabase& db = session.Database();
  IMainInterface* main = FOwner->MainInterface();
  const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::Invariant();
  const int amountAt = int(helper.FIdentFields.indexOf(QRegularExpression(QStringLiteral("^amount$"),
                                                                          QRegularExpression::CaseInsensitiveOption)));
  // The lines by id: the columns that describe a line and decide which statement it belongs to.
  const QStringList fields{QStringLiteral("id"), QStringLiteral("statementid"), QStringLiteral("pnumber"), QStringLiteral("descr"),
                           QStringLiteral("customername"), QStringLiteral("valdate"), QStringLiteral("amount"),
                           QStringLiteral("commissiontypeid"), QStringLiteral("currencyid"), QStringLiteral("recordflags")};
  enum { fID, fStatement, fNumber, fDescr, fCustomer, fValDate, fAmount, fType, fCurrency, fFlags };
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
  const auto describe = [&](const QVariantList& ALine) {
    const TDateTime valdate = VarToDateTimeDef(ALine.value(fValDate), MinDateTime);
    return FOwner->FormatText(QStringLiteral("IDS_COMDESCR"), {ALine.value(fNumber).toString(), ALine.value(fDescr).toString(),
                                                               ALine.value(fCustomer).toString(),
                                                               valdate <= MinDateTime ? QString() : DateToStr(valdate, formats)});
  };
  const auto money = [&](const QVariant& AValue) { return FormatFloat(QStringLiteral("#,##0.00"), AValue.toDouble(), formats); };
  QHash<qint64, QString> statementNames;
  const auto statementName = [&](qint64 AStatement) {
    if (!statementNames.contains(AStatement)) {
      TClientSQL sql(db, Statements, csaSelect);
      sql.AddField(QStringLiteral("filename"));
      sql.AddField(QStringLiteral("imported"));
      sql.Filters().AddFilter(QStringLiteral("id"), AStatement);
      sql.Execute();
      const QVariantList row = sql.Rows().value(0);
      statementNames.insert(AStatement, FOwner->FormatText(QStringLiteral("IDS_COMSTATEMENT"),
                                                           {row.value(0).toString(),
                                                            DateToStr(VarToDateTimeDef(row.value(1), MinDateTime), formats)}));
    }
    return statementNames.value(AStatement);
  };
  const auto fileName = [&](const QString& AGroup) {
    const QString name = QFileInfo(AGroup.isEmpty() ? session.SourceName() : AGroup).fileName();
    return name.isEmpty() ? QStringLiteral("-") : name;
  };

  for (const TImportHelper::TStatementLines& lines : std::as_const(helper.FStatements)) {
    const QString file = fileName(lines.Group);
    const QVariantList foundIDs = IdList(lines.Found);
    const QList<QVariantList> found =
        lines.Found.isEmpty() ? QList<QVariantList>() : read([&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("id"), foundIDs, qftIn); });
    QSet<qint64> foundSet;
    QList<qint64> stored;  // the statements of the lines found, in the order of their lines
    QList<qint64> adopted;  // lines found that belong to no statement: stored before statements were kept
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
    for (qint64 statement : stored) {
      bool whole = true;
      for (const QVariantList& line : read([&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("statementid"), statement); }))
        whole = whole && foundSet.contains(line.value(fID).toLongLong());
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
    // Lines another statement holds already: not imported again, named with that statement.
    for (const QVariantList& line : found) {
      const qint64 statement = VarToInt64Def(line.value(fStatement), 0);
      if (!others.contains(statement))
        continue;
      session.Log(CommissionPart + QStringLiteral(": ") +
                  FOwner->FormatText(QStringLiteral("IDS_COMREPEATED"), {describe(line), file, line.value(fID).toString(), statementName(statement),
                                                                             line.value(fID).toString()}));
    }
    // A new line that agrees with another statement's line in all but its amount may correct it: it waits
    // for the clerk's decision.
    for (const QVariantList& line : added) {
      const qint64 id = line.value(fID).toLongLong();
      const QStringList values = lines.Values.value(id);
      const QList<QVariantList> alike = read([&](TDBSchemaFilters& AFilters) {
        for (int field : {int(fNumber), int(fValDate), int(fType), int(fCurrency)})
          AFilters.AddFilter(fields[field], line.value(field));
        AFilters.AddFilter(QStringLiteral("id"), id, qftNotEqual);
      });
      QVariantList corrected;
      for (const QVariantList& other : alike) {
        const qint64 otherID = other.value(fID).toLongLong();
        if (foundSet.contains(otherID) || lines.Added.contains(otherID) ||
            TCustomXMLImportProcessor::SameValue(*db.Catalogue().Schema(Commissions).FindField(QStringLiteral("amount")),
                                                 other.value(fAmount), line.value(fAmount)))
          continue;
        // The same statement's values but the amount: insurer, period, number, day, kind, currency.
        bool agrees = amountAt >= 0;
        if (agrees) {
          TClientSQL idents(db, QStringLiteral("nwm_importidents"), csaSelect);
          idents.AddField(QStringLiteral("ident"));
          idents.Filters().AddFilter(QStringLiteral("basetable"), Commissions);
          idents.Filters().AddFilter(QStringLiteral("recordid"), otherID);
          idents.Execute();
          agrees = false;
          for (const QVariantList& ident : idents.Rows()) {
            const QStringList stored = IdentityValues(ident.value(0).toString());
            bool same = !stored.isEmpty() && stored.size() <= values.size();
            for (int k = 0; same && k < stored.size(); ++k)
              same = k == amountAt || stored[k] == values[k];
            agrees = agrees || same;
          }
        }
        if (agrees) {
          corrected = other;
          break;
        }
      }
      if (corrected.isEmpty())
        continue;
      TClientSQL mark(db, Commissions, csaUpdate);
      mark.AddField(QStringLiteral("recordflags"), VarToInt64Def(line.value(fFlags), 0) | TCommissionCalculator::DecisionFlag);
      mark.AddField(QStringLiteral("correctsid"), corrected.value(fID));
      mark.Filters().AddFilter(QStringLiteral("id"), id);
      mark.Execute();
      const qint64 otherStatement = VarToInt64Def(corrected.value(fStatement), 0);
      session.Log(CommissionPart + QStringLiteral(": ") +
                  FOwner->FormatText(QStringLiteral("IDS_COMMAYCORRECT"),
                                     {QString::number(id), describe(line), file, money(line.value(fAmount)), corrected.value(fID).toString(),
                                      money(corrected.value(fAmount)),
                                      otherStatement > 0 ? statementName(otherStatement) : FOwner->GetText(QStringLiteral("IDS_COMNOSTATEMENT")),
                                      QString::number(id)}));
    }
  }
  helper.FStatements.clear();
}

void TNWMCalcQVXMLImportContext::ReplaceCommissionDetails()
{
  TImportHelper& helper = GetHelper();
  if (helper.FReimportDetails && helper.FContractRecordID > 0)
    DeleteCommissionDetails(helper.FContractRecordID, helper.FDetailsNamed);
  helper.FReimportDetails = false;
  helper.FDetailsNamed.clear();
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerEndChildPart(const QString& AName)
{
  if (AName != u"nwm_contractrecord_item")
    return;
  TQVXMLImportSession* session = TQVXMLImportSession::Current();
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
  if (APart == CommissionPart || APart == DetailPart)
    AFields << SourceField << IdentField;
}

void TNWMCalcQVXMLImportContext::QVXMLImportContainerGetFieldCaption(const QString& AFieldName, QString& ACaption) const
{
  if (AFieldName == SourceField)
    ACaption = FOwner->GetText(QStringLiteral("IDF_qvxmlSource"));
  else if (AFieldName == IdentField)
    ACaption = FOwner->GetText(QStringLiteral("IDF_qvxmlIdent"));
}
