/*
 * Backs the calculation-configuration form with record sets over the plugin's configuration
 * tables, linked as master and detail by hooks set up in the constructor. When a master (product
 * lines, typed products, premium models or premium components) moves, it re-reads its details.
 * Before each read, a detail's OnBeforeLoad sets its link filter from the master's focused id, and
 * OnDefaultValuesLoaded stamps new rows with that id. Each product line also gets extra-table
 * setting items, built from catalogue schemas grouped under the line's field schema. AfterShow
 * must run first, because every master hook checks FShown. SaveFormData posts pending edits, and
 * FormClose writes the form's global settings back to the data modules.
 */
#include "plugins/src/persons-ui/_frmPluginPersonsConfig.h"

#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/modules/CRMPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/NWMPluginMode.h"
#include "host/modules/IExtFuncPluginAdresses.h"
#include "host/rtl/Format.h"
#include "host/rtl/TSortedIntegerList.h"
#include "host/rtl/Variant.h"

namespace {
// Catalogue name used two ways: it is the schema that lookup-field items open, and it is the
// LookupTable value that marks a product field as such a lookup field in LoadAdvProductSettings.
const QString LookupDataSchema = QStringLiteral("nwm_contracttypedlookupdata");
// Catalogue group of extra tables that belong to one field schema; %s gets the line's dbschema, so
// dbschema "nwm_x" selects group NWM_PRFADVTBL@nwm_x, compared case-insensitively.
const QString AdvTableGroup = QStringLiteral("NWM_PRFADVTBL@%s");
// Group of extra tables offered to every product line, whatever its field schema.
const QString AdvTableGroupAll = QStringLiteral("NWM_PRFADVTBL@ALL");

// Built once, on first call, as a function-local static initialised by a lambda; Text() picks the
// German or English entry by FLanguage, and the "col." keys also decide which columns
// ColumnCaption gives a caption.
const TLanguageTable& ConfigTexts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      // Keys are plain Latin-1, while texts are read as UTF-8 so the umlauts in the German entries
      // survive.
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("frmPluginPersonsConfig", "Konfiguration Abrechnung", "Calculation configuration");
    // Tabs.
    add("tbsProducts", "Produktsparten", "Product lines");
    add("tbsStates", "Status", "States");
    add("tbsPayRecordTypes", "Buchungsarten", "Booking types");
    add("tbsAssignments", "Zuordnungen", "Assignments");
    add("tbsShipTypes", "Kontoauszüge", "Statements");
    add("tbsProductGroups", "Produktgruppen", "Product groups");
    add("tbsAccountTypes", "Kontoarten", "Account types");
    add("tbsPayModeModels", "Prämienmodelle", "Premium models");
    add("tbsFormulas", "Formeln", "Formulas");
    add("tbsCalcParameters", "Berechnungsparameter", "Calculation parameters");
    add("tbsCalculation", "Abrechnung", "Calculation");
    add("tbsPaymentReasons", "Begründung", "Reasons");
    add("tbsCalcModeGroups", "Abrechnungsarten", "Calculation modes");
    add("tbsClaims", "Schadenfälle", "Claims");
    add("tbsPayOutTypes", "Auszahlungsarten", "Payout types");
    add("tbsPremiumComponents", "Prämienkomponenten", "Premium components");
    // Groups.
    add("grpProducts", "Produktsparten", "Product lines");
    add("grpProductSpartDetails", "Details der Produktsparte", "Product line details");
    add("grpTypedProducts", "Produkte", "Products");
    add("grpTypedProductStates", "Produktestatus", "Product states");
    add("grpCoverages", "Deckungsarten", "Coverage types");
    add("grpAdvProductTypes", "Zusätzliche Produktsparten", "Further product lines");
    add("grpPaymentModelAssignment", "Zuordnung der Prämienmodelle", "Premium model assignment");
    add("grpAutoAssignment", "Automatische Spartenzuordnung", "Automatic product line assignment");
    add("grpPayTypeConditions", "Bedingungen der Zahlungsarten", "Payment type conditions");
    add("grpPayModeFormulas", "Formeln", "Formulas");
    add("grpExpectedCommissions", "Forecast", "Forecast");
    add("grpPremiumAssignments", "Zuweisung", "Assignment");
    add("grpPremiumComponents", "Prämienkomponenten", "Premium components");
    add("grpPayModeModels", "Prämienmodelle", "Premium models");
    add("grpPremiumFilter", "Produktsparten", "Product lines");
    add("cbPremiumFilter", "Nur Komponenten der gewählten Produktsparten", "Only components of the chosen product lines");
    add("grpStructAssignment", "Zuordnung für Vertriebsstruktur", "Assignment for the sales structure");
    add("grpAssignmentHandler", "Zuordnung für Händler", "Assignment for dealers");
    add("grpReportDirs", "Ablage der Kontoauszüge", "Statement folders");
    add("lblContractSaveDir", "Verzeichnis-Aufbau für Vertrags-Kontoauszüge:", "Folder structure of contract statements:");
    add("lblPersonSaveDir", "Verzeichnis-Aufbau für Personen-Kontoauszüge:", "Folder structure of person statements:");
    add("lblOutbox", "Ausgangsordner für den Versand (CRM):", "Outbox folder of deliveries (CRM):");
    add("btnOutbox", "Auswählen...", "Choose...");
    add("IDS_OUTBOXERR", "Der Ausgangsordner wurde nicht gespeichert: %s", "The outbox folder was not saved: %s");
    add("IDS_STATENODESCR", "'Bezeichnung' muss ausgefüllt werden: ein Vertragsstatus ohne Namen ist in keiner Auswahl zu erkennen. Der Status wurde nicht gespeichert.",
        "'Description' must be filled in: a contract state without a name cannot be told apart in any choice. The state was not saved.");
    add("grpBooking", "Buchungen", "Bookings");
    add("lblDefaultBookingText", "Buchungstext:", "Booking text:");
    add("grpDefaultStates", "Vorgabe Vertragsstatus", "Default contract states");
    add("lblDefaultContractStateNew", "Neue Policen:", "New contracts:");
    add("lblDefaultContractStateQuit", "Gekündigt:", "Cancelled:");
    add("grpClaimDefaults", "Vorgaben neuer Schadenfälle", "Defaults of new claims");
    add("lblInitialClaimStateID", "Status neuer Schadenfall:", "State of a new claim:");
    add("lblInitialClaimCoverTypeID", "Deckungsart neuer Schadenfall:", "Cover type of a new claim:");
    add("lblInitialClaimTypeID", "Schadenart neuer Schadenfall:", "Claim type of a new claim:");
    add("lblNoAccountSettings", "Keine Einstellungen verfügbar.", "No settings available.");
    add("IDS_ACCTYPESET", "%s-Kontoeinstellungen", "%s-Account settings");
    add("IDS_ADVProdLKD", "Auswahlfeld '%s'", "Chooser-Field '%s'");
    add("IDS_VPASSTYPE", "%s-Zuordnung", "%s-Assignment");
    add("IDS_VPASSSTRUCT", "%s-Struktur", "%s-Structure");
    add("bkdmode0", "Kontostand", "Account balance");
    add("bkdmode1", "Anteile", "Shares");
    // The claims' look-up tables.
    add("claims.nwm_claimcovertypes", "Deckungsarten", "Cover types");
    add("claims.nwm_claimtypes", "Schadenarten", "Claim types");
    add("claims.nwm_claimpaymenttypes", "Zahlungsarten", "Payment types");
    add("claims.nwm_claimpaymentreasons", "Zahlungsgründe", "Payment reasons");
    add("claims.nwm_claimstates", "Status", "States");
    add("claims.nwm_claimdamagegoodstypes", "Beschädigte Güter", "Damaged goods");
    add("claims.nwm_claimtransporttypes", "Transportarten", "Transport types");
    add("claims.nwm_ownershipstates", "Eigentumsverhältnisse", "Ownership states");
    // Columns, by field name (a grid shows the fields it has a caption for).
    add("col.descr", "Bezeichnung", "Description");
    add("col.cust_assignmentid", "Kunden-Zuordnung", "Customer assignment");
    add("col.vp_assignmentid", "Berater-Zuordnung", "Sales partner assignment");
    add("col.handler_id", "Händler", "Dealer");
    add("col.calc_module", "Abrechnungsmodul", "Calculation item");
    add("col.dbschema", "Feldansicht", "Field display");
    add("col.society_assignmentid", "Gesellschafts-Zuordnung", "Company assignment");
    add("col.producttypegroupid", "Produktgruppe", "Product group");
    add("col.bkdmode", "Kontobewertung", "Account valuation");
    add("col.currencyid", "Währung", "Currency");
    add("col.initialcontractstateid", "Status neuer Verträge", "State of new contracts");
    add("col.calc_modulecareer", "Karrieremodul", "Career item");
    add("col.calc_modulecareerneg", "Karrieremodul (negativ)", "Career item (negative)");
    add("col.handlevirt", "Verarbeitung", "Handling");
    add("col.iswinbook", "Gewinnbuchung", "Profit booking");
    add("col.usermode", "Von Hand buchbar", "Booked by hand");
    add("col.calcmfdown", "Faktor", "Factor");
    add("col.gouppayment", "Gruppenzahlung", "Group payment");
    add("col.calcshares", "Anteile berechnen", "Compute shares");
    add("col.rep_descr", "Bezeichnung im Bericht", "Report description");
    add("col.shortdescr", "Kurzbezeichnung", "Short description");
    add("col.occurencetypes", "Vorkommen", "Occurrences");
    add("col.providercode", "Gesellschafts-Code", "Provider code");
    add("col.societyid", "Gesellschaft", "Company");
    add("col.prtypeid", "Produktsparte", "Product line");
    add("col.newcontracttypedproductstateid", "Status neuer Produkte", "State of new products");
    add("col.statemode", "Statusart", "State mode");
    add("col.itemcolor", "Farbe", "Colour");
    add("col.contracttypedproductcoveragegroupid", "Deckungsgruppe", "Coverage group");
    add("col.instcount", "Anzahl", "Instances");
    add("col.contracttypedproductid", "Produkt", "Product");
    add("col.contractpaymodemodelid", "Prämienmodell", "Premium model");
    add("col.duetime", "Tage bis fällig", "Days until due");
    add("col.contractstatustypeid", "Statustyp", "State type");
    add("col.shipformat", "Format", "Format");
    add("col.deliverytype", "Zustellung", "Delivery");
    add("col.exportfmtfileext", "Dateiendung", "File extension");
    add("col.accountfunction", "Kontofunktion", "Account function");
    add("col.maxbalance", "Max. Saldo", "Max. balance");
    add("col.shipperiodid", "Abrechnungszeitraum", "Period");
    add("col.usemainsettlement", "Hauptabrechnung", "Main settlement");
    add("col.endforecastonstopdate", "Forecast bis Ablauf", "Forecast until expiry");
    add("col.payrecordtypeid", "Buchungsart", "Booking type");
    add("col.repeatmode", "Wiederholung", "Repetition");
    add("col.amountmode", "Betragsart", "Amount mode");
    add("col.commissionamount", "Provision", "Commission");
    add("col.validmode", "Gültigkeit", "Validity");
    add("col.defparamvalue", "Vorgabewert", "Default value");
    add("col.remarks", "Bemerkung", "Remarks");
    add("col.cancellationtype", "Stornoart", "Cancellation type");
    add("col.newcontractstateid", "Neuer Vertragsstatus", "New contract state");
    add("col.cancellationheight", "Stornohöhe", "Cancellation height");
    add("col.stornobookingruleid", "Stornoregel", "Cancellation rule");
    add("col.paymentsplittertypeid", "Buchungsaufteiler", "Booking splitter");
    add("col.debitclaimpmtaccountid", "Konto der Schadenzahlungen", "Account of claim payments");
    add("col.compremiumsource", "Provisionsprämie aus", "Commission premium from");
    add("col.premiumcomptypeid", "Komponententyp", "Component type");
    add("col.contractamounttypeno", "Betragsnummer", "Amount number");
    add("col.sortorder", "Reihenfolge", "Order");
    add("col.productpremiumcompid", "Prämienkomponente", "Premium component");
    add("col.contractfieldname", "Vertragsfeld", "Contract field");
    add("col.producttypeid", "Produktsparte", "Product line");
    add("col.sourcepayrecordtypeid", "Buchungsart der Quelle", "Source booking type");
    add("col.contractformulaconditionid", "Bedingung", "Condition");
    add("col.destpayrecordtypeid", "Buchungsart des Ziels", "Target booking type");
    add("col.amountcontractformulaid", "Formel Betrag", "Amount formula");
    add("col.dvolcontractformulaid", "Formel Umsatz", "Dealed volume formula");
    add("col.unitcontractformulaid", "Formel Einheiten", "Units formula");
    add("col.scorecontractformulaid", "Formel Punkte", "Score formula");
    return t;
  }();
  return table;
}

