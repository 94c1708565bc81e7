/*
 * Keeps the premium amount control's state for one record of the bound record set and moves it
 * between the record's fields and the part editor's items. LoadRecordToUI reads the totals, the
 * parts and the entered-fields mask into the items. When the user edits an item, ValueChanged
 * writes it back, recomputes the totals from the parts and loads the record again. FUIUpdateCount
 * guards both paths, so a value the editor reports during a load is never written back. Captions
 * come from a shared language table and follow the ship period of the record's payment model; the
 * call-out shows one part's values against the record's old amounts.
 */
#include "plugins/src/persons-ui/_QVPremiumAmountControlForm.h"

#include "host/calc/NWMCalcClient.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/QVDataRecordHelper.h"
#include "host/framework/MainInterface.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControl.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

namespace {

// Field 1 is the totals and fields 2 to LastPartField are the parts; a part's index is its field
// minus 2, so field 2 is part 0.
constexpr int FirstPartField = 2;
constexpr int LastPartField = ContractAmountPartCount + 1;
const QString MaskField = QStringLiteral("usedamountfieldsmask");

// An empty language or "de" in any case gives German formats; every other language gives English.
TFormatSettings FormatFor(const QString& ALanguage) {
  return ALanguage.isEmpty() || ALanguage.compare(QStringLiteral("de"), Qt::CaseInsensitive) == 0 ? TFormatSettings::German()
                                                                                                    : TFormatSettings::English();
}

// "+" before a number that is not negative (a negative one brings its own "-").
QString Signed(double AValue, const QString& AText) { return AValue >= 0 ? QStringLiteral("+") + AText : AText; }

// Null and invalid variants count as 0, and so does a value that cannot be converted.
double OrZero(const QVariant& AValue) { return AValue.isNull() || !AValue.isValid() ? 0.0 : VarToFloatDef(AValue, 0); }

}  // namespace

const TLanguageTable& PremiumAmountControlTexts() {
  // Built once, on first call, by the lambda; later calls return the same table.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      // A text without English stays German in English too.
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(*AEn ? AEn : ADe));
    };
    add("IDS_PMP1", "%snettoprämie:", "%s net premium:");
    add("IDS_PMPBRUT", "%sbruttoprämie:", "%s gross premium:");
    // Row i becomes key SP_i (SP_0 to SP_6), which SetCaptions picks by ship period.
    const char* const periods[][2] = {{"Einmal", "One time"},     {"Monats", "Monthly"}, {"Monats", "Monthly"}, {"Qartals", "Quarter"},
                                      {"Halbjahres", "Halfyearly"}, {"Jahres", "Yearly"},  {"Wochen", "Weekly"}};
    for (int i = 0; i < 7; ++i) add(QStringLiteral("SP_%1").arg(i).toLatin1().constData(), periods[i][0], periods[i][1]);
    add("IDS_UOP", "Ref-Prämien für Prämienvergleich aus aktueller Vertragsperiode importieren",
        "Import ref-premium for comparison from current contract period");
    add("IDS_UOPVP", "Ref-Prämien für Prämienvergleich aus vorhergehnder Vertragsperiode importieren",
        "Import ref-premium for comparison from previous contract period");
    add("IDS_NOCSEL",
        "Da sich der Prämienvergleich auf zugewiesene Police/Vertrag bezieht, muss die Prämienrechnung zuerst einer Police "
        "bzw. einem Vertrag zugeordnet werden.",
        "Since the premium comparison refers to the assigned contract, the premium invoice must first be assigned to a "
        "contract.");
    add("pblPremiumParts", "Prämienanteile", "Premium shares");
    // Call-out.
    add("Label5", "Neu", "New");
    add("Label1", "Netto:", "Net:");
    add("Label2", "Brutto:", "Gross:");
    add("Label3", "Zuschläge:", "Surcharges:");
    add("Label4", "Provisionsberechtigt:", "Commission-eligible:");
    add("Label7", "Referenz", "Reference");
    add("Label6", "Differenz", "Difference");
    return t;
  }();
  return table;
}

