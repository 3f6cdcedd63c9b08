/*
 * Translates modifier sets both ways through one table of pairs, so the two directions cannot
 * disagree. Modifiers outside the table, such as the keypad's, are dropped.
 */
#include "kit/VQModifiers.h"

namespace {
struct Pair {
  VQModifierFlag flag;
  Qt::KeyboardModifier qt;
};
// Ctrl with Shift gives VQModifierCommand | VQModifierShift, which is 8 | 1 = 9, and 9 gives the
// same two keys back.
constexpr Pair kPairs[] = {
    {VQModifierShift, Qt::ShiftModifier},
    {VQModifierControl, Qt::MetaModifier},
    {VQModifierOption, Qt::AltModifier},
    {VQModifierCommand, Qt::ControlModifier},
};
} // namespace

VQModifierFlags vqModifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
  VQModifierFlags flags = VQModifierNone;
  for (const Pair &p : kPairs)
    if (modifiers.testFlag(p.qt))
      flags |= p.flag;
  return flags;
}

Qt::KeyboardModifiers vqQtModifiersFromFlags(VQModifierFlags flags) {
  Qt::KeyboardModifiers modifiers;
  for (const Pair &p : kPairs)
    if (flags & p.flag)
      modifiers |= p.qt;
  return modifiers;
}

bool vqIsContextClick(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  return button == Qt::RightButton || (button == Qt::LeftButton && modifiers.testFlag(Qt::MetaModifier));
}
