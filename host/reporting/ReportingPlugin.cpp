/*
 * Keeps the process-wide list of report sources, including the host's own two, and answers each
 * source's captions, template sources and read permission. It also forwards the engine's data and
 * operations to the report run. Each source's constructor first makes the host sources, so these
 * stay at the front of the list, then appends itself; the destructor removes it and its owner's
 * report items. AddTemplateSource records a template source and declares its number for the
 * owner's report items. ReadRefusal decides from the current user and from a declared right, or
 * the right of a registered form, whether the report may be read, answering an empty text when it
 * may.
 */
#include "host/reporting/ReportingPlugin.h"

#include "host/framework/CVBLang.h"

#include "host/reporting/ReportRun.h"

#include "host/framework/HostRegistries.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/rtl/TextCheck.h"

namespace {

QList<TReportingPlugin*>& SourceList() {
  // A function-local static, so the list exists before the first source's constructor appends to
  // it.
  static QList<TReportingPlugin*> sources;
  return sources;
}

// The host's own sources: the address module's reports (9901 a list of addresses, 9903 one address) and
// the CRM module's journal report (5100). Made on first use, so they are there whenever a source is asked for.
void EnsureHostSources() {
  static bool made = false;
  if (made) return;
  // The flag is set before the sources below are built, because each TReportingPlugin constructor
  // calls back into this function; the nested call must return here and not re-enter the static's
  // own initialisation.
  made = true;
  // Static, so the host sources live until the program ends and are appended to the list by their
  // own constructors.
  static TReportingPlugin addresses(nullptr, TGUID::fromString(QStringLiteral("{3C7E5B0A-1F2D-4E8B-9A61-52D0C4B7E913}")),
                                    QStringLiteral("Adressen"), QStringLiteral("Addresses"));
  addresses.AddTemplateSource(9901, QStringLiteral("Adressliste"), QStringLiteral("Address list"), QStringLiteral("0"));
  addresses.AddTemplateSource(9903, QStringLiteral("Adresse"), QStringLiteral("Address"), QStringLiteral("1"));
  static TReportingPlugin journal(nullptr, TGUID::fromString(QStringLiteral("{8A4D2F61-7C3B-4E90-B5A8-0F1E6D2C9B47}")),
                                  QStringLiteral("Journal"), QStringLiteral("Journal"));
  journal.AddTemplateSource(5100, QStringLiteral("Journal"), QStringLiteral("Journal"), QStringLiteral("0"));
  // Customers' addresses (with the contracts and claims modules add to them) and their journal are the CRM
  // module's: its right "Write customer journals and deliver documents" reads them.
  const TReportReadRight crm{TGUID::fromString(QStringLiteral("{FBDE4E2E-A1D4-441A-B7A0-F49E10024941}")), 100, {}};
  addresses.ReadRight = crm;
  journal.ReadRight = crm;
  addresses.RowsTable = QStringLiteral("adresses");
  journal.RowsTable = QStringLiteral("crm_actions");
}

}  // namespace

QString ReportActionName(int AAction, const QString& ALanguage) {
  // An empty ALanguage takes the active language; only "de" gives German, any other code English.
  const bool german = (ALanguage.isEmpty() ? TCVBLang::ActiveLanguage() : ALanguage) == u"de";
  switch (AAction) {
    case raShow: return german ? QStringLiteral("anzeigen") : QStringLiteral("show");
    case raPrintDialog: return german ? QStringLiteral("drucken mit Dialog") : QStringLiteral("print with dialog");
    case raPrintTo: return german ? QStringLiteral("drucken auf") : QStringLiteral("print to");
    case raSaveToFile: return german ? QStringLiteral("in Datei speichern") : QStringLiteral("save to file");
    case raPrint: return german ? QStringLiteral("drucken") : QStringLiteral("print");
    // Unknown actions are named by number, e.g. 7 gives "action 7" or "Aktion 7".
    default: return (german ? QStringLiteral("Aktion %1") : QStringLiteral("action %1")).arg(AAction);
  }
}

QString ReportLanguageName(const QString& ALanguage, const QString& AInLanguage) {
  const bool german = (AInLanguage.isEmpty() ? TCVBLang::ActiveLanguage() : AInLanguage) == u"de";
  if (ALanguage == u"de") return german ? QStringLiteral("Deutsch") : QStringLiteral("German");
  if (ALanguage == u"en") return german ? QStringLiteral("Englisch") : QStringLiteral("English");
  if (ALanguage == u"fr") return german ? QStringLiteral("Französisch") : QStringLiteral("French");
  if (ALanguage == u"it") return german ? QStringLiteral("Italienisch") : QStringLiteral("Italian");
  // Codes other than these four are answered as given.
  return ALanguage;
}

bool TReportEngineData::HasVariables() const { return FRun.HasVariables(); }

QVariant TReportEngineData::Variable(const QString& AName) const { return FRun.Variable(AName); }

bool TReportEngineData::HasIdList(const QString& AName) const { return FRun.HasIdList(AName); }

QList<qint64> TReportEngineData::IdList(const QString& AName) const { return FRun.IdList(AName); }

