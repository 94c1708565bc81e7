// Captions and value lists of the module's enumerated fields, in the host's language.
#include "_dmPluginQVNWMMain.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostGlobalTexts.h"

#include <initializer_list>

namespace {
// Separator of every list text in this file. SetFieldListData splits on it, so a list joined with
// any other separator would arrive as a single entry.
const QString CRLF = QStringLiteral("\r\n");

// "0=text of the first key", "1=..." in the order of the keys.
QString CodedList(const TCVBLang& ALang, std::initializer_list<const char*> AKeys) {
  QStringList lines;
  // Codes start at 0 and follow the key order. For example, {"acfProfit", "acfStorno",
  // "acfReserved"} gives "0=<text>\r\n1=<text>\r\n2=<text>".
  int code = 0;
  for (const char* key : AKeys) lines.append(QString::number(code++) + u'=' + ALang.Text(QLatin1String(key)));
  return lines.join(CRLF);
}

// Same as CodedList but without codes, so an entry is known only by its position in the list.
QString PlainList(const TCVBLang& ALang, std::initializer_list<const char*> AKeys) {
  QStringList lines;
  for (const char* key : AKeys) lines.append(ALang.Text(QLatin1String(key)));
  return lines.join(CRLF);
}
}  // namespace

// Fields the catalogue lacks are skipped without notice, so lists for tables missing from a
// database are simply dropped. The list text is split at CRLF into the field's value list.
void TdmPluginQVNWMMain::SetFieldListData(const QString& ASchema, const QString& AField, const QString& AList) {
  TCatalogue& catalogue = HostDatabaseRef().Catalogue();
  if (!catalogue.FieldExists(ASchema, AField)) return;
  catalogue.SetValueList(ASchema, AField, AList.split(CRLF));
}