// --- Call-out ---

TQVPremiumAmountControlCallOutForm::TQVPremiumAmountControlCallOutForm(QObject* AParent)
    : TCustomPremiumAmountPartCallOutForm(AParent) {
  // Fills the label captions in the default language "de" before any SetLanguage call.
  SetCaptions();
}

void TQVPremiumAmountControlCallOutForm::SetLanguage(const QString& ALanguage) {
  TCustomPremiumAmountPartCallOutForm::SetLanguage(ALanguage);
  // An empty language falls back to "de", as in the inner form.
  FLanguage = ALanguage.isEmpty() ? QStringLiteral("de") : ALanguage;
  SetCaptions();
  RefreshUI();
}

void TQVPremiumAmountControlCallOutForm::SetCaptions() {
  // Label captions share FTexts with the value texts that RefreshUI writes, so Text reads both
  // from one map.
  for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"})
    FTexts.insert(QString::fromLatin1(name), PremiumAmountControlTexts().Text(QString::fromLatin1(name), FLanguage));
}

void TQVPremiumAmountControlCallOutForm::RefreshUI() {
  TCVBPremiumPartUIItem* item = UIItem();
  if (!item) return;
  // Lock count is raised for the whole refresh; TUnlock lowers it again on every way out of the
  // function.
  ++FUILoadingLockCount;
  struct TUnlock {
    int& Count;
    ~TUnlock() { --Count; }
  } unlock{FUILoadingLockCount};
  const TFormatSettings format = FormatFor(FLanguage);
  const QString money = QStringLiteral("#,##0.00");
  const QString percent = QStringLiteral("0.##");
  // Missing values count as 0, so an empty part shows 0,00 rather than nothing.
  const double n = OrZero(item->GetValue(apvNetto));
  const double g = OrZero(item->GetValue(apvGross));
  const double c = OrZero(item->GetValue(apvComPremium));
  double o = 0;
  // The old net value is read only when the item's editor is this control's part editor with a
  // form and the item is a part field; the totals item keeps o = 0.
  auto* editor = dynamic_cast<TCVBPremiumAmountPartControl*>(item->PremiumAmountPartControl());
  if (editor && editor->Form() && item->AmountTypeNo() >= FirstPartField && item->AmountTypeNo() <= LastPartField)
    o = editor->Form()->GetContractOldAmountPart(item->AmountTypeNo() - 2, apvNetto);
  FTexts.insert(QStringLiteral("lblNetto"), FormatFloat(money, n, format));
  FTexts.insert(QStringLiteral("lblGross"), FormatFloat(money, g, format));
  FTexts.insert(QStringLiteral("lblComPremium"), FormatFloat(money, c, format));
  // Example: n = 100 and g = 119 give "+19,00" in German formats.
  FTexts.insert(QStringLiteral("lblNetGrossDif"), Signed(g - n, FormatFloat(money, g - n, format)));
  if (n != 0) {
    // With the same numbers p = 119 * 100 / 100 - 100 = 19, shown as "(+19%)"; a net of 0 leaves
    // the text empty instead of dividing by zero.
    const double p = g * 100 / n - 100;
    FTexts.insert(QStringLiteral("lblNetGrossDifR"), QStringLiteral("(") + Signed(p, FormatFloat(percent, p, format)) + QStringLiteral("%)"));
  } else {
    FTexts.insert(QStringLiteral("lblNetGrossDifR"), QString());
  }
  FTexts.insert(QStringLiteral("lblNettoOld"), FormatFloat(money, o, format));
  FTexts.insert(QStringLiteral("lblNettoDiff"), FormatFloat(money, n - o, format));
  if (o != 0) {
    // Example: n = 90 and o = 100 give p = -10, shown as "(-10%)" with no added "+"; an old value
    // of 0 leaves the text empty.
    const double p = n * 100 / o - 100;
    FTexts.insert(QStringLiteral("lblNettoDiffPercent"),
                  QStringLiteral("(") + Signed(p, FormatFloat(percent, p, format)) + QStringLiteral("%)"));
  } else {
    FTexts.insert(QStringLiteral("lblNettoDiffPercent"), QString());
  }
  Q_EMIT Changed();
}

