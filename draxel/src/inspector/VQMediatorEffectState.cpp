// Whole-effect edits from an effect group's header: resetting every value
// input of the node and switching the node on or off. Also the request that
// shows the selection again in the viewer.
#include "inspector/VQMediatorSelection.h"

#include "inspector/VQMediatorReaders.h"

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "library/VQObject.h"
#include "nodes/VQEventValues.h"

#include "vqbase/vq_effect.h"

#include <QWidget>

// Connects each value input to itself, which leaves it without a foreign source, and so drops
// links and animations that fed it. The edits go into a graph made from the record's graph, and
// updatedAssetsForGraph turns the result into changed assets.
std::optional<QVariantMap> VQParamMediator::resetEffectNode(const QVariantMap &event) const {
  const Selection record = selectionData(event);
  if (!record.graph || !record.node)
    return std::nullopt;
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(record.graph);
  const vq_sptr<zi_array> inputs = record.node->_inputs();
  if (!editing)
    return std::nullopt;
  // A node without an input array skips the loop, and the graph is still passed on as it is.
  for (uint64_t i = 0; inputs && i < inputs->_count(); ++i) {
    const vq_sptr<zi_vpin> input = record.node->_input(i);
    const vq_sptr<zi_value> value = input ? input->_value(nullptr) : nullptr;
    // Inputs carrying objects (the incoming picture) stay connected.
    if (value && value->_type() != vq_type_objects)
      editing->_connect(input, input);
  }
  return updatedAssetsForGraph(editing->_graph(), record);
}

// Works on image effect nodes; any other node fails the query and gives no result, so
// effectChanged sends nothing.
std::optional<QVariantMap> VQParamMediator::activateEffectNode(const QVariantMap &event) const {
  const Selection record = selectionData(event);
  const vq_sptr<zi_imgfx_node> node = vq_query<zi_imgfx_node>(record.node);
  if (!record.graph || !node)
    return std::nullopt;
  // A missing or unreadable "active" entry is treated as off further down.
  const std::optional<bool> active = booleanValue(event.value(QStringLiteral("active")));
  vq_sptr<zi_graph> edited = record.graph;
  if (const vq_sptr<zi_vpin> input = node->_active_pin()) {
    // The parameter is made from whatever feeds the active pin now. The switched one is then
    // connected in its place, which yields another graph; if any step gives null, the record's
    // graph goes on unedited.
    const vq_sptr<zi_param> param = zi_param::create(record.graph->_source_of(input));
    const vq_sptr<zi_param> switched = param ? param->set_value(VQInt32(active.value_or(false) ? 1 : 0)) : nullptr;
    if (switched)
      edited = zi_param::connect_node_input(switched, input, record.graph);
  }
  return updatedAssetsForGraph(edited, record);
}

// Handles the two header actions of the FX tab. Any other action leaves result without a value, so
// no update reaches the document. The title is looked up with an empty name, which makes userName
// find the group's own row.
void VQParamMediator::effectChanged(const QVariantMap &event, QWidget *sender) {
  VQDocument *document = contextDocument(context());
  if (!document || event.value(QStringLiteral("tab")).toString() != QLatin1String("FX"))
    return;
  const QString action = event.value(QStringLiteral("action")).toString();
  const QString parentName = event.value(QStringLiteral("parentName")).toString();
  std::optional<QVariantMap> result;
  QString title;
  if (action == QLatin1String("resetNode")) {
    result = resetEffectNode(event);
    title = QStringLiteral("Reset %1").arg(userName(QString(), parentName));
  } else if (action == QLatin1String("activateNode")) {
    result = activateEffectNode(event);
    title = QStringLiteral("%1 activated").arg(userName(QString(), parentName));
  }
  if (!result)
    return;
  // A reset or a switch is its own undo step, never folded into the edit before.
  document->updateAssets({{QStringLiteral("AssetList"), result->value(QStringLiteral("assets"))},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(sender))},
                          {QStringLiteral("changeType"), QStringLiteral("pinChanged")},
                          {QStringLiteral("updateType"), QStringLiteral("clickEvent")}});
}

void VQParamMediator::updateViewer() const {
  const QVariantMap context = this->context();
  VQDocument *document = contextDocument(context);
  if (!document)
    return;
  // A selected clip is shown through the timeline that holds it, so the request carries the
  // timeline's handle and is sent only if the clip can still be found there. A selected node is
  // asked for by its own handle, and just when no clip is selected.
  if (clipHandle()) {
    if (clipInContext(contextWithCurrentLibrary(context)))
      document->updateViewer(QVariantMap{{VQInfoHandle, context.value(QStringLiteral("timelineHandle"))}});
    return;
  }
  if (const VQStoryNodePtr selected = node())
    document->updateViewer(QVariantMap{{VQInfoHandle, VQVariantFromObject(VQObject::newWithObject(selected->handle()))}});
}
