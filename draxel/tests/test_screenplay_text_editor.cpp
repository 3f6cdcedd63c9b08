// The screenplay text editor: typing rules, styles and highlighting, undo of
// a keystroke together with its styling; and typing in the editor window as a
// writer does: the text reaches the story after a pause (or at once when the
// writer leaves the text), a node typed away and back keeps its shots, undo
// goes by words and pauses in the project's one history, and the window's
// Edit menu acts.

#include "screenplay_test_support.h"

#include "screenplay_editor/VQScreenplayStyles.h"
#include "theme/VQColorAdditions.h"

#include "kit/VQDefaults.h"
#include "screenplay_editor/VQScreenplayDocumentLayout.h"
#include "screenplay_editor/VQScreenplayDocumentSpan.h"
#include "screenplay_editor/VQScreenplayHighlightPass.h"

#include "document/VQDocumentWindows.h"
#include "kit/VQUndoManager.h"
#include "ui/VQSegmentedControl.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Goes through the application's clipboard, so whatever was on it is overwritten. A test that
// checks the clipboard has to set its own text after this call.
void paste(VQScreenplayTextView *view, const QString &text) {
  QGuiApplication::clipboard()->setText(text);
  view->paste();
}

// Compares the whole line, case included, and gives the first match when a line occurs twice. With
// no match the block is invalid and its position() is 0, which is why callers assert isValid() or
// a position above 0.
QTextBlock blockWithText(QTextDocument *doc, const QString &text) {
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
    if (block.text() == text) return block;
  return {};
}

// The highlighter's format at a column of a block.
QTextCharFormat formatAt(const QTextBlock &block, int column) {
  // The highlighter's formats sit on the block's layout, not in the document's own character
  // formats, so they must be read from there. A range is half open: start 5 and length 3 cover
  // columns 5 to 7. A column outside the ranges gets a default format, which is neither bold,
  // italic nor underlined.
  for (const QTextLayout::FormatRange &range : block.layout()->formats())
    if (column >= range.start && column < range.start + range.length) return range.format;
  return {};
}

// The tests recognise dimmed text by its colour alone, so this holds for marks, notes and page
// breaks alike.
bool isComment(const QTextCharFormat &format) {
  return format.foreground().color() == VQAdditionsQuestionable::VQScreenPlayCommentColor();
}
} // namespace

TEST(ScreenplayTextEditorTyping, AHeadingIsUpperCasedReturnLeavesABlankLineAndParenthesesPair) {
  ScreenplayEditorProject p;
  p.placeCaret(int(p.view->rawText().size()));
  // The keys are lower case on purpose: the capitals expected below can come only from the editor.
  QTest::keyClicks(p.view, "int. house - day");
  EXPECT_TRUE(p.view->rawText().endsWith("INT. HOUSE - DAY")) << p.view->rawText().toStdString();
  QTest::keyClick(p.view, Qt::Key_Return);
  // A blank line stays between the heading and the caret.
  EXPECT_TRUE(p.view->rawText().endsWith("INT. HOUSE - DAY\n\n"));
  // The caret stands after both line breaks, so the next words start a paragraph of their own,
  // with the blank line kept above them.
  EXPECT_EQ(p.view->textCursor().position(), p.view->rawText().size());
  QTest::keyClicks(p.view, "Maria waits");
  // After an action line Return adds one line break, where after the heading it added two.
  QTest::keyClick(p.view, Qt::Key_Return);
  EXPECT_TRUE(p.view->rawText().endsWith("INT. HOUSE - DAY\n\nMaria waits\n"));
  // "(" pairs, ")" before ")" steps over it, ")" at the end is typed.
  QTest::keyClicks(p.view, "(beat)");
  // Typing "(" already put a ")" after the caret. Had the typed ")" been inserted and not stepped
  // over, the text would end in "(beat))".
  EXPECT_TRUE(p.view->rawText().endsWith("Maria waits\n(beat)")) << p.view->rawText().toStdString();
  p.placeCaret(int(p.view->rawText().size()));
  // The arguments are a position, the number of characters to replace and the new text, so a
  // length of 0 inserts. No ")" follows the end of the text, so there is nothing to step over and
  // the mark goes in.
  p.view->replaceText(int(p.view->rawText().size()), 0, ")");
  EXPECT_TRUE(p.view->rawText().endsWith("(beat))"));
  // Line breaks of every platform arrive as "\n".
  p.view->replaceText(int(p.view->rawText().size()), 0, QStringLiteral("a\r\nb\rc") + QChar(0x2028) + "d");
  EXPECT_TRUE(p.view->rawText().endsWith("a\nb\nc\nd"));
}

TEST(ScreenplayTextEditorTyping, WithoutARootTheTextIsReadOnly) {
  ScreenplayEditorProject p;
  // An invalid QVariant takes the root away. The text is read after this, so the comparison holds
  // whatever the editor shows without a root.
  p.editor->setRepresentedObject(QVariant());
  const QString before = p.view->rawText();
  p.placeCaret(0);
  QTest::keyClicks(p.view, "abc");
  QTest::keyClick(p.view, Qt::Key_Backspace);
  EXPECT_EQ(p.view->rawText(), before);
}

TEST(ScreenplayTextEditorTyping, NamesCompleteWithoutRegardToCaseOrAccents) {
  ScreenplayEditorProject p;
  paste(p.view, "INT. CAFÉ - DAY\n\nJOSÉ\nHello.\n\nRENÉE\nHi.\n");
  p.settle();
  // The completion is the name as the screenplay spells it, with its capitals and accent, not the
  // letters that were typed.
  EXPECT_EQ(p.text->completionsForPartialWord("jose"), QStringList{"JOSÉ"});
  EXPECT_EQ(p.text->completionsForPartialWord("RENE"), QStringList{"RENÉE"});
  // This word comes from the scene heading, so places are offered as well as the names of
  // characters.
  EXPECT_EQ(p.text->completionsForPartialWord("caf"), QStringList{"CAFÉ"});
  EXPECT_TRUE(p.text->completionsForPartialWord("zz").isEmpty());
}

