#pragma once
// The widgets of the contract editing controls for designed forms (client build): registered with the
// component class list after the controls' classes.
void RegisterContractControlWidgets();
