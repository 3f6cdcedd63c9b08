// Which builder shows a selection, the project and container Info tabs and
// the FX tab of a graph.

#include "inspector/VQInfoBuilders.h"
#include "inspector/VQMediatorReaders.h"

#include "document/VQDocument.h"
#include "library/VQAsset.h"
#include "nodes/VQColorNode.h"
#include "nodes/VQFramingNode.h"
#include "nodes/VQOrientationNode.h"
#include "nodes/VQXformNode.h"
#include "viewer/VQOSCGraph.h"

#include "vqbase/vq_effect.h"

#include <QUrl>

namespace {
// A null node or one without an asset gives an empty map, so the builders can look up keys without
// checking first.
QVariantMap metadataOf(const VQStoryNodePtr &node) {
  const auto asset = node ? node->asset() : nullptr;
  return asset ? asset->metadata() : QVariantMap();
}

QString assetName(const VQStoryNodePtr &node) {
  const auto asset = node ? node->asset() : nullptr;
  return asset ? asset->name : QString();
}

// A key missing from the metadata becomes a string-typed value instead of an invalid QVariant, so
// the row made from it still holds text.
QVariant entryOrEmpty(const QVariantMap &metadata, const QString &key) {
  const QVariant value = metadata.value(key);
  return value.isValid() ? value : QVariant(QString());
}

void appendWithParent(VQParamList &list, const VQParamPtr &param, const QString &parentName) {
  param->setParentName(parentName);
  list.append(param);
}

// Adds one effect as a group header followed by its parameter rows. A graph without the node, or a
// node the wrapper cannot be made for, adds nothing, so no header appears without its effect. The
// header's value carries the active state.
template <class Wrapper, class Node>
void appendEffect(VQParamList &list, const vq_sptr<Node> &node, const vq_sptr<zi_graph> &graph,
                  const QVariantMap &context, const QVariantMap &metadata, const vq_sptr<zi_context> &eval) {
  if (!node)
    return;
  const auto wrapper = Wrapper::newWithNode(node, graph, context);
  if (!wrapper)
    return;
  VQParamPtr group = wrapper->group();
  group->set(VQParamKey::value, isEffectActive(node, graph, eval));
  list.append(group);
  list.append(wrapper->paramData(metadata));
}
} // namespace

// The first test that matches picks the builder, so the order matters for a node that answers yes
// to more than one. Whatever matches none of them gets the general story rows. A null node is
// stopped here, before the builders, some of which use it unchecked.
VQParamList nodeSelectionParams(const VQStoryNodePtr &node, const QVariantMap &context) {
  if (!node)
    return {};
  // The node is selected in the story and not through a clip, so the builders that take a clip get
  // an empty one.
  const vq_sptr<zi_clip> noClip;
  if (node->level() == QLatin1String("Project"))
    return projectInfoParams(node, context);
  if (node->isShow())
    return showInfoParams(node, noClip, context);
  if (node->isMediaContainer())
    return containerInfoParams(node);
  if (node->isArc())
    return arcInfoParams(node, noClip, context);
  if (node->isText())
    return textClipInfoParams(node, noClip, context);
  if (node->isTransition())
    return transitionClipInfoParams(node, noClip, context);
  if (node->isLeafNode())
    return node->isExternal() ? externalAssetInfoParams(node, noClip, context) : assetInfoParams(node, context);
  return storyNodeInfoParams(node, noClip, context);
}

VQParamList clipSelectionParams(const vq_sptr<zi_clip> &clip, const QVariantMap &context, int32_t clipIndex) {
  return clip ? generalParamsFromClip(clip, context, clipIndex) : VQParamList();
}

VQParamList projectInfoParams(const VQStoryNodePtr &node, const QVariantMap &context) {
  const QVariantMap m = metadataOf(node);
  const QString parent = assetName(node);
  // A project without a "locked" entry is editable, because an invalid QVariant converts to false.
  const bool editable = !m.value(QStringLiteral("locked")).toBool();
  VQDocument *document = contextDocument(context);
  auto value = [&](const char *key) { return entryOrEmpty(m, QLatin1String(key)); };

  VQParamList list;
  appendWithParent(list, tabGroupParam(QStringLiteral("General"), parent), parent);
  VQParamPtr name = stringParam(QStringLiteral("name"), value("name"), editable, QString());
  name->set(VQParamKey::minValue, 0);
  name->set(VQParamKey::maxValue, 240);
  appendWithParent(list, name, parent);
  appendWithParent(list, stringParam(QStringLiteral("creator"), value("creator"), editable, QString()), parent);
  appendWithParent(list, readOnlyStringParam(QStringLiteral("date-created"), value("date-created"), QStringLiteral("Created")),
                   parent);
  appendWithParent(list, stringParam(QStringLiteral("synopsis"), value("synopsis"), editable, QStringLiteral("Description")),
                   parent);
  const QString location = document && !document->path().isEmpty()
                               ? QUrl::fromLocalFile(document->path()).toString()
                               : QString(QLatin1String(""));
  VQParamPtr url = VQParam::paramWithName(QStringLiteral("url"), location);
  url->set(VQParamKey::uiName, QStringLiteral("Location"));
  appendWithParent(list, url, parent);
  appendWithParent(list, stringParam(QStringLiteral("notes"), value("notes"), editable, QString()), parent);
  return list;
}

