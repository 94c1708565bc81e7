/*
 * Keeps one process-wide count of nested work and signals WorkingChanged only when it leaves or
 * returns to zero.
 */
#include "host/framework/WorkState.h"

#include "host/rtl/Exceptions.h"

TWorkState& TWorkState::Instance() {
  static TWorkState state;
  return state;
}

void TWorkState::BeginWork() {
  if (++FDepth == 1) Q_EMIT WorkingChanged(true);
}

void TWorkState::EndWork() {
  if (FDepth == 0) throw Exception(QStringLiteral("EndWork without BeginWork"));
  if (--FDepth == 0) Q_EMIT WorkingChanged(false);
}
