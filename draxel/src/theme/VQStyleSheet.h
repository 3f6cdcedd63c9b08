#pragma once
// The theme object of the dark interface: one shared instance holds, by name,
// the colours and the two sizes that every window draws with. Its fields are
// Qt properties in declaration order, so a key is a field's name; a key that
// names no field gives the default colour or 0. The read-only fields come from
// the resource "StyleSheet.json", the read-write ones are derived from the
// palette right after loading. Main thread only.

#include "theme/VQColorList.h"
#include "theme/VQStyleSheetFields.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <utility>
#include <vector>

class VQStyleSheet : public QObject {
  Q_OBJECT
  Q_PROPERTY(float strokeWidth READ strokeWidth)
  Q_PROPERTY(float dividerSize READ dividerSize)
  Q_PROPERTY(QColor grey_05 READ grey_05)
  Q_PROPERTY(QColor grey_07 READ grey_07)
  Q_PROPERTY(QColor grey_08 READ grey_08)
  Q_PROPERTY(QColor grey_09 READ grey_09)
  Q_PROPERTY(QColor grey_10 READ grey_10)
  Q_PROPERTY(QColor grey_15 READ grey_15)
  Q_PROPERTY(QColor grey_20 READ grey_20)
  Q_PROPERTY(QColor grey_25 READ grey_25)
  Q_PROPERTY(QColor grey_30 READ grey_30)
  Q_PROPERTY(QColor grey_35 READ grey_35)
  Q_PROPERTY(QColor grey_40 READ grey_40)
  Q_PROPERTY(QColor grey_45 READ grey_45)
  Q_PROPERTY(QColor grey_50 READ grey_50)
  Q_PROPERTY(QColor grey_55 READ grey_55)
  Q_PROPERTY(QColor grey_60 READ grey_60)
  Q_PROPERTY(QColor grey_65 READ grey_65)
  Q_PROPERTY(QColor grey_70 READ grey_70)
  Q_PROPERTY(QColor grey_75 READ grey_75)
  Q_PROPERTY(QColor grey_80 READ grey_80)
  Q_PROPERTY(QColor grey_85 READ grey_85)
  Q_PROPERTY(QColor grey_90 READ grey_90)
  Q_PROPERTY(QColor grey_95 READ grey_95)
  Q_PROPERTY(QColor redBright READ redBright)
  Q_PROPERTY(QColor redNormal READ redNormal)
  Q_PROPERTY(QColor redDark READ redDark)
  Q_PROPERTY(QColor yellowBright READ yellowBright)
  Q_PROPERTY(QColor yellowNormal READ yellowNormal)
  Q_PROPERTY(QColor yellowDark READ yellowDark)
  Q_PROPERTY(QColor orangeBright READ orangeBright)
  Q_PROPERTY(QColor orangeNormal READ orangeNormal)
  Q_PROPERTY(QColor orangeDark READ orangeDark)
  Q_PROPERTY(QColor greenBright READ greenBright)
  Q_PROPERTY(QColor greenNormal READ greenNormal)
  Q_PROPERTY(QColor greenDark READ greenDark)
  Q_PROPERTY(QColor blueBright READ blueBright)
  Q_PROPERTY(QColor blueNormal READ blueNormal)
  Q_PROPERTY(QColor blueDark READ blueDark)
  Q_PROPERTY(QColor violetBright READ violetBright)
  Q_PROPERTY(QColor violetNormal READ violetNormal)
  Q_PROPERTY(QColor violetDark READ violetDark)
  Q_PROPERTY(QColor magentaBright READ magentaBright)
  Q_PROPERTY(QColor magentaNormal READ magentaNormal)
  Q_PROPERTY(QColor magentaDark READ magentaDark)
  Q_PROPERTY(QColor selectOrange READ selectOrange)
  Q_PROPERTY(QColor timecodeText READ timecodeText)
  Q_PROPERTY(QColor iconBlue READ iconBlue)
  Q_PROPERTY(QColor iconBlueAlt READ iconBlueAlt)
  Q_PROPERTY(QColor iconBlueText READ iconBlueText)
  Q_PROPERTY(QColor selectionControl READ selectionControl)
  Q_PROPERTY(QColor selectionControlAlt READ selectionControlAlt)
  Q_PROPERTY(QColor bgUpper READ bgUpper WRITE setBgUpper)
  Q_PROPERTY(QColor bgLower READ bgLower WRITE setBgLower)
  Q_PROPERTY(QColor bgControlBar READ bgControlBar WRITE setBgControlBar)
  Q_PROPERTY(QColor labelTextDisabled READ labelTextDisabled WRITE setLabelTextDisabled)
  Q_PROPERTY(QColor labelTextNormal READ labelTextNormal WRITE setLabelTextNormal)
  Q_PROPERTY(QColor labelTextPressed READ labelTextPressed WRITE setLabelTextPressed)
  Q_PROPERTY(QColor labelTextDisabledAlt READ labelTextDisabledAlt WRITE setLabelTextDisabledAlt)
  Q_PROPERTY(QColor labelTextNormalAlt READ labelTextNormalAlt WRITE setLabelTextNormalAlt)
  Q_PROPERTY(QColor labelTextPressedAlt READ labelTextPressedAlt WRITE setLabelTextPressedAlt)
  Q_PROPERTY(QColor timecodeTextAlt READ timecodeTextAlt WRITE setTimecodeTextAlt)
  Q_PROPERTY(QColor timecodeTextWarning READ timecodeTextWarning WRITE setTimecodeTextWarning)
  Q_PROPERTY(QColor timecodeTextWarningAlt READ timecodeTextWarningAlt WRITE setTimecodeTextWarningAlt)
  Q_PROPERTY(QColor popUpText READ popUpText WRITE setPopUpText)
  Q_PROPERTY(QColor versionsPopUpText READ versionsPopUpText WRITE setVersionsPopUpText)
  Q_PROPERTY(QColor dividerColor READ dividerColor WRITE setDividerColor)
  Q_PROPERTY(QColor defaultColor READ defaultColor WRITE setDefaultColor)
  Q_PROPERTY(QColor mediaTypeArc READ mediaTypeArc WRITE setMediaTypeArc)
  Q_PROPERTY(QColor mediaTypeAudio READ mediaTypeAudio WRITE setMediaTypeAudio)
  Q_PROPERTY(QColor mediaTypeOther READ mediaTypeOther WRITE setMediaTypeOther)
  Q_PROPERTY(QColor mediaTypeText READ mediaTypeText WRITE setMediaTypeText)
  Q_PROPERTY(QColor mediaTypeVideo READ mediaTypeVideo WRITE setMediaTypeVideo)

public:
  explicit VQStyleSheet(QObject *parent = nullptr);

