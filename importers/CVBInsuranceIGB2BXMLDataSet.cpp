/*
 * Reads IGB2B XML files into four virtual tables, "commissions", "commissiondetails", "billing"
 * and "attachements", whose fields DefineVirtualTableFields lays out from the static spec arrays.
 * The version read from a file's header picks, through the band tables and BandPath, which element
 * path each value comes from and which versions are accepted at all. Commission files are read
 * contract by contract through ImportRecord or whole through ImportDocument, sharing their
 * per-file state in FCommission; billing files become a single row. Every appended row gets a row
 * source stored by record number, which detail datasets take over later.
 */
#include "importers/CVBInsuranceIGB2BXMLDataSet.h"

#include "host/dataset/XMLNodePath.h"
#include "host/rtl/Format.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/ReaderTexts.h"
#include "importers/EIGB2BException.h"
#include "importers/IGB2BVersion.h"

#include <cstring>

namespace {

// The limits at which element paths and accepted versions change; versions are always compared
// through CompareIGB2BVersion rather than with plain operators.
constexpr double V52 = 5.2;
constexpr double V53 = 5.3;
constexpr double V54 = 5.4;

// Strictly below: 5.2 itself is not below 5.2.
bool Below(double AVersion, double ALimit) { return CompareIGB2BVersion(AVersion, ALimit) < 0; }

// One field's definition; Size is 0 for the types that take no size.
struct TFieldSpec {
  const char* Name;
  TFieldType Type;
  int Size;
};

const TFieldSpec PartyFields[] = {
  {"insurercompanyname", ftString, 100}, {"insurercode", ftString, 100}, {"insureremail", ftString, 100},
  {"insureraddress", ftString, 100},     {"insurerzip", ftString, 20},   {"insurercity", ftString, 100},
  {"insurerurl", ftString, 250},         {"brokercompanyname", ftString, 100}, {"brokerregno", ftString, 100},
  {"brokeremail", ftString, 100},        {"brokeraddress", ftString, 100},     {"brokerzip", ftString, 20},
  {"brokercity", ftString, 100},         {"brokerurl", ftString, 250}};

const TFieldSpec CustomerFields[] = {
  {"customercompanyname", ftString, 250}, {"customername", ftString, 250}, {"customersurname", ftString, 250},
  {"customeraddress", ftString, 100},     {"customerzip", ftString, 20},   {"customercity", ftString, 100},
  {"customercountry", ftString, 2}};

// The commission-only exchange dates, placed between the party and the customer fields.
const TFieldSpec CommissionFields[] = {
  {"exchangefromdate", ftDate, 0}, {"exchangetodate", ftDate, 0}};

const TFieldSpec CommissionTail[] = {
  {"contractnumber", ftString, 100}, {"invoicedate", ftDate, 0},    {"periodfrom", ftDate, 0},
  {"periodto", ftDate, 0},           {"paymentinstalment", ftString, 10}, {"commtype", ftInteger, 0},
  {"commamount", ftFloat, 0},        {"currencyid", ftString, 3},   {"accountsettlement", ftString, 2},
  {"descr", ftString, 250},          {"commbaseamount", ftFloat, 0}, {"commrate", ftFloat, 0},
  {"commfactor", ftFloat, 0}};

// The statement fields without contract, date and period fields; StartCommission also uses their
// types to choose which statement values get a number check.
const TFieldSpec DetailFields[] = {
  {"commtype", ftInteger, 0},        {"commamount", ftFloat, 0},   {"currencyid", ftString, 3},
  {"accountsettlement", ftString, 2}, {"descr", ftString, 250},    {"commbaseamount", ftFloat, 0},
  {"commrate", ftFloat, 0},          {"commfactor", ftFloat, 0}};

const TFieldSpec BillingTail[] = {
  {"contractnumber", ftString, 100}, {"contractnumber_replaced", ftString, 100}, {"invoicenumber", ftString, 100},
  {"invoicedate", ftDate, 0},        {"shippingmethode", ftInteger, 0}, {"periodfrom", ftDate, 0},
  {"periodto", ftDate, 0},           {"premiumtype", ftInteger, 0},     {"premiumkind", ftInteger, 0},
  {"invoiceamount", ftFloat, 0},     {"currencyid", ftString, 3},       {"descr", ftString, 250},
  {"premiumcomm", ftFloat, 0},       {"tariffpremium", ftFloat, 0},     {"surchargeamount", ftFloat, 0},
  {"govtaxamount", ftFloat, 0}};

const TFieldSpec AttachementFields[] = {
  {"filename", ftString, 100}, {"mimetype", ftString, 100}, {"filetype", ftString, 100},
  {"fileext", ftString, 10},   {"content", ftMemo, 0}};

// A value's source per version band: below 5.2, 5.2 up to below 5.3, 5.3 and above.
struct TBandPaths {
  const char* Field;
  const char* Below52;
  const char* Below53;
  const char* From53;
};

// Paths relative to the header's insurer node; below 5.2 the address is read from streetNumber,
// from 5.2 on from street.
const TBandPaths InsurerPaths[] = {
  {"insurercompanyname", "insurerName", "insurerName", "companyName"},
  {"insurercode", "insurerCode", "insurerCode", "insurerCode"},
  {"insureremail", "email-Insurer", "insurerEmail", "insurerEmail"},
  {"insureraddress", "./insurerAddress/streetNumber", "./insurerAddress/street", "./insurerAddress/street"},
  {"insurerzip", "./insurerAddress/zip", "./insurerAddress/zip", "./insurerAddress/zip"},
  {"insurercity", "./insurerAddress/city", "./insurerAddress/city", "./insurerAddress/city"},
  {"insurerurl", "url-Insurer", "insurerURL", "insurerURL"}};

const TBandPaths BrokerPaths[] = {
  {"brokercompanyname", "brokerName", "brokerName", "companyName"},
  {"brokerregno", "registerNo", "brokerRegisterNo", "brokerRegisterNo"},
  {"brokeremail", "email-broke", "brokerEmail", "brokerEmail"},
  {"brokeraddress", "./brokerAddress/streetNumber", "./brokerAddress/street", "./brokerAddress/street"},
  {"brokerzip", "./brokerAddress/zip", "./brokerAddress/zip", "./brokerAddress/zip"},
  {"brokercity", "./brokerAddress/city", "./brokerAddress/city", "./brokerAddress/city"},
  {"brokerurl", "url-broker", "brokerURL", "brokerURL"}};

const TBandPaths StatementPaths[] = {
  {"periodfrom", "datePeriodPremFrom", "datePeriodPremFrom", "premiumPeriodFromDate"},
  {"periodto", "datePeriodPremTo", "datePeriodPremTo", "premiumPeriodToDate"},
  {"commamount", "amountComm", "amountComm", "commissionAmount"},
  {"commtype", "typeComm", "typeComm", "typeComm"},
  {"currencyid", "currency", "currency", "currency"},
  {"accountsettlement", "typeAccountSettlement", "typeAccountSettlement", "typeAccountSettlement"},
  {"descr", "lobINS", "lobINS", "lobINS"},
  {"commbaseamount", "premiumComm", "premiumComm", "premiumComm"},
  {"commrate", "commissionRate", "commissionRate", "commissionRate"},
  {"commfactor", "commissionFactor", "commissionFactor", "commissionFactor"},
  {"paymentinstalment", "typePaymentInstalment", "typePaymentInstalment", "typePaymentInstalment"}};

const char* BandPath(const TBandPaths& APaths, double AVersion)
{
  return Below(AVersion, V52) ? APaths.Below52 : Below(AVersion, V53) ? APaths.Below53 : APaths.From53;
}

// The customer alternatives, tried in this order; the first node present is used.
struct TCustomerSource {
  bool From53;
  const char* Node;
  const char* CompanyName;
  const char* FirstName;
  const char* SurName;
  const char* Address;  // followed by "street"/"streetNumber", "zip", "city", "country"
  const char* Street;
};

// Only the rows whose From53 matches the file's band are tried; for a file below 5.3 without
// ICBusiness or ICPrivatePerson children the insuredClient node is used.
const TCustomerSource CustomerSources[] = {
  {true, "ICBusiness", "companyName", nullptr, nullptr, "./locality/", "street"},
  {true, "ICPrivatePerson", nullptr, "firstname", "surname", "./locality/", "street"},
  {false, "ICBusiness", "ICBusinessName", nullptr, nullptr, "./ICBusinessLocality/", "street"},
  {false, "ICPrivatePerson", nullptr, "ICPrivatePersonFirstname", "ICPrivatePersonSurname",
   "./ICPrivatePersonLocality/", "street"},
  {false, "insuredClient", "./nameIC/company", "./nameIC/firstname", "./nameIC/surname", "./localityIC/",
   "streetNumber"}};

// Fields are added in array order, so a table's column order follows the arrays and the order of
// the calls.
void AddFields(TMemDataSet* ADataSet, const TFieldSpec* ASpecs, size_t ACount)
{
  for (size_t i = 0; i < ACount; ++i)
    ADataSet->AddField(QString::fromLatin1(ASpecs[i].Name), ASpecs[i].Type, ASpecs[i].Size);
}

// The count comes from the array type, so adding a spec needs no count to be changed.
template <size_t N>
void AddFields(TMemDataSet* ADataSet, const TFieldSpec (&ASpecs)[N])
{
  AddFields(ADataSet, ASpecs, N);
}

// Raised when the root element has no header child, and by ImportDocument for a root it does not
// know.
const QString NotIGB2B = QStringLiteral("Node commission/header not found. Looks like this is not IGB2B XML File!");

// A line's amount: an empty one would be stored as 0.00, so it is refused.
const char* const AmountField = "commamount";

// The amounts of a file, kept to the cent as the rows they become keep them; rates and factors keep any.
const char* const CentFields[] = {"commamount",  "commbaseamount", "invoiceamount",  "premiumcomm",
                                  "tariffpremium", "surchargeamount", "govtaxamount"};
// Shared by the detail-line check and SetStatementValues, so both report an empty amount with the
// same text.
QString EmptyAmount() { return ReaderText("AmountEmpty", "the amount is empty"); }

}  // namespace

