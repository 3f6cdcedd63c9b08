/*
 * Turns the events a recording delegate has gathered into lists and text that tests can check, and
 * makes the shown widget that control rows sit in.
 */
#include "param_ctrl_test_support.h"

#include "nodes/VQParamKeys.h"
#include "kit/VQVector.h"
#include "story/VQStory.h"

VQTagNodePtr VQRecordingInspectorDelegate::tagWithName(const QString &name) {
  return story ? story->tagWithName(name) : nullptr;
}

QStringList VQRecordingInspectorDelegate::updateTypes() const {
  QStringList types;
  // An event without the key adds an empty string, so positions here match those in events.
  for (const VQRecordedEvent &recorded : events)
    types << recorded.event.value(VQParamKey::updateType).toString();
  return types;
}

std::string VQRecordingInspectorDelegate::describe() const {
  QStringList lines;
  for (const VQRecordedEvent &recorded : events) {
    QStringList entries;
    // Map entries come in key order, which keeps the text stable. A vector of 0.5 and 1 shows as
    // "0.5...".
    for (auto it = recorded.event.begin(); it != recorded.event.end(); ++it)
      entries << it.key() + QLatin1Char('=') +
                     (VQVector::isVector(it.value()) ? QString::number(it.value().value<VQVector>().at(0)) + QStringLiteral("...")
                                                     : it.value().toString());
    lines << recorded.method + QLatin1Char(' ') + entries.join(QLatin1String(", "));
  }
  return lines.join(QLatin1Char('\n')).toStdString();
}

std::unique_ptr<QWidget> vqMakeInspectorHost() {
  auto host = std::make_unique<QWidget>();
  host->resize(640, 400);
  host->show();
  return host;
}
