// The Info tab of story-level items: shows, arc clips with their plot
// points, and every other story node (shots with their camera information).

#include "inspector/VQInfoBuilders.h"
#include "inspector/VQMediatorReaders.h"

#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "library/VQAsset.h"
#include "nodes/VQPin.h"
#include "theme/VQStringAdditions.h"

#include <cmath>

namespace {
const QStringList kGenres{"Choose Genre...", "Action",  "Adventure",       "Animation", "Biography", "Comedy",
                          "Crime",           "Documentary", "Drama",       "Family",    "Fantasy",   "Film-Noir",
                          "History",         "Horror",  "Music",           "Musical",   "Mystery",   "Romance",
                          "Science Fiction", "Sport",   "Thriller",        "War",       "Western"};
const QStringList kConflicts{"None",          "Man vs Man",     "Man vs Self",         "Man vs Society", "Man vs Nature",
                             "Man vs Machine", "Man vs Supernatural", "Man vs Fate", "Man vs God"};
const QStringList kShotTypes{"None",
                             "EWS (Extreme Wide Shot)",
                             "VWS (Very Wide Shot)",
                             "WS (Wide Shot)",
                             "MS (Mid Shot)",
                             "MCU (Medium Close Up)",
                             "CU (Close Up)",
                             "ECU (Extreme Close Up)",
                             "Cut-In",
                             "CA (Cutaway)",
                             "Two-Shot",
                             "(OSS) Over-the-Shoulder Shot",
                             "Noddy Shot",
                             "POV (Point-of-View Shot)",
                             "Weather Shot"};
const QStringList kMovements{"None", "Arc", "Crab", "Dolly", "Dolly Zoom", "Follow",
                             "Pedestal", "Pan", "Tilt", "Tracking", "Trucking", "Zooming"};
const QStringList kAngles{"None", "Eye Level", "High Angle", "Low Angle", "Bird's Eye", "Slanted"};
const QStringList kLenses{"None", "15 mm", "28 mm", "30 mm", "35 mm", "40 mm", "50 mm", "55 mm", "65 mm"};
// Matched by plotPointKind against the start of a plot point's notes, in capitals as written here.
const QStringList kPlotPointKinds{"SETUP", "CONFLICT", "CLIMAX", "RESOLUTION"};

// Reads one node's metadata and makes the rows every story builder shares.
struct StoryRows {
  VQStoryNodePtr node;
  // A copy of the asset's metadata taken once in the constructor, so all rows of one list show the
  // same state.
  QVariantMap m;
  // The asset's name, which add() sets on each row as its parent name.
  QString parent;
  // Stays false when the metadata has no such entry. The arc builder does not consult it.
  bool locked = false;
  VQParamList list;

