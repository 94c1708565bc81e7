/*
 * Declares a claim's payments, journal actions and notes as REST details of the claims master. The
 * payments and journal are linked by claim id; the notes use the shared note store.
 */
#include "plugins/src/persons/_CVBRestAPIDatabaseClaimsTableDetailHandler.h"

#include "plugins/src/persons/_CVBRestAPINotesDetail.h"

const TRestDetailHandlerClass TCVBRestAPIDatabaseClaimsTableDetailHandler::ClassRef{"TCVBRestAPIDatabaseClaimsTableDetailHandler", []() -> TCVBRestAPIDatabaseCustomTableDetailHandler* { return new TCVBRestAPIDatabaseClaimsTableDetailHandler; }};

void TCVBRestAPIDatabaseClaimsTableDetailHandler::InitializeDetails() {
  TCVBRestAPIDatabaseCustomTableDetailHandler::InitializeDetails();
  InitDetail(QStringLiteral("claim_payments"), QStringLiteral("nwm_claimpayments"), QStringLiteral("claimid"), QString());
  InitDetail(QStringLiteral("claim_journal"), QStringLiteral("crm_actions_allfields"), QStringLiteral("claimid"), QString());
  const QString notes = QStringLiteral("claim_notes");
  // InitDetail's result goes to InitNotesDetail. It either restricts the notes to those whose
  // "sqltable" is "nwm_claims" or withdraws the detail when no record set came back.
  InitNotesDetail(*this, InitDetail(notes, QStringLiteral("rtfnotes_simplestore"), QStringLiteral("arecordid"), QStringLiteral("notedata")),
                  notes, QLatin1String(MasterTable));
}
