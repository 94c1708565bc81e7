#pragma once
// A per-user configuration page of access filters (the lists a filter's condition reads for a user, such as
// the agencies or societies assigned to him). A filter hands one out through its OnGetUserConfigControl
// (TCVBDynamicACLFilter::UserConfigControl) as a new QObject that implements this interface and that its
// caller owns; the server build and processes without a desktop answer nullptr. The client's "Benutzer"
// window shows one page per identifier and tells each the user chosen.
#include <QString>
#include <QtGlobal>

class IACLUserConfigControl {
public:
  virtual ~IACLUserConfigControl() = default;
  // The user's address: above 0 the page reads that user's list, else it closes it.
  virtual void AssignUserAddressID(qint64 AAddressID) = 0;
  // The page's identifier: filters sharing a page answer the same one.
  virtual QString GetIdentifier() const = 0;
};