TEST(ScreenplayTextEditorTyping, CompletionKeysChooseFromTheList) {
  ScreenplayEditorProject p;
  // Two names begin with "jo", so the list has a second row for the Down key to reach; "caf" has
  // its match in the heading.
  p.pasteText(QStringLiteral("INT. CAFÉ - DAY\n\nJOSÉ\nHello.\n\nJOANNA\nHi.\n\n"));
  QWidget *window = p.view->window();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // A real click at the end of the text, then keys to whatever has the focus.
  p.view->moveCursor(QTextCursor::End);
  // The keys below go to the focus widget and not to the view directly, so the view must first
  // gain the focus as it would under a writer's hand.
  QTest::mouseClick(p.view->viewport(), Qt::LeftButton, {}, p.view->cursorRect().center());
  QApplication::processEvents();
  QWidget *focus = QApplication::focusWidget();
  ASSERT_EQ(focus, p.view);
  // Whatever the loop types lies beyond this length, so its words can be checked apart from the
  // pasted text.
  const QString before = p.view->rawText();

  // The keys are an Escape that opens the list and then the key under test: Return and Tab take a
  // completion, while a second Escape closes the list and leaves the word alone.
  struct Case {
    const char *typed;
    std::vector<Qt::Key> keys;
    QStringList accepted; // what the word may become; empty: it stays as typed
  };
  const Case cases[] = {
      {"jo", {Qt::Key_Escape, Qt::Key_Return}, {"JOSÉ", "JOANNA"}},
      {"caf", {Qt::Key_Escape, Qt::Key_Tab}, {"CAFÉ"}},
      {"jo", {Qt::Key_Escape, Qt::Key_Escape}, {}},
  };
  for (const Case &c : cases) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // The first Escape opens the list; the last key finds it open.
      EXPECT_EQ(p.view->isCompleting(), i > 0) << c.typed;
      QTest::keyClick(QApplication::focusWidget(), c.keys[i]);
    }
    EXPECT_FALSE(p.view->isCompleting()) << c.typed;
    // The piece after the last space is this case's word. After the second case the tail may be
    // "JOSÉ CAFÉ", which gives "CAFÉ". This relies on the space typed at the end of the loop body.
    const QString word = p.view->rawText().mid(before.size()).section(QLatin1Char(' '), -1);
    if (c.accepted.isEmpty()) {
      EXPECT_EQ(word, QString::fromUtf8(c.typed));
    } else {
      // Either name will do for "jo": the test does not fix the order of the list.
      EXPECT_TRUE(c.accepted.contains(word)) << word.toStdString();
    }
    // Neither a line break nor a tab reached the text.
    EXPECT_FALSE(p.view->rawText().mid(before.size()).contains(QRegularExpression(QStringLiteral("[\n\t]"))));
    // The space ends the word, so the next case begins a new one and the list must be closed when
    // its first key comes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  }

  // Down moves in the list, and Return takes the word shown there.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("jo"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(p.view->isCompleting());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  // The row's text is read while the list is open, because Return closes the list and the word it
  // inserts is compared with this one.
  const QString second = p.view->completionPopup()->currentIndex().data().toString();
  // One Down leads to row 1, so the list opened with row 0 as the current one.
  EXPECT_EQ(p.view->completionPopup()->currentIndex().row(), 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(p.view->rawText().endsWith(second)) << p.view->rawText().toStdString();

  // Where the window system sends keys while the list is open, to the list itself, they choose alike.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("caf"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(p.view->isCompleting());
  // The key goes to the popup itself here, not to the focus widget as in the cases above.
  QTest::keyClick(p.view->completionPopup(), Qt::Key_Tab);
  EXPECT_FALSE(p.view->isCompleting());
  // The leading space matters: it shows that the completion replaced the typed letters. A
  // completion added after them would end in "cafCAFÉ" and fail.
  EXPECT_TRUE(p.view->rawText().endsWith(QStringLiteral(" CAFÉ"))) << p.view->rawText().toStdString();
}

TEST(ScreenplayTextEditorLayout, AKeystrokeLaysOutOnlyTheBlocksItTouches) {
  ScreenplayEditorProject p;
  p.pasteText(longWrittenScreenplay(40));
  // The counter of laid out blocks belongs to this layout class, so the test stops here if the
  // document uses another one.
  auto *layout = qobject_cast<VQScreenplayDocumentLayout *>(p.view->document()->documentLayout());
  ASSERT_TRUE(layout);
  const QTextBlock middle = blockWithText(p.view->document(), QStringLiteral("Nobody you know."));
  ASSERT_TRUE(middle.isValid());
  const int at = middle.position();
  // Remembers the top of the second block after the edited one, to be compared once a line has
  // been added above it.
  const double below = layout->blockBoundingRect(middle.next().next()).top();
  for (const Qt::Key key : {Qt::Key_X, Qt::Key_Return}) {
    // Both keys act at the same column. X makes "Nobodyx you know."; the caret then goes back
    // before the x, and Return splits the line into "Nobody" and "x you know.".
    p.placeCaret(at + 6);
    // Reset after the caret is placed, so the count holds the work of the key alone.
    layout->laidOutBlocks = 0;
    QTest::keyClick(p.view, key);
    // The edited block, a new one after a line break, and what the restyling of its lines touches.
    EXPECT_LE(layout->laidOutBlocks, 8) << int(key);
  }
  // The blocks after the edit moved down by the new line's height, without being laid out again.
  const QTextBlock moved = p.view->document()->findBlock(at);
  ASSERT_TRUE(moved.isValid());
  EXPECT_EQ(moved.next().text(), QStringLiteral("x you know."));
  // The split added one block, so what was the second block after the edit is now the third. Its
  // top must lie lower than before.
  EXPECT_GT(layout->blockBoundingRect(moved.next().next().next()).top(), below);
  // The document's height has to agree with the bottom of its last block. A layout that moved the
  // blocks but kept the old total, or the reverse, would fail here.
  EXPECT_EQ(layout->documentSize().height(), layout->blockBoundingRect(p.view->document()->lastBlock()).bottom());
  // A click lands where the text is drawn.
  const QRectF box = layout->blockBoundingRect(moved);
  // A line's y is relative to its block, so the block's top is added to reach document
  // coordinates. A point one unit into the first line must give the block's first position.
  const QTextLine line = moved.layout()->lineAt(0);
  EXPECT_EQ(layout->hitTest(QPointF(line.x() + 1, box.top() + line.y() + line.height() / 2), Qt::FuzzyHit),
            moved.position());
}

