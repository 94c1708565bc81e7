/*
 * An item model that shows a TPersonStructure as a tree. Each fill re-indexes the persons: each
 * person's boss, with boss cycles broken; the children of each boss; and, under a filter, which
 * persons are visible. It then creates the root nodes, and children are loaded on fetchMore, or
 * all at once with FPreloadAll. Nodes live in FNodes and are referred to by their position, which
 * is also each QModelIndex's internal id. BeginUpdate and EndUpdate hold back OnPersonClick until
 * the outermost update ends. Edits change the structure, then rebuild the tree.
 */
#include "plugins/src/persons-ui/_PersonStructureViewer.h"

#include "plugins/src/shared/_PersonStructure.h"

#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QMimeData>

namespace {
// "*" any run of characters, "?" any one character; everything else as it stands.
bool WildcardMatch(QStringView AText, QStringView APattern) {
  // star is the position of the last '*' seen, and mark is the text position that star's run
  // starts from. On a mismatch, the star takes one more character and matching resumes after it.
  // For "abc" against "*c": star 0, then 'c' fails at 'a' and at 'b', matches at 'c', and the
  // pattern ends, so the result is true.
  qsizetype t = 0, p = 0, star = -1, mark = 0;
  while (t < AText.size()) {
    if (p < APattern.size() && (APattern[p] == u'?' || APattern[p] == AText[t])) {
      ++t;
      ++p;
    } else if (p < APattern.size() && APattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < APattern.size() && APattern[p] == u'*') ++p;
  return p == APattern.size();
}
}  // namespace

TCustomPersonStructureViewer::TCustomPersonStructureViewer(QObject* AParent) : QAbstractItemModel(AParent) {}

TCustomPersonStructureViewer::~TCustomPersonStructureViewer() = default;

QString TCustomPersonStructureViewer::Text(const QString& AKey) const {
  QString text = AKey;
  // The key itself is returned unless OnGetTranslation replaces it.
  if (OnGetTranslation) OnGetTranslation(const_cast<TCustomPersonStructureViewer*>(this), AKey, text);
  return text;
}

void TCustomPersonStructureViewer::SetPersonStructure(TPersonStructure* Value) {
  // Refilling is skipped when the structure is the same and has not been reloaded since the last
  // fill.
  if (Value == FPersonStructure && (!Value || Value->LastLoaded() == FLastLoaded)) return;
  FPersonStructure = Value;
  if (Value)
    RefreshView(SelectedID());
  else
    Clear();
}

void TCustomPersonStructureViewer::SetFilter(const QString& AText) {
  FFilter = AText;
  // The text is lowercased and wrapped in stars, so it matches anywhere in the lowercased caption:
  // "mei" becomes "*mei*" and matches "Meier".
  FPattern = AText.isEmpty() ? QString() : u'*' + AText.toLower() + u'*';
  if (FPersonStructure) RefreshView(SelectedID());
}

void TCustomPersonStructureViewer::EndUpdate() {
  // The selection is reported only when the outermost update ends.
  if (--FUpdateCount == 0 && OnPersonClick) OnPersonClick(this, SelectedID());
}

void TCustomPersonStructureViewer::Clear() {
  BeginUpdate();
  beginResetModel();
  FNodes.clear();
  FRoots.clear();
  FSelected = -1;
  endResetModel();
  // The count is lowered directly instead of through EndUpdate, so no OnPersonClick fires.
  --FUpdateCount;  // a clear reports nothing
}

bool TCustomPersonStructureViewer::Matches(int APerson) const {
  return FPattern.isEmpty() || WildcardMatch(FPersonStructure->GetItems(APerson)->Caption().toLower(), FPattern);
}

// Once per fill: each person's boss as shown, children by boss in the structure's order, and the persons
// shown under a filter (every hit and the chain of its bosses).
void TCustomPersonStructureViewer::IndexPersons() {
  const int count = FPersonStructure->Count();
  FPersonIndex.clear();
  FPersonIndex.reserve(count);
  // Inserting from the last index down lets the lowest index of a duplicated id overwrite the
  // later ones.
  for (int i = count - 1; i >= 0; --i) FPersonIndex.insert(FPersonStructure->GetItems(i)->ID, i);  // the first of an id wins
  FEffectiveBoss.assign(size_t(count), 0);
  for (int i = 0; i < count; ++i) {
    const TPersonItem* person = FPersonStructure->GetItems(i);
    // A top-level person, or one whose boss is not in the structure, gets 0, and key 0 collects
    // the roots.
    FEffectiveBoss[size_t(i)] = !person->IsTopLevel() && FPersonIndex.contains(person->BossID()) ? person->BossID() : 0;
  }
  // Boss cycles: a walk up that comes back to a person of the same walk closes a cycle; its smallest id
  // becomes a top person.
  std::vector<char> state(size_t(count), 0);  // 0 not seen, 1 on the current walk, 2 done
  std::vector<int> walk;
  for (int start = 0; start < count; ++start) {
    walk.clear();
    int current = start;
    // Each walk ends at a person with no boss, one finished by an earlier walk (state 2), or one
    // on this walk (state 1).
    while (current >= 0 && state[size_t(current)] == 0) {
      state[size_t(current)] = 1;
      walk.push_back(current);
      const qint64 boss = FEffectiveBoss[size_t(current)];
      current = boss > 0 ? FPersonIndex.value(boss, -1) : -1;
    }
    // When the walk returns to a person still on it, the cycle runs from that person to the end of
    // the walk. For ids 5→7→3→5, id 3 loses its boss and the tree becomes 3, 7, 5.
    if (current >= 0 && state[size_t(current)] == 1) {
      int smallest = current;
      for (auto it = walk.rbegin(); it != walk.rend() && *it != current; ++it)
        if (FPersonStructure->GetItems(*it)->ID < FPersonStructure->GetItems(smallest)->ID) smallest = *it;
      FEffectiveBoss[size_t(smallest)] = 0;
    }
    // Each person is walked only once, so the whole pass is linear in the count.
    for (int person : walk) state[size_t(person)] = 2;
  }
  FChildrenOf.clear();
  // Children follow the structure's order because i ascends.
  for (int i = 0; i < count; ++i) FChildrenOf[FEffectiveBoss[size_t(i)]].push_back(i);
  FVisible.assign(size_t(count), FPattern.isEmpty() ? 1 : 0);
  if (FPattern.isEmpty()) return;
  for (int i = 0; i < count; ++i) {
    if (FVisible[size_t(i)] || !Matches(i)) continue;
    // The climb stops at the first person already visible, whose bosses are already marked. Cycles
    // are broken, so it ends.
    for (int person = i; person >= 0 && !FVisible[size_t(person)];) {
      FVisible[size_t(person)] = 1;
      const qint64 boss = FEffectiveBoss[size_t(person)];
      person = boss > 0 ? FPersonIndex.value(boss, -1) : -1;
    }
  }
}

int TCustomPersonStructureViewer::AddNode(int APerson, int AParent) {
  TNode node;
  node.Person = APerson;
  node.Parent = AParent;
  FNodes.push_back(std::move(node));  // may move the nodes: the parent's children are looked up after it
  const int index = int(FNodes.size()) - 1;
  std::vector<int>& siblings = AParent < 0 ? FRoots : FNodes[size_t(AParent)].Children;
  // Row is the node's position among its siblings, and the model answers it as the index's row.
  FNodes[size_t(index)].Row = int(siblings.size());
  siblings.push_back(index);
  return index;
}

bool TCustomPersonStructureViewer::HasVisibleChildren(int ANode) const {
  const TNode& node = FNodes[size_t(ANode)];
  // Before loading, the index answers whether any visible child exists, so the view can show an
  // expander without creating nodes.
  if (node.Loaded) return !node.Children.empty();
  const auto it = FChildrenOf.constFind(FPersonStructure->GetItems(node.Person)->ID);
  if (it == FChildrenOf.constEnd()) return false;
  for (int child : *it)
    if (FVisible[size_t(child)]) return true;
  return false;
}

// With PreloadAll the whole subtree at once (by a stack: a deep chain never deepens the call stack).
void TCustomPersonStructureViewer::LoadChildren(int ANode, bool ANotify) {
  std::vector<int> pending{ANode};
  while (!pending.empty()) {
    const int current = pending.back();
    pending.pop_back();
    if (FNodes[size_t(current)].Loaded) continue;
    // Loaded is set even when there are no children, so canFetchMore stops offering this node.
    FNodes[size_t(current)].Loaded = true;
    const qint64 id = FPersonStructure->GetItems(FNodes[size_t(current)].Person)->ID;
    const auto it = FChildrenOf.constFind(id);
    if (it == FChildrenOf.constEnd()) continue;
    std::vector<int> persons;
    for (int child : *it)
      if (FVisible[size_t(child)]) persons.push_back(child);
    if (persons.empty()) continue;
    // The rows start at 0 because an unloaded node has no children yet.
    if (ANotify) beginInsertRows(IndexOfNode(current), 0, int(persons.size()) - 1);
    for (int person : persons) {
      const int child = AddNode(person, current);
      // Only with FPreloadAll do the new children join the stack; otherwise a single level is
      // loaded.
      if (FPreloadAll) pending.push_back(child);
    }
    if (ANotify) endInsertRows();
  }
}

void TCustomPersonStructureViewer::RefreshView(qint64 ASelectID) {
  Assert(FPersonStructure != nullptr, QStringLiteral("TCustomPersonStructureViewer.RefreshView: PersonStructure not assigned !"));
  BeginUpdate();
  // TEnd calls EndUpdate when the block is left, even by an exception, so the update count stays
  // balanced. OnAfterLoad runs after the updates have been reported.
  struct TEnd {
    TCustomPersonStructureViewer* Self;
    ~TEnd() { Self->EndUpdate(); }
  };
  {
    TEnd end{this};
    beginResetModel();
    FNodes.clear();
    FRoots.clear();
    FSelected = -1;
    IndexPersons();
    for (int person : FChildrenOf.value(0))
      if (FVisible[size_t(person)]) AddNode(person, -1);
    if (FPreloadAll)
      for (size_t i = 0, roots = FRoots.size(); i < roots; ++i) LoadChildren(FRoots[i], false);
    endResetModel();
    // Only with FPreloadAll do all nodes exist, so the earlier selection is looked for only then;
    // otherwise the selection stays at -1. Running inside the update keeps SetSelectedID from
    // reporting, and EndUpdate reports once.
    if (FPreloadAll && ASelectID >= 0) SetSelectedID(ASelectID);
    FLastLoaded = FPersonStructure->LastLoaded();
  }
  if (OnAfterLoad) OnAfterLoad(this);
}

void TCustomPersonStructureViewer::Reload() {
  if (!FPersonStructure) return;
  // The outer update spans both the reload and the refill, so the selection is reported once after
  // both. The catch balances the count before rethrowing.
  BeginUpdate();
  try {
    FPersonStructure->LoadFromTable();
    RefreshView(SelectedID());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

qint64 TCustomPersonStructureViewer::NodeID(int ANode) const {
  // Answers -1 for no node or no structure.
  return ANode < 0 || !FPersonStructure ? -1 : FPersonStructure->GetItems(FNodes[size_t(ANode)].Person)->ID;
}

qint64 TCustomPersonStructureViewer::SelectedID() const { return NodeID(FSelected); }

QString TCustomPersonStructureViewer::SelectedText() const {
  return FSelected < 0 ? QString() : FPersonStructure->GetItems(FNodes[size_t(FSelected)].Person)->Caption();
}

// The first node of that id in the order the tree shows them.
int TCustomPersonStructureViewer::NodeOfID(qint64 AID) const {
  // A pre-order walk over the loaded nodes. Children are pushed in reverse so the first child is
  // popped first. An id that is not found gives -1.
  std::vector<int> pending(FRoots.rbegin(), FRoots.rend());
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    if (NodeID(node) == AID) return node;
    const auto& children = FNodes[size_t(node)].Children;
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return -1;
}

QModelIndex TCustomPersonStructureViewer::IndexOfID(qint64 AID) const { return IndexOfNode(NodeOfID(AID)); }

void TCustomPersonStructureViewer::SetSelectedID(qint64 AID) {
  const int node = NodeOfID(AID);
  FSelected = node;
  // An id that is not found emits an invalid index and clears the selection.
  Q_EMIT SelectionRequested(IndexOfNode(node));
  if (FUpdateCount == 0 && OnPersonClick) OnPersonClick(this, SelectedID());
}

void TCustomPersonStructureViewer::SelectFirst() {
  if (!FRoots.empty()) SetSelectedID(NodeID(FRoots.front()));
}

void TCustomPersonStructureViewer::SetSelectedIndex(const QModelIndex& AIndex) {
  const int node = NodeOf(AIndex);
  // Selecting the node that is already selected reports nothing.
  if (node == FSelected) return;
  FSelected = node;
  if (FUpdateCount == 0 && OnPersonClick) OnPersonClick(this, SelectedID());
}

void TCustomPersonStructureViewer::PersonClick() {
  // Reports even during an update.
  if (OnPersonClick) OnPersonClick(this, SelectedID());
}

void TCustomPersonStructureViewer::FillSelectedTree(TSortedIntegerList& ADest) const {
  // Adds the selected id and every loaded node below it. The ids are not added in tree order.
  if (FSelected < 0) return;
  std::vector<int> pending{FSelected};
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    ADest.Add(NodeID(node));
    const auto& children = FNodes[size_t(node)].Children;
    pending.insert(pending.end(), children.begin(), children.end());
  }
}

TPersonItem* TCustomPersonStructureViewer::Person(qint64 AID) const {
  return FPersonStructure && AID >= 0 ? FPersonStructure->ItemByID(AID) : nullptr;
}

void TCustomPersonStructureViewer::RemoveSelFromStruct() {
  const qint64 id = SelectedID();
  TPersonItem* person = Person(id);
  if (!FCanEdit || !person) return;
  person->RemoveFromBoss();
  // The refill keeps the removed person's id selected.
  RefreshView(id);
}

// Read in the system scope: the stored chain of bosses above APersonID, also through persons the user
// does not see, holds ABossID.
bool TCustomPersonStructureViewer::StoredDownlineHolds(qint64 ABossID, qint64 APersonID) const {
  TSystemAccessScope everyRow;
  TClientSQL sql(FPersonStructure->FDatabase ? *FPersonStructure->FDatabase : HostDatabaseRef(), FPersonStructure->PersonTable, csaSelect);
  sql.AddField(QStringLiteral("adressid"));
  sql.AddField(QStringLiteral("bossid"));
  sql.Filters().AddFilter(QStringLiteral("ptypeid"), FPersonStructure->FSalesPersonTypeID);
  sql.Execute();
  QHash<qint64, qint64> bosses;
  bosses.reserve(sql.Rows().size());
  // VarToInt64Def turns a null boss into 0, and 0 ends the walk.
  for (const QVariantList& row : sql.Rows()) bosses.insert(VarToInt64Def(row[0], 0), VarToInt64Def(row[1], 0));
  qint64 person = APersonID;
  // The walk is capped at one step more than the number of stored persons, so a stored boss cycle
  // still ends. With {10→20, 20→10} and ABossID 30, it stops after three steps and answers false.
  for (qsizetype step = 0; person > 0 && step <= bosses.size(); ++step) {
    if (person == ABossID) return true;
    person = bosses.value(person, 0);
  }
  return false;
}

bool TCustomPersonStructureViewer::CanDrop(qint64 ADraggedID, qint64 ATargetID) const {
  TPersonItem* dragged = Person(ADraggedID);
  if (!FCanEdit || !dragged) return false;
  // A target below 0 means taking the person out of the structure.
  if (ATargetID < 0) return true;
  TPersonItem* target = Person(ATargetID);
  // The target must not be inside the dragged person's loaded subtree (HasSubID) or below it in
  // the stored chain of bosses, since either would make a boss cycle.
  return target && target != dragged && !dragged->HasSubID(ATargetID) && !StoredDownlineHolds(ADraggedID, ATargetID);
}

bool TCustomPersonStructureViewer::Confirm(const QString& AText) const {
  if (OnConfirm) return OnConfirm(AText);
  IMainInterface* main = HostMainInterface();
  // Only "Yes" confirms. Without OnConfirm and without a host message service, the answer is
  // false.
  return main && main->Messages() && main->Messages()->MessageDlg(AText, mtConfirmation, mbYes | mbNo | mbCancel) == mrYes;
}

bool TCustomPersonStructureViewer::MovePerson(qint64 ADraggedID, qint64 ATargetID) {
  TPersonItem* dragged = Person(ADraggedID);
  if (!FCanEdit || !dragged) return false;
  if (ATargetID >= 0 && !Person(ATargetID)) return false;  // a node without a person changes nothing
  if (!Confirm(Text(QStringLiteral("IDS_RealyMovePer")))) return false;
  if (ATargetID < 0) {
    dragged->RemoveFromBoss();
  } else {
    if (!CanDrop(ADraggedID, ATargetID)) return false;
    try {
      Person(ATargetID)->AddFrontliner(ADraggedID);
    } catch (const EAbort&) {
      return false;
    }
  }
  // The refill keeps the moved person selected.
  RefreshView(ADraggedID);
  return true;
}

QStringList TCustomPersonStructureViewer::PrintLines(const std::function<bool(const QModelIndex&)>& AIsExpanded) const {
  QStringList lines;
  std::vector<std::pair<int, int>> pending;  // node, depth
  // Roots are pushed in reverse so that they print in order. Each level of depth indents by two
  // spaces.
  for (auto it = FRoots.rbegin(); it != FRoots.rend(); ++it) pending.emplace_back(*it, 0);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    lines << QString(depth * 2, u' ') + FPersonStructure->GetItems(FNodes[size_t(node)].Person)->Caption();
    // Without the callback only the roots are printed; otherwise only expanded nodes contribute
    // children.
    if (!AIsExpanded || !AIsExpanded(IndexOfNode(node))) continue;
    const auto& children = FNodes[size_t(node)].Children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, depth + 1);
  }
  return lines;
}

