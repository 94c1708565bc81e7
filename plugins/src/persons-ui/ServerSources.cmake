# The persons user interface's sources that PertrixServer carries too (non-visual parts of the contract
# editing controls and their script module, the statement runs' plain parts); every other source here is
# client-only.
set(NWM_PERSONS_UI_SERVER_SOURCES
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractProductCoverageControlRTTI.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractControlBase.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_CVBItemUIControl.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_CVBPremiumAmountPartControl.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractPayModeDataControlTexts.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractPayModeDataControlCallOutForm.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialog.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractPayModeExpectedCommissionsSource.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractPayModeDataControlForm.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractPayModeDataControl.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractProductCoverageControlForm.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractDetailRecordSets.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_QVContractProductCoverageControl.cpp
  ${CMAKE_SOURCE_DIR}/plugins/src/persons-ui/_NWMStatementRun.cpp
)
