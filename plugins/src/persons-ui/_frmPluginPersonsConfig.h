#pragma once
// The settlement configuration form ("Konfiguration Abrechnung"): the look-up tables and the global
// settings of the persons module, one tab each. Product lines with their typed products (also those of
// every line and those linked to the line), the products' states, coverages and further lines, the
// premium-model assignments of the line or of the premium model, the extra panels of the line's field
// schema, account types with their settings page, premium components narrowed by ticked product lines,
// and the "NWM" settings read on show and written on close (an emptied assignment writes -1).
#include "host/rtl/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDatabase;
class TQVRecordSet;
struct TCatalogueSchema;

// One extra panel of a product line: the rows of a schema whose catalogue group names the line's field
// schema (or every line). Setting the schema updates the caption and loads the rows.
class TAdvProductSettingItem {
public:
  explicit TAdvProductSettingItem(TDatabase& ADatabase);
  virtual ~TAdvProductSettingItem();
  void SetSchema(const TCatalogueSchema* ASchema);
  const TCatalogueSchema* Schema() const { return FSchema; }
  const QString& Caption() const { return FCaption; }
  TQVRecordSet& RecordSet() const { return *FRecordSet; }
  // The name the panel's view settings are stored under.
  QString SettingsName() const { return FSettingsName; }
  void SetSettingsName(const QString& AName) { FSettingsName = AName; }

protected:
  // The header: the schema's caption (its name when it has none).
  virtual void UpdateCaption();
  // The record set's schema := the schema's name, then its rows are read.
  virtual void Load();

  const TCatalogueSchema* FSchema = nullptr;
  QString FCaption;
  QString FSettingsName;
  std::unique_ptr<TQVRecordSet> FRecordSet;
};

// The options of one choice field of the line's field schema (rows of "nwm_contracttypedlookupdata" of
// the line or of every line, for that field).
class TAdvProductLookupFieldSettingItem : public TAdvProductSettingItem {
public:
  TAdvProductLookupFieldSettingItem(TDatabase& ADatabase, const TCatalogueSchema* AProductSchema, int AProductFieldIndex,
                                    qint64 AProductTypeDBID, const QString& ACaptionFmt);
  QString FieldName() const;

protected:
  void UpdateCaption() override;
  void Load() override;

private:
  int FProductFieldIndex;
  const TCatalogueSchema* FProductSchema;
  QString FCaptionFmt;
  qint64 FProductTypeDBID;
};

class TfrmPluginPersonsConfig {
public:
  // The tabs, in order.
  enum TConfigPage {
    cpProducts, cpStates, cpPayRecordTypes, cpAssignments, cpShipTypes, cpProductGroups, cpAccountTypes, cpPayModeModels,
    cpFormulas, cpCalcParameters, cpCalculation, cpPaymentReasons, cpCalcModeGroups, cpClaims, cpPayOutTypes,
    cpPremiumComponents, cpPageCount
  };
  // The settings the form reads on show and writes on close.
  struct TSettings {
    qint64 StructAssignment = -1;
    qint64 HandlerAssignment = -1;
    QString ContractSaveDir;
    QString PersonSaveDir;
    QString OutboxFolder;  // the CRM outbox statement deliveries write into
    QString DefaultBookingText;
    qint64 DefaultContractStateNew = -1;
    qint64 DefaultContractStateQuit = -1;
    qint64 InitialClaimStateID = -1;
    qint64 InitialClaimCoverTypeID = -1;
    qint64 InitialClaimTypeID = -1;
  };

  TfrmPluginPersonsConfig();
  ~TfrmPluginPersonsConfig();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  // A column's caption in the form's language (empty: the form shows no such column).
  QString ColumnCaption(const QString& AField) const;
  // The captions of the claims' look-up tables, of the extra panels' header format, of the structure.
  QString StructAssignmentCaption() const;
  QString VPAssignmentColumnCaption() const;