// Item model.

QModelIndex TCustomPersonStructureViewer::IndexOfNode(int ANode) const {
  // The internal id is the node's position in FNodes.
  return ANode < 0 ? QModelIndex() : createIndex(FNodes[size_t(ANode)].Row, 0, quintptr(ANode));
}

int TCustomPersonStructureViewer::NodeOf(const QModelIndex& AIndex) const {
  // Indexes from another model, or with an id beyond FNodes (for example after a clear), give -1.
  return AIndex.isValid() && AIndex.model() == this && AIndex.internalId() < FNodes.size() ? int(AIndex.internalId()) : -1;
}

QModelIndex TCustomPersonStructureViewer::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const int node = NodeOf(parent);
  const std::vector<int>& children = node < 0 ? FRoots : FNodes[size_t(node)].Children;
  // A valid parent that is not one of this model's nodes has no children, rather than being
  // treated as the root.
  if (parent.isValid() && node < 0) return {};
  return row < int(children.size()) ? IndexOfNode(children[size_t(row)]) : QModelIndex();
}

QModelIndex TCustomPersonStructureViewer::parent(const QModelIndex& child) const {
  const int node = NodeOf(child);
  return node < 0 ? QModelIndex() : IndexOfNode(FNodes[size_t(node)].Parent);
}