// --- Part editor ---

TCVBPremiumAmountPartControl::TCVBPremiumAmountPartControl(TQVPremiumAmountControlForm* AForm)
    : TCVBCustomPremiumAmountPartControl(nullptr), FForm(AForm) {}

std::unique_ptr<TCustomPremiumAmountPartCallOutForm> TCVBPremiumAmountPartControl::CreateCallOutForm() {
  // The call-out is made without a parent, and the returned unique_ptr owns it.
  return std::make_unique<TQVPremiumAmountControlCallOutForm>();
}

// --- Inner form ---

TQVPremiumAmountControlForm::TQVPremiumAmountControlForm(TQVPremiumAmountControl* ALoadingParent)
    : FLoadingParent(ALoadingParent), FPremiumAmountPartControl(std::make_unique<TCVBPremiumAmountPartControl>(this)) {
  // The static_cast relies on every item this editor reports being a premium part item.
  FPremiumAmountPartControl->OnValueChanged = [this](TCVBItemUIControl*, TCVBCustomUIItem* AItem) {
    ValueChanged(static_cast<TCVBPremiumPartUIItem*>(AItem));
  };
  // No payment model is known yet, so the captions use the default ship period.
  SetCaptions();
}

TQVPremiumAmountControlForm::~TQVPremiumAmountControlForm() {
  // The part editor goes first because LoadRecordToUI hands it record sets owned by the period
  // data.
  FPremiumAmountPartControl.reset();
  FContractPayModePeriodData.reset();
  FNWMCalcClient.reset();
}

void TQVPremiumAmountControlForm::SetRecordSet(TQVCustomRecordSet* ARecordSet) {
  FNotifier.SetRecordSet(ARecordSet);
  // The period data is made from the first non-null record set's database and kept when the form
  // is bound again.
  if (ARecordSet && !FContractPayModePeriodData) {
    FContractPayModePeriodData = std::make_unique<TContractPayModePeriodData>(&ARecordSet->Database());
  }
  // Unbinding resets the current record, so every later read or write does nothing until the next
  // load.
  if (!ARecordSet) FCurrentDataRecNo = -1;
}

void TQVPremiumAmountControlForm::SetPluginComponentOwner(IPluginComponentOwner* AOwner) {
  FPluginComponentOwner = AOwner;
  FPremiumAmountPartControl->SetPluginComponentOwner(AOwner);
}

TNWMCalcClient* TQVPremiumAmountControlForm::NWMCalcClient() {
  if (!FNWMCalcClient) FNWMCalcClient = std::make_unique<TNWMCalcClient>();
  return FNWMCalcClient.get();
}

void TQVPremiumAmountControlForm::SetLanguage(const QString& ALanguage) {
  FLanguage = ALanguage.isEmpty() ? QStringLiteral("de") : ALanguage;
  FFormat = FormatFor(FLanguage);
  SetCaptions();
  Q_EMIT Changed();
}

QString TQVPremiumAmountControlForm::PremiumPartsCaption() const { return Text(QStringLiteral("pblPremiumParts")); }

// No value when there is no record, the name is empty or the record set has no such field, so an
// unset field-name property reads as no value.
QVariant TQVPremiumAmountControlForm::RecordValue(const QString& AFieldName) const {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || FCurrentDataRecNo < 0 || AFieldName.isEmpty() || rs->IndexOfField(AFieldName) < 0) return {};
  return rs->Value(FCurrentDataRecNo, AFieldName);
}

qint64 TQVPremiumAmountControlForm::RecordID(const QString& AFieldName) const {
  const QVariant value = RecordValue(AFieldName);
  // -1 stands for no ID, and also for a value that cannot be converted.
  return value.isNull() || !value.isValid() ? -1 : VarToInt64Def(value, -1);
}

