#pragma once
// An ordered registry of named entries: keeps what is registered and answers it back. Names match
// ignoring case. Listeners hear every add and remove, in order (diagnostics and tests).
#include "host/rtl/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

enum class TRegistryChange { Added, Removed };

template <class T>
class TNamedRegistry {
public:
  using TListener = std::function<void(TRegistryChange, const QString& AName)>;

  // AWhat names the registry in errors; with ARefuseDuplicates a second entry of a name is refused.
  TNamedRegistry(QString AWhat, bool ARefuseDuplicates) : FWhat(std::move(AWhat)), FRefuseDuplicates(ARefuseDuplicates) {}

  void Add(const QString& AName, T AValue) {
    if (FRefuseDuplicates && IndexOf(AName) >= 0)
      throw Exception(QStringLiteral("Duplicate name \"%1\" in the %2").arg(AName, FWhat));
    // A name may be a literal in a module's library; the copy outlives the library.
    QString name = AName;
    name.detach();
    FItems.append({name, std::move(AValue)});
    Notify(TRegistryChange::Added, name);
  }

  // Removes the newest entry of AName for which AMatch holds; false when there is none.
  bool Remove(const QString& AName, const std::function<bool(const T&)>& AMatch = {}) {
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
      if (SameName(FItems[i].first, AName) && (!AMatch || AMatch(FItems[i].second))) {
        FItems.removeAt(i);
        Notify(TRegistryChange::Removed, AName);
        return true;
      }
    }
    return false;
  }

  // Removes every entry for which AMatch holds, newest first; answers how many went.
  int RemoveWhere(const std::function<bool(const T&)>& AMatch) {
    int removed = 0;
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
      if (AMatch(FItems[i].second)) {
        QString name = FItems[i].first;
        FItems.removeAt(i);
        Notify(TRegistryChange::Removed, name);
        ++removed;
      }
    }
    return removed;
  }

  // Changes the oldest entry of AName for which AMatch holds in place (its order kept); false when there
  // is none.
  bool Update(const QString& AName, const std::function<void(T&)>& AChange, const std::function<bool(const T&)>& AMatch = {}) {
    for (auto& item : FItems) {
      if (SameName(item.first, AName) && (!AMatch || AMatch(item.second))) {
        AChange(item.second);
        return true;
      }
    }
    return false;
  }

  const T* Find(const QString& AName) const {
    qsizetype i = IndexOf(AName);
    return i >= 0 ? &FItems[i].second : nullptr;
  }
  QList<T> FindAll(const QString& AName) const {
    QList<T> found;
    for (const auto& item : FItems)
      if (SameName(item.first, AName)) found.append(item.second);
    return found;
  }
  bool Contains(const QString& AName) const { return IndexOf(AName) >= 0; }
  qsizetype Count() const { return FItems.size(); }
  QStringList Names() const {
    QStringList names;
    for (const auto& item : FItems) names.append(item.first);
    return names;
  }
  QList<T> Items() const {
    QList<T> items;
    for (const auto& item : FItems) items.append(item.second);
    return items;
  }
  const QString& What() const { return FWhat; }

  void AddListener(TListener AListener) { FListeners.append(std::move(AListener)); }
  void ClearListeners() { FListeners.clear(); }

private:
  static bool SameName(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }
  qsizetype IndexOf(const QString& AName) const {
    for (qsizetype i = 0; i < FItems.size(); ++i)
      if (SameName(FItems[i].first, AName)) return i;
    return -1;
  }
  void Notify(TRegistryChange AChange, const QString& AName) {
    for (const auto& listener : FListeners) listener(AChange, AName);
  }

  QString FWhat;
  bool FRefuseDuplicates;
  QList<std::pair<QString, T>> FItems;
  QList<TListener> FListeners;
};
