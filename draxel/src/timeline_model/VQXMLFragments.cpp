/*
 * Renders transforms, crops and title text as markup strings that the clip records carry until a
 * document is written. Transform and crop come in two forms: a single FCPXML adjustment element,
 * or a Final Cut Pro 7 motion filter put together from filterHead, parameters and filterTail.
 * Title text has one form, with its style definitions after it. Numbers are formatted by g, and
 * free text has to pass through escaped before it is joined in.
 */
#include "timeline_model/VQXMLFragments.h"

#include "timeline_model/VQXMLText.h"

using VQXMLText::escaped;
using VQXMLText::g;

namespace {
// Degrees in one radian: a rotation of 0.5 comes out as about 28.65 in FCPXML and, with the sign
// turned, about -28.65 in the filter.
constexpr double kDegrees = 57.29577951308232;

QString line(const QString &indent, const QString &text) { return indent + text + QLatin1Char('\n'); }

// id, name and the bounds go in unescaped, so pass plain literals. The bounds are just written
// out; value is not clamped to them.
QString parameter(const QString &indent, const QString &id, const QString &name, const QString &min,
                  const QString &max, double value) {
  const QString inner = indent + QLatin1Char('\t');
  return line(indent, QStringLiteral("<parameter>")) +
         line(inner, QStringLiteral("<parameterid>%1</parameterid>").arg(id)) +
         line(inner, QStringLiteral("<name>%1</name>").arg(name)) +
         line(inner, QStringLiteral("<valuemin>%1</valuemin>").arg(min)) +
         line(inner, QStringLiteral("<valuemax>%1</valuemax>").arg(max)) +
         line(inner, QStringLiteral("<value>%1</value>").arg(g(value))) + line(indent, QStringLiteral("</parameter>"));
}

// The variant for a value with two coordinates, which nests horiz and vert inside value and has no
// bounds.
QString pointParameter(const QString &indent, const QString &id, const QString &name, double horiz, double vert) {
  const QString i3 = indent + QLatin1Char('\t'), i4 = i3 + QLatin1Char('\t');
  return line(indent, QStringLiteral("<parameter>")) +
         line(i3, QStringLiteral("<parameterid>%1</parameterid>").arg(id)) +
         line(i3, QStringLiteral("<name>%1</name>").arg(name)) + line(i3, QStringLiteral("<value>")) +
         line(i4, QStringLiteral("<horiz>%1</horiz>").arg(g(horiz))) +
         line(i4, QStringLiteral("<vert>%1</vert>").arg(g(vert))) + line(i3, QStringLiteral("</value>")) +
         line(indent, QStringLiteral("</parameter>"));
}

// Leaves both filter and effect open so that parameters indented by two tabs land inside effect.
// Each use must end with filterTail, which closes the two.
QString filterHead(const QString &name, const QString &id) {
  const QString i1 = QStringLiteral("\t"), i2 = QStringLiteral("\t\t");
  return line(QString(), QStringLiteral("<filter>")) + line(i1, QStringLiteral("<effect>")) +
         line(i2, QStringLiteral("<name>%1</name>").arg(name)) +
         line(i2, QStringLiteral("<effectid>%1</effectid>").arg(id)) +
         line(i2, QStringLiteral("<effectcategory>motion</effectcategory>")) +
         line(i2, QStringLiteral("<effecttype>motion</effecttype>")) +
         line(i2, QStringLiteral("<mediatype>video</mediatype>"));
}

QString filterTail() { return line(QStringLiteral("\t"), QStringLiteral("</effect>")) + QStringLiteral("</filter>\n"); }

QString colorText(const vq_text_color &color) {
  // A grey colour has one component: red, green and blue all take it.
  const double r = color.c[0];
  const double gr = color.components == 1 ? color.c[0] : color.c[1];
  const double b = color.components == 1 ? color.c[0] : color.c[2];
  return g(r) + QLatin1Char(' ') + g(gr) + QLatin1Char(' ') + g(b) + QLatin1Char(' ') + g(color.alpha);
}

QString alignmentText(int32_t alignment) {
  switch (alignment) {
  case 1: return QStringLiteral("right");
  case 2: return QStringLiteral("center");
  case 3: return QStringLiteral("justified");
  // Zero and unknown values both fall back to left.
  default: return QStringLiteral("left");
  }
}

// The leading space lets attributes be chained directly. value is inserted as it is, so free text
// must be escaped by the caller.
QString attribute(const char *name, const QString &value) {
  return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// An attribute the run does not set is left out instead of being written with a default. Font
// family and face are free text and get escaped; the rest are numbers or fixed words.
QString runAttributes(const vq_text_attributes &a) {
  QString out;
  if (a.font)
    out += attribute("font", escaped(QString::fromStdString(a.font->family))) +
           attribute("fontFace", escaped(QString::fromStdString(a.font->face))) + attribute("fontSize", g(a.font->size));
  if (a.foreground) out += attribute("fontColor", colorText(*a.foreground));
  if (a.background) out += attribute("backgroundColor", colorText(*a.background));
  if (a.stroke_color) out += attribute("strokeColor", colorText(*a.stroke_color));
  if (a.stroke_width) out += attribute("strokeWidth", g(*a.stroke_width));
  if (a.kern) out += attribute("kerning", g(*a.kern));
  if (a.paragraph) out += attribute("alignment", alignmentText(a.paragraph->alignment));
  return out;
}
} // namespace

// The comparison is exact, so even a tiny rotation counts as a transform and gets written.
bool VQXMLTransformValues::isIdentity() const {
  return rotation == 0 && scale[0] == 1 && scale[1] == 1 && translation[0] == 0 && translation[1] == 0 &&
         pivot[0] == 0 && pivot[1] == 0;
}

namespace VQXMLFragments {

QString fcpxIndent() { return QString(8, QLatin1Char('\t')); }

QString transformXml(const VQXMLTransformValues &v, double a, bool fcpx) {
  if (fcpx)
    return fcpxIndent() + QStringLiteral("<adjust-transform position=\"%1 %2\" rotation=\"%3\" scale=\"%4 %5\" "
                                         "anchor=\"%6 %7\"/>\n")
                              .arg(g(v.translation[0] * 50), g(v.translation[1] * 50), g(v.rotation * kDegrees),
                                   g(v.scale[0]), g(v.scale[1]), g(v.pivot[0] * 50), g(v.pivot[1] * 50));
  const QString i2 = QStringLiteral("\t\t");
  // The horizontal anchor, computed once because it is written as the anchor point and also
  // subtracted from the center.
  const double px = v.pivot[0] / a + v.pivot[0] / a;
  // Scale becomes a percentage, 1.5 giving 150, and is taken from the horizontal scale. Horizontal
  // positions are divided by the aspect and the vertical translation changes sign: at aspect 2
  // with no pivot, a translation of 0.8 and 0.5 puts the center at 0.2 and -0.25.
  return filterHead(QStringLiteral("Basic Motion"), QStringLiteral("basic")) +
         parameter(i2, QStringLiteral("scale"), QStringLiteral("Scale"), QStringLiteral("0"), QStringLiteral("1000"),
                   v.scale[0] * 100) +
         parameter(i2, QStringLiteral("rotation"), QStringLiteral("Rotation"), QStringLiteral("-8640"),
                   QStringLiteral("8640"), v.rotation * -kDegrees) +
         pointParameter(i2, QStringLiteral("center"), QStringLiteral("Center"), v.translation[0] / (a + a) - px,
                        v.translation[1] * -0.5 - v.pivot[1] * -2) +
         pointParameter(i2, QStringLiteral("centerOffset"), QStringLiteral("Anchor Point"), px, v.pivot[1] * -2) +
         filterTail();
}

// FCPXML's left and right insets are multiplied by the aspect as well as by 100: at aspect 2 a
// left of 0.1 is written as 20, while a top of 0.1 is 10. The filter form uses plain percentages,
// 10 for both.
QString cropXml(const VQXMLCropValues &v, double a, bool fcpx) {
  if (fcpx) {
    const QString i = fcpxIndent();
    return i + QStringLiteral("<adjust-crop mode=\"trim\">\n") + i +
           QStringLiteral("\t<trim-rect left=\"%1\" right=\"%2\" bottom=\"%3\" top=\"%4\"/>\n")
               .arg(g(v.left * 100 * a), g(v.right * 100 * a), g(v.bottom * 100), g(v.top * 100)) +
           i + QStringLiteral("</adjust-crop>\n");
  }
  const QString i2 = QStringLiteral("\t\t"), zero = QStringLiteral("0"), hundred = QStringLiteral("100");
  QString out = filterHead(QStringLiteral("Crop"), QStringLiteral("crop"));
  // The filter's parameters are written in the order of this table, and the name doubles as the
  // parameter id.
  const struct {
    const char *name;
    double value;
  } insets[] = {{"left", v.left}, {"right", v.right}, {"top", v.top}, {"bottom", v.bottom}};
  for (const auto &inset : insets)
    out += parameter(i2, QLatin1String(inset.name), QLatin1String(inset.name), zero, hundred, inset.value * 100);
  return out + filterTail();
}

// Body and definitions grow side by side, one entry per run, tied by the style id. With the
// counter at 3, two runs produce ts3 and ts4 and leave it at 5. The caller must pass the same
// counter for the whole document, or two titles would define the same id.
QString titleXml(const vq_attributed_string &text, int &styleCounter) {
  const QString j = fcpxIndent();
  QString body = j + QStringLiteral("<text>\n");
  QString definitions;
  for (const auto &run : text.runs()) {
    const QString id = QStringLiteral("ts%1").arg(styleCounter);
    // The run's range counts UTF-16 units of the raw text, so the slice is cut before escaping,
    // which can change the length.
    const QString characters = QString::fromUtf16(text.text().data() + run.range.location, qsizetype(run.range.length));
    // Joined with + instead of arg, so a "%1" within the title's own text is left as it is.
    body += j + QStringLiteral("\t<text-style ref=\"") + id + QStringLiteral("\">") + escaped(characters) +
            QStringLiteral("</text-style>\n");
    definitions += j + QStringLiteral("<text-style-def id=\"") + id + QStringLiteral("\">\n") + j +
                   QStringLiteral("\t<text-style ") + runAttributes(run.attributes) + QStringLiteral("/>\n") + j +
                   QStringLiteral("</text-style-def>\n");
    ++styleCounter;
  }
  // The definitions follow the closed text element instead of sitting inside it.
  body += j + QStringLiteral("</text>\n");
  return body + definitions;
}

} // namespace VQXMLFragments
