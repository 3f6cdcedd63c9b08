/*
 * Builds the look of an element type when it is first asked for and finds it by a scan afterwards.
 * The returned reference points into a vector, so adding another type or changing the options can
 * end its life.
 */
#include "screenplay_editor/VQScreenplayScreenLooks.h"

void VQScreenplayScreenLooks::setSceneHeadingOptions(bool bold, bool underline) {
  if (bold == bold_ && underline == underline_) return;
  bold_ = bold;
  underline_ = underline;
  looks_.clear();
}

const VQScreenplayScreenLook &VQScreenplayScreenLooks::lookOf(const QString &type) {
  for (const VQScreenplayScreenLook &look : looks_)
    if (look.type == type) return look;
  const VQScreenplayElementAttributes attributes =
      VQScreenplayAttributesForType(type, VQScreenplayMedium::Screen, bold_, underline_);
  VQScreenplayScreenLook look;
  look.type = type;
  look.text.setFont(attributes.font);
  if (attributes.color) look.text.setForeground(*attributes.color);
  look.text.setFontUnderline(attributes.underline);
  look.paragraph = attributes.paragraph.blockFormat();
  return looks_.emplace_back(std::move(look));
}
