#pragma once
// Set-ups beside the example organisation under which a corrected commission line must still read as its net
// to what reads the bookings afterwards: each a QVXML document imported after the example (rows refer to the
// example's by import ident, source "ORG"). A test of the chain of a line imports any of them on both of its
// databases, the one fed the sequence and the one fed the insurer's last word alone.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace chain_setups {

// A cancellation as a clawback: the IGB2B kind 6 is the commission type "Cancellation" (id 3, with the
// configuration CommissionsIni), whose bookings go through a gross step of 80 % to a proportional back-booking
// that takes back every positive earlier "Sales commission" booking of the contract not yet handled by a
// cancellation run, the amount as booked, and marks it handled.
inline const char* const Clawback = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<qvxmldata application="example">
 <nwm_payrecordtype importsource="ORG">
  <nwm_payrecordtype_item nwm_payrecordtype_ident="cancellation" descr="Cancellation" calc_module="{6A1F0C52-3D0B-4E5C-9C61-2B7E0D5A8001}"/>
  <nwm_payrecordtype_item nwm_payrecordtype_ident="clawback" descr="Clawback" calc_modulecareer="{5B0E1D2C-3A4F-4B6E-8D7C-9E0F1A2B3C4D}"/>
 </nwm_payrecordtype>
 <nwm_scriptfixed importsource="ORG">
  <nwm_scriptfixed_item nwm_scriptfixed_ident="cancellation80" scriptid="1" groupindex="1" sortpriority="3" percent="80" producttypeid="1"
     sourcepayrecordtypeid="cancellation" payrecordtypeid="clawback" pmtdescr="cancellation Life"/>
 </nwm_scriptfixed>
 <nwmgc_commissiontypes importsource="ORG">
  <nwmgc_commissiontypes_item nwmgc_commissiontypes_ident="cancellation" descr="Cancellation" payrecordtypeid="cancellation"/>
 </nwmgc_commissiontypes>
 <nwmgc_proportionallybookings importsource="ORG">
  <nwmgc_proportionallybookings_item nwmgc_proportionallybookings_ident="clawback" globalrecuid="{5B0E1D2C-3A4F-4B6E-8D7C-9E0F1A2B3C4D}"
     title="Clawback" payvaluesource="2" amountsignmode="1" ownerpmtdescr="Clawback of %SOURCEPMTDESCR%" structpmtdescr="Clawback of %SOURCEPMTDESCR%"/>
 </nwmgc_proportionallybookings>
 <nwmgc_proportionallybookingsteps importsource="ORG">
  <nwmgc_proportionallybookingsteps_item nwmgc_proportionallybookingsteps_ident="sales" proportionallybookingsid="1" sortpriority="1"
     groupindex="1" backbookmode="2" sourcepayrecordtypeid="gross" validcancellationcalcpass="1" updatecancellationcalcpass="1"/>
 </nwmgc_proportionallybookingsteps>
</qvxmldata>
)xml";

// Sam keeps 10 % of each booking in reserve (account type "Reserve account", id 2) and gets the rest in two
// halves, one on the booking's day and one three months later, each with half the volume.
inline const char* const SplitterWithReserve = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<qvxmldata application="example">
 <nwm_accounttypes importsource="ORG">
  <nwm_accounttypes_item nwm_accounttypes_ident="reserve" descr="Reserve account" accountfunction="2"/>
 </nwm_accounttypes>
 <nwm_stornobookingrules importsource="ORG">
  <nwm_stornobookingrules_item nwm_stornobookingrules_ident="reserve" descr="Reserve 10 %" pmtdescrruled="%PMTDESCR% (%PERCENT% %)"
     pmtdescrfull="%PMTDESCR%"/>
 </nwm_stornobookingrules>
 <nwm_stornobookingruleitems importsource="ORG">
  <nwm_stornobookingruleitems_item nwm_stornobookingruleitems_ident="reserve10" stornobookingruleid="reserve" accounttypeid="reserve"
     percent="10" pmtdescr="Reserve %PERCENT% % of %PMTDESCR%"/>
 </nwm_stornobookingruleitems>
 <nwm_paymentsplittertypes importsource="ORG">
  <nwm_paymentsplittertypes_item nwm_paymentsplittertypes_ident="halves" descr="Half now, half in three months"/>
 </nwm_paymentsplittertypes>
 <nwm_paymentsplittertypeitems importsource="ORG">
  <nwm_paymentsplittertypeitems_item nwm_paymentsplittertypeitems_ident="now" paymentsplittertypeid="halves" splitfactor="0.5" splitamount="1"
     splitdvol="1"/>
  <nwm_paymentsplittertypeitems_item nwm_paymentsplittertypeitems_ident="later" paymentsplittertypeid="halves" splitfactor="0.5" splitamount="1"
     splitdvol="1" valdatemodifiertype="3" valdatemodifiervalue="3"/>
 </nwm_paymentsplittertypeitems>
 <nwm_personcalcmodegroups importsource="ORG">
  <nwm_personcalcmodegroups_item nwm_personcalcmodegroups_ident="reservehalves" descr="Reserve and halves" stornobookingruleid="reserve"
     paymentsplittertypeid="halves"/>
 </nwm_personcalcmodegroups>
 <nwm_addressfields importsource="ORG">
  <nwm_addressfields_item nwm_addressfields_ident="sam" addressid="sam" personcalcmodegroupid="reservehalves"/>
 </nwm_addressfields>
</qvxmldata>
)xml";

// Sam is paid in francs: 1 EUR = 0.80 CHF from 1 April 2024, 1.00 CHF from 1 May. The franc is the chain test's
// (source "T"); of two stamps of the same moment the later entered holds, so these rates hold there too.
inline const char* const SamInFrancs = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<qvxmldata application="example">
 <currencies importsource="T"><currencies_item currencies_ident="chf" code="CHF" name="Franken" decimals="2"/></currencies>
 <exratestamps importsource="ORG">
  <exratestamps_item exratestamps_ident="apr1" validfrom="2024-04-01T00:00:00" descr="1 April"/>
  <exratestamps_item exratestamps_ident="may1" validfrom="2024-05-01T00:00:00" descr="1 May"/>
 </exratestamps>
 <exrates importsource="ORG">
  <exrates_item exrates_ident="apr1" exratestampid="apr1" currencyid="CHF" rate="0.8"/>
  <exrates_item exrates_ident="may1" exratestampid="may1" currencyid="CHF" rate="1"/>
 </exrates>
 <nwm_addressfields importsource="ORG">
  <nwm_addressfields_item nwm_addressfields_ident="sam" addressid="sam" currencyid="CHF"/>
 </nwm_addressfields>
</qvxmldata>
)xml";

// The example's IGB2B configuration of commissions (AExampleIni) with the kind 6 read as the clawback's
// commission type "Cancellation" (id 3).
inline QByteArray CommissionsIni(const QString& AExampleIni) {
  QFile file(AExampleIni);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QByteArray ini = file.readAll();
  return ini.replace("{5}=1\n", "{5}=1\n{6}=3\n");
}

}  // namespace chain_setups