  // Installation modes: calculation (finance or insurance) and finance.
  bool CalculationEnabled() const { return FCalculationEnabled; }
  bool FinanceEnabled() const { return FFinanceEnabled; }
  // Rights and modes: the tabs shown ("Formeln" with the formulas' right; the assignments and statement
  // folders with calculation).
  void InitializeUIState();
  bool PageVisible(TConfigPage APage) const { return FPageVisible[APage]; }
  bool HandlerAssignmentVisible() const { return FFinanceEnabled; }
  // The columns of the product lines (the grid shows "descr", the detail viewer the others) and of the
  // booking types, by installation mode.
  QStringList ProductTypeDetailFields() const;
  QStringList PayRecordTypeFields() const;
  // The choices of a column of the form's own ("code=text"): the calculation items of the lines and
  // booking types, the lines' booking mode and field schema. Empty: the catalogue's.
  QStringList ColumnChoices(const QString& ASchema, const QString& AField) const;
  // The items of the registered calculation modules by type (an empty first item each).
  void FillCalcModuleLists();

  // The first show reads the settings and every list; later shows read stale lists again.
  void AfterShow(bool AFirst);
  // The tab the user chose: the page's work (premium-model assignments, product lines saved).
  void SetPage(TConfigPage APage);
  TConfigPage Page() const { return FPage; }
  // Posts every row being edited.
  void SaveFormData();
  // Writes the settings; the engine reads its product settings again.
  void FormClose();

  TSettings& Settings() { return FSettings; }
  const TSettings& StoredSettings() const { return FStoredSettings; }

  // Record sets, by the tabs.
  TQVRecordSet& Products() const { return *qvrsProducts; }
  TQVRecordSet& TypedProducts() const { return *qvrsContractTypedProductTypes; }
  TQVRecordSet& TypedProductStates() const { return *qvrsContractTypedProductStates; }
  TQVRecordSet& Coverages() const { return *qvrsContractTypedProductTypesCoverages; }
  TQVRecordSet& AdvProductTypes() const { return *qvrsAdvProductTypes; }
  TQVRecordSet& PaymentModelAssignment() const { return *qvrsPaymentModelAssignment; }
  TQVRecordSet& ContractStates() const { return *qvrsContractStates; }
  TQVRecordSet& PayRecordTypes() const { return *qvrsPayRecordTypes; }
  TQVRecordSet& ShipTypes() const { return *qvrsShipTypes; }
  TQVRecordSet& ProductTypeGroups() const { return *qvrsProductTypeGroups; }
  TQVRecordSet& AccountTypes() const { return *qvrsAccountTypes; }
  TQVRecordSet& PayModeModels() const { return *qvrsPayModeModels; }
  TQVRecordSet& PayTypeConditions() const { return *qvrsContractPayModeModelPayTypeConditions; }
  TQVRecordSet& PayModeFormulas() const { return *qvrsContractPayModeModelFormulas; }
  TQVRecordSet& ExpectedCommissions() const { return *qvrsExpectedCommissions; }
  TQVRecordSet& CalcParameterTypes() const { return *qvrsCalcParameterTypes; }
  TQVRecordSet& PaymentReasons() const { return *qvrsPaymentReasons; }
  TQVRecordSet& PersonCalcModeGroups() const { return *qvrsPersonCalcModeGroups; }
  TQVRecordSet& PayOutRecordTypes() const { return *qvrsPayOutRecordTypes; }
  TQVRecordSet& PremiumComponents() const { return *qvrsProductPremiumComp; }
  TQVRecordSet& PremiumComponentAssignments() const { return *qvrsProductPremiumCompAssignements; }
  // The claims' look-up tables, in the tab's order.
  const std::vector<std::unique_ptr<TQVRecordSet>>& ClaimLookups() const { return FClaimLookups; }

  // The focused product line, typed product, premium model and component (-1: none).
  qint64 ProductTypeID() const;
  qint64 TypedProductID() const;
  qint64 PayModeModelID() const;
  qint64 PremiumComponentID() const;

  // Account types: the settings group caption and whether the focused type shows "maxbalance" (storno
  // accounts) or "Keine Einstellungen verfügbar.".
  QString AccountSettingsCaption() const;
  bool AccountSettingsVisible() const;

