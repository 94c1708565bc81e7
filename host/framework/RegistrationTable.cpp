#include "host/framework/RegistrationTable.h"

namespace {
// One library opens at a time per thread; the slot is emptied before each open.
thread_local const TRegistrationTable* handedTable = nullptr;
}

void HandRegistrationTable(const TRegistrationTable* ATable) noexcept { handedTable = ATable; }

const TRegistrationTable* TakeHandedRegistrationTable() noexcept {
  const TRegistrationTable* table = handedTable;
  handedTable = nullptr;
  return table;
}
