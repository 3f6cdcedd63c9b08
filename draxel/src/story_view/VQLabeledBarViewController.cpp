/*
 * Shows a bar as a set of labels held by key and turns mouse events on the bar's view into calls
 * on the timeline's parent editor. insertSectionWithKey builds a label from a config map; the
 * update methods look it up by key and do nothing when it is missing. The event filter feeds the
 * three mouse methods, which reach the editor only through tlvc.
 */
#include "story_view/VQLabeledBarViewController.h"

#include "story_view/VQStoryGroupLabel.h"
#include "timeline/VQFrames.h"

#include <QMouseEvent>

VQLabeledBarViewController::VQLabeledBarViewController(QObject *parent) : VQViewController(parent) {}

VQLabeledBarViewController::~VQLabeledBarViewController() {
  if (view()) view()->removeEventFilter(this);
  setView(nullptr);
}

void VQLabeledBarViewController::setBarView(QWidget *view) {
  // The old view must stop reporting here before it is let go, since later calls only know the new
  // one.
  if (this->view()) this->view()->removeEventFilter(this);
  setView(view);
  if (view) view->installEventFilter(this);
}

QVariantMap VQLabeledBarViewController::configWithPosition(double position, double length, const QColor &color,
                                                           const QString &text) {
  return {{QStringLiteral("position"), float(position)},
          {QStringLiteral("length"), float(length)},
          {QStringLiteral("color"), color},
          {QStringLiteral("text"), text}};
}

void VQLabeledBarViewController::insertSectionWithKey(const QString &key, const QVariantMap &config) {
  // The text may be missing, but without a view there is no parent for the label.
  if (!config.contains(QStringLiteral("position")) || !config.contains(QStringLiteral("length")) ||
      !config.contains(QStringLiteral("color")) || !view())
    return;
  // A key that is already in use is replaced; otherwise its old label would stay on the bar with
  // nothing pointing to it.
  removeSectionWithKey(key);
  auto *section = new VQStoryGroupLabel(view());
  section->backgroundColor = config.value(QStringLiteral("color")).value<QColor>();
  VQFrames::setFrame(section, QRectF(config.value(QStringLiteral("position")).toDouble(), 0,
                                     config.value(QStringLiteral("length")).toDouble(), view()->height()));
  section->raise(); // later sections lie above earlier ones
  section->show();
  sections_.insert(key, section);
  sectionConfigs_.insert(key, config);
}

void VQLabeledBarViewController::removeSectionWithKey(const QString &key) {
  // The pointer is null when the bar's view has already deleted its child labels, so nothing is
  // deleted twice.
  if (auto section = sections_.take(key)) delete section.data();
  sectionConfigs_.remove(key);
}

void VQLabeledBarViewController::updatePosition(double position, double length, const QString &key) {
  auto *section = sections_.value(key).data();
  if (!section) return;
  QRectF f = VQFrames::frame(section);
  // setX moves only the left edge and so changes the width, which is why setWidth comes after it.
  // A section at 10 with width 20 moved to 15 has width 15 until the length is set.
  f.setX(position);
  f.setWidth(length);
  VQFrames::setFrame(section, f);
}

void VQLabeledBarViewController::updateColor(const QColor &color, const QString &key) {
  if (auto *section = sections_.value(key).data()) {
    section->backgroundColor = color;
    section->update();
  }
}

void VQLabeledBarViewController::updateText(const QString &text, const QString &key) {
  if (auto *section = sections_.value(key).data()) section->setStringValue(text);
}

void VQLabeledBarViewController::setHidden(bool hidden, const QString &key) {
  if (auto *section = sections_.value(key).data()) section->setHidden(hidden);
}

void VQLabeledBarViewController::setHidesIcon(bool hides, const QString &key) {
  if (auto *section = sections_.value(key).data()) section->setHidesIcon(hides);
}

void VQLabeledBarViewController::updateIconIndex(const QString &index, const QString &level, const QString &name,
                                                 const QString &key) {
  if (auto *section = sections_.value(key).data()) section->updateIconWithIndex(index, level, name);
}

void VQLabeledBarViewController::mouseDown(const QPointF &windowLocation) {
  if (!model || !tlvc || !tlvc->parentEditor()) return;
  tlvc->parentEditor()->beginEditing(model, windowLocation);
}

void VQLabeledBarViewController::mouseDragged(const QPointF &windowLocation) {
  VQParentEditing *editor = tlvc ? tlvc->parentEditor() : nullptr;
  // A drag that no beginEditing call has started is ignored.
  if (editor && editor->isEditing()) editor->performEditingWithEvent(windowLocation);
}

void VQLabeledBarViewController::mouseUp(const QPointF &windowLocation) {
  VQParentEditing *editor = tlvc ? tlvc->parentEditor() : nullptr;
  if (editor && editor->isEditing()) editor->endEditingWithEvent(windowLocation);
}

bool VQLabeledBarViewController::eventFilter(QObject *watched, QEvent *event) {
  if (watched != view()) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    // For a widget this position is relative to its window, so it does not depend on where the bar
    // lies.
    mouseDown(static_cast<QMouseEvent *>(event)->scenePosition());
    return true;
  case QEvent::MouseMove:
    // With mouse tracking on, moves arrive without a button held; those are not drags and go on to
    // the view.
    if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) return false;
    mouseDragged(static_cast<QMouseEvent *>(event)->scenePosition());
    return true;
  case QEvent::MouseButtonRelease:
    mouseUp(static_cast<QMouseEvent *>(event)->scenePosition());
    return true;
  default: return false;
  }
}
