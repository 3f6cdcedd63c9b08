#include "xml_export_fixtures.h"

std::shared_ptr<VQXMLClip> addXmlClip(VQXMLResourceList &list, const XmlClipSpec &spec,
                                      std::shared_ptr<VQXMLClip> record) {
  if (!record) record = VQXMLClip::clipWithName(spec.name);
  else if (record->name.isEmpty()) record->name = spec.name;
  record->format = formatForSize(spec.width, spec.height, list, spec.fps);
  record->clipId = nextResourceId(list);
  record->uid = spec.uid;
  record->path = spec.path;
  record->hasVideo = spec.video;
  record->hasAudio = spec.audio;
  record->audioChannels = spec.channels;
  record->audioSources = spec.audio ? QStringLiteral("1") : QStringLiteral("0");
  record->assetStart = spec.assetStart;
  record->assetDuration = spec.assetDuration;
  record->clipOffset = spec.offset;
  record->clipStart = spec.start;
  record->clipDuration = spec.duration;
  record->timecodeStart = spec.timecode;
  record->projFPS = spec.projFPS;
  record->projSize = QSizeF(1920, 1080);
  record->enabled = spec.enabled;
  list.append(record);
  return record;
}

std::shared_ptr<VQXMLTimeline> xmlTimeline(const QString &title, double rate, double duration,
                                           const QList<QStringList> &tracks) {
  auto timeline = std::make_shared<VQXMLTimeline>();
  timeline->title = title;
  timeline->timescale = rate;
  timeline->duration = duration;
  timeline->tracks = tracks;
  return timeline;
}