TCVBInsuranceIGB2BXMLDataSet::TCVBInsuranceIGB2BXMLDataSet(const QString& AName) : TCustomOXmlFilesDataSet(AName) {}

// Answers 2 for the cent fields and -1 for any other field; "commamount" gives 2, "commrate" gives
// -1.
int TCVBInsuranceIGB2BXMLDataSet::FieldDecimals(const QString& AFieldName) const
{
  for (const char* name : CentFields)
    if (AFieldName == QLatin1String(name))
      return 2;
  return -1;
}

std::unique_ptr<TCustomFilesDataSet> TCVBInsuranceIGB2BXMLDataSet::CreateInstance()
{
  return std::make_unique<TCVBInsuranceIGB2BXMLDataSet>();
}

const TIGB2BRowSource& TCVBInsuranceIGB2BXMLDataSet::CurRowSource() const
{
  static const TIGB2BRowSource none;
  // RecNo counts from 1, so record 1 is index 0.
  const int index = RecNo() - 1;
  // Records without a stored source, RecNo 0 or beyond the vector, get a shared empty source
  // instead of an error.
  return index >= 0 && index < int(FRowSources.size()) ? FRowSources[index] : none;
}

void TCVBInsuranceIGB2BXMLDataSet::SetRowSource(TIGB2BRowSource ASource)
{
  const int index = RecNo() - 1;
  // With no current record nothing is stored.
  if (index < 0)
    return;
  if (index >= int(FRowSources.size()))
    FRowSources.resize(index + 1);
  FRowSources[index] = std::move(ASource);
}