// Every record set and catalogue lookup here goes through the host's single database reference.
TDatabase& Db() { return HostDatabaseRef(); }

// The set is only created here; nothing is read until OpenOrRefresh or Open runs on it.
std::unique_ptr<TQVRecordSet> MakeRecordSet(const QString& ASchema) { return std::make_unique<TQVRecordSet>(Db(), ASchema); }

// Returns -1 both when no row is active and when the id cannot be converted, so a detail of an
// empty master gets linked on -1.
qint64 FocusedID(const TQVRecordSet& ASet) {
  const int row = ASet.ActiveRecNo();
  return row < 0 ? -1 : VarToInt64Def(ASet.Value(row, QStringLiteral("id")), -1);
}

// The filter and variable of the link field := AValue (adding them the first time).
void SetLink(TQVRecordSet& ADetail, const QString& AField, const QVariant& AValue, bool AActive = true) {
  // SetFilter creates or updates the filter on AField, which is why IndexOf on the next line can
  // rely on finding it.
  ADetail.SetFilter(AField, AValue);
  // An inactive link keeps its value in the filter, but the filter is switched off through its
  // Active flag.
  ADetail.Filters()[ADetail.Filters().IndexOf(AField)].Active = AActive;
  // Variable names match case-insensitively; the first match is updated and the function returns,
  // so a field never gets a second variable.
  for (int i = 0; i < ADetail.SchemaVariableCount(); ++i)
    if (ADetail.SchemaVariableName(i).compare(AField, Qt::CaseInsensitive) == 0) {
      // When inactive, the variable is cleared to a null QVariant rather than removed, keeping the
      // variable indexes stable.
      ADetail.SetSchemaVariable(i, AActive ? AValue : QVariant());
      return;
    }
  // Only reached on the first call for this field.
  ADetail.AddSchemaVariable(AField, AActive ? AValue : QVariant());
}

