#pragma once
// Pop-up menus that modules fill: items with caption, tag, check mark and click event, nested under a
// root item. The desktop client shows them as Qt menus; without a screen they are driven by Click().
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TQVMenuItem {
public:
  QString Caption;
  qint64 Tag = 0;
  void* TagObject = nullptr;
  bool Checked = false;
  std::function<void(TQVMenuItem* Sender)> OnClick;

  TQVMenuItem* Add(std::unique_ptr<TQVMenuItem> AItem) {
    FItems.push_back(std::move(AItem));
    return FItems.back().get();
  }
  int Count() const { return int(FItems.size()); }
  TQVMenuItem* Item(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  void Clear() { FItems.clear(); }
  void Click() {
    if (OnClick) OnClick(this);
  }

private:
  std::vector<std::unique_ptr<TQVMenuItem>> FItems;
};

class TQVPopupMenu {
public:
  // A new item for this menu; AAutoCheck is the host's (a Qt menu toggles the check mark itself).
  std::unique_ptr<TQVMenuItem> NewItem(bool AAutoCheck) const {
    Q_UNUSED(AAutoCheck);
    return std::make_unique<TQVMenuItem>();
  }
  TQVMenuItem Root;
  // What the items were built from (the filler's choice), so it can tell whether they are current.
  QVariant RefreshStamp;
};
