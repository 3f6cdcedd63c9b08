#pragma once
// A delegate that records every change event of parameter controls, and
// helpers to build their dictionaries.

#include "inspector/VQInspectorDelegate.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <string>
#include <memory>

class VQStory;

struct VQRecordedEvent {
  QString method;
  QVariantMap event;
};

class VQRecordingInspectorDelegate : public VQInspectorDelegate {
public:
  void valueChanged(const QVariantMap &event, VQParamCtrl *) override { record("valueChanged", event); }
  void clipChanged(const QVariantMap &event, VQParamCtrl *) override { record("clipChanged", event); }
  void tagsChanged(const QVariantMap &event, VQParamCtrl *) override { record("tagsChanged", event); }
  void effectChanged(const QVariantMap &event, VQParamCtrl *) override { record("effectChanged", event); }
  void animationChanged(const QVariantMap &event, VQParamCtrl *) override { record("animationChanged", event); }
  void arcChanged(const QVariantMap &event, VQParamCtrl *) override { record("arcChanged", event); }
  void arcOrderChanged(const QVariantMap &event, VQParamCtrl *) override { record("arcOrderChanged", event); }
  VQTagNodePtr tagWithName(const QString &name) override;

  QList<VQRecordedEvent> events;
  QStringList updateTypes() const;
  // The events as text, for failure messages.
  std::string describe() const;
  // Answers tagWithName: from this story when set.
  std::shared_ptr<VQStory> story;

private:
  void record(const char *method, const QVariantMap &event) { events.append({QString::fromLatin1(method), event}); }
};

// A parent for control rows, shown so that hover and focus behave.
std::unique_ptr<QWidget> vqMakeInspectorHost();