qint64 TReportEngineData::GetDataSourceRealValue(const QString& AQueryName, const QString& AField) const {
  return FRun.CurrentValue(AQueryName, AField).toLongLong();
}

bool TReportEngine::SetFilterValue(int ANumber, int AQuery, int AFilter, const QVariant& AValue) {
  return FRun.SetFilterValue(ANumber, AQuery, AFilter, AValue);
}

TReportVariables& TReportEngine::GetVariables(int ANumber) { return FRun.Variables(ANumber); }

TReportingPlugin::TReportingPlugin(TReportOwner AOwner, const TGUID& AIdentifier, const QString& ACaption, const QString& ACaptionEn)
    : FOwner(AOwner), FIdentifier(AIdentifier), FCaption(ACaption), FCaptionEn(ACaptionEn) {
  EnsureHostSources();  // the host's sources come first in the list
  SourceList().append(this);
}

TReportingPlugin::~TReportingPlugin() {
  SourceList().removeAll(this);
  // Also drops the report items declared for this source's owner.
  TReportItems::RemoveOwner(FOwner);
}

QString TReportingPlugin::Caption(const QString& ALanguage) const {
  // The English caption only for "en" and only when one was given; otherwise the first caption.
  return ALanguage == u"en" && !FCaptionEn.isEmpty() ? FCaptionEn : FCaption;
}

QString TReportTemplateSource::ActiveCaption() const {
  // The first caption while the active language is "de" or no English caption exists, else the
  // English one.
  return TCVBLang::ActiveLanguage() == u"de" || CaptionEn.isEmpty() ? Caption : CaptionEn;
}

TReportTemplateSource& TReportingPlugin::AddTemplateSource(int ANumber, const QString& ACaption, const QString& ACaptionEn,
                                                           const QString& AIdentifier, int AIcon, bool AStatistic) {
  // The list holds the template source by value; the reference answered points into it and may be
  // invalidated by a later append.
  FTemplateSources.append({ANumber, ACaption, ACaptionEn, AIdentifier, AIcon, AStatistic});
  TReportItems::Declare(FOwner, ANumber);
  return FTemplateSources.last();
}

const TReportTemplateSource* TReportingPlugin::FindTemplateSource(const QString& AIdentifier) const {
  // The first template source with that identifier wins.
  for (const TReportTemplateSource& source : FTemplateSources)
    if (source.Identifier == AIdentifier) return &source;
  return nullptr;
}

void TReportingPlugin::ClearTemplateSources() { FTemplateSources.clear(); }

QString TReportingPlugin::ReadRefusal() const {
  const QString language = TCVBLang::ActiveLanguage();
  const QString what = (language == u"de" ? QStringLiteral("Bericht \"%1\"") : QStringLiteral("Report \"%1\"")).arg(Caption(language));
  const TUserAccess* user = TUserAccess::Current();
  // Administrators read every report.
  if (user && user->IsAdministrator()) return QString();
  int right = 0;
  if (ReadRight) {
    right = ReadRight->Right;
    // A declared right above 0 is used as given; otherwise a declared form class lends the right
    // registered for it, matched by module and by class name without regard to case.
    if (right <= 0 && !ReadRight->FormClass.isEmpty())
      if (THostRegistries* registries = THostRegistries::Current())
        for (const TFormManagerEntry& entry : registries->FormManagerEntries.Items())
          if (entry.Module == ReadRight->Module && entry.FormClass.compare(ReadRight->FormClass, Qt::CaseInsensitive) == 0) {
            right = entry.Right;
            break;
          }
  }
  // With a right found, the refusal is empty when the user holds it, else the text TUserRights
  // gives for the missing right.
  if (right > 0) return TUserRights::Held(ReadRight->Module, right) ? QString() : TUserRights::MissingText(ReadRight->Module, right, what);
  // No right declared (or a form that opens without one): the administrators' alone.
  const QString login = user ? EscapeLineControlCharacters(user->Login())
                             : (language == u"de" ? QStringLiteral("(niemand angemeldet)") : QStringLiteral("(nobody logged in)"));
  return what + QStringLiteral(": ") +
         (language == u"de" ? QStringLiteral("nur Administratoren dürfen ihn lesen; der Benutzer \"%1\" ist keiner.")
                            : QStringLiteral("only administrators may read it; the user \"%1\" is none.")).arg(login);
}

// A source counts as available only while the host's registries exist.
bool TReportingPlugin::IsAvailable(bool AShowMessage) const { return THostRegistries::Current() != nullptr; }

QList<TReportingPlugin*> TReportingPlugin::Sources() {
  // The host sources are made first, so they are listed even before any plug-in source exists.
  EnsureHostSources();
  return SourceList();
}

TReportingPlugin* TReportingPlugin::FindSource(const TGUID& AIdentifier) {
  EnsureHostSources();
  // The first source with that identifier wins; nullptr when none has it.
  for (TReportingPlugin* source : SourceList())
    if (source->Identifier() == AIdentifier) return source;
  return nullptr;
}
