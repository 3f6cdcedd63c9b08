/*
 * Turns plain facts into the clip and timeline records that the XML writers take, adding each clip
 * to the resource list it draws its format and id from.
 */
#include "xml_export_fixtures.h"

std::shared_ptr<VQXMLClip> addXmlClip(VQXMLResourceList &list, const XmlClipFacts &facts,
                                      std::shared_ptr<VQXMLClip> record) {
  // A record passed in keeps its own name if it has one; the other facts below overwrite what it
  // held.
  if (!record) record = VQXMLClip::clipWithName(facts.name);
  else if (record->name.isEmpty()) record->name = facts.name;
  record->format = formatForSize(facts.width, facts.height, list, facts.fps);
  record->clipId = nextResourceId(list);
  record->uid = facts.uid;
  record->path = facts.path;
  record->hasVideo = facts.video;
  record->hasAudio = facts.audio;
  record->audioChannels = facts.channels;
  // This is a count in text form: one source whenever there is audio, whatever the number of
  // channels.
  record->audioSources = facts.audio ? QStringLiteral("1") : QStringLiteral("0");
  record->assetStart = facts.assetStart;
  record->assetDuration = facts.assetDuration;
  record->clipOffset = facts.offset;
  record->clipStart = facts.start;
  record->clipDuration = facts.duration;
  record->timecodeStart = facts.timecode;
  record->projFPS = facts.projFPS;
  // The project size is constant and does not follow the width and height of the facts.
  record->projSize = QSizeF(1920, 1080);
  record->enabled = facts.enabled;
  // Appended last, so the format and id above are worked out from a list that does not yet hold
  // this record.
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