// An id written to the settings: none is -1.
qint64 IdOrNone(qint64 AID) { return AID > 0 ? AID : -1; }
}  // namespace

// ---- TAdvProductSettingItem

TAdvProductSettingItem::TAdvProductSettingItem(TDatabase& ADatabase) : FRecordSet(std::make_unique<TQVRecordSet>(ADatabase)) {}

TAdvProductSettingItem::~TAdvProductSettingItem() = default;

// The caption is set before Load; a null schema leaves the caption empty and does not touch the
// record set.
void TAdvProductSettingItem::SetSchema(const TCatalogueSchema* ASchema) {
  FSchema = ASchema;
  UpdateCaption();
  Load();
}

void TAdvProductSettingItem::UpdateCaption() {
  // Falls back to the schema's Name when it has no Caption, and is empty when there is no schema.
  FCaption = !FSchema ? QString() : FSchema->Caption.isEmpty() ? FSchema->Name : FSchema->Caption;
}

void TAdvProductSettingItem::Load() {
  if (!FSchema) return;
  FRecordSet->SetSchemaName(FSchema->Name);
  // Opens on first use and re-reads afterwards, so a second SetSchema reads again under the new
  // schema name.
  FRecordSet->Active() ? FRecordSet->Refresh() : FRecordSet->Open();
}

// ---- TAdvProductLookupFieldSettingItem

TAdvProductLookupFieldSettingItem::TAdvProductLookupFieldSettingItem(TDatabase& ADatabase, const TCatalogueSchema* AProductSchema,
                                                                     int AProductFieldIndex, qint64 AProductTypeDBID,
                                                                     const QString& ACaptionFmt)
    : TAdvProductSettingItem(ADatabase), FProductFieldIndex(AProductFieldIndex), FProductSchema(AProductSchema),
      FCaptionFmt(ACaptionFmt), FProductTypeDBID(AProductTypeDBID) {}

// Empty when there is no product schema or the index is out of range; UpdateCaption repeats the
// same guard before indexing Fields.
QString TAdvProductLookupFieldSettingItem::FieldName() const {
  return FProductSchema && FProductFieldIndex >= 0 && FProductFieldIndex < FProductSchema->Fields.size()
             ? FProductSchema->Fields[FProductFieldIndex].Name
             : QString();
}

void TAdvProductLookupFieldSettingItem::UpdateCaption() {
  QString caption = FieldName();
  if (FProductSchema && FProductFieldIndex >= 0 && FProductFieldIndex < FProductSchema->Fields.size()) {
    const TCatalogueField& field = FProductSchema->Fields[FProductFieldIndex];
    if (!field.Caption.isEmpty()) {
      caption = field.Caption;
    } else if (FProductSchema->Kind == TCatalogueSchema::skFieldSchema) {
      if (const TCatalogueSchema* base = FRecordSet->Database().Catalogue().FindSchema(FProductSchema->BaseTable))
        if (const TCatalogueField* own = base->FindField(field.Name); own && !own->Caption.isEmpty()) caption = own->Caption;
    }
  }
  // With IDS_ADVProdLKD as the format, caption "Colour" becomes "Chooser-Field 'Colour'" in
  // English.
  FCaption = Format(FCaptionFmt, {caption}, TFormatSettings::German());
}

// Builds (prtypeid = line OR prtypeid <= 0) AND contractfieldname = field, so the rows shown are
// this line's plus those shared by all lines, for this one field; clearing first keeps repeated
// loads from stacking filters.
void TAdvProductLookupFieldSettingItem::Load() {
  TDBSchemaFilters& filters = FRecordSet->Filters();
  filters.Clear();
  filters.AddFilterGroup(qfgOpen);
  filters.AddFilter(QStringLiteral("prtypeid"), FProductTypeDBID);
  filters.AddFilter(QStringLiteral("prtypeid"), 0, qftLessEqual, qflOr);
  filters.AddFilterGroup(qfgClose);
  filters.AddFilter(QStringLiteral("contractfieldname"), FieldName());
  // The variables are added on the first Load only; the line id and field index are fixed per
  // item, so later loads would give the same values.
  if (FRecordSet->SchemaVariableCount() == 0) {
    FRecordSet->AddSchemaVariable(QStringLiteral("prtypeid"), FProductTypeDBID);
    FRecordSet->AddSchemaVariable(QStringLiteral("contractfieldname"), FieldName());
  }
  // The base Load then sets the schema name and opens or refreshes the set.
  TAdvProductSettingItem::Load();
}

// ---- TfrmPluginPersonsConfig

