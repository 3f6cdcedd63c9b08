#pragma once
// Screenplay editor fixtures: a seeded writer of long Fountain screenplays,
// and a project document with its editor window, autosave at once, and the
// scripted presenter.

#include "document_test_support.h"
#include "screenplay_editor/VQScreenplayEditorViewController.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextView.h"

#include <QStringList>

// A screenplay written from a seed: title page, sections with synopses,
// scenes with action, cues, parentheticals, dialogue, transitions, notes,
// boneyard, emphasis, page breaks and accented names.
struct SeededScreenplay {
  QString text;               // "\n" line breaks
  QStringList sections;       // section titles in order
  QStringList headings;       // scene headings in order
  QStringList characters;     // every cue name used
  QStringList locations;      // every location used
  int lines = 0;
};
SeededScreenplay writeSeededScreenplay(unsigned seed, int scenes, int linesPerScene);

// A short screenplay as writers type them: a title page with multi-line
// entries and values holding "." and "&", a first heading with its action
// right under it, forced elements, an indented parenthetical, lyrics, notes,
// boneyard, centred text, a section, a synopsis and dual dialogue (JUNO, then
// TEO with the caret).
QString writtenScreenplayFixture();
// The fixture's body repeated copies times under its title page (a copy prints on most of a page).
QString longWrittenScreenplay(int copies);

// A project window with its screenplay editor on a new Show.
struct ScreenplayEditorProject {
  ScreenplayEditorProject();
  ~ScreenplayEditorProject();
  DocumentProject project;
  ScriptedPresenterScope presenter;
  VQScreenplayEditorWindowController *window = nullptr;
  VQScreenplayEditorViewController *editor = nullptr;
  VQScreenplayTextEditorViewController *text = nullptr;
  VQScreenplayTextView *view = nullptr;

  // Lets the conversion timer fire and ends the event's undo group.
  void settle() const;
  // The installed library.
  vq_sptr<zi_library> library() const;
  // The shown subtree's nodes of a level ("Scene", "Story Group", ...), in order.
  QList<VQScreenplayNodePtr> nodesOfLevel(const QString &level) const;
  // Puts the caret at a position and gives the text focus.
  void placeCaret(int position) const;
  // Pastes text at the caret through the clipboard, as a user would, and settles.
  void pasteText(const QString &text) const;
  // A shot added under the scene in the shots mode, back in the text mode after.
  void addShotTo(const VQScreenplayNodePtr &scene) const;
};

// A Show with two sequences: "Act One" (scenes "INT. A - DAY", "INT. B - DAY",
// "INT. C - DAY", a shot "Shot 1A" under the first) and "Act Two" (scene
// "INT. D - DAY"); level names Show, Act, Scene, Shot.
struct ScreenplayStoryProject : ScreenplayEditorProject {
  ScreenplayStoryProject();
  // The shown node of a title ("" gives the root).
  VQScreenplayNodePtr node(const QString &title) const;
  QStringList childTitles(const QString &title) const;
  // Selects the titled nodes (the outline's selection), or clears it.
  void select(const QStringList &titles) const;
  void undo() const;
};
