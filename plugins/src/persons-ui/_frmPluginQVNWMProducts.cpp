#include "plugins/src/persons-ui/_frmPluginQVNWMProducts.h"

#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/HostDatabase.h"
#include "host/data/QVRecordSet.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

TfrmPluginQVNWMProducts::TfrmPluginQVNWMProducts(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), qvrsProducts(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_products"))),
      btnTools(new QToolButton(this)), actDoubletCheck(new QAction(this)) {
  setObjectName(QStringLiteral("frmPluginQVNWMProducts"));
  btnTools->setObjectName(QStringLiteral("btnTools"));
  btnTools->setPopupMode(QToolButton::InstantPopup);
  auto* tools = new QMenu(btnTools);
  actDoubletCheck->setObjectName(QStringLiteral("actDoubletCheck"));
  tools->addAction(actDoubletCheck);
  btnTools->setMenu(tools);
  connect(actDoubletCheck, &QAction::triggered, this, [this] {
    if (dmPluginQVNWMMain) dmPluginQVNWMMain->ExecuteDoubletCheck(qvrsProducts.get());
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(btnTools, 0, Qt::AlignLeft);
  layout->addStretch();
}

TfrmPluginQVNWMProducts::~TfrmPluginQVNWMProducts() = default;

void TfrmPluginQVNWMProducts::SetLanguage() {
  if (!dmPluginQVNWMMain) return;
  btnTools->setText(dmPluginQVNWMMain->siLang.Text(QStringLiteral("IDS_MNUTOOLS")));
  actDoubletCheck->setText(dmPluginQVNWMMain->siLang.Text(QStringLiteral("IDS_MNUDOUBLETCHECK")));
}

const TPluginFormClass TfrmPluginQVNWMProducts::ClassRef{"TfrmPluginQVNWMProducts", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginQVNWMProducts(APlugin, AParent);
}};
