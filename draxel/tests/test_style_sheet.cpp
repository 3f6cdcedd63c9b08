// ctest: one process per case
// The style sheet: keyed reads, fields derived from the palette, the dark
// colour list. Each case runs in a process of its own, so each may point the
// theme at its own resources before first use.

#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"
#include "theme/VQThemeResources.h"
#include "theme_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
const QString kStyleSheetBailing = QStringLiteral("VQGetTheColorNamed: Bailing. Bad return from 'colorNamed:'");

QString userListPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Velmora/Colors/DraxelDark.clr");
}
} // namespace

TEST(StyleSheet, FieldsAreTheSeventyThreePropertiesInOrder) {
  const QMetaObject &meta = VQStyleSheet::staticMetaObject;
  ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), 73);
  EXPECT_STREQ(meta.property(meta.propertyOffset()).name(), "strokeWidth");
  EXPECT_STREQ(meta.property(meta.propertyOffset() + 2).name(), "grey_05");
  EXPECT_STREQ(meta.property(meta.propertyCount() - 1).name(), "mediaTypeVideo");
  int writable = 0;
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
    writable += meta.property(i).isWritable();
  EXPECT_EQ(writable, 21);
}

TEST(StyleSheet, KeyedReadsFallBackToTheDefaultColourAndZero) {
  // The program's own resources.
  VQStyleSheet *sheet = VQStyleSheet::sharedInstance();
  const QColor fallback = VQStyleSheet::getDefaultColor();
  ASSERT_TRUE(fallback.isValid());
  for (const char *key : {"noSuchField", "strokeWidth", "objectName", ""}) {
    const QColor c = VQStyleSheet::fetchNSColor(QString::fromLatin1(key));
    EXPECT_TRUE(sameRgba(c, fallback)) << key;
    EXPECT_EQ(c.spec(), QColor::Rgb) << key;
  }
  EXPECT_FALSE(sheet->namesField(QStringLiteral("objectName")));
  EXPECT_TRUE(sameRgba(VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")), sheet->labelTextNormal()));
  EXPECT_EQ(VQStyleSheet::fetchNSNumber(QStringLiteral("labelTextNormal")), 0.0f);
  EXPECT_EQ(VQStyleSheet::fetchNSNumber(QStringLiteral("noSuchField")), 0.0f);
  EXPECT_EQ(VQStyleSheet::fetchNSNumber(QStringLiteral("dividerSize")), sheet->dividerSize());
  EXPECT_GT(sheet->dividerSize(), 0.0f);
}

TEST(StyleSheet, PopUpTextIsLabelTextNormalAsLoadedAndStaysWhenItChanges) {
  VQStyleSheet *sheet = VQStyleSheet::sharedInstance();
  const QColor loaded = sheet->labelTextNormal();
  EXPECT_EQ(sheet->popUpText(), loaded);
  sheet->setLabelTextNormal(Qt::red);
  EXPECT_EQ(sheet->popUpText(), loaded);
  EXPECT_TRUE(sameRgba(VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")), QColor(Qt::red)));
  // Style-sheet rows of the palette follow the setter at their next call.
  EXPECT_TRUE(sameRgba(VQAdditionsQuestionable::textColor(), QColor(Qt::red)));
  EXPECT_TRUE(sameRgba(VQAdditionsQuestionable::normalGrey(), QColor(Qt::red)));
}

TEST(StyleSheet, ResourceValuesOfDerivedFieldsAreReplacedExceptTheDefaultColour) {
  ThemeResourceFolder folder;
  folder.writeColors({{"VQGrey15", QJsonArray{0.2, 0.3, 0.4, 1.0}}, {"VQDefault", QJsonArray{0.9, 0.0, 0.0, 1.0}}});
  folder.writeStyleSheet({{"bgUpper", QJsonArray{1.0, 1.0, 0.0}},
                          {"defaultColor", QJsonArray{0.0, 1.0, 0.0, 1.0}},
                          {"timecodeText", QJsonArray{0.5, 0.5, 0.5}},
                          {"dividerSize", 3.5}});
  VQStyleSheet *sheet = VQStyleSheet::sharedInstance();
  EXPECT_TRUE(sameRgba(sheet->bgUpper(), rgba(0.2, 0.3, 0.4)));
  EXPECT_TRUE(sameRgba(sheet->defaultColor(), rgba(0.0, 1.0, 0.0)));
  EXPECT_EQ(VQStyleSheet::fetchNSNumber(QStringLiteral("dividerSize")), 3.5f);
  // Brightness of a grey is its level: 0.5 less 13 percent.
  EXPECT_TRUE(sameRgba(sheet->timecodeTextAlt(), rgba(0.435, 0.435, 0.435), 1.0 / 255));
  // Fields whose assets are missing stay empty and read as the default colour.
  EXPECT_FALSE(sheet->bgLower().isValid());
  EXPECT_TRUE(sameRgba(VQStyleSheet::fetchNSColor(QStringLiteral("bgLower")), rgba(0.0, 1.0, 0.0)));
}

TEST(StyleSheet, WithoutResourcesFieldsAreEmptyAndEachMissingAssetIsLoggedOnce) {
  ThemeResourceFolder folder; // empty: no style sheet, no colour assets
  LogCapture log;
  VQStyleSheet *sheet = VQStyleSheet::sharedInstance();
  // Seventeen asset look-ups while deriving, none of which finds anything.
  EXPECT_EQ(log.count(kStyleSheetBailing), 17);
  EXPECT_EQ(log.lines().size(), 17);
  EXPECT_FALSE(sheet->timecodeText().isValid());
  EXPECT_FALSE(sheet->timecodeTextAlt().isValid());
  EXPECT_FALSE(sheet->grey_20().isValid());
  EXPECT_TRUE(sheet->versionsPopUpText() == QColor(Qt::black));
  EXPECT_EQ(VQStyleSheet::fetchNSNumber(QStringLiteral("dividerSize")), 0.0f);
  // With no default colour either, a fetch gives no colour.
  EXPECT_FALSE(VQStyleSheet::fetchNSColor(QStringLiteral("grey_20")).isValid());
  EXPECT_TRUE(VQStyleSheet::fetchNSColor(QStringLiteral("versionsPopUpText")) == QColor(Qt::black));
}

TEST(StyleSheet, MissingColourListIsRebuiltInFieldOrderAndSavedOnlyInTheUsersFolder) {
  ThemeResourceFolder folder;
  folder.copyShipped(QStringLiteral("StyleSheet.json"));
  folder.copyShipped(QStringLiteral("Colors.json"));
  const QStringList before = folder.entries();
  QFile::remove(userListPath());

  const VQColorList &list = VQStyleSheet::darkPalette();
  EXPECT_EQ(list.name(), QStringLiteral("DraxelDark"));
  QStringList expected;
  const QMetaObject &meta = VQStyleSheet::staticMetaObject;
  for (int i = meta.propertyOffset() + 2; i < meta.propertyCount(); ++i)
    expected << QString::fromLatin1(meta.property(i).name());
  EXPECT_EQ(list.allKeys(), expected); // all 71 colours: every one is set by the shipped resources
  EXPECT_TRUE(sameRgba(list.colorWithKey(QStringLiteral("labelTextNormal")),
                       VQStyleSheet::sharedInstance()->labelTextNormal()));
  EXPECT_EQ(&VQStyleSheet::darkPalette(), &list);

  EXPECT_EQ(folder.entries(), before);
  const VQColorList saved = VQColorList::fromFile(QStringLiteral("DraxelDark"), userListPath());
  EXPECT_EQ(saved.allKeys(), expected);
  // The list the program ships is this same list.
  const VQColorList shipped = VQColorList::fromFile(QStringLiteral("DraxelDark"), QStringLiteral(":/theme/DraxelDark.clr"));
  ASSERT_EQ(shipped.allKeys(), expected);
  for (const QString &key : expected)
    EXPECT_TRUE(sameRgba(shipped.colorWithKey(key), list.colorWithKey(key), 1.0 / 255)) << key.toStdString();
}

TEST(StyleSheet, ColourListSkipsEmptyColoursAndToleratesAnUnwritableFolder) {
  ThemeResourceFolder folder; // no resources: only versionsPopUpText has a colour
  qputenv("XDG_DATA_HOME", "/proc/no-such-folder");
  const VQColorList &list = VQStyleSheet::darkPalette();
  EXPECT_EQ(list.allKeys(), QStringList{QStringLiteral("versionsPopUpText")});
}

TEST(StyleSheet, ShippedColourListIsTakenAsItIs) {
  QFile::remove(userListPath());
  const VQColorList &list = VQStyleSheet::darkPalette();
  EXPECT_EQ(list.allKeys().size(), 71);
  EXPECT_FALSE(QFile::exists(userListPath()));
}
