#pragma once
// The records an interchange export is made of: one per video format and one
// per clip, gap or title, all in one resource list whose positions are the
// documents' resource ids ("r0", "r1", ...). The timelines are flattened into
// them first so that both document dialects write from the same values.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

struct VQXMLExportContext;

// What a document reads of a timeline: its heading values and, per track, the
// clip uids of its segments in track order. One object per timeline model, so
// two uses of one nested timeline stay two objects.
struct VQXMLTimeline {
  QString title;
  double timescale = 0;
  double duration = 0;
  double bgn = 0;
  QList<QStringList> tracks;
};

class VQXMLResource {
public:
  virtual ~VQXMLResource() = default;
  // The element inside <resources> (FCPXML).
  virtual QString resourceString(VQXMLExportContext &context) const = 0;
};

class VQXMLClipFormat : public VQXMLResource {
public:
  static std::shared_ptr<VQXMLClipFormat> formatWithWidth(int width, int height, double fps);

  // "width.height.fps" with the rate as "%.4g": formats alike to four digits are one.
  static QString keyFor(int width, int height, double fps);
  bool matchesFormat(const QString &key) const;
  QString frameDuration() const;
  QString resourceString(VQXMLExportContext &context) const override;

  int width = 0;
  int height = 0;
  QString formatId;
  QString name;
  double fps = 0;
};

class VQXMLClip : public VQXMLResource {
public:
  // The name without "/", which peers read as a path separator.
  static std::shared_ptr<VQXMLClip> clipWithName(const QString &name);
  virtual ~VQXMLClip() = default;

  void addLink(const std::shared_ptr<VQXMLClip> &clip) { linkedClips.append(clip); }
  // A nested timeline is written as one only when it was found.
  bool showsTimeline() const { return hasTimeline && timeline != nullptr; }
  // The rate of the media's own times: the format's, or the timeline's for
  // media without a rate (audio, stills).
  double mediaRate() const;

  virtual QString clipType() const;
  virtual QString clipXmlString() const;
  virtual QString clipString(const QString &indent) const;
  QString resourceString(VQXMLExportContext &context) const override;

  // Final Cut Pro 7: one clip item, and its file element or reference.
  QString fcp7Xml(VQXMLExportContext &context, const QString &indent, bool videoPass) const;
  QString fileXmlString(VQXMLExportContext &context, const QString &indent, bool videoPass) const;

  bool hasVideo = false;
  bool hasAudio = false;
  bool hasTimeline = false;
  bool enabled = false;
  int audioChannels = 0;
  int lane = 0;
  QString clipId;
  QString uid;
  QString name;
  QString path;
  QString transformXmlStr; // empty: untransformed
  QString cropXmlStr;      // empty: uncropped
  QString audioSources;
  double assetStart = 0;
  double assetDuration = 0;
  double clipOffset = 0;
  double clipStart = 0;
  double clipDuration = 0;
  double timecodeStart = 0;
  double projFPS = 0;
  std::shared_ptr<VQXMLClipFormat> format;
  QList<std::shared_ptr<VQXMLClip>> linkedClips;
  std::shared_ptr<VQXMLTimeline> timeline;
  QSizeF projSize;

protected:
  QString headAttributes(bool withEnabled) const;
};

class VQXMLTextClip : public VQXMLClip {
public:
  static std::shared_ptr<VQXMLTextClip> textClipWithName(const QString &name);

  QString clipType() const override;
  QString clipXmlString() const override;
  QString clipString(const QString &indent) const override;
  QString resourceString(VQXMLExportContext &context) const override;

  QString xmlString; // <text> and its style definitions
};

class VQXMLGapClip : public VQXMLClip {
public:
  static std::shared_ptr<VQXMLGapClip> gapWithStart(double start, double duration);

  QString clipType() const override;
  QString clipXmlString() const override;
};

using VQXMLResourceList = QList<std::shared_ptr<VQXMLResource>>;

// The format for a size and rate: the list's own when one matches, else a new
// one appended with the id of its position.
std::shared_ptr<VQXMLClipFormat> formatForSize(int width, int height, VQXMLResourceList &list, double fps);
// The id of the next entry of the list.
QString nextResourceId(const VQXMLResourceList &list);
std::shared_ptr<VQXMLClip> xmlClipWithUid(const QList<std::shared_ptr<VQXMLClip>> &clips, const QString &uid);
