#pragma once
// The editor's look of each element type on screen, built once per set of
// scene-heading options: a keystroke restyles every line of its scene, and
// lines that share one format compare in a single step.

#include "screenplay_editor/VQScreenplayStyles.h"

#include <QTextCharFormat>

#include <vector>

struct VQScreenplayScreenLook {
  QString type;
  QTextCharFormat text;        // font, colour and underline of the line
  QTextBlockFormat paragraph;  // margins and alignment of its block
};

class VQScreenplayScreenLooks {
public:
  // Scene headings take the bold and underline options; a change forgets every look.
  void setSceneHeadingOptions(bool bold, bool underline);
  // The look stays valid until the next call.
  const VQScreenplayScreenLook &lookOf(const QString &type);

private:
  bool bold_ = false, underline_ = false;
  // A dozen types at most: a scan finds one faster than hashing its name.
  std::vector<VQScreenplayScreenLook> looks_;
};
