#pragma once
// Project settings merged from an edit, the show that governs a node, its
// frame rate, and show format settings written into the show's asset.
// Numbers are written and read in the C locale.

#include "library/VQLibrary.h"
#include "story/VQStoryNode.h"
#include "timeline_model/VQEngineReading.h" // VQDefaultFrameRate

#include <QString>
#include <QVariantMap>


// The leading decimal number of a text ("29.97 fps" -> 29.97), 0 for none.
double VQLeadingNumber(const QString &text);
// "%g" and "%.5g" of a rate.
QString VQRateText(double rate);
QString VQRateText5(double rate);

// The rate a show or the project runs at: below 1 (or missing) is 29.97, NTSC
// rates snap to their exact fractions.
double VQUsableFrameRate(double rate);

struct VQProjectSettingsMerge {
  QVariantMap merged;       // the project settings with the edit's changes
  QVariantMap showSettings; // the edit's format entries, unchanged
  bool changed = false;
};
// Entries that are non-empty texts differing from the current value replace
// it ("project.video.frameRate" stored as "%g" of its number).
VQProjectSettingsMerge VQMergeProjectSettings(const QVariantMap &current, const QVariantMap &edit);

// The first node with the level "Show" from the node up (the node included);
// for the root, its first "Show" child; the root itself when that finds
// nothing for the root (logged). A missing node stands for the root.
VQStoryNodePtr VQShowNodeForNode(const VQStoryNodePtr &node, const VQStoryNodePtr &root);

// Writes the format settings into the show's asset; the changed objects of the
// last write, or none for no show or no settings.
std::optional<VQObjectList> VQChangesForShowSettings(VQLibrary &library, const QVariantMap &settings,
                                                    const VQStoryNodePtr &show);