TEST(ScreenplayTextEditorStyles, LinesTakeTheLookOfTheirElement) {
  ScreenplayEditorProject p;
  // With the known names cleared, the lines get their look from how they are written and not from
  // a name the editor already holds.
  p.text->allCharacters.clear();
  paste(p.view, "INT. HALL - NIGHT\n\nA ***big*** and **bold** and _under_ [[note]] door.\n\nMARGOT\n(softly)\nCome in.\n\n"
                "> THE END <\n\n===\n\n.flashback\n\nCUT TO:\n\n");
  QTextDocument *doc = p.view->document();
  using namespace VQScreenplayParagraphStyles;
  // The expected margins are taken from the paragraph styles themselves, so a changed indent needs
  // no change here; what is tested is which style a line receives.
  struct Case {
    QString line;
    double margin;
  } margins[] = {{"INT. HALL - NIGHT", sceneHeaderParagraphStyle().headIndent},
                 {"MARGOT", characterParagraphStyle().headIndent},
                 {"(softly)", parentheticalParagraphStyle().headIndent},
                 {"Come in.", dialogueParagraphStyle().headIndent},
                 {"CUT TO:", transitionParagraphStyle().headIndent}};
  for (const Case &c : margins) {
    const QTextBlock block = blockWithText(doc, c.line);
    ASSERT_TRUE(block.isValid()) << c.line.toStdString();
    EXPECT_DOUBLE_EQ(block.blockFormat().leftMargin(), c.margin) << c.line.toStdString();
  }
  // The style's tail indent has the opposite sign to Qt's right margin, hence the minus.
  EXPECT_DOUBLE_EQ(blockWithText(doc, "Come in.").blockFormat().rightMargin(), -dialogueParagraphStyle().tailIndent);
  // The mask drops the vertical alignment bits, so that only the horizontal part is compared.
  EXPECT_EQ(blockWithText(doc, "> THE END <").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  // A forced heading is upper case, its dot dimmed.
  const QTextBlock forced = blockWithText(doc, ".FLASHBACK");
  ASSERT_TRUE(forced.isValid());
  // Column 0 is the dot that forces the heading, and column 1 is the first letter of its text.
  EXPECT_TRUE(isComment(formatAt(forced, 0)));
  EXPECT_FALSE(isComment(formatAt(forced, 1)));

  const QTextBlock action = blockWithText(doc, "A ***big*** and **bold** and _under_ [[note]] door.");
  ASSERT_TRUE(action.isValid());
  const QString text = action.text();
  // Each row names a piece of the line, and the format is read at that piece's first character. In
  // "A ***big***" the row "big" reads column 5, a bold italic letter, and "***big" reads column 2,
  // a dimmed asterisk. An underscore is both dimmed and underlined, while asterisks take no style
  // from the words they enclose.
  struct Mark {
    const char *at;
    bool bold, italic, underline, comment;
  } marks[] = {{"big", true, true, false, false},   {"***big", false, false, false, true},
               {"bold", true, false, false, false}, {"**bold", false, false, false, true},
               {"under", false, false, true, false}, {"_under", false, false, true, true},
               {"note", false, false, false, true}, {"door", false, false, false, false}};
  for (const Mark &m : marks) {
    const QTextCharFormat format = formatAt(action, int(text.indexOf(QLatin1String(m.at))));
    EXPECT_EQ(format.fontWeight() == QFont::Bold, m.bold) << m.at;
    EXPECT_EQ(format.fontItalic(), m.italic) << m.at;
    EXPECT_EQ(format.fontUnderline(), m.underline) << m.at;
    EXPECT_EQ(isComment(format), m.comment) << m.at;
  }
  EXPECT_TRUE(isComment(formatAt(blockWithText(doc, "==="), 0)));
}

// The cases lie on both sides of the limits: three and eight marks are dimmed, two and nine are
// not. Both "=" and "-" count as marks.
TEST(ScreenplayTextEditorStyles, PageBreaksAreThreeToEightMarks) {
  const struct {
    const char *line;
    bool comment;
  } cases[] = {{"===", true}, {"--------", true}, {"==", false}, {"=========", false}};
  for (const auto &c : cases) {
    const QString text = QStringLiteral("INT. A - DAY\n\n%1\n\n").arg(QLatin1String(c.line));
    // Runs the highlighting pass directly on a string, from its start over its full length, with
    // no editor or document involved.
    const VQScreenplayHighlight pass = VQScreenplayHighlightPass(text, 0, int(text.size()), {}, 0);
    const int at = int(text.indexOf(QLatin1String(c.line)));
    bool comment = false;
    // A line counts as dimmed when a comment overlay covers its first mark. The overlay's end is
    // exclusive, hence the strict comparison.
    for (const VQScreenplayOverlay &overlay : pass.overlays)
      comment = comment || (overlay.kind == VQScreenplayOverlay::Comment && overlay.start <= at &&
                            overlay.start + overlay.length > at);
    EXPECT_EQ(comment, c.comment) << c.line;
  }
}

TEST(ScreenplayTextEditorStyles, AKnownNameOnItsOwnIsACueAndHeadingOptionsFollowThePreferences) {
  ScreenplayEditorProject p;
  paste(p.view, "INT. ROOM - DAY\n\nOTTO\nHello.\n\n");
  p.settle();
  // The name is not in the pasted text and is not written in capitals, so the cue's margin
  // expected below rests on this entry.
  p.text->allCharacters.insert("Nobody Special");
  p.view->replaceText(int(p.view->rawText().size()), 0, "Nobody Special\n\n");
  EXPECT_DOUBLE_EQ(blockWithText(p.view->document(), "Nobody Special").blockFormat().leftMargin(),
                   VQScreenplayParagraphStyles::characterParagraphStyle().headIndent);

  // The two options are set to opposite values and swapped further down, so an editor that mixed
  // them up, or ignored one, would fail. New values reach the heading through reloadPreferences().
  VQDefaults::standard().setBool("sceneHeadersBold", true);
  VQDefaults::standard().setBool("sceneHeadersUnderlined", false);
  p.text->reloadPreferences();
  QTextCharFormat heading = formatAt(blockWithText(p.view->document(), "INT. ROOM - DAY"), 0);
  EXPECT_EQ(heading.fontWeight(), QFont::Bold);
  EXPECT_FALSE(heading.fontUnderline());
  VQDefaults::standard().setBool("sceneHeadersBold", false);
  VQDefaults::standard().setBool("sceneHeadersUnderlined", true);
  p.text->reloadPreferences();
  // The format read earlier is a copy, so it must be fetched again after the reload.
  heading = formatAt(blockWithText(p.view->document(), "INT. ROOM - DAY"), 0);
  EXPECT_NE(heading.fontWeight(), QFont::Bold);
  EXPECT_TRUE(heading.fontUnderline());
}

TEST(ScreenplayTextEditorStyles, AKeystrokeRestylesOnlyFromItsHeadingToTheNext) {
  ScreenplayEditorProject p;
  const SeededScreenplay script = writeSeededScreenplay(7, 6, 20);
  paste(p.view, script.text);
  p.settle();
  const QString text = p.view->rawText();
  // Headings may repeat: each is looked for after the one before.
  QList<int> at{0};
  // The search includes the line breaks on both sides, so a heading's words inside a longer line
  // do not match; the 1 added skips the leading break and gives the heading's first character. The
  // list starts with a 0, so at[3] is the third heading. A heading not found gives -1 + 1 = 0,
  // which the assertions on the third and fourth would catch.
  for (const QString &heading : script.headings) at << int(text.indexOf("\n" + heading + "\n", at.last())) + 1;
  const int third = at[3], fourth = at[4];
  ASSERT_GT(third, 0);
  ASSERT_GT(fourth, third);
  // Counts the line breaks from the third heading up to the fourth, so the third heading's own
  // line is included and the fourth's is not.
  const int linesOfScene = int(text.mid(third, fourth - third).count(QLatin1Char('\n')));
  // Finds the end of the first line below the heading. The heading's size leads to its line break,
  // and 2 more pass that break and the one of the blank line, so the search starts inside the
  // text. The index is 2 because this list, unlike the positions, has no leading 0.
  const int lineEnd = int(text.indexOf(QLatin1Char('\n'), third + int(script.headings[2].size()) + 2));
  p.text->resetRehighlightedBlockCount();
  p.text->highlightedLines = 0;
  p.placeCaret(lineEnd);
  QTest::keyClick(p.view, Qt::Key_X);
  // The pass must cover exactly the scene's lines, while the blocks actually highlighted again may
  // be fewer.
  EXPECT_EQ(p.text->highlightedLines, linesOfScene);
  EXPECT_LE(p.text->rehighlightedBlockCount(), linesOfScene);
}

TEST(ScreenplayTextEditorUndo, OneUndoTakesBackALetterWithItsUpperCasing) {
  ScreenplayEditorProject p;
  paste(p.view, "Action first.\n\n");
  p.settle();
  p.placeCaret(int(p.view->rawText().size()));
  // Holds the text before the first key and after each one, which makes it the list of what a
  // writer could have seen. If a letter and its upper-casing were separate steps, one undo could
  // leave "EXT. DOCK - DAWn", which is not in the list.
  QStringList seen{p.view->rawText()};
  for (QChar c : QStringLiteral("ext. dock - dawn")) {
    QTest::keyClick(p.view, c.toLatin1());
    seen << p.view->rawText();
  }
  ASSERT_TRUE(seen.last().endsWith("EXT. DOCK - DAWN"));
  QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
  const QString undone = p.view->rawText();
  EXPECT_NE(undone, seen.last());
  // Whatever the step took back, the text is one the user saw.
  EXPECT_TRUE(seen.contains(undone)) << undone.toStdString();
}

TEST(ScreenplayTextEditorStyles, TheKeystrokeSpanReadFromLinesMatchesTheWholeTexts) {
  // The texts cover a title page before the first heading, a heading on the very first line, a
  // forced and a lower-case heading, a last heading with no line break after it, a text of nothing
  // but line breaks, and the empty text.
  const QString texts[] = {
      "Title: T\n\nINT. A - DAY\n\nAlpha.\n\nEXT. B - NIGHT\n\nBOB\nHi.\n\nINT. C - DAY\n\nEnd.",
      "INT. FIRST LINE - DAY\nno break before it\n\n.FORCED\n\nint. lower - day\n\nINT. LAST - DAY",
      "\n\n\n",
      "",
  };
  for (const QString &text : texts) {
    QTextDocument document;
    // Each "\n" becomes one block boundary that takes one position, so an offset in the string is
    // also a position in the document.
    document.setPlainText(text);
    // The end of the text is included, because a caret can stand there. The empty text is
    // therefore still checked once, at 0 with length 0.
    for (int location = 0; location <= text.size(); ++location)
      for (int length : {0, 1, 7}) {
        if (location + length > text.size()) continue;
        // The reader that walks the document's blocks must give the same span as the one that is
        // handed the whole string, for every place and length tried.
        EXPECT_EQ(VQScreenplayDocumentRehighlightSpan(document, location, length),
                  VQScreenplayRehighlightSpan(text, location, length))
            << text.toStdString() << " at " << location << "+" << length;
        // The document reader takes a start and an end, while mid() takes a start and a length.
        EXPECT_EQ(VQScreenplayDocumentText(document, location, location + length), text.mid(location, length));
      }
  }
}

TEST(ScreenplayTextEditorLayout, AKeystrokeLaysOutItsLinesOnceWithTheirStyles) {
  ScreenplayEditorProject p;
  p.pasteText(longWrittenScreenplay(40));
  auto *layout = qobject_cast<VQScreenplayDocumentLayout *>(p.view->document()->documentLayout());
  ASSERT_TRUE(layout);
  const int at = blockWithText(p.view->document(), QStringLiteral("Nobody you know.")).position();
  // A line that was not found would give position 0, so this also checks the lookup.
  ASSERT_GT(at, 0);
  p.placeCaret(at + 6);
  // The edited line and the one after it (where a line break would put new text), each once.
  struct Step {
    const char *name;
    std::function<void()> press;
    int blocks;
  } steps[] = {
      {"letter", [&] { QTest::keyClick(p.view, Qt::Key_X); }, 2},
      {"backspace", [&] { QTest::keyClick(p.view, Qt::Key_Backspace); }, 2},
      {"line break", [&] { QTest::keyClick(p.view, Qt::Key_Return); }, 3},
      // Undo takes back the line break, and the story follows at once.
      {"undo", [&] { QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier); }, 4},
  };
  for (const Step &step : steps) {
    // What the pause sends to the story is laid out before the next key.
    p.settle();
    // Reset after the pause's work is done, so that layout caused by the story is not charged to
    // the next key.
    layout->laidOutBlocks = 0;
    step.press();
    EXPECT_LE(layout->laidOutBlocks, step.blocks) << step.name;
  }
  // What was laid out is what is drawn: the styled line's box holds its lines.
  const QTextBlock edited = p.view->document()->findBlock(at);
  EXPECT_EQ(edited.text(), QStringLiteral("Nobody you know."));
  const QTextLine line = edited.layout()->lineAt(0);
  ASSERT_TRUE(line.isValid());
  // The drawn line must fit within its block's height. A block measured before its styles were
  // applied could end up with a box that does not hold its text.
  EXPECT_LE(line.y() + line.height(), layout->blockBoundingRect(edited).height());
  EXPECT_EQ(layout->documentSize().height(), layout->blockBoundingRect(p.view->document()->lastBlock()).bottom());
}

