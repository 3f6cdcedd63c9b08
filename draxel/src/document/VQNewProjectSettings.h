#pragma once
// Where a new project's settings come from, and what File > Open shows: the
// shell's welcome window says so when it loads; until then (programs without
// it) the built-in values stand in and Open shows nothing.

#include <QVariantMap>

#include <functional>

namespace VQNewProjectSettings {
// The values a project starts from when nothing else is chosen.
QVariantMap builtIn();
// The settings the next new project starts from.
QVariantMap current();
void setSource(std::function<QVariantMap()> source);

// Shows the window another project is chosen from.
void showChooser();
void setChooser(std::function<void()> chooser);
} // namespace VQNewProjectSettings