void TQVPremiumAmountControlForm::WriteValue(const QString& AFieldName, const QVariant& AValue) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || FCurrentDataRecNo < 0) return;
  TQVDataRecordHelper(*rs, FCurrentDataRecNo).SetValue(AFieldName, AValue);
}

// Bit 0 marks the mask as set. Without it only field 1 counts as entered; with it field N is bit N
// + 1. Example: mask 9 (bits 0 and 3) means field 2 is entered and field 1 is not.
bool TQVPremiumAmountControlForm::GetAmountFieldUsed(int AFieldNo) const {
  const qint64 mask = VarToInt64Def(RecordValue(MaskField), 0);
  if ((mask & 1) == 0) return AFieldNo == 1;
  return (mask & (qint64(1) << (AFieldNo + 1))) != 0;
}

void TQVPremiumAmountControlForm::SetAmountFieldUsed(int AFieldNo, bool AUsed) {
  // Bit 0 is always set on write, which turns the mask from the default into an explicit one.
  // Example: from 0, marking field 1 gives 1 | 4 = 5.
  qint64 mask = VarToInt64Def(RecordValue(MaskField), 0) | 1;
  const qint64 bit = qint64(1) << (AFieldNo + 1);
  mask = AUsed ? (mask | bit) : (mask & ~bit);
  WriteValue(MaskField, mask);
}

double TQVPremiumAmountControlForm::GetContractAmount(TContractAmountPartValueType AType) const {
  return OrZero(RecordValue(TContractPayModePeriodData::GetContractAmountFieldName(AType)));
}

void TQVPremiumAmountControlForm::SetContractAmount(TContractAmountPartValueType AType, double AValue) {
  WriteValue(TContractPayModePeriodData::GetContractAmountFieldName(AType), AValue);
}

double TQVPremiumAmountControlForm::GetContractAmountPart(int APart, TContractAmountPartValueType AType) const {
  return OrZero(RecordValue(TContractPayModePeriodData::GetContractAmountPartFieldName(APart, AType)));
}

void TQVPremiumAmountControlForm::SetContractAmountPart(int APart, TContractAmountPartValueType AType, double AValue) {
  WriteValue(TContractPayModePeriodData::GetContractAmountPartFieldName(APart, AType), AValue);
}

double TQVPremiumAmountControlForm::GetContractOldAmountPart(int APart, TContractAmountPartValueType AType) const {
  return OrZero(RecordValue(TContractPayModePeriodData::GetContractOldAmountPartFieldName(APart, AType)));
}

void TQVPremiumAmountControlForm::SetContractOldAmountPart(int APart, TContractAmountPartValueType AType, double AValue) {
  WriteValue(TContractPayModePeriodData::GetContractOldAmountPartFieldName(APart, AType), AValue);
}

double TQVPremiumAmountControlForm::ComputedContractAmount(TContractAmountPartValueType AType) const {
  // No current record, record set or period data yields 0.
  if (FCurrentDataRecNo < 0 || !RecordSet() || !FContractPayModePeriodData) return 0;
  const auto components = FContractPayModePeriodData->TypedPremiumComps().ByProductTypeID(RecordID(FProductTypeFieldName));
  // Without components for the product type the total is the plain sum of all parts.
  if (!components || components->Count() == 0) {
    double sum = 0;
    for (int part = 0; part < ContractAmountPartCount; ++part) sum += GetContractAmountPart(part, AType);
    return sum;
  }
  return TContractPayModePeriodItem::ComponentsTotal(*components,
                                                     [&](int APart) { return GetContractAmountPart(APart, AType); });
}