TEST(ScreenplayTextEditorStyles, AHeadingMadeOrUnmadeByTypingMovesTheSpansAfterIt) {
  ScreenplayEditorProject p;
  paste(p.view, "INT. A - DAY\n\nOne.\n\nlater\n\nTwo.\n\n");
  p.settle();
  QTextDocument *doc = p.view->document();
  // The span the editor finds from its blocks is the one the whole text gives.
  auto expectSpanOfTwo = [&](int start) {
    // The block is looked up at each call, because typing a heading above "Two." shifts its
    // position.
    const int two = blockWithText(doc, QStringLiteral("Two.")).position();
    ASSERT_GT(two, 0);
    EXPECT_EQ(VQScreenplayDocumentRehighlightSpan(*doc, two, 0), VQScreenplayRehighlightSpan(p.view->rawText(), two, 0));
    // Comparing the two functions would not notice if both were wrong in the same way, so the
    // start of the span is also checked against a known value.
    EXPECT_EQ(VQScreenplayDocumentRehighlightSpan(*doc, two, 0).first, start);
  };
  // "later" is still plain text, so the scene around "Two." reaches back to the first heading at
  // 0.
  expectSpanOfTwo(0);
  p.placeCaret(blockWithText(doc, QStringLiteral("later")).position());
  // The prefix turns the line into a heading, which is upper-cased as a whole. From then on the
  // span around "Two." starts at this line and not at 0.
  QTest::keyClicks(p.view, QStringLiteral("int. "));
  const QTextBlock heading = blockWithText(doc, QStringLiteral("INT. LATER"));
  ASSERT_TRUE(heading.isValid()) << p.view->rawText().toStdString();
  expectSpanOfTwo(heading.position());
  // The word typed goes with one undo.
  QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(blockWithText(doc, QStringLiteral("later")).isValid()) << p.view->rawText().toStdString();
  // With the heading gone, the span reaches back to the first heading again.
  expectSpanOfTwo(0);
}

