#pragma once
// Project-document commands the shell runs: saving with an error alert, the
// project settings window and its result, and the preferences window.
#include <QVariantMap>

class VQDocument;

namespace VQDocumentActions {
// Saves (asking for a place when untitled); a failure is shown in an alert.
bool save(VQDocument &document);
// Applies edited settings: non-empty values that differ are stored (the
// frame rate as "%g"), the format goes to the current show as one "Change
// Format" update, the structure and the panes follow; nothing happens
// without a change.
void updateProjectSettings(VQDocument &document, const QVariantMap &settings);
void showProjectSettings(VQDocument &document);
void showPreferences(VQDocument &document);
} // namespace VQDocumentActions
