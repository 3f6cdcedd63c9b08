#pragma once
// The viewer's control for titles: the title's box is moved and resized with
// the handles of an in-viewer editor, and its text is typed and selected in
// place. Every gesture becomes a new engine graph in which the text
// generator's "text box", "text", "styles" and "selected range" and the
// transform's "translation" carry the new values; box drags and selections
// preview live, a box release and every text change are committed. A double
// click on empty picture asks the document for a new title there.

#include "viewer/VQOSC.h"
#include "viewer/VQTextEditOSC.h"

#include "vqtimeline/vq_text_generator.h"

#include <QPointer>

class VQViewerTextOSC : public VQOSC {
  Q_OBJECT
public:
  explicit VQViewerTextOSC(QObject *parent = nullptr);
  ~VQViewerTextOSC() override;

  vq_sptr<zi_text_generator> textNode() const { return textNode_; }
  vq_sptr<zi_xform_node> xformNode() const { return xformNode_; }
  VQTextEditOSC *textEditOSC() const { return textEditOSC_; }
  QRectF textBox() const { return textBox_; }
  // The text box centred on the origin of the text's space (zeros without a node or context).
  QRectF textRect() const;

  void setViewer(VQViewerBase *viewer) override;
  void show() override;
  void hide() override;
  void setViewTransform(const QTransform &transform) override;
  void updateTransform() override;
  void draw() override;
  void oscWillDraw() override {}
  // The editor tracks its own handles.
  std::vector<VQTrackingArea> trackingAreas() const override { return {}; }
  QRectF borderRect() const override;
  void beginEditing() override;
  void endEditing() override;
  bool mouseUp(const VQOSCMouseEvent &event) override;
  void updateGraph(const std::shared_ptr<VQObject> &object) override;
  bool canHandle(const std::shared_ptr<VQObject> &object) const override;
  bool hasPreviewPin() const override { return true; }
  std::shared_ptr<VQObject> previewPinForGraph(const std::shared_ptr<VQObject> &graph) const override;

  void boxChanged(const QVariantMap &info) override;
  void textChanged(const QVariantMap &info) override;
  void selectionChanged(const QVariantMap &info) override;

  // Whether every style of the array covers the whole text (or there are none).
  static bool stylesApplyToWholeString(const vq_attributed_string &text, const vq_sptr<zi_array> &styles);

private:
  VQTextEditOSC *textEditOSC(const QRect &frame);
  void updateRect(const QRectF &rect);
  void redrawOSCs();
  vq_sptr<zi_context> evaluationContext() const;
  // A new graph in which the input holds the value at the context's time.
  vq_sptr<zi_graph> updatePin(const vq_sptr<zi_vpin> &input, const vq_sptr<zi_value> &value,
                              const vq_sptr<zi_graph> &graph) const;
  vq_sptr<zi_graph> graphWithUpdatedBox(const QRectF &box, const QPointF &translation) const;
  void postUpdate(const vq_sptr<zi_graph> &graph, bool graphOnly);
  void updateBox(const QRectF &box, const QPointF &translation);
  void postChangedBox(const QRectF &box);
  void postChangedText(const vq_attributed_string &text);
  void postTextSelectionRange(const VQTextRange &range);
  bool isFromEditor(const QVariantMap &info) const;
  void synchroniseEditor();

  vq_sptr<zi_text_generator> textNode_;
  vq_sptr<zi_xform_node> xformNode_;
  QPointer<VQTextEditOSC> textEditOSC_;
  QRectF textBox_;
  // The text was replaced: the caret the editor reports next is the document's selection.
  bool textReplaced_ = false;
};
