#include "host/framework/QVFormDesigner.h"

#include "host/rtl/Exceptions.h"

#include <QMutex>

TQVDesignerForm::TQVDesignerForm(const QString& AIdentifier, const QString& AMainTable)
    : FIdentifier(AIdentifier), FMainTable(AMainTable) {}

TQVDesignerForm::~TQVDesignerForm() {
  FMainData.reset();
  while (!FOwned.empty())
    FOwned.pop_back();
}

void TQVDesignerForm::AddOwnedObject(std::unique_ptr<TPluginBaseComponent> AObject) {
  if (AObject)
    FOwned.push_back(std::move(AObject));
}

TPluginBaseComponent* TQVDesignerForm::OwnedObject(int AIndex) const {
  return AIndex >= 0 && AIndex < OwnedObjectCount() ? FOwned[size_t(AIndex)].get() : nullptr;
}

void TQVDesignerForm::RegisterTable(const QString& ACaption, TQVCustomRecordSet* ARecordSet) {
  if (!ARecordSet)
    throw Exception(QStringLiteral("Form \"%1\": table \"%2\" has no record set").arg(FIdentifier, ACaption));
  if (Table(ACaption))
    throw Exception(QStringLiteral("Form \"%1\": a table \"%2\" is registered already").arg(FIdentifier, ACaption));
  FTables.append({ACaption, ARecordSet});
}

TQVCustomRecordSet* TQVDesignerForm::Table(const QString& ACaption) const {
  for (const auto& [caption, recordSet] : FTables)
    if (caption == ACaption)
      return recordSet;
  return nullptr;
}

QStringList TQVDesignerForm::TableCaptions() const {
  QStringList captions;
  for (const auto& table : FTables)
    captions.append(table.first);
  return captions;
}

void TQVDesignerForm::SetMainData(TQVCustomRecordSet& ARecordSet, int AMode) {
  FMainData = std::make_unique<TQVDesignerMainData>(ARecordSet, AMode);
}

namespace {
QMutex gClientsLock;
QList<TQVFormDesignerClient*>& Clients() {
  static QList<TQVFormDesignerClient*> clients;
  return clients;
}
}

TQVFormDesignerClient::TQVFormDesignerClient(TPluginBaseDataModule* AOwner) : FOwner(AOwner) {
  QMutexLocker lock(&gClientsLock);
  Clients().append(this);
}

TQVFormDesignerClient::~TQVFormDesignerClient() {
  QMutexLocker lock(&gClientsLock);
  Clients().removeAll(this);
}

int TQVFormDesignerClient::IndexOfItem(const QString& AIdentifier) const {
  for (int i = 0; i < Items.size(); ++i)
    if (Items[i].Identifier.compare(AIdentifier, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TQVFormDesignerClient::CheckItem(int AItem) const {
  if (AItem < 0 || AItem >= Items.size())
    throw Exception(QStringLiteral("Form designer client: no item %1 (%2 items)").arg(AItem).arg(Items.size()));
}

void TQVFormDesignerClient::LoadForm(int AItem, TQVDesignerForm& AForm, int AAction) {
  CheckItem(AItem);
  if (OnLoadForm)
    OnLoadForm(this, AItem, &AForm, AAction);
}

void TQVFormDesignerClient::ReUseLoadedForm(int AItem, TQVDesignerForm& AForm, int AAction) {
  CheckItem(AItem);
  if (OnReUseLoadedForm)
    OnReUseLoadedForm(this, AItem, &AForm, AAction);
}

void TQVFormDesignerClient::PrintForm(int AItem, TQVDesignerForm& AForm, bool ARecNoOnly, const QString& ATemplateName,
                                      bool& APrinted) {
  CheckItem(AItem);
  if (OnPrintForm)
    OnPrintForm(this, AItem, &AForm, ARecNoOnly, ATemplateName, APrinted);
}

TQVFormDesignerClient* TQVFormDesignerClient::FindByIdentifier(const QString& AIdentifier, int& AItem) {
  AItem = -1;
  if (AIdentifier.isEmpty())
    return nullptr;
  QMutexLocker lock(&gClientsLock);
  for (TQVFormDesignerClient* client : Clients()) {
    const int item = client->IndexOfItem(AIdentifier);
    if (item >= 0) {
      AItem = item;
      return client;
    }
  }
  return nullptr;
}
