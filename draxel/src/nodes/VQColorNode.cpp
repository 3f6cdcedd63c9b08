/*
 * Shows the inputs of a colour node as dials driven by one table: paramData walks the table, finds
 * the pin feeding each input and builds its record on a cached background image. Edits take the
 * other way through updatedGraph, which leaves them to the shared number edit.
 */
#include "nodes/VQColorNode.h"

#include "nodes/VQNode.h"
#include "nodes/VQPin.h"
#include "theme/VQImage.h"

#include <QHash>
#include <QMutex>
#include <QtDebug>

namespace {
// One row of the table; the member pointer names the node's accessor for the input, so a single
// loop serves them all.
struct Dial {
  vq_sptr<zi_vpin> (zi_color_node::*pin)() const;
  const char *uiName;
  const char *label;
  const char *background;
  int defaultValue;
};

// The order here is the order of the records, and so of the dials handed to the grid.
const Dial kDials[] = {
    {&zi_color_node::_white_point_pin, "White Point", "Gain", "Dial-BG-Gain", 0},
    {&zi_color_node::_temperature_pin, "Temperature", "°K", "Dial-BG-Temperature", 5000},
    {&zi_color_node::_tint_pin, "Tint", "Gain", "Dial-BG-Tint", 0},
    {&zi_color_node::_black_point_pin, "Black Point", "Gain", "Dial-BG-Gain", 0},
    {&zi_color_node::_saturation_pin, "Saturation", "Gain", "Dial-BG-Saturation", 1},
    {&zi_color_node::_opacity_pin, "Opacity", "Percent", "Dial-BG-Opacity", 100},
};
} // namespace

QImage VQColorNode::dialBackground(const QString &name) {
  // Shared by the inspector's queues; never destroyed.
  static QMutex *lock = new QMutex;
  static auto *drawn = new QHash<QString, QImage>;
  // Held while drawing too, so two threads asking for the same new name cannot both draw it.
  // Whatever imageNamed gives is kept, even an empty image.
  QMutexLocker guard(lock);
  auto it = drawn->find(name);
  if (it == drawn->end())
    it = drawn->insert(name, VQImage::imageNamed(name).toImage());
  return *it;
}

VQParamPtr VQColorNode::group() const {
  auto group = gridGroupParam(QStringLiteral("Color"), 2, 3);
  group->setParentName(name());
  return group;
}

VQParamList VQColorNode::paramData(const QVariantMap &metadata) const {
  const auto reading = beginReading(metadata, false);
  VQParamList result;
  if (!reading)
    return result;
  // The qualifier is needed, since the local of the same name already hides the method in its own
  // initialiser.
  const vq_sptr<zi_color_node> node = this->node();
  if (!node) {
    qWarning("no color node");
    return result;
  }
  for (const Dial &dial : kDials) {
    // Calls the accessor of this row on the node. An input without a feeding pin is skipped, so
    // the list can be shorter than the table.
    const VQPinPtr pin = feedingPin((node.get()->*dial.pin)());
    if (!pin)
      continue;
    auto record =
        colourDialParam(pin, reading->evaluation, QString::fromUtf8(dial.uiName), QString::fromUtf8(dial.label),
                        dialBackground(QLatin1String(dial.background)), dial.defaultValue);
    finish(*record, *reading);
    result << record;
  }
  return result;
}

vq_sptr<zi_graph> VQColorNode::updatedGraph(const QVariantMap &event) const {
  return VQNode::applyNumberEdit(*this, node(), editingContext(false), event);
}
