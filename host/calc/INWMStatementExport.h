#pragma once
// A sales partner's account statement written to a file, as the statement run writes it: the engine's
// data module provides it by GUID to the host's programs.
#include "host/calc/CalcTypes.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Interfaces.h"

#include <QString>

class INWMStatementExport : public virtual IInterface {
public:
  NWM_IID("{6F1D0C9E-3B7A-4E52-9A41-2D8C5E7B9F13}");
  // Writes the statement of AAddressID for the period (a bound at MinDateTime sets none) in AFormat
  // (sfFinanceXMLExport or sfCommissionsQVXML) to AFileName; false with AErrorText on failure.
  virtual bool ExportStatement(qint64 AAddressID, TDateTime AFromDate, TDateTime AToDate, TShipFormat AFormat,
                               const QString& AFileName, QString& AErrorText) = 0;

protected:
  ~INWMStatementExport() = default;
};