int TCustomPersonStructureViewer::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  const int node = NodeOf(parent);
  if (parent.isValid() && node < 0) return 0;
  return int(node < 0 ? FRoots.size() : FNodes[size_t(node)].Children.size());
}

int TCustomPersonStructureViewer::columnCount(const QModelIndex&) const { return 1; }

QVariant TCustomPersonStructureViewer::data(const QModelIndex& index, int role) const {
  const int node = NodeOf(index);
  if (node < 0 || role != Qt::DisplayRole) return {};
  return FPersonStructure->GetItems(FNodes[size_t(node)].Person)->Caption();
}

Qt::ItemFlags TCustomPersonStructureViewer::flags(const QModelIndex& index) const {
  // The empty area is drop-enabled while editing, so a drop there reaches dropMimeData and removes
  // the person from the structure.
  if (NodeOf(index) < 0) return FCanEdit ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (FCanEdit) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return flags;
}

bool TCustomPersonStructureViewer::hasChildren(const QModelIndex& parent) const {
  const int node = NodeOf(parent);
  if (!parent.isValid()) return !FRoots.empty();
  return node >= 0 && HasVisibleChildren(node);
}

bool TCustomPersonStructureViewer::canFetchMore(const QModelIndex& parent) const {
  const int node = NodeOf(parent);
  // This stays true until the node is loaded, even for a node without children; fetchMore then
  // only marks it loaded.
  return node >= 0 && !FNodes[size_t(node)].Loaded;
}