namespace {
const QString kTypingSceneA = QStringLiteral("INT. A - DAY"), kTypingSceneB = QStringLiteral("INT. B - DAY");

// Uses EXPECT because a function that returns a value cannot contain googletest's ASSERT macros.
QWidget *typingShown(QWidget *window) {
  window->show();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  QApplication::setActiveWindow(window);
  return window;
}

// A real click in the text: at the end of the line holding text (or at its
// start), then the keys go to whatever has the focus.
void typingClickInLine(const ScreenplayEditorProject &p, const QString &line, bool atEnd = true) {
  const QTextBlock block = [&] {
    for (QTextBlock b = p.view->document()->begin(); b.isValid(); b = b.next())
      if (b.text() == line) return b;
    return QTextBlock();
  }();
  // A failed assertion leaves this helper but not the test that called it.
  ASSERT_TRUE(block.isValid()) << line.toStdString();
  // Without a window manager a closed menu leaves no window active.
  QApplication::setActiveWindow(p.view->window());
  // The caret is moved and scrolled to first and the rectangle measured afterwards: cursorRect()
  // is in viewport coordinates, so a later scroll would make the click miss the line.
  QTextCursor cursor(block);
  p.view->ensureCursorVisible();
  p.view->setTextCursor(cursor);
  p.view->ensureCursorVisible();
  const QRect rect = p.view->cursorRect(cursor);
  // A click near the viewport's right edge falls beyond a short line's text and lands at its end;
  // one at x = 1 lands at its start. The caret's rectangle is that of the block's first row, so a
  // line wrapped over several rows would not give its end.
  const QPoint at = atEnd ? QPoint(p.view->viewport()->width() - 4, rect.center().y()) : QPoint(1, rect.center().y());
  QTest::mouseClick(p.view->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), p.view);
  // A block's length includes its separator, hence the 1 taken off: "Beta." has length 6 and its
  // end is 5 after its start.
  ASSERT_EQ(p.view->textCursor().position(), atEnd ? block.position() + block.length() - 1 : block.position());
}

