#include "timeline_editor/VQHandTool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

VQHandTool::VQHandTool(Target target, QObject *parent) : QObject(parent), target_(std::move(target)) {}

VQHandTool::~VQHandTool() {
  if (active_)
    qApp->removeEventFilter(this);
}

void VQHandTool::begin() {
  if (active_)
    return;
  active_ = true;
  anchorRect_ = target_.visibleRect();
  // A drag going on across a restart (a held key that the window system
  // reports as release and press) is anchored anew where the pointer was
  // last seen, so it keeps following the pointer instead of adding its
  // travel again.
  if (lastPoint_ && (QGuiApplication::mouseButtons() & Qt::LeftButton))
    anchorPoint_ = *lastPoint_;
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive)
      end();
  });
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { end(); });
}

void VQHandTool::end() {
  if (!active_)
    return;
  active_ = false;
  qApp->removeEventFilter(this);
  disconnect(qApp, nullptr, this, nullptr);
  emit ended();
}

bool VQHandTool::eventFilter(QObject *watched, QEvent *event) {
  // The same event reaches the filter once per widget it propagates to:
  // only the first delivery (to the widget it was sent to) counts.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
    lastPoint_ = static_cast<QMouseEvent *>(event)->globalPosition();
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) {
      anchorRect_ = target_.visibleRect();
      anchorPoint_ = mouse->globalPosition();
    }
    return true;
  }
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->buttons() & Qt::LeftButton) {
      const QPointF moved = mouse->globalPosition() - anchorPoint_;
      target_.scrollTo(anchorRect_.topLeft() - moved);
    }
    return true;
  }
  case QEvent::MouseButtonRelease:
    return true;
  case QEvent::KeyPress:
  case QEvent::ShortcutOverride:
    if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress)
      end();
    return true;
  case QEvent::KeyRelease: {
    auto *key = static_cast<QKeyEvent *>(event);
    if (!key->isAutoRepeat() && (key->key() == Qt::Key_H || key->text().contains(QLatin1Char('h'))))
      end();
    return true;
  }
  case QEvent::WindowDeactivate:
    if (watched->isWidgetType())
      end();
    return false;
  default:
    return false;
  }
}