TfrmPluginPersonsConfig::TfrmPluginPersonsConfig()
    : qvrsProducts(MakeRecordSet(QStringLiteral("nwm_producttypes"))),
      qvrsContractTypedProductTypes(MakeRecordSet(QStringLiteral("nwm_contracttypedproducttypes"))),
      qvrsContractTypedProductStates(MakeRecordSet(QStringLiteral("nwm_contracttypedproductstates"))),
      qvrsContractTypedProductTypesCoverages(MakeRecordSet(QStringLiteral("nwm_contracttypedproductcoveragetypes"))),
      qvrsAdvProductTypes(MakeRecordSet(QStringLiteral("nwm_producttypeproducts"))),
      qvrsPaymentModelAssignment(MakeRecordSet(QStringLiteral("nwm_paymentmodelassignments"))),
      qvrsContractStates(MakeRecordSet(QStringLiteral("nwm_contractstates"))),
      qvrsPayRecordTypes(MakeRecordSet(QStringLiteral("nwm_payrecordtype"))),
      qvrsShipTypes(MakeRecordSet(QStringLiteral("nwm_shiptypes"))),
      qvrsProductTypeGroups(MakeRecordSet(QStringLiteral("nwm_producttypegroups"))),
      qvrsAccountTypes(MakeRecordSet(QStringLiteral("nwm_accounttypes"))),
      qvrsPayModeModels(MakeRecordSet(QStringLiteral("nwm_contractpaymodemodels"))),
      qvrsContractPayModeModelPayTypeConditions(MakeRecordSet(QStringLiteral("nwm_contractpaymodemodelpaytypeconditions"))),
      qvrsContractPayModeModelFormulas(MakeRecordSet(QStringLiteral("nwm_contractpaymodemodelformulas"))),
      qvrsExpectedCommissions(MakeRecordSet(QStringLiteral("nwm_cpmexpectedcommissons"))),
      qvrsCalcParameterTypes(MakeRecordSet(QStringLiteral("nwm_calcparametertypes"))),
      qvrsPaymentReasons(MakeRecordSet(QStringLiteral("nwm_paymentreasons"))),
      qvrsPersonCalcModeGroups(MakeRecordSet(QStringLiteral("nwm_personcalcmodegroups"))),
      qvrsPayOutRecordTypes(MakeRecordSet(QStringLiteral("nwm_payoutrecordtype"))),
      qvrsProductPremiumComp(MakeRecordSet(QStringLiteral("nwm_productpremiumcomp"))),
      qvrsProductPremiumCompAssignements(MakeRecordSet(QStringLiteral("nwm_productpremiumcompassignments"))),
      qvrsProductPremiumCompAssignementsFull(MakeRecordSet(QStringLiteral("nwm_productpremiumcompassignments"))) {
  // One record set per claim look-up table; their captions are keyed "claims." plus the schema
  // name in ConfigTexts.
  for (const char* schema : {"nwm_claimcovertypes", "nwm_claimtypes", "nwm_claimpaymenttypes", "nwm_claimpaymentreasons", "nwm_claimstates",
                             "nwm_claimdamagegoodstypes", "nwm_claimtransporttypes", "nwm_ownershipstates"})
    FClaimLookups.push_back(MakeRecordSet(QLatin1String(schema)));
  // Uses the main data module's run mode when that module exists, otherwise the installation's
  // plugin modes.
  const TNWMPluginModeSet modes = dmPluginQVNWMMain ? dmPluginQVNWMMain->RunMode() : InstallationPluginModes();
  // Finance implies calculation: {insurance} gives finance false and calculation true, {finance}
  // gives both true, and neither gives both false.
  FFinanceEnabled = modes.Contains(nwmFinanceCalculations);
  FCalculationEnabled = FFinanceEnabled || modes.Contains(nwmInsuranceCalculations);
  // Premium components keep their own sortorder; the plain lists below are sorted by description.
  qvrsProductPremiumComp->AddOrder(QStringLiteral("sortorder"));
  // Also note that qvrsProductPremiumCompAssignements and ...Full share one schema: the first is
  // the focused component's detail, while Full is never linked and feeds the premium filter.
  for (TQVRecordSet* set : {qvrsProducts.get(), qvrsContractStates.get(), qvrsPayRecordTypes.get(), qvrsShipTypes.get(),
                            qvrsProductTypeGroups.get(), qvrsAccountTypes.get(), qvrsPayModeModels.get(), qvrsCalcParameterTypes.get(),
                            qvrsPaymentReasons.get(), qvrsPersonCalcModeGroups.get(), qvrsPayOutRecordTypes.get()})
    set->AddOrder(QStringLiteral("descr"));

  // A contract state is chosen by its name everywhere: one without is refused naming the field.
  qvrsContractStates->OnCheckRecord = [this](TQVCustomRecordSet* ASender, int ARecNo, bool& AResult, int& AWrongField, QString& AError) {
    // A description made only of whitespace counts as empty; a valid row returns early and leaves
    // AResult as the caller set it.
    if (!ASender->Value(ARecNo, QStringLiteral("descr")).toString().trimmed().isEmpty()) return;
    AResult = false;
    // The field index lets the caller point at the offending column together with the message.
    AWrongField = ASender->IndexOfField(QStringLiteral("descr"));
    AError = Text(QStringLiteral("IDS_STATENODESCR"));
  };

  // The details follow their masters: filter and variable of the link, set before each read.
  for (TQVRecordSet* set : {qvrsContractTypedProductTypes.get(), qvrsContractTypedProductStates.get()})
    set->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) { ApplyTypedProductFilter(*static_cast<TQVRecordSet*>(ASender)); };
  // Coverages and extra product types follow the focused typed product, so with none focused they
  // are read with link -1.
  qvrsContractTypedProductTypesCoverages->OnBeforeLoad = [this](TQVCustomRecordSet*) {
    SetLink(*qvrsContractTypedProductTypesCoverages, QStringLiteral("contracttypedproductid"), TypedProductID());
  };
  qvrsAdvProductTypes->OnBeforeLoad = [this](TQVCustomRecordSet*) {
    SetLink(*qvrsAdvProductTypes, QStringLiteral("contracttypedproductid"), TypedProductID());
  };
  // This link depends on the active page; see ApplyPaymentModelAssignmentFilter.
  qvrsPaymentModelAssignment->OnBeforeLoad = [this](TQVCustomRecordSet*) { ApplyPaymentModelAssignmentFilter(); };
  for (TQVRecordSet* set : {qvrsContractPayModeModelPayTypeConditions.get(), qvrsContractPayModeModelFormulas.get(), qvrsExpectedCommissions.get()})
    set->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
      // Pay-type conditions, formulas and expected commissions all hang off the focused premium
      // model.
      SetLink(*static_cast<TQVRecordSet*>(ASender), QStringLiteral("contractpaymodemodelid"), PayModeModelID());
    };
  // Components are narrowed by the product lines ticked in the premium filter; see
  // ApplyPremiumComponentFilter.
  qvrsProductPremiumComp->OnBeforeLoad = [this](TQVCustomRecordSet*) { ApplyPremiumComponentFilter(); };
  qvrsProductPremiumCompAssignements->OnBeforeLoad = [this](TQVCustomRecordSet*) {
    SetLink(*qvrsProductPremiumCompAssignements, QStringLiteral("productpremiumcompid"), PremiumComponentID());
  };
  // A new detail row belongs to the master focused now (also one posted since the details were read).
  const auto linkNewRows = [](TQVRecordSet& ADetail, const QString& AField, std::function<qint64()> AMaster) {
    // AField and AMaster are captured by value because linkNewRows' parameters end with the call;
    // AMaster runs only when a row is inserted.
    ADetail.OnDefaultValuesLoaded = [AField, AMaster](TQVCustomRecordSet* ASender, int) { ASender->SetValue(AField, AMaster()); };
  };
  linkNewRows(*qvrsContractTypedProductTypesCoverages, QStringLiteral("contracttypedproductid"), [this] { return TypedProductID(); });
  linkNewRows(*qvrsAdvProductTypes, QStringLiteral("contracttypedproductid"), [this] { return TypedProductID(); });
  for (TQVRecordSet* set : {qvrsContractPayModeModelPayTypeConditions.get(), qvrsContractPayModeModelFormulas.get(), qvrsExpectedCommissions.get()})
    linkNewRows(*set, QStringLiteral("contractpaymodemodelid"), [this] { return PayModeModelID(); });
  linkNewRows(*qvrsProductPremiumCompAssignements, QStringLiteral("productpremiumcompid"), [this] { return PremiumComponentID(); });

  // Moves of the masters read their details again.
  qvrsProducts->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    // Nothing is opened before the first AfterShow, so moves during that time must not open
    // details early.
    if (!FShown) return;
    OpenOrRefresh(*qvrsContractTypedProductTypes);
    OpenOrRefresh(*qvrsContractTypedProductStates);
    // The extra tables depend on the focused line and its dbschema, so they are rebuilt here as
    // well.
    LoadAdvProductSettings();
    // The assignment grid follows the line only on the products page; on the premium-models page
    // it follows the model instead (see the qvrsPayModeModels hook).
    if (FPage == cpProducts) OpenOrRefresh(*qvrsPaymentModelAssignment);
  };
  qvrsContractTypedProductTypes->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    if (!FShown) return;
    OpenOrRefresh(*qvrsContractTypedProductTypesCoverages);
    OpenOrRefresh(*qvrsAdvProductTypes);
  };
  qvrsPayModeModels->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    if (!FShown) return;
    OpenOrRefresh(*qvrsContractPayModeModelPayTypeConditions);
    OpenOrRefresh(*qvrsContractPayModeModelFormulas);
    OpenOrRefresh(*qvrsExpectedCommissions);
    if (FPage == cpPayModeModels) OpenOrRefresh(*qvrsPaymentModelAssignment);
  };
  qvrsProductPremiumComp->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    if (FShown) OpenOrRefresh(*qvrsProductPremiumCompAssignements);
  };
  qvrsAccountTypes->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    // Lets the UI rebuild the account panel from AccountSettingsCaption and
    // AccountSettingsVisible.
    if (OnAccountSettingsChanged) OnAccountSettingsChanged();
  };
  qvrsAccountTypes->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AFieldIndex) {
    const QString field = ASender->FieldName(AFieldIndex);
    // Only these two fields feed the panel's caption and visibility, so edits to other fields fire
    // nothing.
    if ((field == u"accountfunction" || field == u"descr") && OnAccountSettingsChanged) OnAccountSettingsChanged();
  };

  // A new line takes the first field schema offered; a change of it shows that schema's panels.
  qvrsProducts->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) {
    const QStringList schemas = ColumnChoices(QStringLiteral("nwm_producttypes"), QStringLiteral("dbschema"));
    // Choices are "name=caption", and the part before '=' is what is stored, e.g. "nwm_x=Cars"
    // stores "nwm_x"; with no choices, dbschema stays unset.
    if (!schemas.isEmpty()) ASender->SetValue(QStringLiteral("dbschema"), schemas.first().section(u'=', 0, 0));
  };
  qvrsProducts->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AFieldIndex) {
    // LoadAdvProductSettings compares against FAdvDBSchema, so only a real change of schema
    // rebuilds the panels.
    if (ASender->FieldName(AFieldIndex) == u"dbschema") LoadAdvProductSettings();
  };
  // The dealer of a line: addresses of the dealer assignment chosen on "Zuordnungen" (none: no address).
  qvrsProducts->OnLookupCustomFilter = [this](TQVCustomRecordSet* ASender, int AFieldIndex, TDBSchemaFilters& AFilters) {
    // Only the dealer look-up is narrowed; other look-ups keep their filters.
    if (ASender->FieldName(AFieldIndex) != u"handler_id") return;
    if (dmPluginQVNWMMain)
      TdmPluginQVNWMMain::AddPersonAssignmentFilter(AFilters, IdOrNone(FSettings.HandlerAssignment));
    else
      AFilters.AddFilter(QStringLiteral("id"), -1);
  };
}