void TCustomPersonStructureViewer::fetchMore(const QModelIndex& parent) {
  const int node = NodeOf(parent);
  if (node >= 0) LoadChildren(node, true);
}

QStringList TCustomPersonStructureViewer::mimeTypes() const { return {QLatin1String(MimeType)}; }

QMimeData* TCustomPersonStructureViewer::mimeData(const QModelIndexList& indexes) const {
  const int node = indexes.isEmpty() ? -1 : NodeOf(indexes.first());
  if (node < 0) return nullptr;
  auto* data = new QMimeData;
  // The payload is the person's id as decimal text.
  data->setData(QLatin1String(MimeType), QByteArray::number(NodeID(node)));
  return data;
}

qint64 TCustomPersonStructureViewer::DraggedID(const QMimeData* AData) {
  if (!AData || !AData->hasFormat(QLatin1String(MimeType))) return -1;
  bool ok = false;
  const qint64 id = AData->data(QLatin1String(MimeType)).toLongLong(&ok);
  // A payload that is not a number gives -1.
  return ok ? id : -1;
}

// A drop on a node makes it the new boss; a drop beside the top nodes or on empty space takes the person
// out of the structure.
bool TCustomPersonStructureViewer::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const {
  const qint64 dragged = DraggedID(data);
  return dragged >= 0 && CanDrop(dragged, parent.isValid() ? NodeID(NodeOf(parent)) : -1);
}

bool TCustomPersonStructureViewer::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) {
  const qint64 dragged = DraggedID(data);
  if (dragged < 0) return false;
  // A valid parent that is not one of this model's nodes refuses the drop.
  if (parent.isValid() && NodeOf(parent) < 0) return false;
  MovePerson(dragged, parent.isValid() ? NodeID(NodeOf(parent)) : -1);
  return false;  // the tree is built again: the view removes no rows of its own
}