// Only a media folder's name can be edited; other containers show theirs read-only. Unlike the
// project rows, these do not look at the "locked" entry.
VQParamList containerInfoParams(const VQStoryNodePtr &node) {
  const QVariantMap m = metadataOf(node);
  const QString parent = assetName(node);
  VQParamList list;
  appendWithParent(list, tabGroupParam(QStringLiteral("General"), parent), parent);
  const QVariant name = entryOrEmpty(m, QStringLiteral("name"));
  appendWithParent(list,
                   node->isMediaFolder() ? stringParam(QStringLiteral("name"), name, true, QString())
                                         : readOnlyStringParam(QStringLiteral("name"), name, QStringLiteral("name")),
                   parent);
  appendWithParent(list, VQParam::paramWithName(QStringLiteral("Story Level"), node->fullname(VQStoryPathSeparator)),
                   parent);
  // The count is stored as qulonglong, a type QVariant can hold and turn into text whatever
  // childCount() returns.
  appendWithParent(list,
                   readOnlyStringParam(QStringLiteral("Items"), QVariant::fromValue<qulonglong>(node->childCount()),
                                       QStringLiteral("Items")),
                   parent);
  return list;
}

// A node that is not a zi_imgfx_node has no switch to read and counts as active. An effect node
// counts as inactive when its active pin, the evaluation context or the pin's value is missing.
// Otherwise the first component decides: 0 is off, anything else is on.
bool isEffectActive(const vq_sptr<zi_node> &node, const vq_sptr<zi_graph> &graph, const vq_sptr<zi_context> &eval) {
  const vq_sptr<zi_imgfx_node> effect = vq_query<zi_imgfx_node>(node);
  if (!effect)
    return true;
  const vq_sptr<zi_vpin> input = effect->_active_pin();
  if (!input || !eval)
    return false;
  // With a graph, the pin is read through an evaluator made for that graph; without one, the pin
  // is asked for its value in the context directly.
  const vq_sptr<zi_value> value =
      graph ? eval->_with_evaluator(graph)->_value_of(input.get()) : input->_value(eval);
  if (!value || value->_count() == 0)
    return false;
  // Starting at 0 means the effect reads as off if the copy writes nothing.
  int32_t first = 0;
  value->_copy_values(vq_type_int32, 0, &first, 1);
  return first != 0;
}

// Builds the FX rows for both nodes and clips. Without a document in the context or without a
// graph the list is empty.
VQParamList fxParamsForGraph(const vq_sptr<zi_graph> &graph, const QVariantMap &context, const QVariantMap &metadata) {
  VQParamList list;
  if (!contextDocument(context) || !graph)
    return list;
  // Active state at the same time as the rest of the tab: the clip's own time.
  const vq_sptr<zi_context> eval = graphContextFromContext(context);
  // The order of these calls is the order of the groups in the tab: color, orientation, framing,
  // transform. Each lookup asks for index 0, so one node of each kind is shown.
  appendEffect<VQColorNode>(list, findColorNode(graph, 0), graph, context, metadata, eval);
  appendEffect<VQOrientationNode>(list, findOrientationNode(graph, 0), graph, context, metadata, eval);
  appendEffect<VQFramingNode>(list, findFramingNode(graph, 0), graph, context, metadata, eval);
  appendEffect<VQXformNode>(list, findXformNode(graph, 0), graph, context, metadata, eval);
  return list;
}

// The node's graph comes from its asset. The null asset is passed on as it is, and
// fxParamsForGraph returns an empty list if no graph comes back.
VQParamList fxInfoForNode(const VQStoryNodePtr &node, const QVariantMap &context) {
  if (!node || !contextDocument(context))
    return {};
  const auto asset = node->asset();
  return fxParamsForGraph(graphForAsset(asset ? asset->asset() : nullptr), context,
                          asset ? asset->metadata() : QVariantMap());
}

VQParamList fxInfoForClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  VQDocument *document = contextDocument(context);
  if (!clip || !document)
    return {};
  // The asset is looked up even when the clip has a graph, because its metadata goes to the effect
  // rows in both cases.
  const auto asset = assetForHandle(clip->_handle(), document->story(), context);
  vq_sptr<zi_graph> graph = clip->_graph();
  // A graph on the clip itself takes precedence, and the asset's graph is used only when the clip
  // has none.
  if (!graph)
    graph = graphForAsset(asset ? asset->asset() : nullptr);
  return fxParamsForGraph(graph, context, asset ? asset->metadata() : QVariantMap());
}
