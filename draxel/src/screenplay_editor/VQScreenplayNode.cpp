/*
 * Keeps an in-memory tree over the library's story nodes and turns each node's stored data into
 * Fountain text. Children are held by shared pointers and parents by weak ones, so a tree lives as
 * long as its root is held. Index paths and scene or shot numbers are not stored but worked out
 * from these links at each call. text() picks a rule by the group's level, and the free functions
 * at the end rewrite only the lines that disagree with the metadata. Nodes must be owned by a
 * shared_ptr, since links and walks rely on shared_from_this and weak_from_this.
 */
#include "screenplay_editor/VQScreenplayNode.h"

#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QRegularExpression>
#include <QSet>

namespace {
QString stringOf(const vq_sptr<zi_object> &object) { return VQQString(vq_query<zi_string>(object)); }

QStringList stringsOf(const vq_sptr<zi_array> &array) {
  QStringList list;
  if (!array) return list;
  for (uint64_t i = 0; i < array->_count(); ++i)
    if (const auto s = vq_query<zi_string>(array->_element(i))) list << VQQString(s);
  return list;
}

const QString kDefaultHeading = QStringLiteral("INT. LOCATION - TIME");
const QString kLabelMarker = QStringLiteral("LABEL:");

// Both line breaks belong to the match, so a replacement has to bring its own. The expression is
// compiled once, on first use.
const QRegularExpression &labelExpression() {
  static const QRegularExpression expression(QStringLiteral("\\n\\[{2}(LABEL:[^<>]+?)\\]{2}\\n"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  return expression;
}

// A synopsis line: "=" at a line start that is not a page break ("===").
const QRegularExpression &synopsisExpression() {
  // The lookahead sits after the first "=", so "===" is turned away and "= A man waits" passes. A
  // line break must come first, so the text's first line never counts as a synopsis.
  static const QRegularExpression expression(QStringLiteral("\\n=(?!==)([^<>=]*?[^<>\\n]*)"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  return expression;
}

QString firstLineOf(const QString &text) {
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  return end < 0 ? text : text.left(end);
}

bool isSceneHeading(const QString &line) {
  const vq_sptr<zi_string> type = screenplay_element_type(VQEngineString(line), nullptr, nullptr);
  return type && zi_string::compare(type.get(), zi_screenplay_element::kSceneValue().get()) == 0;
}

// Strips from both ends only: "## Act #2 ##" gives "Act #2", and a line of marks alone gives an
// empty string.
QString trimmedOfMarks(const QString &line) {
  qsizetype start = 0, end = line.size();
  auto skip = [](QChar c) { return c.isSpace() || c == QLatin1Char('#'); };
  while (start < end && skip(line[start])) ++start;
  while (end > start && skip(line[end - 1])) --end;
  return line.mid(start, end - start);
}

VQScreenplayNodePtr treeBelow(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library,
                              QSet<QString> &path) {
  VQScreenplayNodePtr result = VQScreenplayNode::newWithNode(node, library);
  if (!result || !node) return result;
  const QString id = VQQString(node->_node_id());
  // The id stays on the path only while its own subtree is built. A child id that names an
  // ancestor is skipped, which ends the recursion, yet one id may still appear under two different
  // parents.
  path.insert(id);
  const vq_sptr<zi_array> children = node->_children();
  QList<VQScreenplayNodePtr> list;
  for (uint64_t i = 0; children && i < children->_count(); ++i) {
    const vq_sptr<zi_string> childId = vq_query<zi_string>(children->_element(i));
    if (!childId || path.contains(VQQString(childId))) continue;
    if (const vq_sptr<zi_storynode> child = library ? library->_node(childId) : nullptr)
      list << treeBelow(child, library, path);
  }
  path.remove(id);
  result->setChildNodes(list);
  return result;
}
} // namespace

VQScreenplayNode::VQScreenplayNode(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_object> &group,
                                   const vq_sptr<zi_dict> &meta)
    : handle_(handle), group_(group), meta_(meta) {}

// A null asset still gives a node, with null values; newWithNode returns null for a null story
// node.
VQScreenplayNodePtr VQScreenplayNode::newWithAsset(const vq_sptr<zi_asset> &asset) {
  if (!asset) return std::make_shared<VQScreenplayNode>(nullptr, nullptr, nullptr);
  return std::make_shared<VQScreenplayNode>(asset->_handle(), asset->_object(), asset->_meta());
}

VQScreenplayNodePtr VQScreenplayNode::newWithNode(const vq_sptr<zi_storynode> &node,
                                                  const vq_sptr<zi_library> &library) {
  if (!node) return nullptr;
  // Without a library or an asset the node keeps its handle, but its group is null and level() is
  // empty.
  const vq_sptr<zi_asset> asset = library ? library->_asset(node->_handle()) : nullptr;
  auto result = std::make_shared<VQScreenplayNode>(node->_handle(), asset ? asset->_object() : nullptr,
                                                   asset ? asset->_meta() : nullptr);
  result->node_ = node;
  return result;
}

VQScreenplayNodePtr VQScreenplayNode::newTreeWithRoot(const vq_sptr<zi_storynode> &node,
                                                      const vq_sptr<zi_library> &library) {
  QSet<QString> path;
  return treeBelow(node, library, path);
}

vq_sptr<zi_storygroup> VQScreenplayNode::storyGroup() const { return vq_query<zi_storygroup>(group_); }

vq_sptr<zi_asset> VQScreenplayNode::asset() const {
  return zi_asset::create(handle_, meta_, vq_query<zi_group>(group_));
}

// Old children are released first, so one that is in both lists loses its parent here and regains
// it in the second loop. The new list must hold no null pointers.
void VQScreenplayNode::setChildNodes(const QList<VQScreenplayNodePtr> &children) {
  for (const VQScreenplayNodePtr &child : children_)
    if (child && child->parent_.lock().get() == this) child->parent_.reset();
  children_ = children;
  for (const VQScreenplayNodePtr &child : children_) child->parent_ = weak_from_this();
}

// The child leaves its old parent before the index is applied, so a move within one parent counts
// positions without it: with A, B, C, inserting A at 2 gives B, C, A. The child must not be an
// ancestor of this node, or walks up the parents would not end.
void VQScreenplayNode::insertChild(const VQScreenplayNodePtr &child, qsizetype index) {
  if (!child) return;
  if (const VQScreenplayNodePtr old = child->parentNode()) old->removeChild(child);
  children_.insert(qBound<qsizetype>(0, index, children_.size()), child);
  child->parent_ = weak_from_this();
}

void VQScreenplayNode::removeChild(const VQScreenplayNodePtr &child) {
  if (children_.removeOne(child)) child->parent_.reset();
}

// Collects positions from the node upwards, each put in front: the second child of the root's
// first child gives 0, 1, and the root gives an empty path.
QList<int> VQScreenplayNode::indexPath() const {
  QList<int> path;
  const VQScreenplayNode *node = this;
  for (VQScreenplayNodePtr parent = parentNode(); parent; parent = parent->parentNode()) {
    qsizetype index = 0;
    while (index < parent->children_.size() && parent->children_[index].get() != node) ++index;
    path.prepend(int(index));
    node = parent.get();
  }
  return path;
}

VQScreenplayNodePtr VQScreenplayNode::treeRoot() const {
  VQScreenplayNodePtr node = std::const_pointer_cast<VQScreenplayNode>(shared_from_this());
  while (VQScreenplayNodePtr parent = node->parentNode()) node = parent;
  return node;
}

// Reverses indexPath when called on the root. An empty path gives the node itself, an index out of
// range null.
VQScreenplayNodePtr VQScreenplayNode::descendantNodeAtIndexPath(const QList<int> &path) const {
  VQScreenplayNodePtr node = std::const_pointer_cast<VQScreenplayNode>(shared_from_this());
  for (int index : path) {
    if (index < 0 || index >= node->children_.size()) return nullptr;
    node = node->children_[index];
  }
  return node;
}

bool VQScreenplayNode::isDescendantOf(const VQScreenplayNode *ancestor) const {
  for (VQScreenplayNodePtr parent = parentNode(); parent; parent = parent->parentNode())
    if (parent.get() == ancestor) return true;
  return false;
}

QString VQScreenplayNode::level() const {
  const vq_sptr<zi_group> group = vq_query<zi_group>(group_);
  return group ? VQQString(group->_level()) : QString();
}

bool VQScreenplayNode::isShow() const {
  const QString value = level();
  return value == QLatin1String("Show") || value == QLatin1String("Episode");
}
bool VQScreenplayNode::isSequence() const { return level() == QLatin1String("Story Group"); }
bool VQScreenplayNode::isScene() const { return level() == QLatin1String("Scene"); }
bool VQScreenplayNode::isShot() const { return level() == QLatin1String("Shot"); }
bool VQScreenplayNode::isStoryGroup() const { return storyGroup() != nullptr; }

QString VQScreenplayNode::displayName() const {
  return meta_ ? stringOf(meta_->_value_for_key(VQEngineString(QStringLiteral("name")))) : QString();
}

QString VQScreenplayNode::synopsis() const {
  return meta_ ? stringOf(meta_->_value_for_key(zi_screenplay::kSynopsisKey())).trimmed() : QString();
}

QStringList VQScreenplayNode::characters() const {
  const vq_sptr<zi_storygroup> group = storyGroup();
  return group ? stringsOf(group->_characters()) : QStringList();
}

QStringList VQScreenplayNode::locations() const {
  const vq_sptr<zi_storygroup> group = storyGroup();
  return group ? stringsOf(group->_locations()) : QStringList();
}

void VQScreenplayNode::appendFlattened(QList<VQScreenplayNodePtr> &list) const {
  list << std::const_pointer_cast<VQScreenplayNode>(shared_from_this());
  for (const VQScreenplayNodePtr &child : children_) child->appendFlattened(list);
}

QList<VQScreenplayNodePtr> VQScreenplayNode::flatten() const {
  QList<VQScreenplayNodePtr> list;
  appendFlattened(list);
  return list;
}

// Counting stops at a scene, so whatever lies below it adds nothing more.
int VQScreenplayNode::sceneCount() const {
  if (isScene()) return 1;
  int count = 0;
  for (const VQScreenplayNodePtr &child : children_) count += child->sceneCount();
  return count;
}

int VQScreenplayNode::shotCount() const {
  if (isShot()) return 1;
  int count = 0;
  for (const VQScreenplayNodePtr &child : children_) count += child->shotCount();
  return count;
}

// Climbs from the node to the ancestor's depth, adding at each level what the earlier siblings
// hold. If a show's first sequence has three scenes, the second scene of its second sequence has
// path 1, 1: starting from 1, one scene before it and three in the earlier sequence give 5, or 2
// relative to its own sequence. Only the ancestor's depth is used, so it must lie above this node
// in the same tree.
int VQScreenplayNode::numberRelativeTo(const VQScreenplayNode *ancestor,
                                       int (VQScreenplayNode::*count)() const) const {
  const qsizetype base = ancestor ? ancestor->indexPath().size() : 0;
  QList<int> path = indexPath();
  const VQScreenplayNodePtr root = treeRoot();
  int number = 1;
  while (path.size() > base) {
    const int last = path.takeLast();
    const VQScreenplayNodePtr parent = root->descendantNodeAtIndexPath(path);
    for (int j = 0; parent && j < last && j < parent->children_.size(); ++j)
      number += (parent->children_[j].get()->*count)();
  }
  return number;
}

int VQScreenplayNode::sceneNumberRelativeTo(const VQScreenplayNode *ancestor) const {
  return numberRelativeTo(ancestor, &VQScreenplayNode::sceneCount);
}

int VQScreenplayNode::shotNumberRelativeTo(const VQScreenplayNode *ancestor) const {
  return numberRelativeTo(ancestor, &VQScreenplayNode::shotCount);
}

// A shot yields no text. Any level other than shot, scene, show or episode is handled as a
// sequence, whose depth in the tree sets the number of heading marks.
QString VQScreenplayNode::text() const {
  if (isShot()) return QString();
  const vq_sptr<zi_storygroup> group = storyGroup();
  const QString groupText = group ? VQQString(group->_text()) : QString();
  if (isScene()) return VQScreenplaySceneText(groupText, displayName(), synopsis());
  if (isShow()) return groupText;
  return VQScreenplaySequenceText(groupText, title(), int(indexPath().size()), synopsis());
}

QString VQScreenplaySceneText(const QString &groupText, const QString &name, const QString &synopsis) {
  QString text = groupText.isEmpty() ? QStringLiteral("\n\n") : groupText;
  QString heading = firstLineOf(text).trimmed();
  // Empty text was turned into two line breaks above, so it ends up as the default heading and one
  // blank line. Other text without a scene heading is kept whole below the new one.
  if (!isSceneHeading(heading)) {
    heading = kDefaultHeading;
    text = text.startsWith(QLatin1String("\n\n")) ? heading + text : heading + QStringLiteral("\n\n") + text;
  }
  // A label is added only when the heading does not show the name already; a leading "." is
  // Fountain's mark for a forced scene heading. Both values go into one arg call, so a "%1" inside
  // the name stays as typed.
  if (name != heading && heading != QLatin1Char('.') + name) {
    const QString label = QStringLiteral("\n[[%1 %2]]\n").arg(kLabelMarker, name);
    QRegularExpressionMatch last;
    for (auto it = labelExpression().globalMatch(text); it.hasNext();) last = it.next();
    // The last label is the one replaced. Without any, the new one goes past the heading's line
    // break, at 21 for the default heading's 20 characters; qMin covers text that ends with its
    // heading.
    if (last.hasMatch())
      text.replace(last.capturedStart(), last.capturedLength(), label);
    else
      text.insert(qMin(heading.size() + 1, text.size()), label);
  }
  // Comes after the label step because the synopsis is placed behind the label.
  return VQScreenplayWithSynopsis(text, synopsis, true);
}

QString VQScreenplaySequenceText(const QString &groupText, const QString &title, int depth, const QString &synopsis) {
  QString text = groupText;
  const QString firstLine = firstLineOf(text);
  // A first line that already shows the title keeps its marks, whatever their number. Otherwise
  // only that line changes: title "Act Two" at depth 2 turns "## Act One" into "## Act Two". A
  // root has depth 0 and still gets one mark.
  if (trimmedOfMarks(firstLine) != title) {
    QString heading = QString(qMax(depth, 1), QLatin1Char('#'));
    if (!title.trimmed().isEmpty()) heading += QLatin1Char(' ') + title;
    text.replace(0, firstLine.size(), heading);
  }
  return VQScreenplayWithSynopsis(text, synopsis, false);
}

QString VQScreenplayWithSynopsis(const QString &text, const QString &synopsis, bool scene) {
  const QString wanted = synopsis.trimmed();
  const QRegularExpressionMatch match = synopsisExpression().match(text);
  const QString existing = match.hasMatch() ? match.captured(0).trimmed().mid(1).trimmed() : QString();
  if (existing == wanted) return text;
  QString result = text;
  // An emptied synopsis leaves a bare "=" line, which the next call reads as empty and leaves
  // alone.
  if (match.hasMatch()) {
    // The match stops before its line break: the line keeps the one it had.
    result.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("\n= %1").arg(wanted));
    return result;
  }
  const QString line = QStringLiteral("\n= %1\n").arg(wanted);
  if (scene) {
    const QRegularExpressionMatch label = labelExpression().match(result);
    if (label.hasMatch()) return result.insert(label.capturedEnd(), line);
  }
  const qsizetype blank = result.indexOf(QLatin1String("\n\n"));
  // Going between the two line breaks leaves a blank line before and after the synopsis. Text with
  // no blank line is returned as it was.
  if (blank >= 0) result.insert(blank + 1, line);
  return result;
}
