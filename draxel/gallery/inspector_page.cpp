/*
 * Builds a page of inspector controls from plain data. Each row is a variant map with the keys a
 * parameter controller reads, and the page name picks one of four lists of them. The page function
 * asks the controller factory for a control per row, puts it in a holder widget of fixed size and
 * stacks the holders from top to bottom. Two kinds of row leave that path: narrow controls share
 * one horizontal line, and plot points move into the arc group made before them.
 */
#include "inspector_page.h"

#include "inspector/VQArcCtrl.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQParamCtrl.h"
#include "kit/VQVector.h"
#include "nodes/VQParam.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <numbers>

namespace {

// Starts from two defaults and lays the entries over them. Inserting replaces an existing key, so
// a row may override a default: the "index-rating" row gives "Arrival" as its parentName and loses
// "Gallery".
QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> entries) {
  QVariantMap map{{"parentName", "Gallery"}, {"editable", true}};
  for (const auto &[key, value] : entries)
    map.insert(QString::fromLatin1(key), value);
  return map;
}

// Short form for the rows below, which hold vectors as variants like every other value.
QVariant vec(std::initializer_list<double> values) { return VQVector(values).toVariant(); }

// Numbers: groups, vectors, sliders, boxes, times and texts.
QList<QVariantMap> numberRows() {
  // Keyframe state with a key before the current time and none after it. The rows differ here on
  // purpose of coverage: some carry such a state, "rotation" carries an empty map, and others have
  // no keyFrame entry.
  const QVariant animated = QVariantMap{{"hasPrev", true}, {"hasNext", false}, {"interpolation", 1}};
  // The values agree with each other where they depend on one another. The rotation is pi/6
  // radians, which is 30 degrees, and the timing row has In 1.5 and Out 12.25, so its Duration is
  // 12.25 - 1.5 = 10.75. Keep such sums right when changing a number.
  return {
      row({{"type", "group"}, {"name", "transform"}, {"value", true}}),
      row({{"type", "vector4d"}, {"name", "position"}, {"vectorSize", 2}, {"value", vec({0.5, 0.25})},
           {"scale", QVariantList{1920, 1080}}, {"defaultValue", vec({0, 0})}, {"step", 1}, {"minValue", -1e7},
           {"maxValue", 1e7}, {"labels", QStringList{"X", "Y"}}, {"keyFrame", animated}}),
      row({{"type", "vector4d"}, {"name", "rotation"}, {"vectorSize", 1}, {"value", std::numbers::pi / 6},
           {"unit", "degree"}, {"defaultValue", 0.0}, {"step", 1}, {"minValue", -1e7}, {"maxValue", 1e7},
           {"keyFrame", QVariantMap()}}),
      row({{"type", "vector4d"}, {"name", "scale"}, {"vectorSize", 2}, {"value", vec({1, 1})}, {"unit", "1%"},
           {"showLock", true}, {"defaultValue", vec({1, 1})}, {"step", 0.01}, {"minValue", 0}, {"maxValue", 10}}),
      row({{"type", "vector4i"}, {"name", "tiles"}, {"vectorSize", 2}, {"value", vec({3, 2})},
           {"defaultValue", vec({1, 1})}, {"step", 1}, {"minValue", 1}, {"maxValue", 64}}),
      row({{"type", "rect"}, {"name", "crop"}, {"vectorSize", 4}, {"value", vec({0.1, 0.1, 0.8, 0.8})},
           {"defaultValue", vec({0, 0, 1, 1})}, {"step", 0.01}, {"unit", ".01"}}),
      row({{"type", "vector3d"}, {"name", "light"}, {"vectorSize", 3}, {"value", vec({1, 2, 3})},
           {"defaultValue", vec({0, 0, 0})}, {"step", 1}, {"minValue", -100}, {"maxValue", 100}}),
      row({{"type", "slider"}, {"name", "opacity"}, {"value", 80}, {"defaultValue", 100}, {"minValue", 0},
           {"maxValue", 100}, {"step", 1}, {"unit", "%"}, {"keyFrame", QVariantMap{{"hasPrev", false}, {"hasNext", true}}}}),
      row({{"type", "checkbox"}, {"name", "flipX"}, {"name2", "flipY"}, {"vectorSize", 2},
           {"labels", QStringList{"Flip H", "Flip V"}}, {"value", QVariantList{true, false}}}),
      row({{"type", "framing"}, {"name", "orientation"}, {"uiName", ""}, {"labels", QStringList{"rotation", "flipX", "flipY"}},
           {"value", VQVector('i', {1, 0, 1, 0}).toVariant()}}),
      row({{"type", "timecode"}, {"name", "timing"}, {"vectorSize", 3}, {"labels", QStringList{"In", "Out", "Duration"}},
           {"value", QVariantList{1.5, 12.25, 10.75}}, {"timeunit", "Timecode"}, {"timescale", 24}}),
      row({{"type", "string"}, {"name", "title"}, {"uiName", "Clip Title"}, {"value", "Arrival at the station"}}),
      row({{"type", "clip-name"}, {"name", "clip"}, {"value", "Shot 4, take 3"}}),
      row({{"type", "separator"}, {"name", "Media"}}),
  };
}

