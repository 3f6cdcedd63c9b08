#pragma once
// Saved interface state refers to story nodes, tags and clips by id strings;
// live state holds the objects. No object is "" on disk; an id that names
// nothing comes back as the null marker (a QVariant holding nullptr), so
// dictionaries and lists keep their entries and positions.

#include <QVariant>
#include <QVariantMap>

class VQStory;

namespace VQUISettingsIds {
QVariant nullMarker();
bool isNullMarker(const QVariant &value);

QString uidForNode(const QVariant &node);
QString uidForTag(const QVariant &tag);
QString uidForClip(const QVariant &clip);
QVariant nodeForUID(VQStory &story, const QString &uid);
QVariant tagForUID(VQStory &story, const QString &uid);
QVariant clipForUID(const QString &uid);

// The seven reference entries of the library pane's settings, both ways;
// other entries pass through.
QVariantMap replaceNodesWithUIDs(const QVariantMap &settings);
QVariantMap replaceUIDsWithNodes(VQStory &story, const QVariantMap &settings);
} // namespace VQUISettingsIds