// Takes no view: the keys go to the focus widget, so a click in the text or a command that moves
// the focus has to come first.
void typingKeys(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }

void typingUndoKey() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier); }

// Opens a menu of the bar with a click and clicks its item of that title.
bool typingClickMenuItem(QMenuBar *bar, const QString &menuTitle, const QString &itemTitle) {
  // The title is compared without its "&" mnemonic marks, so "&Edit" is found as "Edit". text()
  // returns a copy, and the action keeps its marks.
  QAction *menuAction = nullptr;
  for (QAction *action : bar->actions())
    if (action->text().remove(QLatin1Char('&')) == menuTitle) menuAction = action;
  if (!menuAction) return false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  // Checks that the popup that opened is the menu asked for, so an item of the same name in
  // another menu is not clicked.
  if (!menu || menu != menuAction->menu()) return false;
  // An item matches by the beginning of its text, which leaves room for words after it, and must
  // be enabled. A disabled item counts as not found, so a true result also tells the caller that
  // the command was available.
  for (QAction *item : menu->actions())
    if (item->text().startsWith(itemTitle) && item->isEnabled()) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      QApplication::processEvents();
      QApplication::setActiveWindow(bar->window());
      return true;
    }
  // The menu is closed before giving up; left open, it would take the clicks that follow.
  menu->close();
  return false;
}

QMenuBar *typingEditorMenuBar(const ScreenplayEditorProject &p) { return p.window->window()->findChild<QMenuBar *>(); }

// The installed story's text of a scene, as the library holds it.
QString typingStoryText(const ScreenplayStoryProject &p, const QString &title) {
  const VQScreenplayNodePtr node = p.node(title);
  // A missing scene gives an empty text, so a check that some words are absent also passes when
  // the whole scene is gone.
  return node ? node->text() : QString();
}

// Looks at the scene's direct children and leaves out those that are not shots. A null scene gives
// an empty list.
QStringList typingShotTitles(const VQScreenplayNodePtr &scene) {
  QStringList titles;
  if (scene)
    for (const VQScreenplayNodePtr &child : scene->childNodes())
      if (child->isShot()) titles << child->title();
  return titles;
}

void typingClickSegment(VQSegmentedControl *control, int segment) {
  // Segments count from 0. The click goes to the middle of the segment's span, and at() throws if
  // the control has no such segment.
  const VQSegmentedControl::Span span = control->segmentSpans().at(size_t(segment));
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(int(span.x + span.width / 2), control->height() / 2));
}
} // namespace