// Choices and colours: menus, formats, ratings, dials and colour wells.
QList<QVariantMap> choiceRows() {
  // Rows that edit several parameters number their keys: name with value, name2 with value2, name3
  // with value3. The "fill" row does so for a colour, a switch and an amount, and its defaultValue
  // lists the three defaults in that same order. The frame rate 30000/1001 is about 29.97, so it
  // corresponds to the fourth option and not to 30.
  return {
      row({{"type", "menu"}, {"name", "Lens"}, {"value", "Wide"}, {"valueOptions", QStringList{"Normal", "Wide", "Tele"}}}),
      row({{"type", "menu-icon-button"}, {"name", "Aspect Ratio"}, {"value", "2.39:1"}, {"defaultValue", "16:9"},
           {"valueOptions", QStringList{"16:9", "4:3", "2.39:1", "Custom"}}, {"showLock", true}, {"value2", 1}}),
      row({{"type", "segmented"}, {"name", "Alignment"}, {"value", 2}}),
      row({{"type", "timescale"}, {"name", "Frame Rate"}, {"value", 30000.0 / 1001},
           {"valueOptions", QStringList{"23.976", "24", "25", "29.97", "30"}}}),
      row({{"type", "aspect-ratio"}, {"name", "Ratio"}, {"value", "4:3"}, {"defaultValue", "16:9"},
           {"valueOptions", QStringList{"16:9", "4:3"}}}),
      row({{"type", "video-format"}, {"name", "Resolution"}, {"value", "Larger (1080p - HD)"}}),
      row({{"type", "rating"}, {"name", "rating"}, {"value", 3}}),
      row({{"type", "menu-rating"}, {"name", "Status"}, {"value", "Draft"}, {"name2", "rating"}, {"value2", 2},
           {"valueOptions", QStringList{"Draft", "Final"}}}),
      row({{"type", "index-rating"}, {"name", "Scene"}, {"value", "2.3"}, {"name2", "rating"}, {"value2", 4},
           {"parentName", "Arrival"}}),
      row({{"type", "index-version-rating"}, {"name", "Take"}, {"value", "4"}, {"name2", "version"}, {"value2", "v2"},
           {"name3", "rating"}, {"value3", 5}, {"valueOptions", QStringList{"v1", "v2"}}}),
      row({{"type", "colour-checkbox-slider"}, {"name", "fill"}, {"name2", "fillOn"}, {"name3", "fillAmount"},
           {"uiName", "Fill"}, {"value", vec({0.9, 0.3, 0.2, 1})}, {"value2", true}, {"value3", 75.0}, {"vectorSize", 4},
           {"minValue", 0}, {"maxValue", 100}, {"step", 0.1}, {"labels", QStringList{"Opacity"}},
           {"defaultValue", QVariantList{vec({1, 1, 1, 1}), false, 100.0}}}),
      row({{"type", "url"}, {"name", "path"}, {"value", "/Media/Arrival%20Take%203.mov"}}),
      row({{"type", "old-url"}, {"name", "media"}, {"value", "/Media/Arrival.mov"}}),
      row({{"type", "date"}, {"name", "Shoot Date"}, {"value", "March 4, 2026"}}),
      row({{"type", "token"}, {"name", "Keywords"}, {"value", "rain,night,station"}}),
  };
}

// Dials side by side, then the story rows: arc, tags, text, fonts, script.
QList<QVariantMap> storyRows() {
  // The two dial rows stand next to each other at the top, so the line they share is followed by
  // the full-width rows.
  return {
      row({{"type", "colour-dial"}, {"name", "gain"}, {"value", 1.2}, {"defaultValue", 1.0}, {"minValue", 0},
           {"maxValue", 2}, {"step", 1}, {"labels", QStringList{"Gain"}}}),
      row({{"type", "colour-dial-combo"}, {"name", "Temperature"}, {"value", 5600}, {"defaultValue", 6500},
           {"minValue", 2000}, {"maxValue", 10000}, {"valueOptions", QStringList{"3200", "5600", "6500"}}}),
      row({{"type", "fancy-string"}, {"name", "text"}, {"value", "THE END\nof the line"}}),
      row({{"type", "font-menu"}, {"name", "font"}, {"name2", "face"}, {"value", "DejaVu Sans"}, {"value2", "Bold"}}),
      row({{"type", "tag"}, {"name", "Tags"}, {"value", QStringList{"Night", "Exterior"}},
           {"valueOptions", QStringList{"Night", "Exterior", "Rain"}}}),
      row({{"type", "script"}, {"name", "Script"},
           {"value", "INT. STATION - NIGHT\n\nRain hammers the roof.\n\nMARY\n(quietly)\nIt's late.\n"}}),
  };
}

