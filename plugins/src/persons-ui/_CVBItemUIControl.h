#pragma once
// A panel of items laid out left to right (wrapping): the plain state behind an item panel widget. Items
// know their id, size and read-only state; the panel creates them, finds them by id and reports their
// value changes. Sizes are logical pixels: the widget toolkit scales them to the screen, so the panel has
// no scaling step of its own.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCVBItemUIControl;

class TCVBCustomUIItem : public QObject {
  Q_OBJECT
public:
  explicit TCVBCustomUIItem(TCVBItemUIControl* AOwner);
  ~TCVBCustomUIItem() override;

  TCVBItemUIControl* Owner() const { return FOwner; }
  // The database id of what the item shows.
  qint64 ID() const { return FID; }
  void SetID(qint64 AID) { FID = AID; }
  bool ReadOnly() const { return FReadOnly; }
  virtual void SetReadOnly(bool AValue);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Re-lays the item out (its parts follow its width).
  void SetSize(int AWidth, int AHeight);
  // The same margin on all sides.
  int Margin() const { return FMargin; }

Q_SIGNALS:
  // The item's state changed: its widget shows it again.
  void Changed();

protected:
  virtual void Resized() {}
  void SetMargin(int AMargin) { FMargin = AMargin; }
  // Tells the panel that a value of this item changed.
  void ReportValueChanged();

private:
  TCVBItemUIControl* FOwner;
  qint64 FID = -1;
  bool FReadOnly = false;
  int FWidth = 0;
  int FHeight = 0;
  int FMargin = 3;
};

// An item with a caption shown above its content.
class TCVBCustomCaptionUIItem : public TCVBCustomUIItem {
  Q_OBJECT
public:
  using TCVBCustomUIItem::TCVBCustomUIItem;
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& AValue);

private:
  QString FCaption;
};

class TCVBItemUIControl : public QObject {
  Q_OBJECT
public:
  using TValueChangedEvent = std::function<void(TCVBItemUIControl* ASender, TCVBCustomUIItem* AItem)>;

  explicit TCVBItemUIControl(QObject* AParent = nullptr);
  ~TCVBItemUIControl() override;

  int DefaultItemWidth() const { return FDefaultItemWidth; }
  void SetDefaultItemWidth(int AValue) { FDefaultItemWidth = AValue; }
  int DefaultItemHeight() const { return FDefaultItemHeight; }
  void SetDefaultItemHeight(int AValue) { FDefaultItemHeight = AValue; }
  bool ReadOnly() const { return FReadOnly; }
  // Passed on to every item when it changes.
  void SetReadOnly(bool AValue);
  TValueChangedEvent OnValueChanged;

  // A new item of class T with the default size and the panel's read-only state, appended to the panel.
  template <class T>
  T* AddItem() {
    auto item = std::make_unique<T>(this);
    T* result = item.get();
    AdoptItem(std::move(item));
    return result;
  }
  int ItemCount() const { return int(FItems.size()); }
  TCVBCustomUIItem* Item(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  // The first item with that id, nil when none.
  TCVBCustomUIItem* ItemByID(qint64 AID) const;
  // Frees every item, the last first.
  void Clear();

  // While an update runs the widget does not follow the items; the end of the outermost one tells it.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }

  // Called by an item whose value changed.
  void ItemValueChanged(TCVBCustomUIItem* AItem);

Q_SIGNALS:
  // Items were added or removed (after the outermost update).
  void ItemsChanged();

protected:
  void AdoptItem(std::unique_ptr<TCVBCustomUIItem> AItem);

private:
  void NotifyItemsChanged();

  std::vector<std::unique_ptr<TCVBCustomUIItem>> FItems;
  int FDefaultItemWidth = 150;
  int FDefaultItemHeight = 44;
  bool FReadOnly = false;
  int FUpdateCount = 0;
  bool FItemsChangedInUpdate = false;
};