void TdmPluginQVNWMMain::SetLanguage() {
  TPluginBaseDataModule::SetLanguage();
  siLang.SetLanguage(TCVBLang::ActiveLanguage());

  // Captions, in every language: they name the forms' rights too.
  const auto titles = [this](const QStringList& AKeys) {
    // One word list per language. Each key's text is added in all four languages, so keys
    // {contractsKey, "IDS_OVERVIEW"} give, in each language, "<contracts text> <overview text>"
    // joined by a space.
    QStringList words[4];
    for (const QString& key : AKeys)
      for (int language = 0; language < 4; ++language) words[language] << siLang.Table().Text(key, TLanguageTable::Languages[language]);
    return TLangText(words[0].join(u' '), words[1].join(u' '), words[2].join(u' '), words[3].join(u' '));
  };
  // The run mode picks which text names the contracts in the overview and due list titles.
  const QString contractsKey = FRunMode.Contains(nwmFinanceCalculations) ? QStringLiteral("IDS_CAPCONTRM") : QStringLiteral("IDS_CAPPERM");
  QVPluginFormManager.SetTitle(0, titles({contractsKey, QStringLiteral("IDS_OVERVIEW")}));
  QVPluginFormManager.SetTitle(6, titles({contractsKey, QStringLiteral("IDS_DUELIST")}));
  AdrivoPlugin.SetAddressTypeCaption(0, SellingPartnerTypeName());
  QVPluginFormManager.SetTitle(2, titles({QStringLiteral("IDS_INSCONFTITLE")}));
  // Delivery types are filled only while the CRM plugin reports itself available.
  if (CRMPlugin.IsAvailable(false))
    CRMPlugin.FillDeliveryTypesValueList(QStringLiteral("nwm_shiptypes"), QStringLiteral("deliverytype"), true);

  // Captions of the tables in record windows and grids ("cap.SCHEMA", "cap.SCHEMA.FIELD"): the module's
  // own and those of the host its forms show. A field of a contract field schema or of the contracts' view
  // of all fields without its own text takes the contracts' table's.
  TCatalogue& catalogue = HostDatabaseRef().Catalogue();
  const TLanguageTable& texts = siLang.Table();
  const QString contracts = QStringLiteral("nwm_products");
  // Only tables, field schemas and views get captions. Any other kind of schema is skipped.
  for (const TCatalogueSchema* schema : catalogue.Schemas()) {
    if (schema->Kind != TCatalogueSchema::skTable && schema->Kind != TCatalogueSchema::skFieldSchema && schema->Kind != TCatalogueSchema::skView)
      continue;
    // A schema counts as contracts when its SQL name is "nwm_products" or its name is
    // "nwm_products_allfields", ignoring case either way.
    const bool contract = schema->SqlName().compare(contracts, Qt::CaseInsensitive) == 0 ||
                          schema->Name.compare(QStringLiteral("nwm_products_allfields"), Qt::CaseInsensitive) == 0;
    const QString key = QStringLiteral("cap.") + schema->Name;
    // An empty field name sets the caption of the schema itself.
    if (texts.Contains(key)) catalogue.SetCaption(schema->Name, QString(), siLang.Text(key));
    for (const TCatalogueField& field : schema->Fields) {
      QString fieldKey = key + u'.' + field.Name;
      // For example, field "startdate" of "nwm_products_allfields" without a
      // "cap.nwm_products_allfields.startdate" text falls back to "cap.nwm_products.startdate".
      // Non-contract schemas get no fallback.
      if (!texts.Contains(fieldKey) && contract) fieldKey = QStringLiteral("cap.") + contracts + u'.' + field.Name;
      // If neither key has a text, the field keeps the caption it already had.
      if (texts.Contains(fieldKey)) catalogue.SetCaption(schema->Name, field.Name, siLang.Text(fieldKey));
    }
  }

  // Value lists.
  const auto set = [this](const char* ASchema, const char* AField, const QString& AList) {
    // Converts the Latin-1 names so the calls below can pass plain string literals.
    SetFieldListData(QLatin1String(ASchema), QLatin1String(AField), AList);
  };
  set("nwm_accounttypes", "accountfunction", CodedList(siLang, {"acfProfit", "acfStorno", "acfReserved"}));
  // The pay record types' options ("CODE=key"), which the catalogue lists in English.
  const auto keyed = [this](std::initializer_list<std::pair<int, const char*>> AEntries) {
    QStringList lines;
    for (const auto& [code, key] : AEntries) lines.append(QString::number(code) + u'=' + siLang.Text(QLatin1String(key)));
    return lines.join(CRLF);
  };
  set("nwm_payrecordtype", "handlevirt", keyed({{0, "PRT_HV_0"}, {1, "PRT_HV_1"}}));
  set("nwm_payrecordtype", "iswinbook", keyed({{1, "PRT_WB_1"}, {2, "PRT_WB_2"}, {3, "PRT_WB_3"}}));
  set("nwm_payrecordtype", "calcmfdown", keyed({{1, "PRT_MF_1"}, {2, "PRT_MF_2"}}));
  set("nwm_payrecordtype", "gouppayment", keyed({{1, "PRT_GP_1"}, {2, "PRT_GP_2"}}));

  // One list is reused for several value lists and is cleared before each refill. The three ship
  // period lists differ only in the flags passed to FillShipedPeriods.
  QStringList list;
  FillShipedPeriods(list, true, true, true);
  set("nwm_paymentmods", "shipperiodid", list.join(CRLF));
  list.clear();
  FillShipedPeriods(list, true, true, false);
  set("nwm_contractpaymodemodels", "shipperiodid", list.join(CRLF));
  list.clear();
  FillShipedPeriods(list, false, true, true);
  // The "-1" entry is appended after the periods as an extra choice, and only in this third list.
  list.append(QStringLiteral("-1=") + siLang.Text(QStringLiteral("IDS_ALLSHP")));
  set("nwm_cpmexpectedcommissons", "validshipperiodid", list.join(CRLF));

  set("nwm_cpmexpectedcommissons", "validmode", CodedList(siLang, {"VM_0", "VM_1", "VM_2"}));
  set("nwm_cpmexpectedcommissons", "repeatmode", CodedList(siLang, {"RPM_0", "RPM_1", "RPM_2", "RPM_3", "RPM_4"}));
  const QString amountModes =
      CodedList(siLang, {"amFixed", "amPercentOfPremium", "amDiffPremBefore", "amPercentDiffPremBefore", "amPercentOfPayment",
                         "amFormula", "amPremiumParts", "amPremiumPartsAcquisition", "amPremiumPartsRecurring"});
  set("nwm_cpmexpectedcommissons", "amountmode", amountModes);
  set("nwm_expectedcontractpayments", "amountmode", amountModes);

  // The list is filled only when the field schema exists. Otherwise the set calls below pass an
  // empty list text.
  list.clear();
  if (GetDBFieldSchema().SchemaExists(QStringLiteral("nwm_products_allfields")))
    FillVisibleSchemaFields(QStringLiteral("nwm_products_allfields"), list, {TDbType::DateTime});
  set("nwm_contractstates", "contractstatesetfield", list.join(CRLF));
  set("nwm_contractstates", "contractstateclearfield", list.join(CRLF));
  // The empty "=" entry goes first and is added only after the set and clear field lists were
  // stored. As a result, only the due date, due start date and age base field lists offer an empty
  // choice.
  list.prepend(QStringLiteral("="));
  set("nwm_contractstates", "contractduedatefield", list.join(CRLF));
  set("nwm_contracttypedlookupdata", "agebasecontractfield", list.join(CRLF));
  set("nwm_contracttypedproducttypes", "agebasecontractfield", list.join(CRLF));
  set("nwm_contractstates", "contractduestartdatefield", list.join(CRLF));

  const QString signModes = CodedList(siLang, {"IDS_AMSMALL", "IDS_AMSMPOS", "IDS_AMSMNEG"});
  set("nwm_stornobookingruleitems", "amountsignmode", signModes);
  set("nwm_paymentsplittertypeitems", "amountsignmode", signModes);
  set("nwm_provparticipiants", "amountsignmode", signModes);
  set("nwm_contracttypedproducttypes", "agebaseshiftmode", CodedList(siLang, {"IDS_ABSMNONE", "IDS_ABSMEOY"}));

  list.clear();
  // Code 0 takes its text from the global texts and code 1 is left out. Codes 2 to 5 come from
  // siLang and codes 6 to 21 from the global texts again. For example, code 3 gives "3=" plus
  // siLang's "IDF_contractamount3".
  list.append(QStringLiteral("0=") + GetGlobalText(QStringLiteral("IDF_contractamount")));
  for (int no = 2; no <= 5; ++no)
    list.append(QString::number(no) + u'=' + siLang.Text(QStringLiteral("IDF_contractamount%1").arg(no)));
  for (int no = 6; no <= 21; ++no)
    list.append(QString::number(no) + u'=' + GetGlobalText(QStringLiteral("IDF_contractamount%1").arg(no)));
  set("nwm_contracttypedproducttypes", "contractamounttypeno", list.join(CRLF));
  set("nwm_productpremiumcomp", "contractamounttypeno", list.join(CRLF));
  // The premium invoices' amounts are named after their amount types ("contractamount", "contractamount2", ...).
  const QString invoices = QStringLiteral("nwm_contractinvoices");
  // Walks the amount type list built above to caption the invoice amount fields. The "%s" in each
  // IDS_INVAMOUNT text is replaced by the amount's name.
  for (const QString& line : std::as_const(list)) {
    // Code "0" maps to an empty suffix, so it captions "contractamount", "contractamountgross" and
    // so on, while code 2 captions "contractamount2" and so on. section(u'=', 1) keeps everything
    // after the first '=', so a name that contains '=' stays whole.
    const QString number = line.section(u'=', 0, 0) == u"0" ? QString() : line.section(u'=', 0, 0), name = line.section(u'=', 1);
    const std::pair<const char*, QString> amounts[] = {{"contractamount", name},
                                                       {"contractamountgross", siLang.Text(QStringLiteral("IDS_INVAMOUNTGROSS")).replace(QStringLiteral("%s"), name)},
                                                       {"contractamountcom", siLang.Text(QStringLiteral("IDS_INVAMOUNTCOM")).replace(QStringLiteral("%s"), name)},
                                                       {"oldcontractamount", siLang.Text(QStringLiteral("IDS_INVAMOUNTOLD")).replace(QStringLiteral("%s"), name)}};
    for (const auto& [field, caption] : amounts)
      if (catalogue.FieldExists(invoices, QLatin1String(field) + number)) catalogue.SetCaption(invoices, QLatin1String(field) + number, caption);
  }

  set("nwm_paymentsplittertypeitems", "valdatemodifiertype", CodedList(siLang, {"pimNoInterval", "pimDay", "pimWeek", "pimMonth", "pimYear"}));
  set("nwm_paymentreasons", "cancellationtype", CodedList(siLang, {"cctNone", "cctPartially", "cctFull"}));
  const QString inputSources = CodedList(siLang, {"fpisDefault", "fpisIncommingProvision", "fpisIncommingVolumen"});
  set("nwm_contractpaymodemodelformulas", "amountcontractformulainput", inputSources);
  set("nwm_contractpaymodemodelformulas", "dvolcontractformulainput", inputSources);
  set("nwm_paymentsplittertypeitems", "amountroundingtype", CodedList(siLang, {"artNone", "artToFive", "artRoundTo"}));
  set("nwm_contracttypedproductstates", "statemode", CodedList(siLang, {"cpsmUndefined", "cpsmActive", "cpsmInactive"}));
  set("nwm_claims", "isguilty", CodedList(siLang, {"IDS_GUILTYUNK", "IDS_GUILTYYES", "IDS_GUILTYNO", "IDS_GUILTYPART"}));
  set("nwm_claimdamagedvehicles", "vehicleusagetype", CodedList(siLang, {"IDS_claimvut0", "IDS_claimvut1", "IDS_claimvut2", "IDS_claimvut3"}));
  set("nwm_claiminjuredpersons", "injurypersontype", CodedList(siLang, {"IDS_claimist0", "IDS_claimist1", "IDS_claimist2", "IDS_claimist3"}));
  set("nwm_claimdamagegoodstransportway", "transportwaystationtypid",
      CodedList(siLang, {"IDS_claimtpw0", "IDS_claimtpw1", "IDS_claimtpw2", "IDS_claimtpw3"}));
  set("nwm_contractinvoices", "contractinvoicetypeid",
      CodedList(siLang, {"citUnknown", "citFirstPremium", "citRenewalRegular", "citRenewalWAdj", "citFinalPremium", "citShareProfit",
                         "citDifferencePrem"}));
  // Whether a contract is a master contract: a yes-no flag kept as 0 or 1.
  const QString masterContract = CodedList(siLang, {"IDS_FLAGNO", "IDS_FLAGYES"});
  set("nwm_products", "ismastercontract", masterContract);
  set("nwm_products_allfields", "ismastercontract", masterContract);
  set("nwm_contracttypedproductcoveragegroup", "groupuitype", CodedList(siLang, {"gvUITable", "gvUIList"}));
  const QString coverageStates = CodedList(siLang, {"ccsNo", "ccsYes", "ccsIncuded", "ccsExcluded"});
  set("nwm_contracttypedproductscoverage", "contracttypedproductcoveragestate", coverageStates);
  set("nwm_journaltypedproductscoverage", "contracttypedproductcoveragestate", coverageStates);
  set("nwm_journaltypedproductscoverage_report", "contracttypedproductcoveragestate", coverageStates);
  set("nwm_contractstates", "contractstatustypeid", CodedList(siLang, {"cstActive", "cstInactive", "cstUnknown"}));
  set("nwm_provparticipiants", "structbookingmode", CodedList(siLang, {"sbmNone", "sbmBoth", "sbmEV", "sbmUV"}));
  set("nwm_provparticipiants", "amountmode", CodedList(siLang, {"IDS_PPAM0", "IDS_PPAM1"}));
  set("nwm_productpremiumcomp", "premiumcomptypeid",
      CodedList(siLang, {"cpctValue", "cpctDeductionPercent", "cpctDeductionFixed", "cpctFeePercent"}));
  set("nwm_productpremiumcomp", "visiblemodeid", CodedList(siLang, {"cpvmAlway", "cpvmNever", "cpvmOnlyActive"}));

  // The same three texts feed two lists: a plain one for "amountparts" and a coded one for
  // "compremiumsource", where "0=" goes with the apvNetto text, "1=" with apvGross and "2=" with
  // apvComPremium.
  const QStringList partTypes = {GetGlobalText(QStringLiteral("apvNetto")), GetGlobalText(QStringLiteral("apvGross")),
                                 GetGlobalText(QStringLiteral("apvComPremium"))};
  set("nwm_productpremiumcomp", "amountparts", partTypes.join(CRLF));
  list.clear();
  for (int code = 0; code < partTypes.size(); ++code) list.append(QString::number(code) + u'=' + partTypes[code]);
  set("nwm_productpremiumcomp", "compremiumsource", list.join(CRLF));

  // A plain list, so the occurrence types are known by position only, and both fields share it.
  const QString occurrences = PlainList(siLang, {"prtAcquisition", "prtRecurring"});
  set("nwm_payrecordtype", "occurencetypes", occurrences);
  set("nwm_productpremiumcomp", "comoccurencetypes", occurrences);
}
