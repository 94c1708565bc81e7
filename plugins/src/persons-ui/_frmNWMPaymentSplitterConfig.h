#pragma once
// The booking splitter settings form ("Konfiguration Buchungsaufteilungen"): the splitter types and the
// parts of the focused one. Closing it empties the main data module's cached splitter lists, so the next
// booking reads them afresh.
#include "plugins/src/persons-ui/_NWMMasterDetailSettings.h"

#include <QString>

class TfrmNWMPaymentSplitterConfig {
public:
  TfrmNWMPaymentSplitterConfig();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmNWMPaymentSplitterConfig")); }

  TNWMMasterDetailSettings& Splitters() { return FSplitters; }

  void AfterShow(bool AFirst);
  void FormClose();

private:
  QString FLanguage = QStringLiteral("de");
  TNWMMasterDetailSettings FSplitters;
};
