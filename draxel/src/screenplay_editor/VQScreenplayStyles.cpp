/*
 * Turns a screenplay element type and a medium into the indents, font, colour and underline it is
 * drawn with. VQScreenplayAttributesForType starts from the action look and lets a recognised type
 * replace parts of it. The paragraph styles are function-local statics, built on first use and
 * handed out by const reference, while the attributes struct takes its own copy. blockFormat
 * translates such a style into the margins of a Qt text block.
 */
#include "screenplay_editor/VQScreenplayStyles.h"

#include "theme/VQColorAdditions.h"

namespace {
VQScreenplayParagraphStyle indented(double head, double tail, double lineHeight = 0) {
  VQScreenplayParagraphStyle style;
  style.headIndent = head;
  style.tailIndent = tail;
  style.maximumLineHeight = lineHeight;
  return style;
}

// Action, scene headings, sequences and synopses all end up with this one object, so a changed
// number here moves all four on screen.
const VQScreenplayParagraphStyle &screenBase() {
  static const VQScreenplayParagraphStyle style = indented(79.2, -72);
  return style;
}

// The screen base with 72 points taken off either side: a head of 79.2 becomes 7.2 and a tail of
// -72 becomes 0.
const VQScreenplayParagraphStyle &printBase() {
  static const VQScreenplayParagraphStyle style = indented(7.2, 0, 12);
  return style;
}

// Types are compared exactly, case included; a synopsis goes by the string "description".
const QString kCharacter = QStringLiteral("character"), kDialogue = QStringLiteral("dialogue"),
              kScene = QStringLiteral("scene"), kSequence = QStringLiteral("sequence"),
              kParenthetical = QStringLiteral("parenthetical"), kSynopsis = QStringLiteral("description"),
              kTransition = QStringLiteral("transition");
} // namespace

QTextBlockFormat VQScreenplayParagraphStyle::blockFormat() const {
  QTextBlockFormat format;
  format.setLeftMargin(headIndent);
  // With no extra first-line indent, wrapped lines start at the same x as the first one.
  format.setTextIndent(0);
  // Qt counts the right margin as a positive width, so the sign is turned: the dialogue tail of
  // -201.6 becomes a margin of 201.6. A positive tail gives 0.
  format.setRightMargin(tailIndent < 0 ? -tailIndent : 0);
  format.setAlignment(alignment);
  return format;
}

namespace VQScreenplayParagraphStyles {
const VQScreenplayParagraphStyle &actionParagraphStyle() { return screenBase(); }
const VQScreenplayParagraphStyle &sceneHeaderParagraphStyle() { return screenBase(); }
const VQScreenplayParagraphStyle &sequenceParagraphStyle() { return screenBase(); }
const VQScreenplayParagraphStyle &characterParagraphStyle() {
  static const auto style = indented(252, -72);
  return style;
}
const VQScreenplayParagraphStyle &dialogueParagraphStyle() {
  // In a block 612 points wide this leaves a column of 612 - 151.2 - 201.6 = 259.2 points.
  static const auto style = indented(151.2, -201.6);
  return style;
}
const VQScreenplayParagraphStyle &parentheticalParagraphStyle() {
  static const auto style = indented(216, -144);
  return style;
}
const VQScreenplayParagraphStyle &transitionParagraphStyle() {
  static const auto style = indented(396, -72);
  return style;
}
const VQScreenplayParagraphStyle &printingActionParagraphStyle() { return printBase(); }
const VQScreenplayParagraphStyle &printingSceneHeaderParagraphStyle() { return printBase(); }
const VQScreenplayParagraphStyle &printingSequenceParagraphStyle() { return printBase(); }
const VQScreenplayParagraphStyle &printingCharacterParagraphStyle() {
  static const auto style = indented(151.2, 0, 12);
  return style;
}
const VQScreenplayParagraphStyle &printingDialogueParagraphStyle() {
  static const auto style = indented(79.2, -129.6, 12);
  return style;
}
const VQScreenplayParagraphStyle &printingParentheticalParagraphStyle() {
  static const auto style = indented(144, -72, 12);
  return style;
}
const VQScreenplayParagraphStyle &printingTransitionParagraphStyle() {
  static const auto style = indented(324, 0, 12);
  return style;
}
} // namespace VQScreenplayParagraphStyles

QFont VQScreenplayFont(VQScreenplayMedium medium) {
  QFont font(QStringLiteral("Courier10 BT"));
  font.setPointSizeF(medium == VQScreenplayMedium::Screen ? 17 : 12);
  return font;
}

VQScreenplayElementAttributes VQScreenplayAttributesForType(const QString &type, VQScreenplayMedium medium,
                                                            bool boldSceneHeaders, bool underlineSceneHeaders) {
  using namespace VQScreenplayParagraphStyles;
  const bool screen = medium == VQScreenplayMedium::Screen;
  VQScreenplayElementAttributes attributes;
  attributes.font = VQScreenplayFont(medium);
  // Set before the type is looked at, so an unknown type still leaves with a complete look; its
  // colour stays unset and its underline off.
  attributes.paragraph = screen ? actionParagraphStyle() : printingActionParagraphStyle();
  if (type == kCharacter) {
    attributes.paragraph = screen ? characterParagraphStyle() : printingCharacterParagraphStyle();
  } else if (type == kDialogue) {
    attributes.paragraph = screen ? dialogueParagraphStyle() : printingDialogueParagraphStyle();
  } else if (type == kScene) {
    attributes.paragraph = screen ? sceneHeaderParagraphStyle() : printingSceneHeaderParagraphStyle();
    // Bold and underline are applied in this branch alone, so the two options have no effect on
    // other types.
    attributes.font.setBold(boldSceneHeaders);
    attributes.underline = underlineSceneHeaders;
  } else if (type == kSequence) {
    attributes.paragraph = screen ? sequenceParagraphStyle() : printingSequenceParagraphStyle();
    attributes.color = VQAdditionsQuestionable::VQScreenPlayCommentColor();
  } else if (type == kParenthetical) {
    attributes.paragraph = screen ? parentheticalParagraphStyle() : printingParentheticalParagraphStyle();
  } else if (type == kSynopsis) {
    // Synopses borrow the heading's indents but not its bold or underline; the comment colour sets
    // them apart.
    attributes.paragraph = screen ? sceneHeaderParagraphStyle() : printingSceneHeaderParagraphStyle();
    attributes.color = VQAdditionsQuestionable::VQScreenPlayCommentColor();
  } else if (type == kTransition) {
    attributes.paragraph = screen ? transitionParagraphStyle() : printingTransitionParagraphStyle();
  }
  return attributes;
}
