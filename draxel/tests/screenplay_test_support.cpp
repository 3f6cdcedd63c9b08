/*
 * Supplies screenplay text and live editor projects for tests. One writer draws a long screenplay
 * from a seed and returns it with lists of what it wrote, while two fixed strings give a short
 * screenplay that can be repeated. The project fixtures open a document's screenplay editor, add a
 * screenplay and drive it through selection, clipboard and edit modes. Their edits finish in the
 * event loop, so the helpers call settle before the result is read.
 */
#include "screenplay_test_support.h"

#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"

#include "kit/VQUndoManager.h"
#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "ui/VQOutlineView.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include <random>

namespace {
const QStringList kNames{"JOSÉ", "RENÉE", "MARGOT", "ZOË", "OTTO", "BÉATRICE", "SAM"};
const QStringList kPlaces{"KITCHEN", "HARBOUR", "CAFÉ NOIR", "STAIRWELL", "ROOFTOP", "OLD MILL", "STATION"};
const QStringList kTimes{"DAY", "NIGHT", "DAWN", "LATER"};
const QStringList kWords{"light", "rain", "door", "window", "silence", "letter", "train", "coffee", "shadow", "clock"};

struct Writer {
  // The draws share this one generator, so adding, removing or moving a pick changes the text
  // after it for a given seed. The distribution may also map draws differently in another standard
  // library, so tests do better to compare with the returned lists than with fixed text.
  std::mt19937 random;
  QStringList lines;
  SeededScreenplay result;

  // Gives 0 to n - 1, so n must be at least 1.
  int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); }
  QString word() { return kWords[pick(int(kWords.size()))]; }
  QString sentence() {
    QString text = QStringLiteral("The %1 meets the %2").arg(word(), word());
    // Draws 0 to 3 add emphasis or a note, and 4 leaves the sentence plain.
    switch (pick(5)) {
    case 0: text += QStringLiteral(" and *%1* waits").arg(word()); break;
    case 1: text += QStringLiteral(", **%1** at last").arg(word()); break;
    case 2: text += QStringLiteral(" under _%1_").arg(word()); break;
    case 3: text += QStringLiteral(" [[check the %1]]").arg(word()); break;
    default: break;
    }
    return text + QLatin1Char('.');
  }
  void blank() { lines << QString(); }
  void add(const QString &line) { lines << line; }
  // Keeps names in order of first use, without repeats.
  void note(const QString &name, QStringList &list) {
    if (!list.contains(name)) list << name;
  }
};
} // namespace

SeededScreenplay writeSeededScreenplay(unsigned seed, int scenes, int linesPerScene) {
  // The initialisers follow the member order: generator, lines, result.
  Writer w{std::mt19937(seed), {}, {}};
  w.add(QStringLiteral("Title: The Seeded Story"));
  w.add(QStringLiteral("Credit: Written by"));
  w.add(QStringLiteral("Author: A. Writer"));
  w.add(QStringLiteral("Draft date: 1 May 2026"));
  w.blank();
  const int perSection = 13;
  for (int scene = 0; scene < scenes; ++scene) {
    // A section opens before scenes 0, 13, 26 and so on, so 26 scenes give Act 1 and Act 2, and a
    // 27th starts Act 3.
    if (scene % perSection == 0) {
      const QString title = QStringLiteral("Act %1").arg(scene / perSection + 1);
      w.result.sections << title;
      w.add(QStringLiteral("# ") + title);
      w.blank();
      w.add(QStringLiteral("= The %1 turns.").arg(w.word()));
      w.blank();
    }
    const QString place = kPlaces[w.pick(int(kPlaces.size()))];
    w.note(place, w.result.locations);
    const QString heading = QStringLiteral("%1. %2 - %3")
                                .arg(w.pick(2) ? QStringLiteral("INT") : QStringLiteral("EXT"), place,
                                     kTimes[w.pick(int(kTimes.size()))]);
    // Stored exactly as written to the text, so a test can search for it.
    w.result.headings << heading;
    w.add(heading);
    w.blank();
    // The target counts from after the heading and its blank line. An element is never cut short,
    // so a scene can run over: with linesPerScene 10, a four-line element begun after nine lines
    // ends at 13. Zero leaves a scene with its heading alone.
    const int end = int(w.lines.size()) + linesPerScene;
    while (w.lines.size() < end) {
      // Out of eight draws, two give action, three give dialogue (one of them with a
      // parenthetical), and one each gives boneyard, a page break and centred text. Each element
      // ends with a blank line, which the next one relies on to be read as a new element.
      switch (w.pick(8)) {
      case 0:
      case 1:
        w.add(w.sentence());
        w.blank();
        break;
      case 2: {
        const QString name = kNames[w.pick(int(kNames.size()))];
        w.note(name, w.result.characters);
        // No blank line may come between the cue, the parenthetical and the speech, or Fountain
        // would no longer read them as one dialogue block.
        w.add(name);
        w.add(QStringLiteral("(%1)").arg(w.word()));
        w.add(w.sentence());
        w.blank();
        break;
      }
      case 3:
      case 4: {
        const QString name = kNames[w.pick(int(kNames.size()))];
        w.note(name, w.result.characters);
        w.add(name);
        w.add(w.sentence());
        w.blank();
        break;
      }
      case 5:
        w.add(QStringLiteral("/*"));
        w.add(QStringLiteral("An old %1 line.").arg(w.word()));
        w.add(QStringLiteral("*/"));
        w.blank();
        break;
      case 6:
        w.add(QStringLiteral("==="));
        w.blank();
        break;
      default:
        w.add(QStringLiteral("> THE %1 <").arg(w.word().toUpper()));
        w.blank();
        break;
      }
    }
    // Scenes 3, 7, 11 and so on, counted from 0, end with a transition.
    if (scene % 4 == 3) {
      w.add(QStringLiteral("CUT TO:"));
      w.blank();
    }
  }
  // Counts list entries, not line breaks. The last entry is blank, so the joined text ends in a
  // single "\n" and holds one break fewer than this number.
  w.result.lines = int(w.lines.size());
  w.result.text = w.lines.join(QLatin1Char('\n'));
  return w.result;
}

