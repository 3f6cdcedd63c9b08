#include "inspector_page.h"

#include "inspector/VQParamCtrl.h"
#include "kit/VQVector.h"
#include "nodes/VQParam.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <numbers>

namespace {

QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> entries) {
  QVariantMap map{{"parentName", "Gallery"}, {"editable", true}};
  for (const auto &[key, value] : entries)
    map.insert(QString::fromLatin1(key), value);
  return map;
}

QList<QVariantMap> galleryRows() {
  const QVariant animated = QVariantMap{{"hasPrev", true}, {"hasNext", false}, {"interpolation", 1}};
  return {
      row({{"type", "group"}, {"name", "transform"}, {"value", true}}),
      row({{"type", "vector4d"}, {"name", "position"}, {"vectorSize", 2}, {"value", VQVector({0.5, 0.25}).toVariant()},
           {"scale", QVariantList{1920, 1080}}, {"defaultValue", VQVector({0, 0}).toVariant()}, {"step", 1},
           {"minValue", -1e7}, {"maxValue", 1e7}, {"labels", QStringList{"X", "Y"}}, {"keyFrame", animated}}),
      row({{"type", "vector4d"}, {"name", "rotation"}, {"vectorSize", 1}, {"value", std::numbers::pi / 6},
           {"unit", "degree"}, {"defaultValue", 0.0}, {"step", 1}, {"minValue", -1e7}, {"maxValue", 1e7},
           {"keyFrame", QVariantMap()}}),
      row({{"type", "vector4d"}, {"name", "scale"}, {"vectorSize", 2}, {"value", VQVector({1, 1}).toVariant()},
           {"unit", "1%"}, {"showLock", true}, {"defaultValue", VQVector({1, 1}).toVariant()}, {"step", 0.01},
           {"minValue", 0}, {"maxValue", 10}}),
      row({{"type", "vector4i"}, {"name", "tiles"}, {"vectorSize", 2}, {"value", VQVector({3, 2}).toVariant()},
           {"defaultValue", VQVector({1, 1}).toVariant()}, {"step", 1}, {"minValue", 1}, {"maxValue", 64}}),
      row({{"type", "rect"}, {"name", "crop"}, {"vectorSize", 4}, {"value", VQVector({0.1, 0.1, 0.8, 0.8}).toVariant()},
           {"defaultValue", VQVector({0, 0, 1, 1}).toVariant()}, {"step", 0.01}, {"unit", ".01"}}),
      row({{"type", "vector3d"}, {"name", "light"}, {"vectorSize", 3}, {"value", VQVector({1, 2, 3}).toVariant()},
           {"defaultValue", VQVector({0, 0, 0}).toVariant()}, {"step", 1}, {"minValue", -100}, {"maxValue", 100}}),
      row({{"type", "slider"}, {"name", "opacity"}, {"value", 80}, {"defaultValue", 100}, {"minValue", 0},
           {"maxValue", 100}, {"step", 1}, {"unit", "%"}, {"keyFrame", QVariantMap{{"hasPrev", false}, {"hasNext", true}}}}),
      row({{"type", "checkbox"}, {"name", "flipX"}, {"name2", "flipY"}, {"vectorSize", 2},
           {"labels", QStringList{"Flip Horizontal", "Flip Vertical"}}, {"value", QVariantList{true, false}}}),
      row({{"type", "timecode"}, {"name", "timing"}, {"vectorSize", 3}, {"labels", QStringList{"In", "Out", "Duration"}},
           {"value", QVariantList{1.5, 12.25, 10.75}}, {"timeunit", "Timecode"}, {"timescale", 24}}),
      row({{"type", "string"}, {"name", "title"}, {"uiName", "Clip Title"}, {"value", "Arrival at the station"}}),
      row({{"type", "clip-name"}, {"name", "clip"}, {"value", "Shot 4, take 3"}}),
      row({{"type", "separator"}, {"name", "Media"}}),
  };
}

} // namespace

QWidget *makeInspectorGalleryPage() {
  auto *page = new QWidget;
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, VQAdditionsQuestionable::VQInspectorBG());
  page->setPalette(palette);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(2);
  for (const QVariantMap &info : galleryRows()) {
    auto *holder = new QWidget(page);
    VQParamCtrl *ctrl = VQParamCtrl::createControllerForInfo(info, holder);
    holder->setFixedSize(ctrl->view()->size().expandedTo(ctrl->getSize()));
    layout->addWidget(holder);
  }
  layout->addStretch(1);
  return page;
}
