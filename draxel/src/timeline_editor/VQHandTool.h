#pragma once
// The hand tool of a timeline tab: while it runs, left-button drags anywhere
// in the application move the canvas with the pointer and no other pointer
// or key event gets through. It ends when "h" is released, on Escape, and
// when the application or its window loses focus (a release that went to
// another window would otherwise leave it on).

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class VQHandTool : public QObject {
  Q_OBJECT
public:
  struct Target {
    std::function<QRectF()> visibleRect;         // canvas coordinates
    std::function<void(const QPointF &)> scrollTo; // the canvas point to show at the top left
  };
  explicit VQHandTool(Target target, QObject *parent = nullptr);
  ~VQHandTool() override;

  bool isActive() const { return active_; }
  void begin();
  void end();

signals:
  void ended();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  Target target_;
  bool active_ = false;
  QRectF anchorRect_;
  QPointF anchorPoint_; // global position of the last press
  std::optional<QPointF> lastPoint_; // global position of the last press or drag seen
};
