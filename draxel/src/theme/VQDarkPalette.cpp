// The dark colour list of the style sheet.

#include "theme/VQStyleSheet.h"
#include "theme/VQThemeResources.h"

#include <QMetaProperty>
#include <QStandardPaths>

namespace {
// The user's copy of a rebuilt list: the install folder and the resources are
// never written to.
QString userColorListPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Velmora/Colors/DraxelDark.clr");
}

VQColorList buildDarkPalette() {
  const QString name = QStringLiteral("DraxelDark");
  VQColorList list = VQColorList::fromFile(name, VQThemeResources::pathOf(QStringLiteral("DraxelDark.clr")));
  if (!list.allKeys().isEmpty())
    return list;
  const VQStyleSheet *sheet = VQStyleSheet::sharedInstance();
  const QMetaObject &meta = VQStyleSheet::staticMetaObject;
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
    const char *field = meta.property(i).name();
    const QVariant value = sheet->property(field);
    if (value.typeId() == QMetaType::QColor && value.value<QColor>().isValid())
      list.setColorForKey(QString::fromLatin1(field), value.value<QColor>());
  }
  list.writeToFile(userColorListPath()); // a failure only costs the copy
  return list;
}
} // namespace

const VQColorList &VQStyleSheet::darkPalette() {
  static const VQColorList list = buildDarkPalette();
  return list;
}