// A detail line keeps the children that any band's statement values read.
TIGB2BRowSourceReader TCVBInsuranceIGB2BXMLDataSet::NewRowSourceReader()
{
  // Names are deduplicated with strcmp because one child name can appear in several bands, such as
  // "typeComm" in all three; the first-seen order is kept.
  std::vector<const char*> names;
  const auto add = [&](const char* AName) {
    for (const char* name : names)
      if (std::strcmp(name, AName) == 0)
        return;
    names.push_back(AName);
  };
  add("typeComm");
  for (const TBandPaths& paths : StatementPaths) {
    add(paths.Below52);
    add(paths.Below53);
    add(paths.From53);
  }
  return TIGB2BRowSourceReader(names);
}

void TCVBInsuranceIGB2BXMLDataSet::DropFileRows()
{
  // Row sources are indexed by record number, so they are dropped whenever the rows are.
  TCustomOXmlFilesDataSet::DropFileRows();
  FRowSources.clear();
}

void TCVBInsuranceIGB2BXMLDataSet::DoAfterClose()
{
  FRowSources.clear();
  TCustomOXmlFilesDataSet::DoAfterClose();
}

// The four tables' fields, in their order.
void TCVBInsuranceIGB2BXMLDataSet::DefineVirtualTableFields()
{
  // FFields caches field pointers by name; it is cleared together with the fields so that no
  // cached pointer outlives its field.
  FFields.clear();
  ClearFields();
  // Both tables start with typerec and the party fields; commissions put the exchange dates before
  // the customer fields. A table name not handled here gets no fields.
  if (FVirtualTableName == QLatin1String("commissions") || FVirtualTableName == QLatin1String("billing")) {
    AddField(QStringLiteral("typerec"), ftInteger);
    AddFields(this, PartyFields);
    if (FVirtualTableName == QLatin1String("commissions")) {
      AddFields(this, CommissionFields);
      AddFields(this, CustomerFields);
      AddFields(this, CommissionTail);
    } else {
      AddFields(this, CustomerFields);
      AddFields(this, BillingTail);
    }
  } else if (FVirtualTableName == QLatin1String("commissiondetails")) {
    AddFields(this, DetailFields);
  } else if (FVirtualTableName == QLatin1String("attachements")) {
    AddFields(this, AttachementFields);
  }
}