  // The one style sheet, loaded and derived on the first call.
  static VQStyleSheet *sharedInstance();
  // The shared instance's colour for a key, in sRGB: the field, else the
  // default colour (a number field or an empty one gives the default too).
  static QColor fetchNSColor(const QString &key);
  // The shared instance's number for a key: a number field as it is, else 0.
  static float fetchNSNumber(const QString &key);
  static QColor getDefaultColor();
  // The named colour list "DraxelDark": the resource, or when that is missing
  // or empty, the style sheet's colours in field order (also saved to the
  // user's colour folder). Built once.
  static const VQColorList &darkPalette();

  // The same three on this instance.
  QColor colorForKey(const QString &key) const;
  float numberForKey(const QString &key) const;

  // Derives the read-write fields from the palette; sharedInstance calls it once.
  void initVQS_ItemProperties();

  // True when the key is the name of one of the 73 fields.
  bool namesField(const QString &key) const;

  float strokeWidth() const { return strokeWidth_; }
  float dividerSize() const { return dividerSize_; }

#define VQ_STYLE_GETTER(name)                                                                                  \
  const QColor &name() const { return name##_; }
#define VQ_STYLE_SETTER(name, setter)                                                                          \
  void setter(const QColor &color) { name##_ = color; }
  VQ_STYLE_SHEET_READ_ONLY_COLORS(VQ_STYLE_GETTER)
  VQ_STYLE_SHEET_READ_WRITE_COLORS(VQ_STYLE_GETTER, VQ_STYLE_SETTER)
#undef VQ_STYLE_SETTER
#undef VQ_STYLE_GETTER

  // Field values from one object of the resource (keys are field names,
  // colours [r, g, b(, a)] in sRGB); unknown keys and bad values are skipped.
  void takeValues(const class QJsonObject &object);

private:
  // Where each colour field lives, so the resource can fill read-only fields too.
  static const std::vector<std::pair<const char *, QColor VQStyleSheet::*>> &colorFields();

  float strokeWidth_ = 0;
  float dividerSize_ = 0;
#define VQ_STYLE_MEMBER(name) QColor name##_;
#define VQ_STYLE_MEMBER_RW(name, setter)
  VQ_STYLE_SHEET_READ_ONLY_COLORS(VQ_STYLE_MEMBER)
  VQ_STYLE_SHEET_READ_WRITE_COLORS(VQ_STYLE_MEMBER, VQ_STYLE_MEMBER_RW)
#undef VQ_STYLE_MEMBER
#undef VQ_STYLE_MEMBER_RW
};
