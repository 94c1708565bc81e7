/*
 * Converts a stored structmode number to TStructureMode: 0 and 1 map directly, anything else
 * throws.
 */
#include "plugins/src/generalcalc/_CalvaneTypes.h"

#include "host/rtl/Exceptions.h"

TStructureMode StructureMode(int AValue) {
  switch (AValue) {
  case 0: return stmStartAtSellingPartner;
  case 1: return stmStartAtCustomerResponsible;
  }
  throw Exception(QStringLiteral("Unknown StructureMode!"));
}