namespace {
// The closing empty line ends the title page, so a body can be appended directly.
const char kWrittenTitlePage[] = "Title:\n"
                                 "    _**NIGHT & DAY**_\n"
                                 "    A Screenplay in Two Parts\n"
                                 "Credit: Written by\n"
                                 "Author: A. Writer\n"
                                 "Source: From a story by B. Teller & C. Scribe\n"
                                 "Draft date: 1.5.2026\n"
                                 "Contact:\n"
                                 "\tA. Writer\n"
                                 "\t12 Mill Rd.\n"
                                 "\tHarbour Town\n"
                                 "\n";
const char kWrittenBody[] = "EXT. ROOFTOP GARDEN - DAY\n"
                            "Tomatoes in rows. A HOSE lies coiled by the door.\n"
                            "\n"
                            "MIRA\n"
                            "\t(in Portuguese, subtitled)\n"
                            "Water them before noon, or they burn.\n"
                            "\n"
                            "@McCALLUM\n"
                            "They never burn.\n"
                            "\n"
                            "/* An old opening we cut.\n"
                            "It ran long. */\n"
                            "\n"
                            "[[Fix the timing of this scene.]]\n"
                            "\n"
                            ".FLASHBACK\n"
                            "\n"
                            "!EVERYTHING GOES QUIET.\n"
                            "\n"
                            "~Sun on the water,\n"
                            "~salt on the sill.\n"
                            "\n"
                            "JUNO\n"
                            "Who sings that?\n"
                            "\n"
                            "TEO ^\n"
                            "Nobody you know.\n"
                            "\n"
                            "> THE GARDEN WAITS <\n"
                            "\n"
                            "= They argue about the song.\n"
                            "\n"
                            "# Part Two\n"
                            "\n"
                            "INT. STAIRWELL - NIGHT\n"
                            "\n"
                            "Footsteps.\n"
                            "\n"
                            ">CUT TO BLACK.\n"
                            "\n"
                            "> THE END <\n";
} // namespace

QString writtenScreenplayFixture() { return QString::fromUtf8(kWrittenTitlePage) + QString::fromUtf8(kWrittenBody); }

QString longWrittenScreenplay(int copies) {
  QString text = QString::fromUtf8(kWrittenTitlePage);
  // The extra break puts a blank line between "> THE END <" and the next copy's scene heading,
  // which Fountain needs to recognise the heading. With copies at 0, the title page is returned
  // alone.
  for (int i = 0; i < copies; ++i) text += QString::fromUtf8(kWrittenBody) + QLatin1Char('\n');
  return text;
}

