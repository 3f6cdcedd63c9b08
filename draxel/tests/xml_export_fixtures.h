#pragma once
// Records made by hand the way collecting a timeline makes them, for the
// document writers' tests and benchmark.

#include "timeline_model/VQXMLClip.h"

struct XmlClipFacts {
  QString uid{}, name{}, path{};
  int width = 1920, height = 1080;
  double fps = 25;
  bool video = true, audio = false;
  int channels = 0;
  double assetStart = 0, assetDuration = 10;
  double offset = 0, start = 0, duration = 1;
  double projFPS = 25, timecode = 0;
  bool enabled = true;
};

// Fills the record (a plain clip when none is given), gives it its format and
// id and appends it to the list.
std::shared_ptr<VQXMLClip> addXmlClip(VQXMLResourceList &list, const XmlClipFacts &facts,
                                      std::shared_ptr<VQXMLClip> record = nullptr);
std::shared_ptr<VQXMLTimeline> xmlTimeline(const QString &title, double rate, double duration,
                                           const QList<QStringList> &tracks);
