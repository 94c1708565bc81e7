#pragma once
// The address module's list and new-address entry as plain classes (the client's windows sit on them):
// the addresses of "adresses" searched by name, number and city and narrowed to an address group (an
// assignment of "adr_assignments", linked in "adr_addressassignments"), and a new address (a person or a
// company) with its group. Both read and write through record sets, so the data layer's read and write
// rights hold; writing also takes "Adressen bearbeiten" (Adressen/100), asked here first so that a window
// can show itself read-only and say why.
#include "host/modules/ModulesExport.h"

#include "host/rtl/Guid.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TDatabase;
class TQVRecordSet;

namespace AddressRights {
// The address module and its right to change addresses.
NWM_MODULES_EXPORT const TGUID& Module();
constexpr int Edit = 100;
// Whether the user may change addresses; else why not (the right by its caption, in the user's language).
NWM_MODULES_EXPORT bool MayEdit();
NWM_MODULES_EXPORT QString EditRefusal();
}  // namespace AddressRights

// An address group as the list and the new address offer it.
struct TAddressGroup {
  qint64 ID = -1;
  QString Caption;
};

class NWM_MODULES_EXPORT TAddressList {
public:
  // The columns the list shows, in order.
  static const QStringList Columns;

  explicit TAddressList(TDatabase& ADatabase);
  ~TAddressList();
  TAddressList(const TAddressList&) = delete;
  TAddressList& operator=(const TAddressList&) = delete;

  TQVRecordSet& Rows() const { return *FRows; }
  // Words of the text must each be found in the name, first name, company, number (customer number or
  // "snumber") or city; empty: every address.
  void SetSearchText(const QString& AText);
  const QString& SearchText() const { return FSearch; }
  // The group the rows belong to (-1: every address).
  void SetGroup(qint64 AGroupID);
  qint64 Group() const { return FGroup; }
  // The address groups, by caption.
  QList<TAddressGroup> Groups() const;
  // Reads the rows (again) and answers their count.
  int Refresh();
  // The id of row ARecNo (-1 when there is none).
  qint64 RowID(int ARecNo) const;
  // The row of an address (-1 when not listed).
  int RowOf(qint64 AAddressID) const;

private:
  TDatabase& FDatabase;
  std::unique_ptr<TQVRecordSet> FRows;
  QString FSearch;
  qint64 FGroup = -1;
};

// A new address: its fields on a record set's appended row (the edits of a window write there), the kind
// (person or company) and the group. Save checks it, posts the row and links the group.
class NWM_MODULES_EXPORT TNewAddress {
public:
  // The fields a new address takes, in the order a window shows them (the kind decides which of the
  // names it shows: a person's "name" and "firstname", a company's "companyname").
  static QStringList Fields(bool ACompany);

  explicit TNewAddress(TDatabase& ADatabase);
  ~TNewAddress();
  TNewAddress(const TNewAddress&) = delete;
  TNewAddress& operator=(const TNewAddress&) = delete;

  // Preset lines "field=value" ("@field=value" alike; only the address's own fields, "iscompany" too) and
  // "group=CAPTION" (the group of that caption, ignoring case).
  void Preset(const QStringList& ALines);
  TQVRecordSet& Row() const { return *FRow; }
  bool Company() const;
  void SetCompany(bool ACompany);
  qint64 Group() const { return FGroup; }
  void SetGroup(qint64 AGroupID) { FGroup = AGroupID; }
  QList<TAddressGroup> Groups() const;
  // Why the address cannot be stored as it is (a text for the user, in his language), empty when it can.
  QString Problem() const;
  // Stores the address and its group; answers its id. Raises with Problem's text, or the data layer's
  // refusal; nothing is stored then and the row keeps what was entered.
  qint64 Save();
  qint64 SavedID() const { return FSavedID; }

private:
  TDatabase& FDatabase;
  std::unique_ptr<TQVRecordSet> FRow;
  qint64 FGroup = -1;
  qint64 FSavedID = -1;
};

// The address groups of "adr_assignments", by caption.
NWM_MODULES_EXPORT QList<TAddressGroup> AddressGroups(TDatabase& ADatabase);
