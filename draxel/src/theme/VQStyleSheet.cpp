/*
 * Builds the one theme object and answers lookups by field name. The first sharedInstance call
 * reads the JSON resource into a sheet and then derives the read-write colours; later calls return
 * the same object. Two name tables serve it: colorFields leads to the members and fills them on
 * loading, as read-only properties have no setter, while fieldIndex leads to the Qt properties for
 * lookups. A new colour has to be in both the macro lists and the Q_PROPERTY list to be loaded and
 * found.
 */
#include "theme/VQStyleSheet.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQThemeResources.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>


namespace {
VQStyleSheet *gShared = nullptr;

// Gives null when the file can't be opened or holds no object of the class; text that is not a
// JSON array reads as an empty array and ends the same way. The caller owns the result.
VQStyleSheet *loadFromResource() {
  QFile file(VQThemeResources::pathOf(QStringLiteral("StyleSheet.json")));
  if (!file.open(QIODevice::ReadOnly))
    return nullptr;
  VQStyleSheet *found = nullptr;
  const QJsonArray objects = QJsonDocument::fromJson(file.readAll()).array();
  for (const QJsonValue &value : objects) {
    const QJsonObject object = value.toObject();
    if (object.value(QLatin1String("class")).toString() != QLatin1String("VQStyleSheet"))
      continue;
    delete found; // the last one wins
    found = new VQStyleSheet;
    found->takeValues(object);
  }
  return found;
}

QColor palette(const char *asset) {
  return VQAdditionsQuestionable::VQGetTheColorNamed(QString::fromLatin1(asset));
}
} // namespace

VQStyleSheet::VQStyleSheet(QObject *parent) : QObject(parent) {}

const std::vector<std::pair<const char *, QColor VQStyleSheet::*>> &VQStyleSheet::colorFields() {
  static const std::vector<std::pair<const char *, QColor VQStyleSheet::*>> fields = [] {
    std::vector<std::pair<const char *, QColor VQStyleSheet::*>> all;
// Each name yields a pair such as ("bgUpper", &VQStyleSheet::bgUpper_). The setter macro expands
// to nothing, so a read-write colour enters once.
#define VQ_FIELD(name) all.emplace_back(#name, &VQStyleSheet::name##_);
#define VQ_FIELD_RW(name, setter)
    VQ_STYLE_SHEET_READ_ONLY_COLORS(VQ_FIELD)
    VQ_STYLE_SHEET_READ_WRITE_COLORS(VQ_FIELD, VQ_FIELD_RW)
#undef VQ_FIELD
#undef VQ_FIELD_RW
    return all;
  }();
  return fields;
}

VQStyleSheet *VQStyleSheet::sharedInstance() {
  if (!gShared) {
    gShared = loadFromResource();
    if (!gShared)
      gShared = new VQStyleSheet;
    // Has to run after the resource values are in, because it reads defaultColor_ and
    // timecodeText_. The empty fallback sheet gets its derived colours here too.
    gShared->initVQS_ItemProperties();
  }
  return gShared;
}

QColor VQStyleSheet::fetchNSColor(const QString &key) { return sharedInstance()->colorForKey(key); }
float VQStyleSheet::fetchNSNumber(const QString &key) { return sharedInstance()->numberForKey(key); }
QColor VQStyleSheet::getDefaultColor() { return sharedInstance()->defaultColor(); }

void VQStyleSheet::takeValues(const QJsonObject &object) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QString &key = it.key();
    if (key == QLatin1String("strokeWidth") || key == QLatin1String("dividerSize")) {
      if (it.value().isDouble())
        (key == QLatin1String("strokeWidth") ? strokeWidth_ : dividerSize_) = float(it.value().toDouble());
      continue;
    }
    const QColor color = VQThemeResources::colorFromJson(it.value());
    if (!color.isValid())
      continue;
    for (const auto &[name, member] : colorFields())
      if (key == QLatin1String(name)) {
        this->*member = color;
        break;
      }
  }
}

// Assigns the read-write colours, replacing what the resource gave for them; only a valid
// defaultColor_ from the resource is kept.
void VQStyleSheet::initVQS_ItemProperties() {
  using namespace VQAdditionsQuestionable;
  if (!defaultColor_.isValid())
    defaultColor_ = palette("VQDefault");
  bgUpper_ = palette("VQGrey15");
  bgLower_ = palette("VQGrey07");
  bgControlBar_ = palette("VQGrey20");
  labelTextDisabled_ = palette("VQGrey30");
  labelTextNormal_ = palette("VQGrey60");
  labelTextPressed_ = palette("VQGrey90");
  labelTextDisabledAlt_ = palette("VQGrey15");
  labelTextNormalAlt_ = palette("VQGrey45");
  labelTextPressedAlt_ = palette("VQGrey75");
  timecodeTextWarning_ = palette("VQSelectOrange");
  // An empty source stays empty rather than becoming transparent black.
  timecodeTextAlt_ = timecodeText_.isValid() ? VQColorDecreaseBrightness(timecodeText_, 0.13) : QColor();
  timecodeTextWarningAlt_ =
      timecodeTextWarning_.isValid() ? VQColorDecreaseBrightness(timecodeTextWarning_, 0.3) : QColor();
  dividerColor_ = palette("VQGrey08");
  // Copies the value set above, so it must come after labelTextNormal_; a later setLabelTextNormal
  // does not carry over.
  popUpText_ = labelTextNormal_;
  versionsPopUpText_ = QColor(Qt::black);
  mediaTypeArc_ = palette("VQRedDark");
  mediaTypeAudio_ = palette("VQGreenDark");
  mediaTypeOther_ = palette("VQOrangeDark");
  mediaTypeText_ = palette("VQGrey20");
  mediaTypeVideo_ = palette("VQBlueDark");
}

namespace {
// Property index of each field by name, counted from the first field; -1 for
// anything else ("objectName" is QObject's own property, not a field).
int fieldIndex(const QString &key) {
  static const QHash<QString, int> indexes = [] {
    QHash<QString, int> all;
    const QMetaObject &meta = VQStyleSheet::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
      all.insert(QString::fromLatin1(meta.property(i).name()), i);
    return all;
  }();
  return indexes.value(key, -1);
}
} // namespace

bool VQStyleSheet::namesField(const QString &key) const { return fieldIndex(key) >= 0; }

// Starts from the default and replaces it only with a valid colour. For "strokeWidth" the property
// reads as a float, so the type check fails and the default comes back; with no valid default
// either, the result is an invalid QColor.
QColor VQStyleSheet::colorForKey(const QString &key) const {
  QColor taken = defaultColor_;
  if (const int index = fieldIndex(key); index >= 0) {
    const QVariant value = staticMetaObject.property(index).read(this);
    if (value.typeId() == QMetaType::QColor && value.value<QColor>().isValid())
      taken = value.value<QColor>();
  }
  return taken.isValid() ? taken.toRgb() : QColor();
}

float VQStyleSheet::numberForKey(const QString &key) const {
  if (const int index = fieldIndex(key); index >= 0) {
    const QVariant value = staticMetaObject.property(index).read(this);
    // A colour field reads as a QColor variant and falls through to 0 instead of being converted.
    if (value.typeId() == QMetaType::Float)
      return value.toFloat();
  }
  return 0.0f;
}
