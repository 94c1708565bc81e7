/*
 * Numbers the host's calculation enumerations from 0 in declaration order and keeps sets over them
 * as a 32-bit mask, bit n for the element of value n. That mask is what crosses interfaces and
 * scripts, so both the enumerator order and the bit layout are fixed once stored.
 */
#pragma once
// Enumerations and sets of the host's calculation definitions. The values count from 0 in the
// order given; scripts and stored rows use these numbers, so the order must never change.

#include "host/framework/NWMPluginMode.h"

#include <QtGlobal>
#include <initializer_list>

// ORDER: every enumeration below is numbered as scripts see it.
enum TModulState { mosReady, mosUnused, mosBadConfig };
// In a TModuleTypeSet, motCareer gives mask 1 and motCalcExecutor mask 4.
enum TModuleType { motCareer, motBruttoCalculation, motCalcExecutor };
enum TCalcAction { mofSettings, mofRunParameters };
enum TLogLevel { lvInc, lvDec, lvNone };
enum TLogType { ltError, ltWarning, ltInfo, ltHint };
enum TCalcRecordDataType { crdtString, crdtFloat, crdtInteger, crdtDate, crdtTime, crdtDateTime };
enum TWinPartMode { wpmNone, wpmOnlyWinPart, wpmOnlyNoWinPart };
enum TBreakDownMode { bdmAccountValue, bdmShareValue };
enum TAccountFunction { acfProfit, acfStorno, acfReserved };
enum TPayOutMode { pomWholeBalance, pomPercent, pomFixValue };
enum TPeriodIntervalMode { pimNoInterval, pimDay, pimWeek, pimMonth, pimYear };
enum TPeriodStartMode { pismContractStart, pismValDate };
enum TPeriodEndMode { piemContractQuitOrEnd, piemContractQuit, piemContractEnd };
enum TPayValueSource { pvsPayAmount, pvsDealedVolume, pvsDealedVolumePayOutForOV };
enum TAmountValueSource { amsAmountIncome, amsDealedVolume, amsAmount, amsAllBase };
enum TCarreerLevelDiffMode { cldPercent, cldProvisionFactor, clsPercentAndProvisionFactor, clsFixedAmount };
enum TQVCalcErrorJumpType { cejNone, cejContract, cejSellingPartner, cejAddress, cejCommissions };
// TNWMPluginMode and its set are the framework's (host/framework/NWMPluginMode.h).
enum TShipFormat { sfReport, sfFinanceXMLExport, sfNone, sfCommissionsQVXML };
enum TStructBookingMode { sbmNone, sbmBoth, sbmEV, sbmUV };
enum TAccountBackBookMode { abbmDefault };
enum TCancellationType { cctNone, cctPartially, cctFull };
enum TContractUnitType { cutUnits, cutScore, cutKVGScore, cutUnitsSell, cutUnitsReccuring, cutUnitsStock };
enum TFormulaProvisionInputSource { fpisDefault, fpisIncommingProvision, fpisIncommingVolumen };
enum TMasterAmountType { matAmount, matIncommingAmount, matDealedVolume };
enum TAmountRoundingType { artNone, artToFive, artRoundTo };
enum TContractProductStateMode { cpsmUndefined, cpsmActive, cpsmInactive };
// Spread over several lines but numbered the same way: citUnknown is 0, citDifferencePrem 6.
enum TContractInvoiceType {
  citUnknown, citFirstPremium, citRenewalRegular, citRenewalWAdj, citFinalPremium, citShareProfit,
  citDifferencePrem
};
enum TGroupViewUIType { gvUITable, gvUIList };
enum TContractCoverageState { ccsNo, ccsYes, ccsIncuded, ccsExcluded };
enum TContractStateType { cstActive, cstInactive, cstUnknown };
enum TContractPremiumComponenteType { cpctValue, cpctDeductionPercent, cpctDeductionFixed, cpctFeePercent };
enum TContractPremiumComponenteVisibleMode { cpvmAlway, cpvmNever, cpvmOnlyActive };
enum TContractAmountPartValueType { apvNetto, apvGross, apvComPremium };
enum TContractCommissionAmountPartValueType { ccvRateAcquisition, ccvRateRecurring };
enum TPaymentOccurenceType { prtAcquisition, prtRecurring };

// A set over an enumeration, kept as the bit mask that crosses interfaces and scripts:
// the element with value n is bit n.
template <class E>
class TEnumSet {
public:
  constexpr TEnumSet() = default;
  // Each listed element sets its bit, and duplicates change nothing; for example, {mofSettings,
  // mofRunParameters} sets bits 0 and 1, giving mask 3.
  constexpr TEnumSet(std::initializer_list<E> elements) {
    for (E e : elements)
      FMask |= Bit(e);
  }
  // Takes a stored or scripted mask as it is: bits above the enumeration's last value are not
  // cleared, so Mask() gives them back and operator== compares them.
  static constexpr TEnumSet FromMask(quint32 mask) {
    TEnumSet s;
    s.FMask = mask;
    return s;
  }
  constexpr quint32 Mask() const { return FMask; }
  // For example, a TShipFormatSet holding sfCommissionsQVXML (value 3) has mask 8, so
  // Contains(sfNone), which tests bit 2 (value 4), is false.
  constexpr bool Contains(E e) const { return (FMask & Bit(e)) != 0; }
  constexpr bool IsEmpty() const { return FMask == 0; }
  constexpr void Include(E e) { FMask |= Bit(e); }
  // Clears only this element's bit; excluding an absent element leaves the mask unchanged.
  constexpr void Exclude(E e) { FMask &= ~Bit(e); }
  constexpr bool operator==(const TEnumSet&) const = default;

private:
  // A shift by 32 or more is undefined for quint32, so only enumerations with values below 32 fit;
  // the enumerations here have at most 7 values.
  static constexpr quint32 Bit(E e) { return quint32(1) << int(e); }
  // Empty by default; equality compares this mask alone.
  quint32 FMask = 0;
};

using TModuleTypeSet = TEnumSet<TModuleType>;
using TCalcActionSet = TEnumSet<TCalcAction>;
using TShipFormatSet = TEnumSet<TShipFormat>;
using TContractPremiumComponenteTypeSet = TEnumSet<TContractPremiumComponenteType>;
using TContractAmountPartValueTypeSet = TEnumSet<TContractAmountPartValueType>;
using TPaymentOccurenceTypeSet = TEnumSet<TPaymentOccurenceType>;
