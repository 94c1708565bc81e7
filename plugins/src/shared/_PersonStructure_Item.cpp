#include "_PersonStructure.h"

#include "host/rtl/Exceptions.h"

TPersonItem::TPersonItem(TPersonStructure* AOwner) : FOwner(AOwner) {
  Assert(AOwner != nullptr, QStringLiteral("TPersonItem: the owner must be a person structure"));
}

TPersonItem::~TPersonItem() = default;

bool TPersonItem::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IPersonItem>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

void TPersonItem::SetBossID(qint64 Value) {
  FBossID = Value < 0 ? 0 : Value;
  FIsTopLevel = false;
}

QString TPersonItem::Caption() const {
  const QString person = SurName + QLatin1Char(' ') + Name;
  if (CompanyName.isEmpty())
    return person;
  if (Name.isEmpty() && SurName.isEmpty())
    return CompanyName;
  return CompanyName + QStringLiteral(" (") + person + QLatin1Char(')');
}

QString TPersonItem::PersonSchema() const {
  return FOwner->PersonSchema;
}

// Walks up from AddressId: it lies below this person exactly when this person is on its upline.
// The walk takes at most Count steps, so a cycle of boss links ends it.
bool TPersonItem::HasSubID(qint64 AddressId) const {
  const TPersonItem* person = FOwner->ItemByID(AddressId);
  for (int step = 0; person && step < FOwner->Count(); ++step) {
    person = FOwner->ItemByID(person->BossID());
    if (person == this)
      return true;
  }
  return false;
}

void TPersonItem::AddFrontliner(qint64 adressid) {
  TPersonItem* person = FOwner->ItemByID(adressid);
  if (!person)
    throw Exception(QStringLiteral("Person structure: person %1 is not loaded").arg(adressid));
  if (person == this || person->HasSubID(ID))
    Abort();
  FOwner->WriteBossChange(person->ID, ID);
  person->SetBossID(ID);
}

void TPersonItem::RemoveFromBoss() {
  FOwner->WriteBossChange(ID, 0);
  SetBossID(0);
}

int TPersonItem::GetCarreerLevelIndex(const QString& AModulIdent) const {
  for (int i = 0; i < FCarreerLevels.size(); ++i)
    if (FCarreerLevels[i].ModulIdent == AModulIdent)
      return i;
  return -1;
}

void TPersonItem::AddCarreerLevel(const QString& AModulIdent, int ALevel) {
  int index = GetCarreerLevelIndex(AModulIdent);
  if (index < 0) {
    FCarreerLevels.append(TPersonCarrerLevel{0, AModulIdent, {}});
    index = FCarreerLevels.size() - 1;
  }
  FCarreerLevels[index].Level = ALevel;
}

void TPersonItem::LoadFromRecordSet(TQVCustomRecordSet*) {}

qint64 TPersonItem::GetBossID() {
  return FOwner->ItemByID(FBossID) ? FBossID : 0;
}

QString TPersonItem::GetAdvDetail(const QString& FieldName) {
  for (const TPersonAdvDetail& detail : FAdvDetails)
    if (detail.FieldName == FieldName)
      return detail.Data;
  return {};
}

void TPersonItem::AddAdvDetail(const QString& FieldName) {
  if (const auto value = FOwner->LoadingFieldText(FieldName))
    FAdvDetails.append(TPersonAdvDetail{*value, FieldName});
}

int TPersonItem::GetLevel(int Kind, const QString& ModuleIdent, IPersonItem* OtherPerson) {
  switch (Kind) {
  case 0:
    return -1;
  case 1:
    return Depth();
  case 15:
    return UplinePlace(OtherPerson);
  default: {
    const int index = GetCarreerLevelIndex(ModuleIdent);
    if (index >= 0 && FCarreerLevels[index].Level > 0)
      return FCarreerLevels[index].Level;
    return Level;
  }
  }
}

// This person and every boss above it in the structure, at most Count of them.
int TPersonItem::Depth() const {
  int depth = 1;
  for (const TPersonItem* boss = FOwner->ItemByID(FBossID); boss && depth < FOwner->Count();
       boss = FOwner->ItemByID(boss->BossID()))
    ++depth;
  return depth;
}

// Place of this person on AOther's upline (AOther itself is place 1); 0 when the upline leaves the
// structure, or has been followed Count steps, without meeting this person.
int TPersonItem::UplinePlace(IPersonItem* AOther) const {
  if (!AOther)
    return 1;
  if (AOther->GetID() == ID)
    return 1;
  const TPersonItem* boss = FOwner->ItemByID(AOther->GetBossID());
  for (int place = 2; boss && place <= FOwner->Count() + 1; ++place) {
    if (boss == this)
      return place;
    boss = FOwner->ItemByID(boss->BossID());
  }
  return 0;
}