TfrmPluginPersonsConfig::~TfrmPluginPersonsConfig() {
  // Panels first: their record sets' grids may still be told of the sets going.
  FAdvProductSettings.clear();
}

QString TfrmPluginPersonsConfig::Text(const QString& AKey) const { return ConfigTexts().Text(AKey, FLanguage); }

// Fields without a "col." key get an empty caption; vp_assignmentid is special-cased to name the
// selling partner type.
QString TfrmPluginPersonsConfig::ColumnCaption(const QString& AField) const {
  if (AField == u"vp_assignmentid") return VPAssignmentColumnCaption();
  const QString key = QStringLiteral("col.") + AField;
  return ConfigTexts().Contains(key) ? Text(key) : QString();
}

QString TfrmPluginPersonsConfig::StructAssignmentCaption() const {
  // With partner type name "Agent" this gives "Agent-Structure"; without the main module the
  // generic column text is used as the name.
  const QString name = dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerTypeName() : Text(QStringLiteral("col.vp_assignmentid"));
  return Format(Text(QStringLiteral("IDS_VPASSSTRUCT")), {name}, TFormatSettings::German());
}

QString TfrmPluginPersonsConfig::VPAssignmentColumnCaption() const {
  if (!dmPluginQVNWMMain) return Text(QStringLiteral("col.vp_assignmentid"));
  // With partner type name "Agent" this gives "Agent-Assignment".
  return Format(Text(QStringLiteral("IDS_VPASSTYPE")), {dmPluginQVNWMMain->SellingPartnerTypeName()}, TFormatSettings::German());
}

void TfrmPluginPersonsConfig::InitializeUIState() {
  // Every page starts visible; only the two pages below depend on the calculation flag.
  for (bool& visible : FPageVisible) visible = true;
  // The formulas are the host's own tables here, with no right of their own: the tab is always there.
  FPageVisible[cpShipTypes] = FCalculationEnabled;
  FPageVisible[cpAssignments] = FCalculationEnabled;
  // When the current page has just been hidden, the first visible page in enum order is taken;
  // only two pages can be hidden, so one is always found.
  if (!FPageVisible[FPage])
    for (int page = 0; page < cpPageCount; ++page)
      if (FPageVisible[page]) {
        FPage = TConfigPage(page);
        break;
      }
}

// The order here is the column order of the line's detail grid. Insurance only gives
// cust_assignmentid, vp_assignmentid, dbschema, society_assignmentid, producttypegroupid and
// initialcontractstateid.
QStringList TfrmPluginPersonsConfig::ProductTypeDetailFields() const {
  QStringList fields{QStringLiteral("cust_assignmentid"), QStringLiteral("vp_assignmentid")};
  if (FFinanceEnabled) fields << QStringLiteral("handler_id");
  if (FCalculationEnabled && FFinanceEnabled) fields << QStringLiteral("calc_module");
  fields << QStringLiteral("dbschema") << QStringLiteral("society_assignmentid") << QStringLiteral("producttypegroupid");
  if (FFinanceEnabled) fields << QStringLiteral("bkdmode");
  if (FCalculationEnabled && FFinanceEnabled) fields << QStringLiteral("currencyid");
  fields << QStringLiteral("initialcontractstateid");
  return fields;
}

QStringList TfrmPluginPersonsConfig::PayRecordTypeFields() const {
  // Without calculation, only the two descriptions can be edited.
  if (!FCalculationEnabled) return {QStringLiteral("descr"), QStringLiteral("rep_descr")};
  // With finance this yields 13 fields; with calculation alone it yields 9 (no iswinbook,
  // calcmfdown, gouppayment or calcshares).
  QStringList fields{QStringLiteral("descr"), QStringLiteral("calc_module"), QStringLiteral("calc_modulecareer"),
                     QStringLiteral("calc_modulecareerneg"), QStringLiteral("handlevirt")};
  if (FFinanceEnabled) fields << QStringLiteral("iswinbook");
  fields << QStringLiteral("usermode");
  if (FFinanceEnabled) fields << QStringLiteral("calcmfdown") << QStringLiteral("gouppayment") << QStringLiteral("calcshares");
  fields << QStringLiteral("rep_descr") << QStringLiteral("shortdescr") << QStringLiteral("occurencetypes");
  return fields;
}

void TfrmPluginPersonsConfig::FillCalcModuleLists() {
  // Each list starts with an entry whose id and text are empty, so a module column can be cleared.
  FProductCalcModules = {QStringLiteral("=")};
  FPayRecordCalcModules = {QStringLiteral("=")};
  FPayRecordCareerModules = {QStringLiteral("=")};
  // Without the calculation module, the lists hold only that empty entry.
  if (!dmPluginNWMCalculations) return;
  TCalcModules& modules = dmPluginNWMCalculations->CalcModules();
  for (int i = 0; i < modules.Count(); ++i) {
    TCalcModule* module = modules.Items(i);
    // Entries are "ModuleID=Title", matching the value=text form of the other choice lists.
    const QString item = module->ModuleID() + u'=' + module->Title();
    switch (module->ModuleType()) {
      // Career modules serve both the pay-record module column and the career columns; module
      // types not named in the switch appear in no list.
      case motCareer:
        FPayRecordCalcModules << item;
        FPayRecordCareerModules << item;
        break;
      case motBruttoCalculation: FPayRecordCalcModules << item; break;
      case motCalcExecutor: FProductCalcModules << item; break;
    }
  }
}