  explicit StoryRows(const VQStoryNodePtr &n) : node(n) {
    const auto asset = n ? n->asset() : nullptr;
    m = asset ? asset->metadata() : QVariantMap();
    parent = asset ? asset->name : QString();
    locked = m.value(QStringLiteral("locked")).toBool();
  }
  // A missing key gives a string-typed value, so text rows and menus never receive an invalid
  // QVariant. Code that must tell missing from present reads m directly.
  QVariant value(const QString &key) const {
    const QVariant v = m.value(key);
    return v.isValid() ? v : QVariant(QString(QLatin1String("")));
  }
  // The other helpers end here too, so every row gets its parent name before it joins the list.
  // Rows appear in the order they are added.
  void add(const VQParamPtr &param) {
    param->setParentName(parent);
    list.append(param);
  }
  void group(const QString &name) { add(tabGroupParam(name, parent)); }
  void string(const QString &key, const QString &uiName, QVariant editable) {
    VQParamPtr p = stringParam(key, value(key), true, uiName);
    // Replaces the true passed to stringParam above with the caller's own flag.
    p->set(VQParamKey::editable, editable);
    add(p);
  }
  void readOnly(const QString &key, const QString &uiName) { add(readOnlyStringParam(key, value(key), uiName)); }
  void checkbox(const QString &key) {
    // VQCheckBoxCtrl reads its states from a list and shows as many boxes as the vector size says.
    // A single flag therefore becomes a list of one value with one label and size 1.
    VQParamPtr p = VQParam::paramWithName(key, QVariantList{value(key)});
    p->set(VQParamKey::type, QStringLiteral("checkbox"));
    p->set(VQParamKey::labels, QVariantList{QString(QLatin1String(""))});
    p->set(VQParamKey::vectorSize, 1);
    add(p);
  }
  void levelRating() {
    // Read directly from the metadata, so a node without a rating passes an invalid value on
    // instead of text.
    const QVariant rating = m.value(QStringLiteral("rating"));
    VQParamPtr p = indexRatingParam(m.value(QStringLiteral("level")).toString(), node->projectIndexStr(), rating);
    p->set(VQParamKey::editable, !locked);
    add(p);
  }
  // Adds one row with the three values In, Out and Duration, taken from the clip, node and
  // context.
  void time(const vq_sptr<zi_clip> &clip, const QVariantMap &context, const QVariant &timescale, QVariant editable) {
    // Without a rate of its own the row counts frames at the project's, as the header does.
    const double given = timescale.toDouble();
    // Text that is not a number converts to 0 and so also falls back. A given "24" is kept as it
    // is, while a missing rate in a 29.97 project becomes "29.97".
    const QVariant rate = std::isfinite(given) && given > 0 ? timescale : QVariant(QString::asprintf("%g", contextFrameRate(context)));
    add(timecodeParam(QStringLiteral("Time"), timingValues(clip, node, context),
                      QStringList{QStringLiteral("In"), QStringLiteral("Out"), QStringLiteral("Duration")},
                      timeDisplayUnit(), rate, 3, editable.toBool()));
  }
};

// Takes the kind from the first word of the notes: "CLIMAX at the bridge" gives "Climax". The
// match is case-sensitive, and missing notes or another opening give "ERROR", which arcInfoParams
// uses as the row's name.
QString plotPointKind(const QVariant &notes) {
  if (!notes.isValid())
    return QStringLiteral("ERROR");
  const QString text = notes.toString();
  for (const QString &kind : kPlotPointKinds)
    if (text.startsWith(kind))
      return kind.left(1) + kind.mid(1).toLower();
  return QStringLiteral("ERROR");
}

QString showResolution(const QVariantMap &m, const QVariantMap &context) {
  // The height alone decides. If it is missing or 0, the project's video format is used, and
  // without a document or settings the text is empty.
  const int h = m.value(QStringLiteral("height")).toInt(), w = m.value(QStringLiteral("width")).toInt();
  if (h != 0)
    return VQAdditions::videoResolutionWithSize(quint32(w), quint32(h));
  VQDocument *document = contextDocument(context);
  const auto settings = document ? document->projectSettings() : nullptr;
  return settings ? settings->dict().value(QStringLiteral("project.video.format")).toString() : QString();
}
} // namespace

