#pragma once
// Keeps coloured, labelled sections of a bar by key and lays each out at a
// horizontal position and length; presses, drags and releases on the bar go
// to the timeline's parent editor. It knows nothing of timelines: positions
// and texts are pushed in.

#include "kit/VQViewController.h"
#include "timeline/VQTimelineEditorProtocols.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include "story_view/VQStoryGroupLabel.h"

class VQLabeledBarViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQLabeledBarViewController(QObject *parent = nullptr);
  ~VQLabeledBarViewController() override;

  VQTimelineViewControllerProtocol *tlvc = nullptr;
  // The timeline model the bar belongs to.
  VQTimelineModelPtr model;

  // The bar's view; its mouse events come here. The view stays its owner's.
  void setBarView(QWidget *view);

  static QVariantMap configWithPosition(double position, double length, const QColor &color, const QString &text);
  void insertSectionWithKey(const QString &key, const QVariantMap &config);
  void removeSectionWithKey(const QString &key);
  void updatePosition(double position, double length, const QString &key);
  void updateColor(const QColor &color, const QString &key);
  void updateText(const QString &text, const QString &key);
  void setHidden(bool hidden, const QString &key);
  void setHidesIcon(bool hides, const QString &key);
  void updateIconIndex(const QString &index, const QString &level, const QString &name, const QString &key);

  VQStoryGroupLabel *section(const QString &key) const { return sections_.value(key); }
  QVariantMap sectionConfig(const QString &key) const { return sectionConfigs_.value(key); }

  void mouseDown(const QPointF &windowLocation);
  void mouseDragged(const QPointF &windowLocation);
  void mouseUp(const QPointF &windowLocation);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QHash<QString, QPointer<VQStoryGroupLabel>> sections_;
  QHash<QString, QVariantMap> sectionConfigs_;
};
