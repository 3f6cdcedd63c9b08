#pragma once
// How each screenplay element looks, on screen and in print: paragraph
// indents (points, a negative tail measured from the right edge), the font
// and, for sections and synopses, the comment colour.

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>

#include <optional>

struct VQScreenplayParagraphStyle {
  double headIndent = 0;
  double tailIndent = 0;
  Qt::Alignment alignment = Qt::AlignLeft;
  double maximumLineHeight = 0; // 0: none

  // Margins and alignment of a text block; a tail of 0 reaches the right edge.
  QTextBlockFormat blockFormat() const;
};

namespace VQScreenplayParagraphStyles {
const VQScreenplayParagraphStyle &actionParagraphStyle();
const VQScreenplayParagraphStyle &sceneHeaderParagraphStyle();
const VQScreenplayParagraphStyle &sequenceParagraphStyle();
const VQScreenplayParagraphStyle &characterParagraphStyle();
const VQScreenplayParagraphStyle &dialogueParagraphStyle();
const VQScreenplayParagraphStyle &parentheticalParagraphStyle();
const VQScreenplayParagraphStyle &transitionParagraphStyle();
const VQScreenplayParagraphStyle &printingActionParagraphStyle();
const VQScreenplayParagraphStyle &printingSceneHeaderParagraphStyle();
const VQScreenplayParagraphStyle &printingSequenceParagraphStyle();
const VQScreenplayParagraphStyle &printingCharacterParagraphStyle();
const VQScreenplayParagraphStyle &printingDialogueParagraphStyle();
const VQScreenplayParagraphStyle &printingParentheticalParagraphStyle();
const VQScreenplayParagraphStyle &printingTransitionParagraphStyle();
} // namespace VQScreenplayParagraphStyles

struct VQScreenplayElementAttributes {
  VQScreenplayParagraphStyle paragraph;
  QFont font;
  std::optional<QColor> color;
  bool underline = false;
};

enum class VQScreenplayMedium { Screen, Print };

// The screenplay font at its screen (17) or print (12) size.
QFont VQScreenplayFont(VQScreenplayMedium medium);
// The attributes of an element type ("scene", "dialogue", ...); unknown types look like action.
// Scene headings take the bold and underline options.
VQScreenplayElementAttributes VQScreenplayAttributesForType(const QString &type, VQScreenplayMedium medium,
                                                            bool boldSceneHeaders = false,
                                                            bool underlineSceneHeaders = false);

// The markup the editor's commands wrap a selection in.
struct VQScreenplayMarkers {
  QString before, after;
  QString wrap(const QString &text) const { return before + text + after; }
};
namespace VQScreenplayMarkup {
inline const VQScreenplayMarkers kBold{QStringLiteral("**"), QStringLiteral("**")};
inline const VQScreenplayMarkers kItalic{QStringLiteral("*"), QStringLiteral("*")};
inline const VQScreenplayMarkers kUnderline{QStringLiteral("_"), QStringLiteral("_")};
inline const VQScreenplayMarkers kComment{QStringLiteral("/*"), QStringLiteral("*/")};
inline const VQScreenplayMarkers kNote{QStringLiteral("[["), QStringLiteral("]]")};
} // namespace VQScreenplayMarkup
