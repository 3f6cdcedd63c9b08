#pragma once
// What every node wrapper is: one engine node of one graph, shown to the
// inspector as parameter records (paramData) and edited by change events
// (updatedGraph), which answer a new graph that only the caller installs.
// A wrapper serves one request; its node and graph never change.
//
// paramData may run on the inspector's queues while the main thread installs
// libraries: each call reads one library value and one copy of the project
// format at its start and nothing else of the document's live state.

#include "nodes/VQNodeInputs.h"
#include "nodes/VQParam.h"

#include <QSizeF>
#include <QVariantMap>

#include <mutex>
#include <optional>

class VQDocumentProtocol;

// The project frame in pixels from "project.video.format"; a project without a
// format, or whose format gives no usable size, logs and gives 1920 x 1080.
QSizeF projectFrameSize(const VQDocumentProtocol *document);
// The document of an inspector context, or null.
VQDocumentProtocol *VQContextDocument(const QVariantMap &context);

class VQNodeWrapper {
public:
  virtual ~VQNodeWrapper() = default;
  VQNodeWrapper(const VQNodeWrapper &) = delete;
  VQNodeWrapper &operator=(const VQNodeWrapper &) = delete;

  // The engine class name of the node ("zi_color_node"...); every record
  // carries it as "parentName".
  QString name() const;
  virtual VQParamPtr group() const = 0;
  virtual VQParamList paramData(const QVariantMap &metadata) const = 0;
  // The new graph, or null when the event names no input or carries no
  // usable value: nothing changes then.
  virtual vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const = 0;

  vq_sptr<zi_node> engineNode() const { return node_; }
  vq_sptr<zi_graph> graph() const { return graph_; }
  QVariantMap context() const;
  void setContext(const QVariantMap &context);

protected:
  VQNodeWrapper(const vq_sptr<zi_node> &node, const vq_sptr<zi_graph> &graph, const QVariantMap &context);

  // What one paramData call works from.
  struct Reading {
    VQDocumentProtocol *document = nullptr;
    QSizeF frame;                   // projectFrameSize
    vq_sptr<zi_context> evaluation; // library, "time" + "clipOffset"
    bool editable = true;
    bool animatable = false;
  };
  // None without a "document": paramData then lists nothing. The inspector's
  // "library" entry, when present, is read instead of the document's.
  std::optional<Reading> beginReading(const QVariantMap &metadata, bool graphEvaluates) const;
  // The evaluation context of an edit: the document's current library.
  vq_sptr<zi_context> editingContext(bool graphEvaluates) const;
  // The pin feeding input in the graph (the input when nothing does), wrapped.
  VQPinPtr feedingPin(const vq_sptr<zi_pin> &input) const;
  // A group record heading the node's controls, parent name set.
  VQParamPtr groupRecord(const QString &name, const QString &type) const;
  // Parent name, "editable" and (when asked) "animatable" of the reading.
  void finish(VQParam &param, const Reading &reading, bool animatable = true) const;
  // The event's "name" in lower case as an engine string; null when absent.
  static vq_sptr<zi_string> inputKey(const QVariantMap &event);
  static bool isReset(const QVariantMap &event);

private:
  vq_sptr<zi_context> evaluationContext(const vq_sptr<zi_catalog> &catalog, const QVariantMap &context,
                                        bool graphEvaluates) const;

  const vq_sptr<zi_node> node_;
  const vq_sptr<zi_graph> graph_;
  mutable std::mutex lock_;
  QVariantMap context_;
};

// The wrapper class Self of one node class, answering its node with its own type.
template <class Self, class Node> class VQNodeWrapperOf : public VQNodeWrapper {
public:
  VQNodeWrapperOf(const vq_sptr<Node> &node, const vq_sptr<zi_graph> &graph, const QVariantMap &context)
      : VQNodeWrapper(node, graph, context), typed_(node) {}
  static std::shared_ptr<Self> newWithNode(const vq_sptr<Node> &node, const vq_sptr<zi_graph> &graph,
                                           const QVariantMap &context) {
    return std::make_shared<Self>(node, graph, context);
  }

  vq_sptr<Node> node() const { return typed_; }

private:
  const vq_sptr<Node> typed_;
};
