/*
 * Turns a transition's inputs into control records and control events back into graph edits. The
 * kind and the ease are numbers in the graph but titles in the controls: paramData looks the title
 * up by number, and updatedGraph finds the number by title. Both directions must use the same name
 * table, or a menu would write a different entry from the one it shows. An input without a feeding
 * pin gets no record.
 */
#include "nodes/VQTransitionNode.h"

#include "kit/VQVector.h"
#include "library/VQTagNode.h"
#include "nodes/VQEventValues.h"
#include "nodes/VQNameTables.h"
#include "nodes/VQPin.h"

namespace K = VQParamKey;

namespace {
// What one title menu writes: the title's index in its table, 0 when absent.
int64_t indexOf(const QStringList &names, const QString &title) {
  // A title that is not in the table selects entry 0; the edit is not refused.
  const qsizetype at = names.indexOf(title);
  return at < 0 ? 0 : at;
}
} // namespace

VQParamPtr VQTransitionNode::group() const {
  return groupRecord(QStringLiteral("TransitionGroup"), QStringLiteral("transition.group"));
}

VQParamList VQTransitionNode::paramData(const QVariantMap &metadata) const {
  const auto reading = beginReading(metadata, false);
  VQParamList result;
  const vq_sptr<zi_transition> node = this->node();
  if (!reading || !node)
    return result;
  const vq_sptr<zi_context> &context = reading->evaluation;
  // With allOptions false the menu offers just the current title, so the value is shown but cannot
  // be changed to another. The default is the table's first title in both cases.
  const auto menu = [&](const VQPinPtr &pin, const char *uiName, const QStringList &names, bool allOptions) {
    const QString current = VQNameAt(names, pin->valueAt(context).toLongLong());
    auto record = menuIconButtonParam(pin->name(), current, QLatin1String(uiName),
                                      allOptions ? names : QStringList{current}, names.first());
    record->setParentName(name());
    record->set(K::showLock, false);
    record->set(K::editable, reading->editable);
    result << record;
  };
  // A context without "clipEdges" reads as 0, so it too offers only the present kind.
  if (const VQPinPtr pin = feedingPin(node->type_pin()))
    menu(pin, "Transition", VQTransitionTypeNames(), this->context().value(QStringLiteral("clipEdges")).toInt() == 3);
  if (const VQPinPtr pin = feedingPin(node->speed_pin()))
    menu(pin, "Speed", VQEaseTypeNames(), true);
  if (const VQPinPtr pin = feedingPin(node->curve_pin())) {
    auto curve = vector4dParam(pin, context, QStringLiteral("Ease Curve"), 1, vector4d(0.5, 0.5, 0.5, 0.5));
    curve->setParentName(name());
    curve->set(K::unit, QStringLiteral("1%"));
    curve->set(K::labels, QStringList{QStringLiteral("amount")});
    curve->set(K::minValue, 0);
    curve->set(K::maxValue, 100);
    curve->set(K::step, 1);
    finish(*curve, *reading, false);
    // Set after finish, so that false is what the record ends up with.
    curve->set(K::animatable, false);
    result << curve;
  }
  const VQPinPtr active = feedingPin(node->color_active_pin());
  const VQPinPtr colour = feedingPin(node->color_pin());
  // One record shows both switch and colour, so it is left out unless both pins are there.
  if (active && colour) {
    auto fade = colourCheckboxSliderParam(active, colour, nullptr, context, QStringLiteral("Fade Color"),
                                          QStringLiteral("None"));
    fade->set(K::editable, reading->editable);
    fade->set(K::animatable, false);
    fade->set(K::defaultValue, QVariantList{vector4d(0, 0, 0, 1), 0, 0.0});
    fade->setParentName(name());
    result << fade;
  }
  return result;
}

vq_sptr<zi_graph> VQTransitionNode::updatedGraph(const QVariantMap &event) const {
  const vq_sptr<zi_context> context = editingContext(false);
  const vq_sptr<zi_string> key = inputKey(event);
  if (!key)
    return nullptr;
  // A reset needs only the name; the event's value is not looked at.
  if (isReset(event))
    return resetNodeInput(graph(), node(), key);
  const QString name = event.value(K::name).toString();
  const QVariant value = event.value(K::value);
  vq_sptr<zi_value> engine;
  // A title is looked up in the table of its own input, so the third ease title writes 2. Text
  // sent to any other input writes 0.
  if (value.metaType().id() == QMetaType::QString) {
    const QString title = value.toString();
    if (name == QLatin1String("transition-type"))
      engine = VQInt64(indexOf(VQTransitionTypeNames(), title));
    else if (name == QLatin1String("speed"))
      engine = VQInt64(indexOf(VQEaseTypeNames(), title));
    else
      engine = VQInt64(0);
  } else if (VQIsNumber(value)) {
    // The strength is passed on as a number, while the switch is reduced to 0 or 1: 0.4 writes 1.
    // For other names engine stays null.
    if (name == QLatin1String("curve"))
      engine = VQFiniteDouble(value);
    else if (name == QLatin1String("color-active"))
      engine = VQInt32(value.toDouble() != 0 ? 1 : 0);
  } else if (VQVector::isVector(value)) {
    engine = VQDoublesValue(value, event.value(K::vectorSize).toInt());
  } else {
    // Neither text, number nor vector: no number to carry, read as 0.
    engine = VQDouble(value.toDouble());
  }
  // No value (a number for a title menu, a bad vector size) changes nothing.
  return setNodeInputValue(graph(), node(), key, engine, context);
}
