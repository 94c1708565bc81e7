/*
 * Each thread holds its own current scope; a guard swaps a scope in and restores the previous one.
 */
#include "host/data/AccessScope.h"

namespace {
thread_local TAccessScope current;
}

TAccessScope TAccessScope::Current() { return current; }

TAccessScopeGuard::TAccessScopeGuard(TAccessScope scope) : FPrevious(current) { current = std::move(scope); }

TAccessScopeGuard::~TAccessScopeGuard() { current = std::move(FPrevious); }
