#pragma once
// The desktop client's CRM delivery behind report buttons (TReportButton::CRMDeliveryHandler): the
// records a form hands over become one recipient each (or one per recipient when aggregated), each gets
// the delivery source's files in the outbox folder of the global setting "CRM"/"Outbox", and the user is
// shown what each recipient got (delivered files, skipped, failed and why). Progress shows per recipient.
//
// Delivery data a form fills in OnCRMDeliveryInitialization (beside "source", which the button sets):
//   "recordset"      the records (TQVCustomRecordSet*, through RecordSetData): its selected rows, else all
//   "recipientfield" the field of those records naming the recipient (default "customerid")
//   "aggregate"      true: one delivery per recipient
//   "recipient", "ids" without a record set: one recipient (an address id) for the records given
//   "deliverytype"   1 e-mail, 2 fax, 3 letter (default)
#include "host/ui/UiExport.h"

#include <QVariantMap>

#include <functional>

class IProgressService;
class TDatabase;
class TQVCustomRecordSet;
class TSettingsStore;

class NWM_UI_EXPORT TClientCRMDelivery {
public:
  // The record set as delivery data.
  static QVariant RecordSetData(TQVCustomRecordSet* ARecordSet);
  // Runs the delivery and answers the listing of every recipient's outcome; raises (nothing delivered)
  // for an unknown source, no outbox folder set, a recipient field the records lack or nothing to deliver.
  // ADelivered hears each recipient served (its id and the ids of its records), in delivery order.
  static QString Run(TDatabase& ADatabase, TSettingsStore& AGlobalSettings, const QVariantMap& AData, IProgressService* AProgress,
                     bool* AFailed = nullptr, const std::function<void(qint64 ARecipientID, const QList<qint64>& AIDs)>& ADelivered = {});
  // nwmclient: report buttons deliver through Run and show the listing (an error as an error).
  static void Install(TDatabase& ADatabase, TSettingsStore& AGlobalSettings);
  static void Uninstall();
};