TEST(ScreenplayTypingReachesTheStory, AfterAPauseNotAtEachKeystroke) {
  ScreenplayStoryProject p;
  p.text->autosaveDelay = 0.3;
  typingShown(p.window->window());
  typingClickInLine(p, QStringLiteral("Beta."));
  typingKeys(QStringLiteral(" Fog rolls in"));
  // Typed, not yet paused: the story still holds the text from before.
  EXPECT_TRUE(p.text->hasPendingConversion());
  EXPECT_FALSE(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Fog")));
  // Polls while the event loop runs, which the timed conversion needs in order to happen.
  QTRY_VERIFY(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Beta. Fog rolls in")));
  // The words must not come back from the story as a second copy in the text.
  EXPECT_EQ(p.view->rawText().count(QStringLiteral("Fog rolls in")), 1);
}

TEST(ScreenplayTypingReachesTheStory, AtOnceWhenTheWriterLeavesTheText) {
  QTemporaryDir dir;
  struct Case {
    const char *name;
    std::function<void(ScreenplayStoryProject &)> leave;
  } cases[] = {
      {"shots mode", [](ScreenplayStoryProject &p) { typingClickSegment(p.editor->editModeControl(), 1); }},
      {"save", [&](ScreenplayStoryProject &p) { EXPECT_TRUE(p.project.doc->saveTo(dir.filePath("typed.vqproj"))); }},
      {"export",
       [&](ScreenplayStoryProject &p) {
         // The answer is prepared before the menu is clicked, because the export asks for its file
         // during that click.
         p.presenter.presenter.answerSavePanel(dir.filePath("typed.fountain"));
         EXPECT_TRUE(typingClickMenuItem(typingEditorMenuBar(p), QStringLiteral("File"), QStringLiteral("Export")));
       }},
      {"window close", [](ScreenplayStoryProject &p) { p.window->window()->close(); }},
  };
  for (const Case &c : cases) {
    // Each case gets a project of its own, since closing the window or switching the mode would
    // change the start of the next one.
    ScreenplayStoryProject p;
    // A pause longer than any test: only leaving the text converts it.
    p.text->autosaveDelay = 600;
    typingShown(p.window->window());
    typingClickInLine(p, QStringLiteral("Beta."));
    typingKeys(QStringLiteral(" Zed"));
    // Makes sure the story does not have the words yet; otherwise the check after leaving would
    // prove nothing.
    ASSERT_FALSE(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Zed"))) << c.name;
    c.leave(p);
    EXPECT_TRUE(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Beta. Zed"))) << c.name;
    EXPECT_FALSE(p.text->hasPendingConversion()) << c.name;
  }
}

TEST(ScreenplayTypingKeepsNodes, ABoneyardOpenedAndClosedAgainKeepsTheShot) {
  ScreenplayEditorProject p;
  p.pasteText(QStringLiteral("Fog over the quarry.\n\n# Act One\n\nINT. A - DAY\n\nAlpha.\n\n# Act Two\n\n"
                             "INT. D - DAY\n\nDelta.\n"));
  // Looks the scene up afresh at each call, because it leaves the story and returns during the
  // test. The result is null while it is gone.
  const auto scene = [&] {
    for (const VQScreenplayNodePtr &node : p.nodesOfLevel(QStringLiteral("Scene")))
      if (node->title() == kTypingSceneA) return node;
    return VQScreenplayNodePtr();
  };
  ASSERT_TRUE(scene());
  p.addShotTo(scene());
  // Keeps hold of the node itself, so that the one found at the end can be compared with it.
  const VQScreenplayNodePtr before = scene();
  const QStringList shots = typingShotTitles(before);
  ASSERT_EQ(shots.size(), 1);
  p.text->autosaveDelay = 0.2;
  typingShown(p.window->window());

  // "/*" opens a boneyard that runs to the end: the acts and scenes leave the story.
  typingClickInLine(p, QStringLiteral("Fog over the quarry."), false);
  typingKeys(QStringLiteral("/*"));
  QTRY_VERIFY(!scene());
  // Closed on the same line, the story is as it was, shot and all.
  typingClickInLine(p, QStringLiteral("/*Fog over the quarry."));
  typingKeys(QStringLiteral("*/"));
  QTRY_VERIFY(scene());
  // Compares the nodes and not their titles: a new scene with the same heading would fail.
  EXPECT_EQ(scene(), before);
  EXPECT_EQ(typingShotTitles(scene()), shots);
  EXPECT_EQ(p.nodesOfLevel(QStringLiteral("Story Group")).size(), 2);
  // The library agrees: the scene's story node lists its shot again.
  const vq_sptr<zi_storynode> stored = p.library()->_node(scene()->storyNode()->_node_id());
  ASSERT_TRUE(stored);
  // A story node may have no child list at all, which counts as 0 here.
  EXPECT_EQ(stored->_children() ? stored->_children()->_count() : 0u, 1u);
}

TEST(ScreenplayTypingKeepsNodes, ASceneDeletedGoesInOneStepAndComesBackWithOneUndo) {
  ScreenplayStoryProject p;
  p.text->autosaveDelay = 0.2;
  typingShown(p.window->window());
  const VQScreenplayNodePtr sceneA = p.node(kTypingSceneA);
  ASSERT_EQ(typingShotTitles(sceneA).size(), 1);
  // Select from the heading of A to the heading of B with the mouse, and delete it.
  typingClickInLine(p, kTypingSceneA, false);
  const QTextBlock b = [&] {
    for (QTextBlock block = p.view->document()->begin(); block.isValid(); block = block.next())
      if (block.text() == kTypingSceneB) return block;
    return QTextBlock();
  }();
  // The caret stands at the start of A's heading, and the Shift click extends the selection to the
  // start of B's. A goes entirely, with its line breaks, and B's heading stays whole.
  QTest::mouseClick(p.view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    QPoint(1, p.view->cursorRect(QTextCursor(b)).center().y()));
  ASSERT_TRUE(p.view->textCursor().hasSelection());
  const int steps = p.project.doc->undoManager()->undoCount();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  QTRY_VERIFY(!p.node(kTypingSceneA));
  EXPECT_EQ(p.childTitles(QStringLiteral("Act One")), (QStringList{kTypingSceneB, QStringLiteral("INT. C - DAY")}));
  // Deleting the text and removing the scene from the story must together add a single step, or
  // one undo could not bring back both.
  EXPECT_EQ(p.project.doc->undoManager()->undoCount(), steps + 1);

  typingUndoKey();
  // Undo returns the very node that was removed, with its shot, at its old place as the first
  // scene of the act. These checks do not wait, so the story has to follow the undo at once.
  EXPECT_EQ(p.node(kTypingSceneA), sceneA);
  EXPECT_EQ(typingShotTitles(p.node(kTypingSceneA)).size(), 1);
  EXPECT_EQ(p.childTitles(QStringLiteral("Act One")).first(), kTypingSceneA);
}

TEST(ScreenplayTypingUndo, UndoTakesBackAWordOrWhatWasTypedSinceAPause) {
  ScreenplayStoryProject p;
  p.text->autosaveDelay = 0.2;
  typingShown(p.window->window());
  typingClickInLine(p, QStringLiteral("Beta."));
  typingKeys(QStringLiteral(" - later on"));
  ASSERT_TRUE(p.view->rawText().contains(QStringLiteral("Beta. - later on\n"))) << p.view->rawText().toStdString();
  // A step holds a word together with the space typed after it. Of " - later on" the first undo
  // takes "on" and the second takes "later ", which leaves " - ".
  typingUndoKey();
  EXPECT_TRUE(p.view->rawText().contains(QStringLiteral("Beta. - later \n"))) << p.view->rawText().toStdString();
  typingUndoKey();
  EXPECT_TRUE(p.view->rawText().contains(QStringLiteral("Beta. - \n")));
  QTRY_VERIFY(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Beta. - \n")));

  // A pause inside a word ends the step too.
  typingKeys(QStringLiteral("fog"));
  // Waiting for the story to receive "fog" is what makes the pause; the letters typed next begin a
  // new step.
  QTRY_VERIFY(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Beta. - fog\n")));
  typingKeys(QStringLiteral("gy"));
  typingUndoKey();
  EXPECT_TRUE(p.view->rawText().contains(QStringLiteral("Beta. - fog\n")));
  // Read without polling: undo reaches the story at once, whereas typing waits for the pause.
  EXPECT_TRUE(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Beta. - fog\n")));
}

TEST(ScreenplayTypingUndo, TheProjectWindowsUndoAndTheEditorsAreOneHistory) {
  ScreenplayStoryProject p;
  p.text->autosaveDelay = 0.2;
  auto *project = qobject_cast<QMainWindow *>(p.project.doc->windows()->window());
  ASSERT_TRUE(project);
  typingShown(project);
  typingShown(p.window->window());
  typingClickInLine(p, QStringLiteral("Beta."));
  typingKeys(QStringLiteral("Fog"));
  // The word must have reached the story before it is undone, so that the undo has both text and
  // story to take back.
  QTRY_VERIFY(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Beta.Fog")));
  const QString typed = p.view->rawText();

  // Edit > Undo in the project window takes the word back, text and story.
  typingShown(project);
  // Also requires the item to be enabled, so the project window must know of a step made by typing
  // in the other window.
  ASSERT_TRUE(typingClickMenuItem(project->menuBar(), QStringLiteral("Edit"), QStringLiteral("Undo")));
  EXPECT_FALSE(p.view->rawText().contains(QStringLiteral("Fog")));
  EXPECT_FALSE(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Fog")));

  // Ctrl+Z in the editor goes on to the step before (the shot), never the word again.
  typingShown(p.window->window());
  // A click elsewhere in the text must not add a step, or the undo below would not reach the shot.
  typingClickInLine(p, QStringLiteral("Gamma."));
  typingUndoKey();
  EXPECT_FALSE(p.view->rawText().contains(QStringLiteral("Fog")));
  // The shot was placed before the typing, so it is the next step back once the word is gone.
  EXPECT_TRUE(typingShotTitles(p.node(kTypingSceneA)).isEmpty());
  // Redo twice from the editor's menu brings both back, in order.
  ASSERT_TRUE(typingClickMenuItem(typingEditorMenuBar(p), QStringLiteral("Edit"), QStringLiteral("Redo")));
  EXPECT_EQ(typingShotTitles(p.node(kTypingSceneA)).size(), 1);
  ASSERT_TRUE(typingClickMenuItem(typingEditorMenuBar(p), QStringLiteral("Edit"), QStringLiteral("Redo")));
  EXPECT_EQ(p.view->rawText(), typed);
  EXPECT_TRUE(typingStoryText(p, kTypingSceneB).contains(QStringLiteral("Beta.Fog")));
  // Two steps were undone and two redone. Had either window added a step of its own in between,
  // the counts would not match.
  EXPECT_FALSE(p.project.doc->undoManager()->canRedo());
}

TEST(ScreenplayEditMenu, ItsItemsActOnTheText) {
  ScreenplayStoryProject p;
  p.text->autosaveDelay = 0.2;
  typingShown(p.window->window());
  QMenuBar *bar = typingEditorMenuBar(p);
  ASSERT_TRUE(bar);
  typingClickInLine(p, QStringLiteral("Gamma."));
  const QString start = p.view->rawText();

  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Select All")));
  // Qt's selectedText() marks paragraph breaks with U+2029 and not "\n", so the lengths are
  // compared here; the copied text below is compared in full.
  EXPECT_EQ(p.view->textCursor().selectedText().size(), start.size());
  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Copy")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), start);

  typingClickInLine(p, QStringLiteral("Gamma."));
  QGuiApplication::clipboard()->setText(QStringLiteral(" Pasted."));
  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Paste")));
  EXPECT_TRUE(p.view->rawText().contains(QStringLiteral("Gamma. Pasted.\n")));
  // Waiting for the story also ends the step, which keeps the paste apart from the cut that
  // follows.
  QTRY_VERIFY(typingStoryText(p, QStringLiteral("INT. C - DAY")).contains(QStringLiteral("Gamma. Pasted.")));

  typingClickInLine(p, QStringLiteral("Gamma. Pasted."));
  // The click left the caret at the end of the line, so Shift and Home select back to its start.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
  const QString selected = p.view->textCursor().selectedText();
  ASSERT_EQ(selected, QStringLiteral("Gamma. Pasted."));
  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Cut")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
  EXPECT_FALSE(p.view->rawText().contains(QStringLiteral("Gamma. Pasted.\n")));

  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Undo")));
  EXPECT_TRUE(p.view->rawText().contains(QStringLiteral("Gamma. Pasted.\n")));
  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Undo")));
  // The first undo restored the cut line and this one took back the paste, so the text is the one
  // the test began with. Select All and Copy have left no step behind.
  EXPECT_EQ(p.view->rawText(), start);
  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Redo")));
  EXPECT_TRUE(p.view->rawText().contains(QStringLiteral("Gamma. Pasted.\n")));

  // Find: the field takes the keys, Return selects the next match.
  ASSERT_TRUE(typingClickMenuItem(bar, QStringLiteral("Edit"), QStringLiteral("Find")));
  ASSERT_EQ(p.view->window()->focusWidget(), p.text->findField());
  typingKeys(QStringLiteral("delta"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The word was typed in lower case and "Delta" is selected, so the search ignores case.
  EXPECT_EQ(p.view->textCursor().selectedText(), QStringLiteral("Delta"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // Escape hides the field and gives the focus back to the text, so the writer can type on.
  EXPECT_EQ(p.view->window()->focusWidget(), p.view);
  EXPECT_FALSE(p.text->findField()->isVisible());
}