// The window controllers are made first, since the window, editor and text view are all reached
// through them. These are plain pointers, valid while the project lives.
ScreenplayEditorProject::ScreenplayEditorProject() {
  project.doc->makeWindowControllers();
  window = windowControllerOf(*project.doc)->screenplayEditorWindowController();
  editor = window->screenplayEditorViewController();
  text = editor->textEditorViewController();
  view = text->textView();
  // Set before the first edit, because settle runs pending events without waiting for time to
  // pass.
  text->autosaveDelay = 0;
  editor->updateSelection({project.node(project.film)});
  editor->addScreenplay();
  settle();
}

// Members are destroyed after this body, so the project and its window still exist here.
ScreenplayEditorProject::~ScreenplayEditorProject() { window->window()->hide(); }

void ScreenplayEditorProject::settle() const {
  // Several passes, because handling one event can queue another that a single pass might leave
  // behind.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

vq_sptr<zi_library> ScreenplayEditorProject::library() const {
  const auto library = project.doc->story()->library();
  return library ? library->library() : nullptr;
}

QList<VQScreenplayNodePtr> ScreenplayEditorProject::nodesOfLevel(const QString &level) const {
  QList<VQScreenplayNodePtr> nodes;
  if (editor->root())
    for (const VQScreenplayNodePtr &node : editor->root()->flatten())
      if (node->level() == level) nodes << node;
  return nodes;
}

void ScreenplayEditorProject::placeCaret(int position) const {
  // textCursor returns a copy, so the move takes effect only through setTextCursor.
  QTextCursor cursor = view->textCursor();
  cursor.setPosition(position);
  view->setTextCursor(cursor);
  view->setFocus();
}

void ScreenplayEditorProject::pasteText(const QString &text) const {
  // Replaces whatever the application clipboard held.
  QGuiApplication::clipboard()->setText(text);
  view->paste();
  settle();
}

void ScreenplayEditorProject::addShotTo(const VQScreenplayNodePtr &scene) const {
  // The mode comes first, then the selection that the new shot goes under. Events are settled
  // before the return to text mode, so the shot is in place by then.
  editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
  editor->setSelectedObjects({scene});
  editor->addShot();
  settle();
  editor->switchEditMode(VQScreenplayEditorViewController::TextMode);
}

// The base constructor has already opened an empty screenplay, so the paste fills it. It must
// settle before select, which looks scenes up by title in the converted tree.
ScreenplayStoryProject::ScreenplayStoryProject() {
  QGuiApplication::clipboard()->setText(QStringLiteral("# Act One\n\nINT. A - DAY\n\nAlpha.\n\nINT. B - DAY\n\nBeta.\n\n"
                                                       "INT. C - DAY\n\nGamma.\n\n# Act Two\n\nINT. D - DAY\n\nDelta.\n"));
  view->paste();
  settle();
  editor->setLevelNames({QStringLiteral("Show"), QStringLiteral("Act"), QStringLiteral("Scene"), QStringLiteral("Shot")});
  editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
  select({QStringLiteral("INT. A - DAY")});
  editor->addShot();
  settle();
  editor->switchEditMode(VQScreenplayEditorViewController::TextMode);
  // Clears the selection left on the first scene, so tests start with nothing selected.
  select({});
}

VQScreenplayNodePtr ScreenplayStoryProject::node(const QString &title) const {
  if (title.isEmpty()) return editor->root();
  if (editor->root())
    for (const VQScreenplayNodePtr &n : editor->root()->flatten())
      if (n->title() == title) return n;
  return nullptr;
}

QStringList ScreenplayStoryProject::childTitles(const QString &title) const {
  QStringList titles;
  // An unknown title and a node without children both give an empty list.
  if (const VQScreenplayNodePtr parent = node(title))
    for (const VQScreenplayNodePtr &child : parent->childNodes()) titles << child->title();
  return titles;
}

void ScreenplayStoryProject::select(const QStringList &titles) const {
  QItemSelectionModel *selection = editor->outlineView()->selectionModel();
  // Cleared first because the Select flag below adds to what is already selected. An empty title
  // list therefore just clears.
  selection->clearSelection();
  for (const QString &title : titles)
    selection->select(editor->outlineModel()->indexForNode(node(title).get()),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The editor's own list is set last, so it holds the nodes in the order of titles.
  editor->setSelectedObjects([&] {
    QList<VQScreenplayNodePtr> nodes;
    for (const QString &title : titles) nodes << node(title);
    return nodes;
  }());
}

void ScreenplayStoryProject::undo() const {
  // Undoes one group. Since settle ends the event's group, edits made without settling in between
  // may be undone together.
  project.doc->undoManager()->undo();
  settle();
}