TField* TCVBInsuranceIGB2BXMLDataSet::Field(const char* AName)
{
  for (const auto& [name, field] : FFields)
    if (name == AName)
      return field;
  // A field the table lacks is cached as nullptr as well, so later lookups for it skip FindField
  // and SetValue simply skips it.
  TField* field = FindField(QString::fromLatin1(AName));
  FFields.emplace_back(AName, field);
  return field;
}

void TCVBInsuranceIGB2BXMLDataSet::SetValue(const QDomNode& ANode, const QString& APath, const char* AFieldName)
{
  TField* field = Field(AFieldName);
  // A missing field or a missing node leaves the field untouched, so one value list can be applied
  // to tables that lack some of its fields.
  if (!field)
    return;
  const QDomNode node = SelectXMLNode(ANode, APath);
  if (!node.isNull())
    SetFieldValue(node, field);
}

double TCVBInsuranceIGB2BXMLDataSet::ReadVersion(const QDomElement& AHeader)
{
  const QDomElement child = AHeader.firstChildElement(QStringLiteral("versionRec"));
  // The version comes from a versionRec child element when there is one, otherwise from the
  // header's versionRec attribute.
  return ParseIGB2BVersion(child.isNull() ? AHeader.attribute(QStringLiteral("versionRec")) : child.text());
}

QDomElement TCVBInsuranceIGB2BXMLDataSet::Header(const QDomElement& ARoot) const
{
  const QDomElement header = ARoot.firstChildElement(QStringLiteral("header"));
  if (header.isNull())
    throw EIGB2BException(NotIGB2B);
  return header;
}

namespace {

// The elements of a commission file that can name its period: they must come before its contracts.
int PeriodElements(const QDomElement& ARoot)
{
  // Counts header, period, exchangeDateFrom and exchangeDateTo children of the root.
  int count = 0;
  for (QDomElement child = ARoot.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const QString name = child.tagName();
    if (name == QLatin1String("header") || name == QLatin1String("period") || name == QLatin1String("exchangeDateFrom") ||
        name == QLatin1String("exchangeDateTo"))
      ++count;
  }
  return count;
}

}  // namespace

QStringList TCVBInsuranceIGB2BXMLDataSet::RecordElementNames() const
{
  // Both names are offered for reading record by record; the contract name chosen by version in
  // StartCommission decides which of them is imported.
  return {QStringLiteral("contract"), QStringLiteral("contractC")};
}

