#pragma once
// Modifier keys under the names the program's behaviours use: Command is
// Ctrl, Option is Alt, Control is Meta. A Control-click counts as a right
// click when it opens a context menu.

#include <Qt>

enum VQModifierFlag : unsigned {
  VQModifierNone = 0,
  VQModifierShift = 1u << 0,
  VQModifierControl = 1u << 1,
  VQModifierOption = 1u << 2,
  VQModifierCommand = 1u << 3,
};
using VQModifierFlags = unsigned;

VQModifierFlags vqModifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers vqQtModifiersFromFlags(VQModifierFlags flags);

// True for a right-button press, and for a left-button press with Control.
bool vqIsContextClick(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
