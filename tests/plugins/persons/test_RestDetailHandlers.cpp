// The persons module's REST detail handlers as the service binds them: optional details by schema and
// right, and the notes detail, which is served only filtered on its master table.
#include "plugins/src/persons/_CVBRestAPIDatabaseClaimsTableDetailHandler.h"
#include "plugins/src/persons/_CVBRestAPIDatabaseContractsTableDetailHandler.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/RestService.h"
#include "host/framework/UserAccess.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Names are collected in the order Details() returns them, so the QStringList comparisons below
// check the order of the details as well as which ones are present.
QStringList Names(const TCVBRestAPIDatabaseCustomTableDetailHandler& AHandler) {
  QStringList names;
  for (const auto& detail : AHandler.Details()) names << detail.Name;
  return names;
}

// None of these handlers is bound to a service, so the contracts handler leaves out its notes
// detail, and the claims handler declares exactly its payments and journal details, in that order.
TEST(RestDetailHandlers, UnboundTheNotesDetailIsLeftOut) {
  TCVBRestAPIDatabaseContractsTableDetailHandler contracts;
  contracts.InitializeDetails();
  EXPECT_FALSE(Names(contracts).contains("contract_notes"));
  EXPECT_FALSE(Names(contracts).contains("contract_commission"));  // no caller, no right
  TCVBRestAPIDatabaseClaimsTableDetailHandler claims;
  claims.InitializeDetails();
  EXPECT_EQ(Names(claims), (QStringList{"claim_payments", "claim_journal"}));
}

TEST(RestDetailHandlers, BoundNotesAreFilteredOnTheirTableAndOptionalDetailsFollowSchemaAndRight) {
  TestDatabase::EnsureApplication();
  // The host catalogues are loaded together with the insurance import tables and the general
  // calculation catalogue, so the schema-dependent details of the contracts handler can be
  // declared.
  TestDatabase testDb(THostSession::CatalogueFiles() + QStringList{TestDatabase::SourcePath("tests/data/plugins/persons/insurance_imports.json"),
                                                                       TestDatabase::SourcePath("plugins/src/generalcalc/data/catalogue.json")});
  THostRegistries registries;
  const qint64 userID = TUserAccess::EnsureUser(testDb.db(), "clerk");
  // Without this line the clerk could be an administrator, and contract_commission would then
  // appear before the grant below.
  TUserAccess::SetAdministrator(testDb.db(), userID, false);  // administrators hold every right
  TUserAccess user(testDb.db(), userID);
  TUserAccess::SetCurrent(&user);
  TCVBCustomRestService service(testDb.db());
  // Each call builds and initialises a new handler bound to nwm_products, record 7. This lets each
  // declaration reflect the rights the user holds at that moment.
  const auto declare = [&] {
    auto handler = std::make_unique<TCVBRestAPIDatabaseContractsTableDetailHandler>();
    handler->Bind(&service, "nwm_products", 7);
    handler->InitializeDetails();
    return handler;
  };
  EXPECT_FALSE(Names(*declare()).contains("contract_commission"));
  EXPECT_TRUE(Names(*declare()).contains("contract_shares"));  // the insurance tables exist here
  // After this grant, a newly declared handler lists contract_commission. The two handlers
  // declared above, before the grant, did not.
  TUserAccess::Grant(testDb.db(), userID, TGUID::fromString("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}"), 101);
  const auto handler = declare();
  EXPECT_TRUE(Names(*handler).contains("contract_commission"));

  TQVCustomRecordSet* notes = nullptr;
  for (const auto& detail : handler->Details())
    if (detail.Name == "contract_notes") notes = detail.RecordSet.get();
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->SchemaVariable("sqltable").toString(), "nwm_products");
  // Both notes belong to record 7, so the single row expected after Open shows that the detail
  // filters on sqltable as well as on arecordid.
  for (const char* table : {"nwm_products", "nwm_claims"}) {
    TClientSQL insert(testDb.db(), "rtfnotes_simplestore", csaInsert);
    insert.AddField("sqltable", table);
    insert.AddField("arecordid", 7);
    insert.AddField("notedata", QString("note of ") + table);
    insert.Execute();
  }
  notes->Open();
  ASSERT_EQ(notes->RecordCount(), 1);
  EXPECT_EQ(notes->AsString("notedata"), "note of nwm_products");
  // A new note of the detail carries its table.
  notes->Append();
  notes->SetValue("arecordid", 7);
  notes->SetValue("notedata", "new");
  notes->Post();
  EXPECT_EQ(notes->AsString("sqltable"), "nwm_products");
  // user is a local object, so it must stop being the current user before the test returns.
  TUserAccess::SetCurrent(nullptr);
}

}  // namespace