// A commission file is read one contract at a time: each contract becomes its rows as soon as it is read
// and leaves the document, so a file takes memory for its bytes, its rows and one contract.
bool TCVBInsuranceIGB2BXMLDataSet::ImportRecord(QDomDocument& ADocument, QDomElement& ARecord)
{
  const QDomElement root = ADocument.documentElement();
  // A document with any other root answers false here.
  if (root.tagName() != QLatin1String("commission"))
    return false;
  // A file whose reading failed leaves its start behind: a new document starts again.
  if (!FCommission || FCommission->Header.ownerDocument() != ADocument)
    StartCommission(root);
  // A record under the other contract name answers false and adds no rows.
  if (ARecord.tagName() != FCommission->ContractName)
    return false;
  ImportContract(ARecord, FCommission->Header, FCommission->ExchangeDates, *FCommission->Sources);
  return true;
}

void TCVBInsuranceIGB2BXMLDataSet::ImportDocument(QDomDocument& ADocument)
{
  // TEnd resets FCommission on every way out of ImportDocument, by return or by exception, so the
  // next document starts with fresh per-file state.
  struct TEnd {
    std::unique_ptr<TCommissionFile>& File;
    ~TEnd() { File.reset(); }
  } end{FCommission};
  const QDomElement root = ADocument.documentElement();
  // A commStatements root adds no rows and raises nothing.
  if (root.tagName() == QLatin1String("commission"))
    ImportCommission(root);
  else if (root.tagName() == QLatin1String("billing"))
    ImportBilling(root);
  else if (root.tagName() != QLatin1String("commStatements"))
    throw EIGB2BException(NotIGB2B);
}

void TCVBInsuranceIGB2BXMLDataSet::StartCommission(const QDomElement& ARoot)
{
  // Commission files feed only the commissions and commissiondetails tables.
  if (FVirtualTableName != QLatin1String("commissions") && FVirtualTableName != QLatin1String("commissiondetails"))
    throw EIGB2BException(QStringLiteral("Can't import type commission as type ") + FVirtualTableName);
  auto file = std::make_unique<TCommissionFile>();
  file->Header = Header(ARoot);
  FIGB2BXMLVersion = ReadVersion(file->Header);
  // Accepts versions above 0 up to and including 5.4.
  if (CompareIGB2BVersion(FIGB2BXMLVersion, 0) <= 0 || CompareIGB2BVersion(FIGB2BXMLVersion, V54) > 0)
    throw EIGB2BException(QStringLiteral("Unknown IGB2B commission file version ") +
                          FloatToStr(FIGB2BXMLVersion, FormatSettings()));
  // Example: 5.3 reads "contract" elements; 5.2 reads "contractC", since 5.2 is not above 5.2.
  file->ContractName = CompareIGB2BVersion(FIGB2BXMLVersion, V52) > 0 ? QStringLiteral("contract")
                                                                        : QStringLiteral("contractC");
  // Exchange dates are read from the root itself when it has an exchangeDateFrom child, otherwise
  // from its period child.
  file->ExchangeDates = ARoot.firstChildElement(QStringLiteral("exchangeDateFrom")).isNull()
                          ? ARoot.firstChildElement(QStringLiteral("period"))
                          : ARoot;
  // Kept so that ImportCommission can tell whether period elements were added after reading by
  // contracts began.
  file->PeriodElements = PeriodElements(ARoot);
  // The next appended row reads the header values afresh instead of copying those of an earlier
  // file.
  FHeaderRead = false;
  file->Sources = std::make_unique<TIGB2BRowSourceReader>(NewRowSourceReader());
  // Detail lines keep texts only: their typed values are checked while the document is at hand, where the
  // message can name the file and the line.
  std::vector<std::pair<const char*, const char*>> numbers;
  // Pairs every band's element name with its non-string detail field, for example "amountComm" and
  // "commissionAmount" with commamount; a name shared by all bands appears once per band.
  for (const TBandPaths& paths : StatementPaths)
    for (const TFieldSpec& def : DetailFields)
      if (def.Type != ftString && std::strcmp(def.Name, paths.Field) == 0)
        for (const char* name : {paths.Below52, paths.Below53, paths.From53})
          numbers.emplace_back(name, paths.Field);
  file->Sources->SetNumberCheck(std::move(numbers), [this](const QDomElement& AChild, const QString& AText, const QString& AField) {
    // Non-finite numbers, a blank amount and any text CheckFieldText rejects for the field's type
    // and decimals are raised naming the element they came from.
    if (IsNonFiniteNumber(AText))
      RaiseNonFinite(AChild, AText, AField);
    if (AField == QLatin1String(AmountField) && AText.trimmed().isEmpty())
      RaiseBadValue(AChild, EmptyAmount(), AField);
    for (const TFieldSpec& def : DetailFields)
      if (AField == QLatin1String(def.Name)) {
        try {
          CheckFieldText(AText, def.Type, FieldDecimals(AField));
        } catch (const EConvertError& e) {
          RaiseBadValue(AChild, e.Message(), AField);
        }
      }
  });
  FCommission = std::move(file);
}

