#pragma once
// Puts the four contract editing controls on the form designer's palette page "CVB Controls" (client
// build), each made by its class name through the host's component classes; withdrawn when AOwner goes.
#include "host/framework/HostDeclarations.h"

void RegisterContractControls(TDeclarationOwner AOwner);