// Builds the General and Setup groups of a show. The node must not be null, since its path and
// index are read unchecked. A locked show passes false as the editable flag to its text, genre,
// time and setup rows.
VQParamList showInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  StoryRows rows(node);
  const bool editable = !rows.locked;
  rows.group(QStringLiteral("General"));
  rows.string(QStringLiteral("name"), QStringLiteral("name"), editable);
  rows.levelRating();
  rows.add(VQParam::paramWithName(QStringLiteral("Story Level"), node->fullname(VQStoryPathSeparator)));
  // The show's own rate is passed even when it is missing, because time() then falls back to the
  // project's.
  rows.time(clip, context, rows.m.value(QStringLiteral("timescale")), editable);
  rows.readOnly(QStringLiteral("date-created"), QStringLiteral("Created"));
  rows.string(QStringLiteral("director"), QStringLiteral("director"), editable);
  rows.string(QStringLiteral("writer"), QStringLiteral("writer"), editable);
  VQParamPtr genre = menuParam(QStringLiteral("genre"), rows.value(QStringLiteral("genre")), QStringLiteral("genre"), kGenres);
  genre->set(VQParamKey::editable, editable);
  rows.add(genre);
  rows.string(QStringLiteral("logline"), QStringLiteral("logline"), editable);
  rows.string(QStringLiteral("synopsis"), QStringLiteral("synopsis"), editable);
  // checkbox() sets no editable flag, so the lock is not used to disable its own box, the one
  // needed to unlock the show again.
  rows.checkbox(QStringLiteral("locked"));
  VQParamPtr url = VQParam::paramWithName(QStringLiteral("url"), rows.value(QStringLiteral("url")));
  url->set(VQParamKey::uiName, QStringLiteral("Screenplay"));
  rows.add(url);
  rows.string(QStringLiteral("notes"), QStringLiteral("notes"), editable);

  rows.group(QStringLiteral("Setup"));
  // The row is keyed by height, although its value is the text of the whole resolution.
  rows.add(videoFormatParam(QStringLiteral("height"), showResolution(rows.m, context), QStringLiteral("Resolution"),
                            editable));
  // Edits the same "timescale" entry that sets the rate of the time row above.
  rows.add(frameRateParam(QStringLiteral("timescale"), rows.value(QStringLiteral("timescale")), editable, false));
  VQParamPtr audio = VQParam::paramWithName(QStringLiteral("audio-format"), rows.value(QStringLiteral("audio-format")));
  audio->set(VQParamKey::type, QStringLiteral("menu"));
  audio->set(VQParamKey::uiName, QStringLiteral("Audio Channels"));
  audio->set(VQParamKey::valueOptions, VQProjectSettings::audioFormatStrings());
  audio->set(VQParamKey::editable, editable);
  rows.add(audio);
  return rows.list;
}

// Builds the rows of an arc, then one row for each plot point. The lock is not consulted here: the
// text and time rows are passed as editable outright.
VQParamList arcInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  StoryRows rows(node);
  rows.group(QStringLiteral("General"));
  rows.string(QStringLiteral("name"), QStringLiteral("name"), true);
  const VQStoryNodePtr parent = node->parent();
  // Shows where the arc sits, so it is the parent's path and not the arc's own. An arc without a
  // parent keeps the row with no path.
  rows.add(VQParam::paramWithName(QStringLiteral("Story Level"),
                                  parent ? parent->fullname(VQStoryPathSeparator) : QString(QLatin1String(""))));
  // The rate comes from the context, not from the arc's metadata as it does for a show.
  rows.time(clip, context, timescaleString(context), true);
  rows.add(menuParam(QStringLiteral("arc-conflict"), rows.value(QStringLiteral("arc-conflict")), QStringLiteral("Conflict"),
                     kConflicts));
  rows.string(QStringLiteral("arc-goal"), QStringLiteral("Goal"), true);
  rows.string(QStringLiteral("arc-barrier"), QStringLiteral("Barrier to Goal"), true);
  rows.string(QStringLiteral("notes"), QStringLiteral("notes"), true);

  rows.add(arcGroupParam(QStringLiteral("Arc Reactor"), rows.parent));
  // The plot points are the key frames of this pin. An entry that is missing or holds another type
  // gives a null pointer, and the tab then ends with the empty group header.
  const VQPinPtr arc = rows.m.value(QStringLiteral("story-arc")).value<VQPinPtr>();
  if (!arc)
    return rows.list;
  // Counts every key frame, including those without a recognised kind, so a row's index is its
  // place in keyFrames(). Notes "SETUP" followed by a frame without notes give "Setup" at 0 and
  // "ERROR" at 1.
  int index = 0;
  for (const QVariant &item : arc->keyFrames().toList()) {
    const QVariantMap key = item.toMap();
    const QVariant notes = key.value(QStringLiteral("notes"));
    const QString kind = plotPointKind(notes);
    rows.add(plotPointParam(kind, key.value(QStringLiteral("value")),
                            notes.isValid() ? notes : QVariant(QStringLiteral("SETUP ERROR")), arc->name(), index));
    ++index;
  }
  return rows.list;
}