void TCVBInsuranceIGB2BXMLDataSet::ImportCommission(const QDomElement& ARoot)
{
  // Starts the file afresh unless ImportRecord already started this document; otherwise the count
  // of period elements now must equal the count taken at the start.
  if (!FCommission || FCommission->Header.ownerDocument() != ARoot.ownerDocument()) {
    StartCommission(ARoot);
  } else if (PeriodElements(ARoot) != FCommission->PeriodElements) {
    // Read by contracts, a header or period after the first contract would have been missed.
    throw EIGB2BException(QStringLiteral("The header and the period of a commission file must come before its contracts"));
  }
  for (QDomElement contract = ARoot.firstChildElement(FCommission->ContractName); !contract.isNull();
       contract = contract.nextSiblingElement(FCommission->ContractName))
    ImportContract(contract, FCommission->Header, FCommission->ExchangeDates, *FCommission->Sources);
}

void TCVBInsuranceIGB2BXMLDataSet::ImportContract(const QDomElement& AContract, const QDomElement& AHeader,
                                                  const QDomElement& AExchangeDates, TIGB2BRowSourceReader& ASources)
{
  const double v = FIGB2BXMLVersion;
  // Below 5.2 only commStatement lines with typeLine "01" become rows; from 5.2 on the totals of
  // the statement list, or commStatementTotalOnly elements when there are no totals.
  QList<QDomNode> statements =
    SelectXMLNodes(AContract, Below(v, V52) ? QStringLiteral("commStatements/commStatement[@typeLine=\"01\"]")
                                            : QStringLiteral("commStatement/commStatementList/commStatementTotal"));
  if (statements.isEmpty() && !Below(v, V52))
    statements = SelectXMLNodes(AContract, QStringLiteral("commStatement/commStatementTotalOnly"));
  // The fix for statement lists of a broken transformation: their last statement is no statement.
  if (FBrokenXSLTImportFix && !statements.isEmpty())
    statements.removeLast();
  for (const QDomNode& statement : std::as_const(statements))
    AppendStatementRow(statement, AContract, AHeader, AExchangeDates, ASources);
}

void TCVBInsuranceIGB2BXMLDataSet::AppendStatementRow(const QDomNode& AStatement, const QDomElement& AContract,
                                                      const QDomElement& AHeader, const QDomElement& AExchangeDates,
                                                      TIGB2BRowSourceReader& ASources)
{
  const double v = FIGB2BXMLVersion;
  Append();
  // The header is read for the first row of a file only; its typerec and party values are saved
  // and copied into every later row instead of running the header paths again.
  if (!FHeaderRead) {
    SetHeaderValues(AHeader, v);
    FHeaderValues.clear();
    for (const char* name : {"typerec"})
      if (TField* field = Field(name))
        FHeaderValues.emplace_back(field, field->Value());
    for (const TFieldSpec& def : PartyFields)
      if (TField* field = Field(def.Name))
        FHeaderValues.emplace_back(field, field->Value());
    FHeaderRead = true;
  } else {
    for (const auto& [field, value] : FHeaderValues)
      field->SetValue(value);
  }
  // Paths that are missing and fields the table lacks are skipped, so detail rows simply take none
  // of these values.
  SetValue(AExchangeDates, QStringLiteral("exchangeDateFrom"), "exchangefromdate");
  SetValue(AExchangeDates, QStringLiteral("exchangeDateTo"), "exchangetodate");
  // Below 5.2 the contract number is a noContract child; from 5.2 on it is the contractNo
  // attribute.
  SetValue(AContract, Below(v, V52) ? QStringLiteral("noContract") : QStringLiteral("@contractNo"), "contractnumber");
  SetValue(AContract, Below(v, V53) ? QStringLiteral("dateInvoice") : QStringLiteral("invoiceDate"), "invoicedate");
  SetStatementValues(AStatement, v);
  SetCustomerValues(AContract, v);
  Post();
  // The row source is read after Post so that RecNo names the new row.
  SetRowSource(ASources.Read(AStatement));
}

