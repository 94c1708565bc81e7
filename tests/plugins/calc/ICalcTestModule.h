#pragma once
// What the calculation test module (testmodule/) offers the tests. Its two calculation clients carry
// items described by text, one item per ';':
//   ID TYPE PRIORITY [FLAG=VALUE ...]
// TYPE is executor, gross or career; the flags make an item misbehave: start=refuse|raise,
// execute=fail|raise, undo=refuse|raise, canundo=no, state=unused|badconfig; register=raise makes the
// item's client raise whenever it registers ("ID cannot register"); wait=MS makes an executor sleep that
// long after booking; previous=log makes it log "ID sees the previous calc-to date YYYY-MM-DD" (the
// engine's answer, 0100-01-01 for none); steps=N makes it report progress N times after booking, each
// step journalled ("step ID K") before the engine hears of it. The text of client N is
// read at creation from the global setting "CALCTEST"/"CLIENTN".
//
// An executor that executes writes a log line "ID books pass N", one contract-account booking of the
// pass and one row of its own in "calctest_sources"; agreeing to undo a pass resets its own rows of that
// pass (calcpassid 0).
#include "host/rtl/Interfaces.h"

#include <QString>
#include <functional>

class ICalcTestModule : public virtual IInterface {
public:
  NWM_IID("{5F624DD9-5822-4F8A-808C-F1F843A721CC}");

  // Replaces the items of client 0 or 1 and registers the client again.
  virtual void Configure(int AClient, const QString& AItems) = 0;
  virtual void SetRegistered(int AClient, bool ARegistered) = 0;
  // Told of every call the engine makes of an item: "start ID", "stop ID", "execute ID PASS",
  // "undo ID PASS", "canundo ID PASS", "step ID K".
  virtual void SetJournal(std::function<void(const QString&)> AJournal) = 0;

protected:
  ~ICalcTestModule() = default;
};