// Returns the "value=text" choices of one column, or an empty list when the column has no choice
// list of its own.
QStringList TfrmPluginPersonsConfig::ColumnChoices(const QString& ASchema, const QString& AField) const {
  // Ids of fields the catalogue gives no look-up: the rows of their table by description.
  const auto rows = [](const QString& ATable, const QString& AText) {
    QStringList choices;
    // A fresh set is opened on each call, so the choices show the table as it is right now.
    TQVRecordSet set(Db(), ATable);
    set.SetSelectFields({AText});
    set.AddOrder(AText);
    set.Open();
    for (int row = 0; row < set.RecordCount(); ++row)
      choices << VarToStr(set.Value(row, QStringLiteral("id"))) + u'=' + VarToStr(set.Value(row, AText));
    return choices;
  };
  // The contract formulas and conditions a premium model's rows name (the catalogue gives them no look-up).
  if (ASchema.startsWith(u"nwm_contractpaymodemodel") || ASchema == u"nwm_cpmexpectedcommissons") {
    // endsWith covers the amount, volume, unit and score formula columns in one test.
    if (AField.endsWith(u"contractformulaid")) return rows(QStringLiteral("nwm_contractformulas"), QStringLiteral("descr"));
    if (AField == u"contractformulaconditionid") return rows(QStringLiteral("nwm_contractformulaconditions"), QStringLiteral("descr"));
  }
  // Tested before any schema check, so a dbschema column gets this list whichever table it belongs
  // to.
  if (AField == u"dbschema") {
    QStringList schemas, names;
    // Offers only field schemas of group NWM_PRF.
    for (const TCatalogueSchema* schema : Db().Catalogue().Schemas())
      if (schema->Kind == TCatalogueSchema::skFieldSchema && schema->Group == u"NWM_PRF") {
        // The caption the module set for the language.
        const QString caption = Db().Catalogue().Caption(schema->Name, QString());
        schemas << schema->Name + u'=' + (caption.isEmpty() ? schema->Name : caption);
        names << schema->Name;
      }
    // A line's stored schema that is no such field schema (the contracts table itself, an imported name)
    // is offered too, so that the line shows what it holds.
    TQVRecordSet stored(Db(), QStringLiteral("nwm_producttypes"));
    stored.SetSelectFields({QStringLiteral("dbschema")});
    stored.Open();
    for (int row = 0; row < stored.RecordCount(); ++row) {
      const QString name = VarToStr(stored.Value(row, QStringLiteral("dbschema")));
      // Skips empty names and names already listed, so each schema appears once.
      if (name.isEmpty() || names.contains(name)) continue;
      names << name;
      // A name the catalogue does not know shows itself as its caption.
      const QString caption = Db().Catalogue().FindSchema(name) ? Db().Catalogue().Caption(name, QString()) : QString();
      schemas << name + u'=' + (caption.isEmpty() ? name : caption);
    }
    return schemas;
  }
  if (ASchema == u"nwm_producttypes") {
    if (AField == u"calc_module") return FProductCalcModules;
    // The stored account valuation is 0 or 1, shown as "Account balance" or "Shares".
    if (AField == u"bkdmode") return {QStringLiteral("0=") + Text(QStringLiteral("bkdmode0")), QStringLiteral("1=") + Text(QStringLiteral("bkdmode1"))};
    if (AField == u"cust_assignmentid" || AField == u"vp_assignmentid" || AField == u"society_assignmentid")
      return rows(QStringLiteral("adr_assignments"), QStringLiteral("descr"));
    // The new-contract state is chosen from the contract states by description.
    if (AField == u"initialcontractstateid") return rows(QStringLiteral("nwm_contractstates"), QStringLiteral("descr"));
    if (AField == u"currencyid") return rows(QStringLiteral("currencies"), QStringLiteral("name"));
  }
  if (ASchema == u"nwm_payrecordtype") {
    if (AField == u"calc_module") return FPayRecordCalcModules;
    if (AField == u"calc_modulecareer" || AField == u"calc_modulecareerneg") return FPayRecordCareerModules;
  }
  // All other columns have no choice list here.
  return {};
}

void TfrmPluginPersonsConfig::OpenOrRefresh(TQVRecordSet& ARecordSet) const {
  // Opens a set the first time and re-reads it afterwards, so callers need not track whether a set
  // is already open.
  ARecordSet.Active() ? ARecordSet.Refresh() : ARecordSet.Open();
}

void TfrmPluginPersonsConfig::ReadSettings() {
  // Settings of a missing module keep whatever FSettings held before.
  if (dmPluginQVNWMMain) {
    FSettings.StructAssignment = IdOrNone(dmPluginQVNWMMain->SellingPartnerAssignmentDBID());
    FSettings.HandlerAssignment = IdOrNone(dmPluginQVNWMMain->HandlerAssignmentDBID());
    FSettings.ContractSaveDir = dmPluginQVNWMMain->ContractReportSavePath();
    FSettings.PersonSaveDir = dmPluginQVNWMMain->PersonReportSavePath();
    // The outbox folder is read only when the host has a global settings store.
    if (TSettingsStore* settings = HostGlobalSettings())
      FSettings.OutboxFolder = TCRMPlugin::OutboxFolder(*settings);
    FSettings.DefaultBookingText = dmPluginQVNWMMain->DefaultBookingText();
    FSettings.DefaultContractStateNew = IdOrNone(dmPluginQVNWMMain->DefaultContractStateNew());
    FSettings.DefaultContractStateQuit = IdOrNone(dmPluginQVNWMMain->DefaultContractStateQuit());
  }
  if (dmPluginNWMCalculations) {
    FSettings.InitialClaimStateID = IdOrNone(dmPluginNWMCalculations->InitialClaimStateID());
    FSettings.InitialClaimCoverTypeID = IdOrNone(dmPluginNWMCalculations->InitialClaimCoverTypeID());
    FSettings.InitialClaimTypeID = IdOrNone(dmPluginNWMCalculations->InitialClaimTypeID());
  }
  // Snapshot of the values as read; FormClose compares with it to detect an outbox change and
  // restores from it on failure.
  FStoredSettings = FSettings;
}

