/*
 * Builds the non-modal doublet-check window: a summary label, a read-only row-selecting table
 * bound directly to a TDoubletCheckList owned by the dialog, and a button box whose Close closes
 * the window and whose "Check again" button runs Check. The dialog deletes itself when closed.
 * Check reloads the list, reports any Exception through the host's message service, fits the
 * columns and rewrites the summary from the list's counts.
 */
#include "host/ui/frmCRMDoubletsCheck.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostDeclarations.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/MainInterface.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The language is looked up at each call, so a text built after a language switch follows the new
// language.
QString Tr(const char* AGerman, const char* AEnglish) {
  return TLangText(QString::fromUtf8(AGerman), QString::fromUtf8(AEnglish)).In(TCVBLang::ActiveLanguage());
}

}  // namespace

TfrmCRMDoubletsCheck::TfrmCRMDoubletsCheck(TDatabase& ADb, TDoubletCheckSettings ASettings, QWidget* AParent)
    : QDialog(AParent), FList(new TDoubletCheckList(ADb, std::move(ASettings), this)), FGrid(new QTableView(this)),
      FSummary(new QLabel(this)), FCheck(new QPushButton(Tr("Erneut prüfen", "Check again"), this)) {
  setObjectName(QStringLiteral("frmCRMDoubletsCheck"));
  setModal(false);
  // Closing frees the dialog and with it the list and the grid, so nobody may keep their pointers
  // past the close.
  setAttribute(Qt::WA_DeleteOnClose);
  // The title falls back to the raw schema name when the catalogue has no such schema or its
  // caption is empty.
  QString caption = FList->Settings().Schema;
  if (const TCatalogueSchema* schema = ADb.Catalogue().FindSchema(caption); schema && !schema->Caption.isEmpty())
    caption = schema->Caption;
  setWindowTitle(Tr("Dubletten-Prüfung", "Doublet check") + QStringLiteral(": ") + caption);
  FList->SetGroupCaption(Tr("Gruppe", "Group"));
  FGrid->setObjectName(QStringLiteral("Grid"));
  FGrid->setModel(FList);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FCheck->setObjectName(QStringLiteral("Check"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->addButton(FCheck, QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  // The constructor does not run the check itself; the grid shows nothing until Check is called.
  connect(FCheck, &QPushButton::clicked, this, [this] { Check(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FSummary);
  layout->addWidget(FGrid);
  layout->addWidget(buttons);
  resize(900, 500);
}

void TfrmCRMDoubletsCheck::Check() {
  try {
    FList->Load();
  } catch (const Exception& e) {
    // Without a main interface the error goes unreported, and the grid and summary are still
    // refreshed below.
    if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, e.Message());
  }
  FGrid->resizeColumnsToContents();
  FSummary->setText(Summary());
}

QString TfrmCRMDoubletsCheck::Summary() const {
  if (FList->GroupCount() == 0) return Tr("Keine Dubletten gefunden.", "No doublets found.");
  // For example, 3 groups over a model with 7 rows gives "3 groups with 7 records"; the second
  // number is the model's rowCount.
  return Tr("%1 Gruppen mit %2 Datensätzen", "%1 groups with %2 records").arg(FList->GroupCount()).arg(FList->rowCount());
}