// Handles whatever the more specific builders do not. Containers get a read-only level and a child
// count, other nodes a rating, and shots an extra camera group in place of the synopsis. The node
// must not be null.
VQParamList storyNodeInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  StoryRows rows(node);
  const bool editable = !rows.locked;
  const bool container = node->isGroup() || node->isMediaContainer();
  rows.group(QStringLiteral("General"));
  rows.string(QStringLiteral("name"), QStringLiteral("name"), editable);
  if (container)
    rows.add(readOnlyStringParam(QStringLiteral("level"), rows.value(QStringLiteral("level")), QStringLiteral("level")));
  else
    rows.levelRating();
  // The row shows the story path name, with the full name carried beside it as the second value.
  VQParamPtr level = VQParam::paramWithName(QStringLiteral("Story Level"), node->storyPathName(VQStoryPathSeparator));
  level->set(VQParamKey::value2, node->fullname(VQStoryPathSeparator));
  rows.add(level);
  const QVariant ownRate = rows.m.value(QStringLiteral("timescale"));
  // A missing or zero rate is replaced by the context's timescale. A negative one passes this
  // test, but time() rejects it and uses the project's rate.
  rows.time(clip, context, ownRate.isValid() && ownRate.toDouble() != 0 ? ownRate : QVariant(timescaleString(context)),
            editable);
  rows.readOnly(QStringLiteral("date-created"), QStringLiteral("Created"));
  if (container)
    rows.add(readOnlyStringParam(QStringLiteral("Children"), QVariant::fromValue<qulonglong>(node->childCount()),
                                 QStringLiteral("Children")));
  else if (!node->isShot())
    rows.string(QStringLiteral("synopsis"), QStringLiteral("synopsis"), editable);
  rows.checkbox(QStringLiteral("enabled"));
  rows.checkbox(QStringLiteral("locked"));
  rows.string(QStringLiteral("notes"), QStringLiteral("notes"), editable);
  if (!node->isShot())
    return rows.list;

  // The camera entries sit in a map nested inside the metadata. If it is missing, toMap() gives an
  // empty one, and the group still appears with unset values.
  const QVariantMap data = rows.m.value(QStringLiteral("zi_screenplay")).toMap();
  rows.group(QStringLiteral("Camera Info"));
  // Pairs each key of the nested map with its label and options. The lists are held by pointer,
  // which is sound because they are constants that live as long as the program.
  const QList<std::pair<const char *, std::pair<const char *, const QStringList *>>> menus{
      {"shot.framing", {"Type", &kShotTypes}},
      {"shot.movement", {"Movement", &kMovements}},
      {"shot.placement", {"Angle", &kAngles}},
      {"shot.lens", {"Lens", &kLenses}}};
  // The same fallback as StoryRows::value, but reading from the nested map.
  auto cameraValue = [&](const QString &key) {
    const QVariant v = data.value(key);
    return v.isValid() ? v : QVariant(QString(QLatin1String("")));
  };
  // The parameter name is a path into the nested map, so the lens menu is called
  // "zi_screenplay/shot.lens" while its value is looked up under "shot.lens".
  for (const auto &[key, menu] : menus)
    rows.add(menuParam(QStringLiteral("zi_screenplay/%1").arg(QLatin1String(key)), cameraValue(QLatin1String(key)),
                       QLatin1String(menu.first), *menu.second));
  VQParamPtr description = stringParam(QStringLiteral("zi_screenplay/description"),
                                       cameraValue(QStringLiteral("description")), editable, QStringLiteral("description"));
  rows.add(description);
  return rows.list;
}