void TQVPremiumAmountControlForm::SetCaptions() {
  // Ship period 5 is used when there is no payment model or its ID is not found among the payment
  // models.
  int shipPeriod = 5;
  if (FCurrentPaymentModelID > 0 && FContractPayModePeriodData) {
    TQVCustomRecordSet& models = FContractPayModePeriodData->PaymentModels();
    for (int r = 0; r < models.RecordCount(); ++r)
      if (VarToInt64Def(models.Value(r, QStringLiteral("id")), 0) == FCurrentPaymentModelID) {
        shipPeriod = int(VarToInt64Def(models.Value(r, QStringLiteral("shipperiodid")), 5));
        break;
      }
  }
  // Out-of-range ship periods are clamped to 0..6, so a key always exists.
  const QString period = Text(QStringLiteral("SP_%1").arg(qBound(0, shipPeriod, 6)));
  // Example: with ship period 5, "%snettoprämie:" becomes "Jahresnettoprämie:".
  FAmountPeriodCaption = Text(QStringLiteral("IDS_PMP1")).replace(QStringLiteral("%s"), period);
  FAmountPeriodGrossCaption = Text(QStringLiteral("IDS_PMPBRUT")).replace(QStringLiteral("%s"), period);
}

void TQVPremiumAmountControlForm::LoadRecordToUI(int ARecNo) {
  // A load called while an update runs is dropped without emitting Changed; ValueChanged loads
  // again only after its lock is released.
  if (FUIUpdateCount != 0) return;
  {
    ++FUIUpdateCount;
    struct TUnlock {
      int& Count;
      ~TUnlock() { --Count; }
    } unlock{FUIUpdateCount};
    // Without a record set nothing is shown, whatever ARecNo is.
    FCurrentDataRecNo = RecordSet() ? ARecNo : -1;
    TCVBPremiumAmountPartControl& editor = *FPremiumAmountPartControl;
    if (FCurrentDataRecNo < 0) {
      FExistingPaymentOccurences = {};
      FCurrentPaymentModelID = -1;
      FPeriodAmount = 0.0;
      FPeriodAmountGross = 0.0;
      FPeriodAmountsItalic = true;
      // Every item is zeroed with used false for all three value types.
      for (int i = 0; i < editor.ItemCount(); ++i)
        for (int type = apvNetto; type <= apvComPremium; ++type)
          editor.PartItem(i)->SetValue(TContractAmountPartValueType(type), 0.0, false);
      SetCaptions();
    } else {
      const qint64 productType = RecordID(FProductTypeFieldName);
      const qint64 provider = RecordID(FProviderFieldName);
      // A record set is bound here, so SetRecordSet has made the period data. The model depends on
      // the record's product type and provider.
      FCurrentPaymentModelID = FContractPayModePeriodData->GetPaymentModel(productType, provider);
      FExistingPaymentOccurences = FCurrentPaymentModelID > 0
                                       ? FContractPayModePeriodData->GetExistingPaymentOccurences(FCurrentPaymentModelID)
                                       : TPaymentOccurenceTypeSet();
      // The editor gets the period data's look-up record sets and the product type before its
      // items are filled.
      editor.SetPremiumCompRS(&FContractPayModePeriodData->PremiumCompPartRS());
      editor.SetPremiumCompPartAssignmentRS(&FContractPayModePeriodData->PremiumCompPartAssignmentRS());
      editor.SetProductTypesRS(&FContractPayModePeriodData->ProductTypesRS());
      editor.SetActiveProductTypeID(productType);
      FPartEditorVisible = true;
      // Captions are rebuilt after the payment model ID is known, since the ship period comes from
      // it.
      SetCaptions();
      FPeriodAmount = GetContractAmount(apvNetto);
      FPeriodAmountGross = GetContractAmount(apvGross);
      // The totals show in italics when field 1 is not marked as entered, meaning they were
      // derived from the parts.
      FPeriodAmountsItalic = !GetAmountFieldUsed(1);
      for (int i = 0; i < editor.ItemCount(); ++i) {
        TCVBPremiumPartUIItem* item = editor.PartItem(i);
        item->SetPaymentOccurenceTypes(FExistingPaymentOccurences);
        // The totals item (field 1) gives a negative index and gets empty values; only items with
        // a part index in range read the record.
        const int part = item->AmountTypeNo() - 2;
        const bool used = GetAmountFieldUsed(item->AmountTypeNo());
        for (int type = apvNetto; type <= apvComPremium; ++type) {
          const QVariant value = part >= 0 && part < ContractAmountPartCount
                                     ? RecordValue(TContractPayModePeriodData::GetContractAmountPartFieldName(part, type))
                                     : QVariant();
          item->SetValue(TContractAmountPartValueType(type), value, used);
        }
      }
    }
  }
  // Changed is emitted after the lock is released.
  Q_EMIT Changed();
}

