/*
 * Carries edited project settings to the show node they concern. VQMergeProjectSettings() sorts an
 * edit into new project values and the three settings meant for a show, VQShowNodeForNode() finds
 * that show, and VQChangesForShowSettings() writes them to it as node values. The small helpers
 * turn rate text into numbers and back.
 */
#include "document/VQShowSettings.h"

#include "theme/VQStringAdditions.h"
#include "timeline_model/VQNormalizedFrameRate.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtDebug>

namespace {
// A project being built (from a screenplay, say) asks for its show before it has
// one: the root stands in, as it should, so the line is for those who ask for it.
Q_LOGGING_CATEGORY(lcShowLookup, "velmora.document.show", QtWarningMsg)

const QString kFrameRate = QStringLiteral("project.video.frameRate");
const QString kVideoFormat = QStringLiteral("project.video.format");
const QString kAudioFormat = QStringLiteral("project.audio.format");

// A value held as a number is refused too, even if it would convert to text.
bool isNonEmptyText(const QVariant &value) {
  return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}
} // namespace

// "24p" gives 24, " 29.97 fps" gives 29.97, and text without a number at its start gives 0. The C
// locale keeps the point as decimal sign whatever the user's language.
double VQLeadingNumber(const QString &text) {
  static const QRegularExpression number(QStringLiteral(R"(^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?))"));
  const QRegularExpressionMatch match = number.match(text);
  return match.hasMatch() ? QLocale::c().toDouble(match.captured(1)) : 0;
}

QString VQRateText(double rate) { return QString::asprintf("%g", rate); }
// For 60000 / 1001 the six digits of %g give "59.9401", the five here "59.94".
QString VQRateText5(double rate) { return QString::asprintf("%.5g", rate); }

// Zero, which VQLeadingNumber() gives for text without a number, falls back to the default rate.
double VQUsableFrameRate(double rate) { return VQNormalizedFrameRate(rate < 1 ? VQDefaultFrameRate : rate); }

VQProjectSettingsMerge VQMergeProjectSettings(const QVariantMap &current, const QVariantMap &edit) {
  VQProjectSettingsMerge result{current, {}, false};
  for (auto it = edit.constBegin(); it != edit.constEnd(); ++it) {
    // Empty or non-text values do not overwrite a setting. A rate is stored as its bare number,
    // "25 fps" as "25".
    if (isNonEmptyText(it.value()) && it.value().toString() != current.value(it.key()).toString()) {
      result.merged.insert(it.key(), it.key() == kFrameRate ? QVariant(VQRateText(VQLeadingNumber(it.value().toString())))
                                                            : it.value());
      result.changed = true;
    }
    // Collected even when unchanged or empty, with the value as it was edited.
    if (it.key() == kVideoFormat || it.key() == kFrameRate || it.key() == kAudioFormat)
      result.showSettings.insert(it.key(), it.value());
  }
  return result;
}

// From inside the tree the search goes up, beginning with the node itself, and may end with none.
// From the root, or without a node, the first show among the children is taken, else the starting
// node, which is null when both arguments are.
VQStoryNodePtr VQShowNodeForNode(const VQStoryNodePtr &node, const VQStoryNodePtr &root) {
  const VQStoryNodePtr start = node ? node : root;
  if (start && !start->isRoot()) {
    for (VQStoryNodePtr up = start; up; up = up->parent())
      if (up->isShow()) return up;
    return nullptr;
  }
  if (start)
    for (const VQStoryNodePtr &child : start->children())
      if (child->isShow()) return child;
  qCInfo(lcShowLookup, "no show node, but the show must go on, using root node");
  return start;
}

std::optional<VQObjectList> VQChangesForShowSettings(VQLibrary &library, const QVariantMap &settings,
                                                    const VQStoryNodePtr &show) {
  // None means there was nothing to apply; settings with only unknown keys give an empty list
  // instead.
  if (!show || settings.isEmpty()) return std::nullopt;
  VQObjectList changed;
  for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
    const QString &key = it.key();
    const QString value = it.value().toString();
    // A setting is accepted under its project key or under the node's own key.
    if (key == kFrameRate || key == QLatin1String("timescale")) {
      changed = library.modifyNode(show, QStringLiteral("timescale"), value);
    } else if (key == kVideoFormat || key == QLatin1String("height")) {
      // An empty format stands for 1920 by 1080.
      const QSizeF size = value.isEmpty() ? QSizeF(1920, 1080) : VQAdditions::sizeWithVideoResolution(value);
      library.modifyNode(show, QStringLiteral("width"), VQRateText(size.width()));
      changed = library.modifyNode(show, QStringLiteral("height"), VQRateText(size.height()));
    } else if (key == kAudioFormat || key == QLatin1String("audio-format")) {
      changed = library.modifyNode(show, QStringLiteral("audio-format"), value);
    }
  }
  return changed;
}
