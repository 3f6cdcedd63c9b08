#include "screenplay_editor/VQScreenplayScreenLooks.h"

void VQScreenplayScreenLooks::setSceneHeadingOptions(bool bold, bool underline) {
  if (bold == bold_ && underline == underline_) return;
  bold_ = bold;
  underline_ = underline;
  looks_.clear();
}

const VQScreenplayScreenLook &VQScreenplayScreenLooks::lookOf(const QString &type) {
  auto found = looks_.constFind(type);
  if (found != looks_.constEnd()) return *found;
  const VQScreenplayElementAttributes attributes =
      VQScreenplayAttributesForType(type, VQScreenplayMedium::Screen, bold_, underline_);
  VQScreenplayScreenLook look;
  look.text.setFont(attributes.font);
  if (attributes.color) look.text.setForeground(*attributes.color);
  look.text.setFontUnderline(attributes.underline);
  look.paragraph = attributes.paragraph.blockFormat();
  return *looks_.insert(type, look);
}
