#pragma once
// The per-user pages of the agency and society access filters: the agencies ("nwm_person_acl_agency") or
// societies ("nwm_person_acl_society") assigned to one user, by the user's address. The host's "Benutzer"
// window tells a page the chosen user's address (AssignUserAddressID: above 0 the list is read, else
// closed); new rows belong to that address. Only administrators read or change these lists.
#include <QString>

#include <memory>

class TQVRecordSet;

class TCustomUserACLSettings {
public:
  virtual ~TCustomUserACLSettings();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;

  // Raises for anybody but an administrator, unless the id closes the list (0 or less).
  void AssignUserAddressID(qint64 AAddressID);
  qint64 UserAddressID() const { return FUserAddressID; }
  QString Identifier() const { return QLatin1String(FIdentifier); }
  // The page's caption ("Zugeordnete Gesellschaften") and that of its one column ("Gesellschaft").
  QString Caption() const;
  QString ColumnCaption() const;
  // The list's one column: "societyid" or "agencyid".
  const QString& ListField() const { return FField; }
  TQVRecordSet& List() const { return *FList; }

protected:
  TCustomUserACLSettings(const QString& ATable, const QString& AField, const char* AIdentifier, const char* ACaptionKey);

private:
  void CheckAdministrator() const;

  std::unique_ptr<TQVRecordSet> FList;
  QString FField;
  const char* FIdentifier;
  const char* FCaptionKey;
  QString FLanguage = QStringLiteral("de");
  qint64 FUserAddressID = -1;
};

class TfrmPluginSocietyUserACLSettings : public TCustomUserACLSettings {
public:
  static constexpr const char* PageIdentifier = "{86A18BE1-5C0F-42E0-975A-B2A6C831A901}";
  TfrmPluginSocietyUserACLSettings();
};

class TfrmPluginAgencyUserACLSettings : public TCustomUserACLSettings {
public:
  static constexpr const char* PageIdentifier = "{2E387E97-E26F-4CEC-8098-56E54D0B5BE4}";
  TfrmPluginAgencyUserACLSettings();
};
