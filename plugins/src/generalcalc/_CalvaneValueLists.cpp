/*
 * Builds "value=text" lines for the module's choice fields and hands each list to the catalogue
 * for one schema field. Lines turns value/key pairs into such lines, resolving each key through
 * the supplied text look-up unless the key starts with '=', in which case the rest is the text as
 * written. SetCalvaneValueLists sets every list through a local helper that first checks that the
 * schema and field exist, so a catalogue without a table or column skips it silently. Several
 * lists are built once and shared between fields of different schemas.
 */
#include "plugins/src/generalcalc/_CalvaneValueLists.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace {

using TLine = std::pair<int, const char*>;  // value, text key (a key starting with '=' is the text itself)

// Keeps the order of ALines: for {0, "IDS_NO"} the line is "0=" followed by AText("IDS_NO"), and
// for {0, "="} it is "0=" with an empty text, because mid(1) of "=" is empty.
QStringList Lines(std::initializer_list<TLine> ALines, const std::function<QString(const QString&)>& AText) {
  QStringList lines;
  for (const auto& [value, key] : ALines) {
    const QString k = QString::fromUtf8(key);
    lines << QStringLiteral("%1=%2").arg(value).arg(k.startsWith(u'=') ? k.mid(1) : AText(k));
  }
  return lines;
}

}  // namespace

