#pragma once
// Types the general calculation module's units share.

// Where a career walk starts: at the contract's selling partner or at the customer's responsible person.
enum TStructureMode { stmStartAtSellingPartner = 0, stmStartAtCustomerResponsible = 1 };

// A stored "structmode"; any other value raises "Unknown StructureMode!".
TStructureMode StructureMode(int AValue);
