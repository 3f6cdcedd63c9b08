#include "param_ctrl_test_support.h"

#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"

VQTagNodePtr VQRecordingInspectorDelegate::tagWithName(const QString &name) {
  return story ? story->tagWithName(name) : nullptr;
}

QStringList VQRecordingInspectorDelegate::updateTypes() const {
  QStringList types;
  for (const VQRecordedEvent &recorded : events)
    types << recorded.event.value(VQParamKey::updateType).toString();
  return types;
}

std::unique_ptr<QWidget> vqMakeInspectorHost() {
  auto host = std::make_unique<QWidget>();
  host->resize(640, 400);
  host->show();
  return host;
}
