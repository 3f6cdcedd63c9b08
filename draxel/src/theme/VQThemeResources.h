#pragma once
// Where the theme finds its resources: the style sheet ("StyleSheet.json"),
// the colour assets ("Colors.json"), the dark colour list ("DraxelDark.clr")
// and the named images. The program's own are Qt resources; tests point the
// theme at another folder before anything of the theme is first used.

#include <QColor>
#include <QJsonValue>
#include <QString>

namespace VQThemeResources {

// ":/theme" unless changed.
QString root();
void setRoot(const QString &folder);
// ":/images" unless changed.
QString imageRoot();
void setImageRoot(const QString &folder);

QString pathOf(const QString &fileName); // inside root()

// A colour written as [red, green, blue] or [red, green, blue, alpha], sRGB
// components between 0 and 1; anything else is no colour.
QColor colorFromJson(const QJsonValue &value);
QJsonValue colorToJson(const QColor &color);

} // namespace VQThemeResources