void TCVBInsuranceIGB2BXMLDataSet::ImportBilling(const QDomElement& ARoot)
{
  if (FVirtualTableName != QLatin1String("billing"))
    throw EIGB2BException(QStringLiteral("Can't import type billing as type ") + FVirtualTableName);
  const QDomElement header = Header(ARoot);
  FIGB2BXMLVersion = ReadVersion(header);
  // Billing files are accepted from 5.2 up to and including 5.4.
  if (Below(FIGB2BXMLVersion, V52) || CompareIGB2BVersion(FIGB2BXMLVersion, V54) > 0)
    throw EIGB2BException(QStringLiteral("Unknown IGB2B billing file version ") +
                          FloatToStr(FIGB2BXMLVersion, FormatSettings()));
  // A billing file becomes one row holding its header, customer and billing values.
  Append();
  SetHeaderValues(header, FIGB2BXMLVersion);
  SetCustomerValues(ARoot, FIGB2BXMLVersion);
  SetBillingValues(ARoot, FIGB2BXMLVersion);
  Post();
  // A fresh reader is made each time, since billing keeps no per-file state.
  SetRowSource(NewRowSourceReader().Read(ARoot));
}

void TCVBInsuranceIGB2BXMLDataSet::SetTypeRec(const QDomElement& AHeader, double AVersion)
{
  TField* field = FindField(QStringLiteral("typerec"));
  if (!field)
    return;
  // Below 5.2 typeRec is an attribute; e.g. typeRec="x" or no attribute raises EConvertError and
  // fails the run.
  if (Below(AVersion, V52)) {
    // An integer conversion of the attribute: a missing or non-integer attribute fails the run.
    const QString text = AHeader.attribute(QStringLiteral("typeRec"));
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
      throw EConvertError(QStringLiteral("'%1' is not a valid integer value for field 'typerec'").arg(text));
    field->SetAsInteger(value);
    return;
  }
  // From 5.2 on a missing or non-integer typeRec child stores 0 instead of failing.
  bool ok = false;
  const int value = AHeader.firstChildElement(QStringLiteral("typeRec")).text().trimmed().toInt(&ok);
  field->SetAsInteger(ok ? value : 0);
}

void TCVBInsuranceIGB2BXMLDataSet::SetHeaderValues(const QDomElement& AHeader, double AVersion)
{
  SetTypeRec(AHeader, AVersion);
  // The insurer and broker nodes are searched anywhere below the header.
  const QDomNode insurer = SelectXMLNode(AHeader, QStringLiteral(".//insurer"));
  for (const TBandPaths& paths : InsurerPaths)
    SetValue(insurer, QString::fromLatin1(BandPath(paths, AVersion)), paths.Field);
  const QDomNode broker = SelectXMLNode(AHeader, QStringLiteral(".//broker"));
  for (const TBandPaths& paths : BrokerPaths)
    SetValue(broker, QString::fromLatin1(BandPath(paths, AVersion)), paths.Field);
}