void TQVPremiumAmountControlForm::ValueChanged(TCVBPremiumPartUIItem* AItem) {
  // Reports made while the form fills its items are ignored, so loading never writes back.
  if (FUIUpdateCount != 0 || !AItem) return;
  {
    ++FUIUpdateCount;
    struct TUnlock {
      int& Count;
      ~TUnlock() { --Count; }
    } unlock{FUIUpdateCount};
    const int field = AItem->AmountTypeNo();
    if (AItem->IsNull()) {
      // A cleared item only loses its entered bit.
      SetAmountFieldUsed(field, false);  // the values stay in the record
    } else if (field == 1) {
      for (int type = apvNetto; type <= apvComPremium; ++type)
        SetContractAmount(TContractAmountPartValueType(type), OrZero(AItem->GetValue(TContractAmountPartValueType(type))));
      SetAmountFieldUsed(1, true);
    } else if (field >= FirstPartField && field <= LastPartField) {
      // A part edit stores the part, marks the totals as no longer entered, recomputes each total
      // from the parts and marks the part as entered.
      for (int type = apvNetto; type <= apvComPremium; ++type)
        SetContractAmountPart(field - 2, TContractAmountPartValueType(type),
                              OrZero(AItem->GetValue(TContractAmountPartValueType(type))));
      SetAmountFieldUsed(1, false);
      for (int type = apvNetto; type <= apvComPremium; ++type)
        SetContractAmount(TContractAmountPartValueType(type), ComputedContractAmount(TContractAmountPartValueType(type)));
      SetAmountFieldUsed(field, true);
    }
  }
  // The reload runs after the lock is released (inside, LoadRecordToUI would return at once), so
  // the editor shows the written part and the new totals.
  LoadRecordToUI(FCurrentDataRecNo);
}

QStringList TQVPremiumAmountControlForm::PartsMenuItems() {
  // Menu order: previous period first, then current; the first command imports with
  // APreviousPeriod true.
  if (FPartsMenu.isEmpty()) FPartsMenu = {QStringLiteral("IDS_UOPVP"), QStringLiteral("IDS_UOP")};
  return {Text(FPartsMenu[0]), Text(FPartsMenu[1])};
}

void TQVPremiumAmountControlForm::ImportReferencePremium(bool APreviousPeriod) {
  TQVCustomRecordSet* rs = RecordSet();
  // Nothing happens without a current record the user may write.
  if (!rs || FCurrentDataRecNo < 0 || !rs->IsRecordUserWriteable(FCurrentDataRecNo)) return;
  // With an assigned contract the calculation engine fills the record; if it has no plugin,
  // nothing happens. Either way the function returns here.
  if (RecordID(QStringLiteral("contractid")) > 0) {
    if (IntfPtr<INWMCalcExtFunc> engine = NWMCalcClient()->GetPlugin())
      engine->UpdateContractInvoiceControllingData(rs, FCurrentDataRecNo, APreviousPeriod);
    return;
  }
  // Without a contract an error dialog is shown through the owner's main interface, or else the
  // host's.
  IMainInterface* main = FPluginComponentOwner ? FPluginComponentOwner->GetMainInterface() : HostMainInterface();
  if (main && main->Messages()) main->Messages()->MessageDlg(Text(QStringLiteral("IDS_NOCSEL")), mtError, mbOK);
}
