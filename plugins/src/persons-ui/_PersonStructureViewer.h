#pragma once
// The sales-partner tree as a Qt item model: the persons of a TPersonStructure under their bosses,
// filtered by a search text, with the selected person, the moves of a person with its downline under
// another boss (a drop) or out of the structure, and the lines of the tree as printed. The tree view
// TPersonStructureViewer (_PersonStructureViewerWidget.h) shows it; everything else lives here.
//
// A fill indexes the persons by boss once; a boss cycle is broken at its smallest id, which shows as a
// top person. A person whose boss is not loaded (not in the user's scope) is a top person too. With
// PreloadAll (the default) every node is made at once; without it a node's children are made when the
// view fetches them (on expanding).
#include "host/rtl/DateTime.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

class TPersonItem;
class TPersonStructure;

class TCustomPersonStructureViewer : public QAbstractItemModel {
  Q_OBJECT
public:
  using TPersonClickEvent = std::function<void(TCustomPersonStructureViewer* Sender, qint64 adressid)>;
  using TGetTranslationEvent = std::function<void(TCustomPersonStructureViewer* Sender, const QString& AKey, QString& AText)>;
  // Asks the user a question with Yes, No and Cancel: true for Yes. Unset: the host's message service.
  using TConfirmEvent = std::function<bool(const QString& AText)>;

  static constexpr const char* MimeType = "application/x-nwm-person-id";

  explicit TCustomPersonStructureViewer(QObject* AParent = nullptr);
  ~TCustomPersonStructureViewer() override;

  // The structure shown (not owned). The same structure with an unchanged load stamp is not rebuilt.
  TPersonStructure* PersonStructure() const { return FPersonStructure; }
  void SetPersonStructure(TPersonStructure* Value);

  bool PreloadAll() const { return FPreloadAll; }
  void SetPreloadAll(bool Value) { FPreloadAll = Value; }
  bool CanEdit() const { return FCanEdit; }
  void SetCanEdit(bool Value) { FCanEdit = Value; }
  // The search text; "*" and "?" typed stand for any run of characters and any one character.
  const QString& Filter() const { return FFilter; }
  void SetFilter(const QString& AText);

  // Rebuilds the tree and selects ASelectID (with PreloadAll; -1: nothing).
  void RefreshView(qint64 ASelectID);
  void Clear();
  // F5: reads the structure again and rebuilds with the current selection.
  void Reload();

  qint64 SelectedID() const;
  void SetSelectedID(qint64 AID);
  QString SelectedText() const;
  void SelectFirst();
  // The view's current node changed: reports the person unless a rebuild is running.
  void SetSelectedIndex(const QModelIndex& AIndex);
  QModelIndex SelectedIndex() const { return IndexOfNode(FSelected); }
  QModelIndex IndexOfID(qint64 AID) const;
  // Enter and Space in the view.
  void PersonClick();

  // The selected person and every node below it.
  void FillSelectedTree(TSortedIntegerList& ADest) const;
  // Takes the selected person out of its boss (the caller asked first).
  void RemoveSelFromStruct();
  // A move as dropped: ATargetID the new boss, -1 for no boss (a drop on empty space). Asks IDS_RealyMovePer
  // first; true when the person moved. A move under the person's own downline as stored, also through
  // persons not loaded here, is refused.
  bool MovePerson(qint64 ADraggedID, qint64 ATargetID);
  // Whether a drop of ADraggedID on ATargetID (-1: empty space) is allowed.
  bool CanDrop(qint64 ADraggedID, qint64 ATargetID) const;

  // The tree as printed: a line per node shown (roots, and the children of each node AIsExpanded answers
  // true for), indented by two blanks per level.
  QStringList PrintLines(const std::function<bool(const QModelIndex&)>& AIsExpanded) const;
  int NodeCount() const { return int(FNodes.size()); }
  QString Text(const QString& AKey) const;
  // A question with Yes, No and Cancel (OnConfirm, else the host's message service): true for Yes.
  bool Confirm(const QString& AText) const;

  TDateTime LastLoaded() const { return FLastLoaded; }

  TPersonClickEvent OnPersonClick;
  TGetTranslationEvent OnGetTranslation;
  TConfirmEvent OnConfirm;
  std::function<void(TCustomPersonStructureViewer* Sender)> OnAfterLoad;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

Q_SIGNALS:
  // The model chose a node to select (a rebuild or SetSelectedID): the view makes it current.
  void SelectionRequested(const QModelIndex& AIndex);

private:
  struct TNode {
    int Person = -1;  // index in the structure
    int Parent = -1;  // node index, -1 for a root
    int Row = 0;
    bool Loaded = false;
    std::vector<int> Children;
  };

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void IndexPersons();
  bool Matches(int APerson) const;
  int AddNode(int APerson, int AParent);
  void LoadChildren(int ANode, bool ANotify);
  bool HasVisibleChildren(int ANode) const;
  qint64 NodeID(int ANode) const;
  QModelIndex IndexOfNode(int ANode) const;
  int NodeOf(const QModelIndex& AIndex) const;
  int NodeOfID(qint64 AID) const;
  TPersonItem* Person(qint64 AID) const;
  // The persons whose stored boss chain (in the whole table) runs through ABossID.
  bool StoredDownlineHolds(qint64 ABossID, qint64 APersonID) const;
  static qint64 DraggedID(const QMimeData* AData);

  TPersonStructure* FPersonStructure = nullptr;
  bool FPreloadAll = true;
  bool FCanEdit = true;
  QString FFilter;
  QString FPattern;  // "*" + lower-case text + "*"
  int FUpdateCount = 0;
  TDateTime FLastLoaded = MinDateTime;

  std::vector<TNode> FNodes;
  std::vector<int> FRoots;
  int FSelected = -1;
  // Per fill: the persons' effective bosses (cycles broken), children by boss, and who is shown.
  QHash<qint64, int> FPersonIndex;
  QHash<qint64, std::vector<int>> FChildrenOf;
  std::vector<qint64> FEffectiveBoss;
  std::vector<char> FVisible;
};
