#pragma once
// Project-document commands the shell runs: saving with an error alert, the
// project settings window, and the preferences window.
#include <QVariantMap>

class VQDocument;

namespace VQDocumentActions {
// Saves (asking for a place when untitled); a failure is shown in an alert.
bool save(VQDocument &document);
void showProjectSettings(VQDocument &document);
void showPreferences(VQDocument &document);
// The preferences window closed: with a change, the screenplay editor reloads
// its preferences and the inspector shows the selection anew.
void prefsChanged(VQDocument &document, bool changed);
} // namespace VQDocumentActions
