#pragma once
// Puts the four contract editing controls on the form designer's palette page "CVB Controls" (client build).

void RegisterContractControls();