QList<QVariantMap> arcRows() {
  // The group has to be the first row: the page function adds plot points to the group it met
  // last, and a plot point met before any group would be placed as an ordinary row.
  QList<QVariantMap> rows{row({{"type", "arc.group"}, {"name", "Story Arc"}, {"layout", "vertical"},
                               {"groupInfo", QVariantMap{{"hideActive", true}, {"hideReset", true}}}})};
  // The first word of each note doubles as the row's label: section(' ', 0, 0) of "SETUP Mary
  // waits" is "SETUP", while value2 keeps the whole text. The positions are 10 + i * 25, so 10,
  // 35, 60 and 85, all within the range of 0 to 100.
  const char *notes[] = {"SETUP Mary waits", "CONFLICT the train is late", "CLIMAX the storm", "RESOLUTION home"};
  for (int i = 0; i < 4; ++i)
    rows << row({{"type", "plot-point"}, {"name", QString::number(i)}, {"uiName", QString::fromLatin1(notes[i]).section(' ', 0, 0)},
                 {"value", 10 + i * 25}, {"value2", QString::fromLatin1(notes[i])}, {"value3", i}, {"labels", "Position"},
                 {"minValue", 0}, {"maxValue", 100}, {"step", 1}, {"unit", "percent"}, {"maxValue", 100}});
  return rows;
}

} // namespace

// The page has no parent, so it lives until the caller deletes it or gives it one. The holders are
// its children and go with it.
QWidget *makeInspectorGalleryPage(const QString &name) {
  auto *page = new QWidget;
  // Without this, a page placed inside another widget would leave its background unpainted and the
  // palette colour below would not show.
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, VQAdditionsQuestionable::VQInspectorBG());
  page->setPalette(palette);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(2);
  // A name that matches none of the three, plain "inspector" included, shows the number rows.
  const QList<QVariantMap> rows = name == QLatin1String("inspector-choices") ? choiceRows()
                                  : name == QLatin1String("inspector-story")   ? storyRows()
                                  : name == QLatin1String("inspector-arc")     ? arcRows()
                                                                               : numberRows();
  // The group met last. It stays null until a group row comes, and the cast below then finds no
  // arc.
  VQInspectorGroupCtrl *group = nullptr;
  QHBoxLayout *dials = nullptr;
  for (const QVariantMap &info : rows) {
    auto *holder = new QWidget(page);
    // A working size that is in place before the control is created inside the holder; the final
    // size is fixed once the control exists.
    holder->resize(440, 400);
    VQParamCtrl *ctrl = VQParamCtrl::createControllerForInfo(info, holder);
    // The arc's plot points go into its table, as the inspector adds them.
    if (auto *arc = qobject_cast<VQArcCtrl *>(group); arc && qobject_cast<VQPlotPointCtrl *>(ctrl)) {
      // The order matters: the arc needs the new child before it lays itself out, and the size
      // read next is the one after that layout. The holder around the arc was fixed when the group
      // row was placed, so it is fixed again after each added point.
      arc->addChild(ctrl);
      arc->applyLayout();
      arc->view()->parentWidget()->setFixedSize(arc->view()->size());
      // No row of the page uses this holder. Deleting a widget also deletes the children still in
      // it, so this must stay after addChild.
      delete holder;
      continue;
    }
    if (ctrl->isGroup()) {
      // Later rows are checked against this group, so a second group would take the place of the
      // first. A group of another class leaves null here.
      group = qobject_cast<VQInspectorGroupCtrl *>(ctrl);
      // Groups are placed by whoever shows them: here, the holder.
      if (!ctrl->view()->parentWidget()) {
        // Changing a widget's parent hides it, hence the show() at the end.
        ctrl->setParent(holder);
        ctrl->view()->setParent(holder);
        ctrl->view()->show();
      }
    }
    // Takes the larger of the two in each direction: a view of 440 by 24 with a wanted size of 400
    // by 30 gives a holder of 440 by 30. The fixed size keeps the layout from stretching or
    // squeezing the row.
    holder->setFixedSize(ctrl->view()->size().expandedTo(ctrl->getSize()));
    // Dials are 140 points wide: they sit in a line.
    if (ctrl->getSize().width() < 200) {
      // The line is made on the first narrow control and takes its place in the page there. Narrow
      // controls further down join the same line, even when wide rows lie between them.
      if (!dials)
        layout->addLayout(dials = new QHBoxLayout);
      dials->addWidget(holder);
      continue;
    }
    layout->addWidget(holder);
  }
  // The stretch takes the spare width, so the dials stay together at the left.
  if (dials)
    dials->addStretch(1);
  // Spare height goes below the last row and not between the rows.
  layout->addStretch(1);
  return page;
}
