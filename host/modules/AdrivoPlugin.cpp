#include "host/modules/AdrivoPlugin.h"

#include "host/modules/AddressImport.h"

#include "host/framework/HostDatabase.h"

#include "host/data/ClientSQL.h"

#include "host/rtl/Variant.h"

TAdrivoPlugin::TAdrivoPlugin(TDeclarationOwner AOwner) : FOwner(AOwner) { TAddressModule::Acquire(); }

IExtFuncPluginAdresses* TAdrivoPlugin::GetPlugin() const { return &TAddressModule::Instance(); }

TAdrivoPlugin::~TAdrivoPlugin() {
  TAddressModule::Release();
  AddressTypes().RemoveWhere([this](const TAddressTypeDeclaration& AType) { return AType.Owner == FOwner; });
}

int TAdrivoPlugin::GetCompanyAddressID() const {
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adresses"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(QStringLiteral("iscompany"), true);
  sql.Execute();
  return sql.Rows().isEmpty() ? -1 : sql.Rows().first().value(0).toInt();
}

QString TAdrivoPlugin::GetAddressCaption(qint64 AAddressID) {
  if (AAddressID <= 0)
    return {};
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adresses"), csaSelect);
  for (const char* field : {"firstname", "name", "companyname"})
    sql.AddField(QLatin1String(field));
  sql.Filters().AddFilter(QStringLiteral("id"), AAddressID);
  sql.Execute();
  if (sql.Rows().isEmpty())
    return {};
  const QVariantList& row = sql.Rows().first();
  const QString first = row.value(0).toString(), name = row.value(1).toString(), company = row.value(2).toString();
  const QString person = (name + QLatin1Char(' ') + first).trimmed();
  if (company.isEmpty())
    return person;
  if (person.isEmpty())
    return company;
  return company + QStringLiteral(" (") + person + QLatin1Char(')');
}

TDateTime TAdrivoPlugin::GetAssignmentLastChange(qint64 AAssignmentID) const {
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adr_assignments"), csaSelect);
  sql.AddField(QStringLiteral("lastchange"));
  sql.Filters().AddFilter(QStringLiteral("id"), AAssignmentID);
  sql.Execute();
  return sql.Rows().isEmpty() ? MinDateTime : VarToDateTimeDef(sql.Rows().first().value(0), MinDateTime);
}

void TAdrivoPlugin::AddAddressType(const QString& AIdentifier, const TLangText& ACaption) {
  AddressTypes().Add(AIdentifier, {FOwner, AIdentifier, ACaption});
}

TNamedRegistry<TAddressTypeDeclaration>& TAdrivoPlugin::AddressTypes() {
  static TNamedRegistry<TAddressTypeDeclaration> types(QStringLiteral("address type list"), true);
  return types;
}