void TCVBInsuranceIGB2BXMLDataSet::SetCustomerValues(const QDomElement& ANode, double AVersion)
{
  const bool from53 = !Below(AVersion, V53);
  // Only the sources of the file's band are tried, in array order, and the first node present
  // alone fills the customer fields.
  for (const TCustomerSource& source : CustomerSources) {
    if (source.From53 != from53)
      continue;
    const QDomElement node = ANode.firstChildElement(QString::fromLatin1(source.Node));
    if (node.isNull())
      continue;
    if (source.CompanyName)
      SetValue(node, QString::fromLatin1(source.CompanyName), "customercompanyname");
    if (source.FirstName)
      SetValue(node, QString::fromLatin1(source.FirstName), "customername");
    if (source.SurName)
      SetValue(node, QString::fromLatin1(source.SurName), "customersurname");
    const QString address = QString::fromLatin1(source.Address);
    // For example "./locality/" and "street" give "./locality/street".
    SetValue(node, address + QLatin1String(source.Street), "customeraddress");
    SetValue(node, address + QStringLiteral("zip"), "customerzip");
    SetValue(node, address + QStringLiteral("city"), "customercity");
    SetValue(node, address + QStringLiteral("country"), "customercountry");
    return;
  }
}

void TCVBInsuranceIGB2BXMLDataSet::SetStatementValues(const QDomNode& ANode, double AVersion)
{
  for (const TBandPaths& paths : StatementPaths) {
    const QString path = QString::fromLatin1(BandPath(paths, AVersion));
    SetValue(ANode, path, paths.Field);
    // An amount element that exists but is blank is refused; a missing one leaves the field unset.
    if (std::strcmp(paths.Field, AmountField) == 0) {
      const QDomNode amount = SelectXMLNode(ANode, path);
      if (!amount.isNull() && XMLNodeText(amount).trimmed().isEmpty())
        RaiseBadValue(amount, EmptyAmount(), QLatin1String(AmountField));
    }
  }
}

void TCVBInsuranceIGB2BXMLDataSet::SetStatementValues(const TIGB2BLine& ALine, double AVersion)
{
  // For detail lines kept as text: each band value found in the line is converted with the field's
  // decimals, and values the line lacks stay unset.
  QString text;
  for (const TBandPaths& paths : StatementPaths)
    if (ALine.Find(BandPath(paths, AVersion), text))
      SetFieldFromText(text, Field(paths.Field), FieldDecimals(QLatin1String(paths.Field)));
}

void TCVBInsuranceIGB2BXMLDataSet::SetBillingValues(const QDomElement& ARoot, double AVersion)
{
  SetValue(ARoot, QStringLiteral("contractNo"), "contractnumber");
  SetValue(ARoot, QStringLiteral("contractNoReplaced"), "contractnumber_replaced");
  SetValue(ARoot, QStringLiteral("invoiceNo"), "invoicenumber");
  SetValue(ARoot, QStringLiteral("invoiceDate"), "invoicedate");
  SetValue(ARoot, QStringLiteral("shippingMethod"), "shippingmethode");
  // Without an invoiceTotal the period and amounts stay unset, while the contract and invoice
  // values set above are kept.
  const QDomNode total = SelectXMLNode(ARoot, QStringLiteral("invoice/invoiceTotal"));
  if (total.isNull())
    return;
  // Billing files name their values the old way up to and including 5.2.
  const bool old = CompareIGB2BVersion(AVersion, V52) <= 0;
  SetValue(total, old ? QStringLiteral("datePeriodPremFrom") : QStringLiteral("premiumPeriodFromDate"), "periodfrom");
  SetValue(total, old ? QStringLiteral("datePeriodPremTo") : QStringLiteral("premiumPeriodToDate"), "periodto");
  SetValue(total, QStringLiteral("typePremium"), "premiumtype");
  SetValue(total, QStringLiteral("kindPremium"), "premiumkind");
  SetValue(total, QStringLiteral("currency"), "currencyid");
  SetValue(total, QStringLiteral("lobINS"), "descr");
  SetValue(total, QStringLiteral("premiumComm"), "premiumcomm");
  // For example 5.2 reads annPremTariff, while 5.3 reads tariffPremium.
  SetValue(total, old ? QStringLiteral("annPremTariff") : QStringLiteral("tariffPremium"), "tariffpremium");
  SetValue(total, QStringLiteral("instalmentSurcharge"), "surchargeamount");
  SetValue(total, old ? QStringLiteral("amountInvoice") : QStringLiteral("invoiceAmount"), "invoiceamount");
}