void TfrmPluginPersonsConfig::AfterShow(bool AFirst) {
  // Script value lists and calc-module choices are refreshed on every show, not just the first.
  if (dmPluginNWMCalculations) dmPluginNWMCalculations->FillSystemScriptValueListData();
  if (FCalculationEnabled) FillCalcModuleLists();
  if (AFirst || !FShown) {
    // The settings are read once: later shows keep what the user changed until the form closes.
    ReadSettings();
    // FShown is set before any set opens so the master hooks already run; masters open before
    // their details, so each detail's OnBeforeLoad finds a focused master id.
    FShown = true;
    for (TQVRecordSet* set : {qvrsProducts.get(), qvrsContractStates.get(), qvrsPayRecordTypes.get(), qvrsShipTypes.get(),
                              qvrsProductTypeGroups.get(), qvrsAccountTypes.get(), qvrsPayModeModels.get(), qvrsCalcParameterTypes.get(),
                              qvrsPaymentReasons.get(), qvrsPersonCalcModeGroups.get(), qvrsPayOutRecordTypes.get(),
                              qvrsProductPremiumCompAssignementsFull.get()})
      OpenOrRefresh(*set);
    // The claim look-ups have no master and are opened with the plain lists.
    for (const auto& set : FClaimLookups) OpenOrRefresh(*set);
    // These are the details; they open after their masters so each reads with a real link.
    for (TQVRecordSet* set : {qvrsContractTypedProductTypes.get(), qvrsContractTypedProductStates.get(),
                              qvrsContractTypedProductTypesCoverages.get(), qvrsAdvProductTypes.get(), qvrsPaymentModelAssignment.get(),
                              qvrsContractPayModeModelPayTypeConditions.get(), qvrsContractPayModeModelFormulas.get(),
                              qvrsExpectedCommissions.get(), qvrsProductPremiumComp.get(), qvrsProductPremiumCompAssignements.get()})
      OpenOrRefresh(*set);
    // Runs once the product lines are open, because it reads the focused line's id and dbschema.
    LoadAdvProductSettings();
  } else {
    // Later shows leave sets being edited alone and only let browsing sets check for a refresh.
    for (TQVRecordSet* set : {qvrsProducts.get(), qvrsContractStates.get(), qvrsPayRecordTypes.get(), qvrsShipTypes.get(),
                              qvrsAccountTypes.get(), qvrsCalcParameterTypes.get()})
      if (set->State() == rsBrowse) set->CheckForRefresh();
  }
  // The account panel is updated after every show.
  if (OnAccountSettingsChanged) OnAccountSettingsChanged();
}

void TfrmPluginPersonsConfig::SetPage(TConfigPage APage) {
  // The page is stored even before the first show, because InitializeUIState and the filters read
  // FPage.
  FPage = APage;
  if (!FShown) return;
  switch (APage) {
    case cpProducts:
    // The assignment link depends on the page, so it is read again on both pages that show it.
    case cpPayModeModels: OpenOrRefresh(*qvrsPaymentModelAssignment); break;
    case cpPremiumComponents:
      // Pending product-line edits are posted first, because the related-premium lookup reads
      // qvrsProducts.
      if (qvrsProducts->State() != rsBrowse) qvrsProducts->Post();
      // Lets the unlinked assignment set pick up changes before the component filter uses it.
      qvrsProductPremiumCompAssignementsFull->CheckForRefresh();
      OpenOrRefresh(*qvrsProductPremiumComp);
      break;
    default: break;
  }
}

void TfrmPluginPersonsConfig::SaveFormData() {
  std::vector<TQVRecordSet*> sets{qvrsProducts.get(), qvrsContractTypedProductTypes.get(), qvrsContractTypedProductStates.get(),
                                  qvrsContractTypedProductTypesCoverages.get(), qvrsAdvProductTypes.get(), qvrsPaymentModelAssignment.get(),
                                  qvrsContractStates.get(), qvrsPayRecordTypes.get(), qvrsShipTypes.get(), qvrsProductTypeGroups.get(),
                                  qvrsAccountTypes.get(), qvrsPayModeModels.get(), qvrsContractPayModeModelPayTypeConditions.get(),
                                  qvrsContractPayModeModelFormulas.get(), qvrsExpectedCommissions.get(), qvrsCalcParameterTypes.get(),
                                  qvrsPaymentReasons.get(), qvrsPersonCalcModeGroups.get(), qvrsPayOutRecordTypes.get(),
                                  qvrsProductPremiumComp.get(), qvrsProductPremiumCompAssignements.get()};
  // Masters come before their details in the list, with the claim look-ups and the extra tables
  // last.
  for (const auto& set : FClaimLookups) sets.push_back(set.get());
  for (const auto& item : FAdvProductSettings) sets.push_back(&item->RecordSet());
  // Only sets in edit or insert state are posted; browsing sets are left untouched.
  for (TQVRecordSet* set : sets)
    if (set->State() == rsEdit || set->State() == rsInsert) set->Post();
}

void TfrmPluginPersonsConfig::FormClose() {
  // When the form was never shown, FSettings was never read, so nothing is written.
  if (!FShown) return;
  if (dmPluginQVNWMMain) {
    // An emptied assignment is -1; the structure is built again only when its assignment changed.
    dmPluginQVNWMMain->SetSellingPartnerAssignmentDBID(IdOrNone(FSettings.StructAssignment));
    dmPluginQVNWMMain->SetHandlerAssignmentDBID(IdOrNone(FSettings.HandlerAssignment));
    dmPluginQVNWMMain->SetContractReportSavePath(FSettings.ContractSaveDir);
    dmPluginQVNWMMain->SetPersonReportSavePath(FSettings.PersonSaveDir);
    // A folder that cannot be made is named, and the one set before stays.
    if (TSettingsStore* settings = HostGlobalSettings(); settings && FSettings.OutboxFolder != FStoredSettings.OutboxFolder) {
      try {
        TCRMPlugin::SetOutboxFolder(*settings, FSettings.OutboxFolder);
      } catch (const Exception& e) {
        // The old value is restored so the snapshot taken at the end still matches the folder that
        // is in force.
        FSettings.OutboxFolder = FStoredSettings.OutboxFolder;
        if (IMainInterface* main = HostMainInterface())
          main->Messages()->ShowMessage(mtError, Text(QStringLiteral("IDS_OUTBOXERR")).replace(QStringLiteral("%s"), e.Message()));
      }
    }
    dmPluginQVNWMMain->SetDefaultBookingText(FSettings.DefaultBookingText);
    dmPluginQVNWMMain->SetDefaultContractStateNew(IdOrNone(FSettings.DefaultContractStateNew));
    dmPluginQVNWMMain->SetDefaultContractStateQuit(IdOrNone(FSettings.DefaultContractStateQuit));
  }
  if (dmPluginNWMCalculations) {
    dmPluginNWMCalculations->SetInitialClaimStateID(IdOrNone(FSettings.InitialClaimStateID));
    dmPluginNWMCalculations->SetInitialClaimCoverTypeID(IdOrNone(FSettings.InitialClaimCoverTypeID));
    dmPluginNWMCalculations->SetInitialClaimTypeID(IdOrNone(FSettings.InitialClaimTypeID));
    // Product settings are reloaded only after the claim defaults have been written.
    dmPluginNWMCalculations->LoadProductSettings(true);
  }
  // The new snapshot lets the next close detect further outbox changes.
  FStoredSettings = FSettings;
}

// Each of these returns -1 when its master has no active row.
qint64 TfrmPluginPersonsConfig::ProductTypeID() const { return FocusedID(*qvrsProducts); }
qint64 TfrmPluginPersonsConfig::TypedProductID() const { return FocusedID(*qvrsContractTypedProductTypes); }
qint64 TfrmPluginPersonsConfig::PayModeModelID() const { return FocusedID(*qvrsPayModeModels); }
qint64 TfrmPluginPersonsConfig::PremiumComponentID() const { return FocusedID(*qvrsProductPremiumComp); }