  // Premium components: the filter "Produktsparten" (on: only components of the ticked lines, none
  // ticked: none).
  void SetPremiumProductTypeFilter(bool AActive, const QList<qint64>& ATicked);
  bool PremiumProductTypeFilterActive() const { return FPremiumFilterActive; }
  const QList<qint64>& PremiumProductTypesTicked() const { return FPremiumTicked; }

  // The extra panels of the focused line (again on a move or a change of its field schema).
  void LoadAdvProductSettings();
  const std::vector<std::unique_ptr<TAdvProductSettingItem>>& AdvProductSettings() const { return FAdvProductSettings; }
  // Told before the panels go (the widget stores their views) and after new ones came.
  std::function<void()> OnAdvProductSettingsClearing;
  std::function<void()> OnAdvProductSettingsLoaded;
  // Told when the focused account type's settings caption or page changed.
  std::function<void()> OnAccountSettingsChanged;

private:
  void OpenOrRefresh(TQVRecordSet& ARecordSet) const;
  void ApplyTypedProductFilter(TQVRecordSet& ARecordSet) const;
  void ApplyPaymentModelAssignmentFilter();
  void ApplyPremiumComponentFilter();
  void ReadSettings();

  QString FLanguage = QStringLiteral("de");
  bool FCalculationEnabled = false;
  bool FFinanceEnabled = false;
  bool FPageVisible[cpPageCount] = {};
  TConfigPage FPage = cpProducts;
  bool FShown = false;
  TSettings FSettings;
  TSettings FStoredSettings;
  bool FPremiumFilterActive = false;
  QList<qint64> FPremiumTicked;
  QStringList FProductCalcModules;
  QStringList FPayRecordCalcModules;
  QStringList FPayRecordCareerModules;

  std::unique_ptr<TQVRecordSet> qvrsProducts;
  std::unique_ptr<TQVRecordSet> qvrsContractTypedProductTypes;
  std::unique_ptr<TQVRecordSet> qvrsContractTypedProductStates;
  std::unique_ptr<TQVRecordSet> qvrsContractTypedProductTypesCoverages;
  std::unique_ptr<TQVRecordSet> qvrsAdvProductTypes;
  std::unique_ptr<TQVRecordSet> qvrsPaymentModelAssignment;
  std::unique_ptr<TQVRecordSet> qvrsContractStates;
  std::unique_ptr<TQVRecordSet> qvrsPayRecordTypes;
  std::unique_ptr<TQVRecordSet> qvrsShipTypes;
  std::unique_ptr<TQVRecordSet> qvrsProductTypeGroups;
  std::unique_ptr<TQVRecordSet> qvrsAccountTypes;
  std::unique_ptr<TQVRecordSet> qvrsPayModeModels;
  std::unique_ptr<TQVRecordSet> qvrsContractPayModeModelPayTypeConditions;
  std::unique_ptr<TQVRecordSet> qvrsContractPayModeModelFormulas;
  std::unique_ptr<TQVRecordSet> qvrsExpectedCommissions;
  std::unique_ptr<TQVRecordSet> qvrsCalcParameterTypes;
  std::unique_ptr<TQVRecordSet> qvrsPaymentReasons;
  std::unique_ptr<TQVRecordSet> qvrsPersonCalcModeGroups;
  std::unique_ptr<TQVRecordSet> qvrsPayOutRecordTypes;
  std::unique_ptr<TQVRecordSet> qvrsProductPremiumComp;
  std::unique_ptr<TQVRecordSet> qvrsProductPremiumCompAssignements;
  std::unique_ptr<TQVRecordSet> qvrsProductPremiumCompAssignementsFull;
  std::vector<std::unique_ptr<TQVRecordSet>> FClaimLookups;
  std::vector<std::unique_ptr<TAdvProductSettingItem>> FAdvProductSettings;
  qint64 FAdvProductTypeID = -2;
  QString FAdvDBSchema;
};
