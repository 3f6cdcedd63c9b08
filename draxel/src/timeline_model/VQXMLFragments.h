#pragma once
// The effect fragments of one clip, ready to insert into either document:
// its transform and crop, and a title's text with its text styles.

#include "vqbase/vq_attributed_string.h"

#include <QString>

struct VQXMLTransformValues {
  double rotation = 0; // radians
  double scale[2] = {1, 1};
  double translation[2] = {0, 0};
  double pivot[2] = {0, 0};
  bool isIdentity() const;
};

// Insets as fractions of the frame.
struct VQXMLCropValues {
  double left = 0, bottom = 0, right = 0, top = 0;
  bool isEmpty() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
};

namespace VQXMLFragments {

// The fixed indent of FCPXML fragments: eight tabs, whatever the depth.
QString fcpxIndent();

// aspect is the export frame's width over its height.
QString transformXml(const VQXMLTransformValues &values, double aspect, bool fcpx);
QString cropXml(const VQXMLCropValues &values, double aspect, bool fcpx);

// The <text> element and a text-style-def per run; style ids continue from
// styleCounter, which grows by one per run.
QString titleXml(const vq_attributed_string &text, int &styleCounter);

} // namespace VQXMLFragments