void TfrmPluginPersonsConfig::ApplyTypedProductFilter(TQVRecordSet& ARecordSet) const {
  // The line's own rows, those of every line (0 or below) and those linked to the line.
  const qint64 type = ProductTypeID();
  TDBSchemaFilters& filters = ARecordSet.Filters();
  filters.Clear();
  filters.AddFilterGroup(qfgOpen);
  filters.AddFilter(QStringLiteral("prtypeid"), type);
  filters.AddFilter(QStringLiteral("prtypeid"), 0, qftLessEqual, qflOr);
  // Only typed products also take rows linked to the line through nwm_producttypeproducts; product
  // states use just the two prtypeid tests.
  if (ARecordSet.SchemaName() == u"nwm_contracttypedproducttypes")
    filters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_producttypeproducts"), QStringLiteral("contracttypedproductid"), qftIn, qflOr)
        .AddFilter(QStringLiteral("prtypeid"), type);
  filters.AddFilterGroup(qfgClose);
  // Variable 0 is taken to be prtypeid, added on the first load and overwritten on later ones.
  if (ARecordSet.SchemaVariableCount() == 0)
    ARecordSet.AddSchemaVariable(QStringLiteral("prtypeid"), type);
  else
    ARecordSet.SetSchemaVariable(0, type);
}

void TfrmPluginPersonsConfig::ApplyPaymentModelAssignmentFilter() {
  TQVRecordSet& set = *qvrsPaymentModelAssignment;
  // On the products page the grid links by line, and on the premium-models page by model.
  const bool byModel = FPage == cpPayModeModels;
  // On other pages a set that already has filters keeps them, while a first load still gets a
  // link.
  if (FPage != cpProducts && !byModel && set.Filters().Count() > 0) return;  // other tabs keep it as it is
  // Both links are always set and just one is active; on cpProducts, prtypeid is active and
  // contractpaymodemodelid is inactive with a null variable.
  SetLink(set, QStringLiteral("prtypeid"), ProductTypeID(), !byModel);
  SetLink(set, QStringLiteral("contractpaymodemodelid"), PayModeModelID(), byModel);
}

void TfrmPluginPersonsConfig::SetPremiumProductTypeFilter(bool AActive, const QList<qint64>& ATicked) {
  FPremiumFilterActive = AActive;
  FPremiumTicked = ATicked;
  // Before the first show the state is only stored; AfterShow's open then applies it.
  if (FShown) OpenOrRefresh(*qvrsProductPremiumComp);
}

void TfrmPluginPersonsConfig::ApplyPremiumComponentFilter() {
  TDBSchemaFilters& filters = qvrsProductPremiumComp->Filters();
  // Cleared first, so switching the filter off shows every component again.
  filters.Clear();
  if (!FPremiumFilterActive) return;
  TSortedIntegerList related;
  // The unlinked assignment set is opened on demand, because this hook can run before AfterShow
  // reaches it.
  if (!qvrsProductPremiumCompAssignementsFull->Active()) qvrsProductPremiumCompAssignementsFull->Open();
  for (qint64 type : FPremiumTicked)
    TContractPayModePeriodData::FillRelatedPremiumParts(type, *qvrsProductPremiumCompAssignementsFull, *qvrsProducts, related);
  // No related ids, including when nothing is ticked, gives an empty list rather than an
  // unfiltered one.
  if (related.Count() == 0) {
    filters.AddFilter(QStringLiteral("id"), -1);
    return;
  }
  QVariantList ids;
  for (qint64 id : related) ids << id;
  // One IN filter over every collected id.
  filters.AddFilter(QStringLiteral("id"), ids, qftIn);
}

QString TfrmPluginPersonsConfig::AccountSettingsCaption() const {
  const int row = qvrsAccountTypes->ActiveRecNo();
  // Description "Bank" gives "Bank-Account settings"; with no active row the text is just
  // "-Account settings".
  return Format(Text(QStringLiteral("IDS_ACCTYPESET")), {row < 0 ? QString() : VarToStr(qvrsAccountTypes->Value(row, QStringLiteral("descr")))},
                TFormatSettings::German());
}

bool TfrmPluginPersonsConfig::AccountSettingsVisible() const {
  const int row = qvrsAccountTypes->ActiveRecNo();
  // The panel shows only for account function 1; a missing or unconvertible value counts as 0.
  return row >= 0 && VarToInt64Def(qvrsAccountTypes->Value(row, QStringLiteral("accountfunction")), 0) == 1;
}

void TfrmPluginPersonsConfig::LoadAdvProductSettings() {
  const int row = qvrsProducts->ActiveRecNo();
  const qint64 type = ProductTypeID();
  const QString dbschema = row < 0 ? QString() : VarToStr(qvrsProducts->Value(row, QStringLiteral("dbschema")));
  // Skips a rebuild when line and schema are unchanged and items exist, or when no line is
  // focused; a line with no extra tables therefore rebuilds each time.
  if (type == FAdvProductTypeID && dbschema == FAdvDBSchema && (!FAdvProductSettings.empty() || type < 0)) return;
  // The UI is told before the items go, so it can drop panels that still use their record sets.
  if (OnAdvProductSettingsClearing) OnAdvProductSettingsClearing();
  FAdvProductSettings.clear();
  FAdvProductTypeID = type;
  FAdvDBSchema = dbschema;
  const TCatalogue& catalogue = Db().Catalogue();
  const QString key = Format(AdvTableGroup, {dbschema}, TFormatSettings::German());
  for (const TCatalogueSchema* schema : catalogue.Schemas()) {
    // Schemas with no group are skipped; the group must match either this schema's key or the ALL
    // key.
    if (schema->Group.isEmpty() ||
        (schema->Group.compare(key, Qt::CaseInsensitive) != 0 && schema->Group.compare(AdvTableGroupAll, Qt::CaseInsensitive) != 0))
      continue;
    auto item = std::make_unique<TAdvProductSettingItem>(Db());
    // The settings name is "APL_" plus the schema name.
    item->SetSettingsName(QStringLiteral("APL_") + schema->Name);
    item->SetSchema(schema);
    FAdvProductSettings.push_back(std::move(item));
  }
  const TCatalogueSchema* productSchema = dbschema.isEmpty() ? nullptr : catalogue.FindSchema(dbschema);
  // Lookup-field items need a saved line (id > 0) and a catalogue schema for its dbschema.
  if (productSchema && type > 0) {
    // A field schema's fields are checked in its base table; a plain table schema is its own base.
    const TCatalogueSchema* base =
        productSchema->Kind == TCatalogueSchema::skFieldSchema ? catalogue.FindSchema(productSchema->BaseTable) : productSchema;
    const TCatalogueSchema* lookupSchema = catalogue.FindSchema(LookupDataSchema);
    // When the base or lookup schema is missing, no lookup-field items are built.
    for (int i = 0; base && lookupSchema && i < productSchema->Fields.size(); ++i) {
      const TCatalogueField* field = base->FindField(productSchema->Fields[i].Name);
      // Only fields whose look-up table is LookupDataSchema get an item.
      if (!field || field->LookupTable.compare(LookupDataSchema, Qt::CaseInsensitive) != 0) continue;
      auto item = std::make_unique<TAdvProductLookupFieldSettingItem>(Db(), productSchema, i, type, Text(QStringLiteral("IDS_ADVProdLKD")));
      // Schema "nwm_x" with field index 3 gives "APL_nwm_x_3"; the name rests on the field's
      // position, so reordering the fields changes it.
      item->SetSettingsName(QStringLiteral("APL_%1_%2").arg(productSchema->Name).arg(i));
      item->SetSchema(lookupSchema);
      FAdvProductSettings.push_back(std::move(item));
    }
  }
  // Tells the UI that the new item list is ready to show.
  if (OnAdvProductSettingsLoaded) OnAdvProductSettingsLoaded();
}