void SetCalvaneValueLists(TCatalogue& ACatalogue, const std::function<QString(const QString&)>& AText) {
  // The schema is looked up before the field, so a missing table never reaches FindField on a null
  // pointer; only when both checks pass is SetValueList called.
  const auto set = [&ACatalogue](const char* ASchema, const char* AField, const QStringList& ALines) {
    const TCatalogueSchema* schema = ACatalogue.FindSchema(QLatin1String(ASchema));
    if (schema && schema->FindField(QLatin1String(AField)))
      ACatalogue.SetValueList(QLatin1String(ASchema), QLatin1String(AField), ALines);
  };
  // Binds the text look-up once, so each list below is written as a bare initializer list of
  // value/key pairs.
  const auto lines = [&AText](std::initializer_list<TLine> ALines) { return Lines(ALines, AText); };

  set("nwmgc_careertype", "structmode", lines({{0, "IDS_STMVP"}, {1, "IDS_STMRESP"}}));
  // Switches the career tables keep as whole numbers.
  const QStringList noYes = lines({{0, "IDS_NO"}, {1, "IDS_YES"}});
  // The same yes/no list goes to each of these fields; any field absent from the schema is skipped
  // by set, not reported.
  for (const char* field : {"ignoremissinglevels", "allowoverpay", "fwdzeropayments", "allowswingbackdiff", "vol_excludepayouts",
                            "vol_beforevaldate"})
    set("nwmgc_careertype", field, noYes);
  set("nwmgc_careerplan", "ignoreautosens", noYes);
  set("nwmgc_careerfixedsettings", "keepincomingamount", noYes);
  // One sign-mode list is shared by four fields in four schemas, so changing its lines changes all
  // of them at once.
  const QStringList signModes = lines({{0, "IDS_AMSMALL"}, {1, "IDS_AMSMPOS"}, {2, "IDS_AMSMNEG"}});
  set("nwm_scriptfixed", "amountsignmode", signModes);
  set("nwmgc_proportionallybookings", "amountsignmode", signModes);
  set("nwmgc_careerfixedsettings", "amountsignmode", signModes);
  set("nwm_scriptfixed", "percenttypeid",
      lines({{1, "IDS_PTMPERCALC"}, {2, "IDS_PTMPERYEAR"}, {3, "IDS_PTMPERCALCHURDLE"}, {4, "IDS_PTMPERYEARHURDLE"}}));
  set("nwmgc_payoutsettings", "balancesignmode", signModes);
  set("nwmgc_payoutsettings", "payoutmode", lines({{0, "pomWholeBalance"}, {1, "pomPercent"}, {2, "pomFixValue"}}));
  set("nwmgc_payoutsettings", "reserved_mode",
      lines({{0, "res_pomWholeBalance"}, {1, "res_pomPercent"}, {2, "res_pomFixValue"}}));
  // Kept as raw pairs rather than a QStringList so that personsThen can put a 0 line before them
  // and a differently keyed 4 line after; with "IDS_DPTPERSON" the values run 0, 1, 2, 3, 5, 6, 7,
  // 4.
  const std::initializer_list<TLine> persons = {{1, "IDS_DPTHANDLER"},        {2, "IDS_DPTVPCONTRACT"},
                                                {3, "IDS_DPTCOMPANY"},        {5, "IDS_DPTBROKERCONTRACT"},
                                                {6, "IDS_DPTRESPONSIBLE"},    {7, "IDS_DPTVMCONTRACT"}};
  // 0, a new row's value, names nobody: shown empty (the row is refused until a person is chosen).
  const auto personsThen = [&](const char* AKey) { return lines({{0, "="}}) + lines(persons) + lines({{4, AKey}}); };
  set("nwmgc_careerfixedsettings", "destpersontype", personsThen("IDS_DPTPERSON"));
  set("nwmgc_careertype", "overrun_destpersontype", personsThen("IDS_DPTNOOV"));
  set("nwmgc_carrerspecialfixedagreements", "destpersontype", personsThen("IDS_DPTINDVP"));
  // The '=' prefix gives these texts literally, so they bypass the look-up and read the same in
  // every language; the productpersonlevels field takes these ten lines plus a -1 line appended
  // after 9.
  const QStringList percentModes = lines({{0, "=EV / EV->EV"}, {1, "=EV / EV->UV"}, {2, "=UV / UV->UV"},
                                          {3, "=Fix UV /UV"}, {4, "=UV / EV->EV"}, {5, "=UV / EV->UV"},
                                          {6, "=EV / UV->UV"}, {7, "=Fix EV / EV"}, {8, "=Fix EV / UV"},
                                          {9, "=EV / UV->EV"}});
  set("nwmgc_careerplan", "percentmode", percentModes);
  set("nwmgc_careerplan", "valuesourceuv", lines({{0, "clvsNettoIn"}, {1, "clvsChildPayOut"}}));
  set("nwmgc_productpersonlevels", "percentmode", percentModes + lines({{-1, "IDS_NOTSET"}}));
  // Shared by the career plan's special and advance base-type fields, which therefore always offer
  // the same two choices.
  const QStringList baseTypes = lines({{0, "lpbNetto"}, {1, "lpbProvision"}});
  set("nwmgc_careerplan", "specialprovbasetype", baseTypes);
  set("nwmgc_careerplan", "advprovbasetype", baseTypes);
  set("nwmgc_careerplan", "specialprovmodeid", lines({{0, "spmAdditional"}, {1, "spmSubstractFromVP"}}));
  set("nwmgc_dealedvolsettings", "periodintervalmode",
      lines({{0, "IDS_PIM0"}, {1, "IDS_PIM1"}, {2, "IDS_PIM2"}, {3, "IDS_PIM3"}, {4, "IDS_PIM4"}}));
  set("nwmgc_dealedvolsettings", "periodstartmode", lines({{0, "IDS_PISM0"}, {1, "IDS_PISM1"}}));
  set("nwmgc_dealedvolsettings", "periodendmode", lines({{0, "IDS_PIEM0"}, {1, "IDS_PIEM1"}, {2, "IDS_PIEM2"}}));
  set("nwmgc_careertype", "payvaluesource",
      lines({{0, "pvsPayAmount"}, {1, "pvsDealedVolume"}, {2, "pvsDealedVolumePayOutForOV"}}));
  set("nwmgc_careertype", "leveldiffmode",
      lines({{0, "cldPercent"}, {1, "cldProvisionFactor"}, {2, "clsPercentAndProvisionFactor"}, {3, "clsFixedAmount"}}));
  set("nwmgc_proportionallybookings", "payvaluesource",
      lines({{0, "amsAmountIncome"}, {1, "amsDealedVolume"}, {2, "amsAmount"}, {3, "amsAllBase"}}));
  set("nwmgc_careertype", "vol_structbookingmodeid", lines({{0, "sbmNone"}, {1, "sbmBoth"}, {2, "sbmEV"}, {3, "sbmUV"}}));
  set("nwm_scriptfixed", "bookbackprevmode", lines({{0, "abbmDefault"}}));
  // The -2 line stays last, after 2, because Lines preserves the order of the pairs it is given.
  const QStringList cancellation =
      lines({{0, "cctNone"}, {1, "cctPartially"}, {2, "cctFull"}, {-2, "cctFulLAndPart"}});
  set("nwmgc_proportionallybookingsteps", "validforcancellationtype", cancellation);
  set("nwm_scriptfixed", "validforcancellationtype", cancellation);
  set("nwmgc_fixedcalcrecords", "calcmode", lines({{1, "fcm1"}, {2, "fcm2"}, {3, "fcm3"}, {4, "fcm4"}}));
  set("nwmgc_fixedcalcrecords", "invmode", lines({{1, "fim1"}, {2, "fim2"}, {3, "fim3"}}));
  set("nwmgc_fixedcalcrecords", "bookingmode", lines({{1, "fbm1"}, {2, "fbm2"}, {3, "fbm3"}, {4, "fbm4"}}));
  set("nwmgc_fixedcalcrecords", "executepos", lines({{1, "fep1"}, {2, "fep2"}}));
  set("nwmgc_fixedcalcrecords", "schednextmode",
      lines({{1, "fsm1"}, {2, "fsm2"}, {3, "fsm3"}, {4, "fsm4"}, {8, "fsm8"}, {5, "fsm5"}, {6, "fsm6"}, {7, "fsm7"}}));
  set("nwm_scriptfixed", "amountsource", lines({{0, "ams0"}, {1, "ams1"}, {2, "ams2"}, {3, "ams3"}}));
  set("nwm_scriptfixed", "debaccountmode", lines({{1, "dam1"}, {2, "dam2"}, {3, "dam3"}, {4, "dam4"}}));
  set("nwm_scriptfixed", "masteramounttype", lines({{0, "matAmount"}, {1, "matIncommingAmount"}, {2, "matDealedVolume"}}));
  set("nwmgc_proportionallybookingsteps", "backbookmode",
      lines({{0, "pbmAmountProportionOfTotal"}, {1, "pbmTotal"}, {2, "pbmAmountOfBooking"},
             {3, "pbmVolumeProportionOfTotalVol"}}));
  set("nwmgc_proportionallybookingsteps", "validcancellationcalcpass",
      lines({{0, "vcpmAny"}, {1, "vcpmUnprocessed"}, {2, "vcpmProcessed"}}));
  set("nwmgc_proportionallybookingsteps", "applybruttovspayoutfactor",
      lines({{0, "pbbfNone"}, {1, "pbbfAmountBrutto"}, {2, "pbbfAmountIncome"}}));
}
