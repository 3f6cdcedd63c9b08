/*
 * Runs a text editor over a tree of screenplay nodes and carries changes both ways. An edit passes
 * shouldChangeText, is gathered into one edited range and restyled at once; after a pause
 * convertText compares the text with the tree and posts the differences as a notification. In the
 * other direction a library change reaches reloadData, which rewrites only the stretch of text
 * that differs. The autosave timer doubles as the sign that typing still waits, so endTextEditing
 * has to run before the root changes, the project is saved or an undo step is taken.
 */
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"

#include "kit/VQDefaults.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayDocumentLayout.h"
#include "screenplay_editor/VQScreenplayDocumentSpan.h"
#include "screenplay_editor/VQScreenplayHighlightPass.h"
#include "screenplay_editor/VQScreenplayHighlighter.h"
#include "screenplay_editor/VQScreenplayScreenLooks.h"
#include "screenplay_editor/VQScreenplayStyles.h"
#include "screenplay_editor/VQScreenplayTextSync.h"
#include "screenplay_editor/VQScreenplayTextHistory.h"
#include "screenplay_editor/VQScreenplayTextJoin.h"
#include "screenplay_editor/VQScreenplayTextView.h"
#include "theme/VQColorAdditions.h"

#include "vqtimeline/vq_fountain.h"

#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace {
const QString kSceneHeadersBold = QStringLiteral("sceneHeadersBold");
const QString kSceneHeadersUnderlined = QStringLiteral("sceneHeadersUnderlined");
const QString kSceneHeadersDoubleSpaced = QStringLiteral("sceneHeadersDoubleSpaced");

// Case and diacritics folded: decomposed, marks dropped, lower case.
QString folded(const QString &text) {
  QString result;
  // Form D splits "É" into "E" and a combining accent; the accent is dropped and the letter
  // lowered, so "Élodie" becomes "elodie". The result serves for comparing, not for display.
  for (QChar c : text.normalized(QString::NormalizationForm_D))
    if (c.category() != QChar::Mark_NonSpacing) result += c.toLower();
  return result;
}

// Takes the account's full name, which is the part of the gecos field before the first comma, then
// the login name if that is blank, and the USER variable when there is no account entry. getpwuid
// hands back storage that a later call may overwrite, so the fields are copied into strings at
// once.
QString userFullName() {
  if (const passwd *entry = getpwuid(getuid())) {
    const QString gecos = QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(entry->pw_name) : gecos;
  }
  return qEnvironmentVariable("USER");
}

QString lineTypeAt(const QString &line) {
  return VQQString(screenplay_element_type(VQEngineString(line), nullptr, nullptr));
}

// qFuzzyCompare works relative to the size of its arguments and is of no use around 0, which is a
// common margin here; adding 1 to both sides avoids that. Vertical alignment flags are masked out
// because the styles differ only horizontally.
bool sameBlockStyle(const QTextBlockFormat &a, const QTextBlockFormat &b) {
  return qFuzzyCompare(1 + a.leftMargin(), 1 + b.leftMargin()) && qFuzzyCompare(1 + a.rightMargin(), 1 + b.rightMargin()) &&
         (a.alignment() & Qt::AlignHorizontal_Mask) == (b.alignment() & Qt::AlignHorizontal_Mask);
}
} // namespace

VQScreenplayTextEditorView::VQScreenplayTextEditorView(QWidget *parent) : QWidget(parent) {
  // paintEvent fills the exposed area itself, so Qt need not do it first.
  setAutoFillBackground(false);
}

void VQScreenplayTextEditorView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), VQAdditionsQuestionable::VQScreenPlayPageBGColor());
}

VQScreenplayTextEditorViewController::VQScreenplayTextEditorViewController(QObject *parent)
    : VQViewController(parent), looks_(std::make_unique<VQScreenplayScreenLooks>()) {
  pageView_ = new VQScreenplayTextEditorView;
  pageView_->setObjectName(QStringLiteral("screenplayTextEditorView"));
  auto *layout = new QVBoxLayout(pageView_);
  layout->setContentsMargins(0, 0, 0, 0);
  textView_ = new VQScreenplayTextView(pageView_);
  textView_->setObjectName(QStringLiteral("screenplayTextView"));
  layout->addWidget(textView_);
  setView(pageView_);

  QPalette palette = textView_->palette();
  // The text view's base takes the same colour as the page widget behind it, so no edge shows
  // between them.
  palette.setColor(QPalette::Base, VQAdditionsQuestionable::VQScreenPlayPageBGColor());
  textView_->setPalette(palette);
  textView_->setFrameShape(QFrame::NoFrame);
  textView_->document()->setDefaultFont(VQScreenplayFont(VQScreenplayMedium::Screen));
  textView_->document()->setDocumentMargin(10);
  highlighter_ = new VQScreenplayHighlighter(textView_->document());
  history_ = new VQScreenplayTextHistory(textView_->document(), this);
  // The history puts text back by itself; restoreText then brings styles, caret and story into
  // line with it.
  history_->didRestore = [this](int caret) { restoreText(caret); };
  textView_->undoRequested = [this] { undo(); };
  textView_->redoRequested = [this] { redo(); };
  buildFindBar();

  // Returning false tells the text view to drop the edit, either because it is refused or because
  // the callback has already dealt with it.
  textView_->shouldChangeText = [this](int position, int length, const QString &text) {
    return shouldChangeText(position, length, text);
  };
  textView_->didChangeText = [this](bool undoOrRedo) { textDidChange(undoOrRedo); };
  textView_->didEndEditing = [this] { endTextEditing(); };
  textView_->completions = [this](const QString &partial) { return completionsForPartialWord(partial); };
  connect(textView_->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    // A signal that arrives while applyBlockStyles is at work is no typing and is left out of the
    // range.
    if (styling_) return;
    // Several changes of one edit make one range.
    if (editedLength_ < 0) {
      editedStart_ = position;
      editedLength_ = added;
    } else {
      // The range grows to cover both changes. With 5 characters added at 10 and then 2 at 20, end
      // is max(15, 22) = 22, the start stays 10 and the length becomes 12.
      const int end = qMax(editedStart_ + editedLength_, position + added);
      editedStart_ = qMin(editedStart_, position);
      editedLength_ = end - editedStart_;
    }
  });
  // A negative length means that no edit is waiting. 0 can't serve for that, since a plain
  // deletion adds nothing yet still needs restyling.
  editedLength_ = -1;

  autosaveTimer_.setSingleShot(true);
  connect(&autosaveTimer_, &QTimer::timeout, this, [this] { savePendingChangesInRange(0, 0); });
  buildMenu();
  // buildMenu creates the menu, so it has to run before this line.
  textView_->screenplayMenu = screenplayMenu_;
  // Comes last because a changed preference highlights the document at once, which needs the text
  // view, highlighter and history made above.
  reloadPreferences();
}

VQScreenplayTextEditorViewController::~VQScreenplayTextEditorViewController() {
  // The observers capture this, so they must be gone before the object is.
  VQNotificationCenter::defaultCenter().removeObserver(this);
  // The menu was created without a parent, so no widget deletes it.
  delete screenplayMenu_;
}

void VQScreenplayTextEditorViewController::buildMenu() {
  screenplayMenu_ = new QMenu;
  auto add = [this](const QString &title, void (VQScreenplayTextEditorViewController::*command)()) {
    screenplayMenu_->addAction(title, this, command);
  };
  add(tr("Insert Title Page"), &VQScreenplayTextEditorViewController::insertTitlePage);
  screenplayMenu_->addSeparator();
  add(tr("Bold"), &VQScreenplayTextEditorViewController::insertBoldTextMarkers);
  add(tr("Italic"), &VQScreenplayTextEditorViewController::insertItalicTextMarkers);
  add(tr("Underline"), &VQScreenplayTextEditorViewController::insertUnderlineTextMarkers);
  add(tr("Comment"), &VQScreenplayTextEditorViewController::insertCommentMarkers);
  add(tr("Note"), &VQScreenplayTextEditorViewController::insertNoteMarkers);
  add(tr("Page Break"), &VQScreenplayTextEditorViewController::insertPageBreakMarker);
  screenplayMenu_->addSeparator();
  add(tr("Force Action"), &VQScreenplayTextEditorViewController::forceAction);
  add(tr("Force Centered"), &VQScreenplayTextEditorViewController::forceCenter);
  add(tr("Force Character"), &VQScreenplayTextEditorViewController::forceCharacter);
  add(tr("Force Scene Heading"), &VQScreenplayTextEditorViewController::forceSceneHeader);
  add(tr("Force Synopsis"), &VQScreenplayTextEditorViewController::forceSynopsis);
  add(tr("Force Transition"), &VQScreenplayTextEditorViewController::forceTransition);
}

void VQScreenplayTextEditorViewController::setDocument(QObject *document) {
  auto &center = VQNotificationCenter::defaultCenter();
  // The observers are registered per document, so they have to be removed with the old pointer
  // before document_ is replaced.
  if (document_) {
    center.removeObserver(this, VQLibraryDidChangeNotification, document_);
    center.removeObserver(this, VQDocumentWillSaveNotification, document_);
  }
  document_ = document;
  if (!document) return;
  center.addObserver(this, VQLibraryDidChangeNotification, document,
                     [this](const VQNotification &note) { libraryObjectDidChange(note); });
  // What is typed is saved with the project even inside the pause.
  center.addObserver(this, VQDocumentWillSaveNotification, document, [this](const VQNotification &) { endTextEditing(); });
}

void VQScreenplayTextEditorViewController::setRoot(const VQScreenplayNodePtr &root) {
  if (root_ == root) return;
  // Has to run while root_ is still the old root: text waiting for the pause is converted against
  // root_ and would otherwise be compared with the wrong screenplay.
  endEditingSession();
  root_ = root;
  droppedNodes_.clear();
  const vq_sptr<zi_storynode> story = root ? root->storyNode() : nullptr;
  // The undo history is filed under the story node's id, or under an empty string when there is no
  // root.
  history_->setOwner(story ? VQQString(story->_node_id()) : QString());
  // Another screenplay: its text starts a new undo history.
  replaceWholeText(QString(), false);
}

void VQScreenplayTextEditorViewController::setSelectedObjects(const QList<VQScreenplayNodePtr> &nodes,
                                                              bool scrollToFirst) {
  // Selecting the same nodes in the same order again does nothing, so it doesn't scroll the writer
  // back either.
  if (nodes == selectedObjects_) return;
  selectedObjects_ = nodes;
  if (nodes.isEmpty() || !scrollToFirst) return;
  for (const VQScreenplayTextItem &item : textItems()) {
    if (item.node != nodes.first()) continue;
    // The rectangle is in document coordinates, not those of the viewport, which is why its top
    // can be used directly as a scroll bar value.
    const QRect rect = rectForTextRange(item.position, 1);
    QScrollBar *bar = textView_->verticalScrollBar();
    bar->setValue(bar->maximum());
    bar->setValue(qMin(bar->maximum(), rect.top()));
    return;
  }
}

// Takes over the library only when the notification carries one; otherwise lib_ keeps its earlier
// value. The text is reloaded in both cases.
void VQScreenplayTextEditorViewController::libraryObjectDidChange(const VQNotification &note) {
  if (const auto library = vq_query<zi_library>(VQObjectFromVariant(note.userInfo.value(QStringLiteral("VQObject")))
                                                    ? VQObjectFromVariant(note.userInfo.value(QStringLiteral("VQObject")))->base()
                                                    : nullptr))
    lib_ = library;
  reloadData();
}

QList<VQScreenplayTextItem> VQScreenplayTextEditorViewController::textItems() const {
  QList<VQScreenplayTextItem> items;
  if (!root_) return items;
  // Positions follow the assembled text, the blank lines between blocks included.
  VQScreenplayTextJoin join;
  for (const VQScreenplayNodePtr &node : root_->flatten()) {
    // Nodes that are no story group add neither text nor blank lines, so they can't be found by
    // position.
    if (!node->isStoryGroup()) continue;
    VQScreenplayTextItem item{node, node->text(), 0};
    item.position = join.append(item.text);
    items << item;
  }
  return items;
}

// Joins the same texts in the same order as textItems. The positions given there hold only while
// VQScreenplayJoinTexts and VQScreenplayTextJoin put the same separators between blocks.
QString VQScreenplayTextEditorViewController::assembledText() const {
  QStringList texts;
  for (const VQScreenplayTextItem &item : textItems()) texts << item.text;
  return VQScreenplayJoinTexts(texts);
}

// Picks the last block that starts at or before the index, so the blank lines between two blocks
// belong to the upper one. With blocks at 0 (5 long) and 7 (4 long), index 6 gives the first, and
// 11 or a negative index gives null.
VQScreenplayNodePtr VQScreenplayTextEditorViewController::nodeAtCharIndex(int index) const {
  VQScreenplayNodePtr found;
  int end = 0;
  for (const VQScreenplayTextItem &item : textItems()) {
    // An empty block could share its position with a neighbour and take the index away from the
    // one that has text.
    if (item.text.isEmpty()) continue;
    if (item.position <= index) found = item.node;
    end = item.position + int(item.text.size());
  }
  return index >= 0 && index < end ? found : nullptr;
}

QRect VQScreenplayTextEditorViewController::rectForTextRange(int position, int length) const {
  QTextCursor cursor(textView_->document());
  // characterCount includes the closing paragraph separator, so the last position a cursor can
  // take is one less.
  cursor.setPosition(qBound(0, position, textView_->document()->characterCount() - 1));
  QRect rect = textView_->cursorRect(cursor);
  // cursorRect answers relative to the viewport; adding the scroll value makes the result
  // independent of scrolling.
  rect.translate(0, textView_->verticalScrollBar()->value());
  rect.setWidth(qMax(rect.width(), length));
  return rect;
}

void VQScreenplayTextEditorViewController::reloadData() {
  // The names are renewed even when the text turns out to be equal: highlighting and completion
  // read these sets, and convertText compares them with their earlier contents.
  allCharacters.clear();
  allLocations.clear();
  if (root_) {
    for (const QString &name : root_->characters()) allCharacters.insert(name);
    for (const QString &name : root_->locations()) allLocations.insert(name);
  }
  const QString text = assembledText();
  if (text == textView_->rawText()) return;
  replaceWholeText(text, true);
}

// Replaces only what lies between the common start and the common end, so the blocks outside keep
// their formats. From "INT. HOUSE" to "INT. HORSE" the prefix is 7 and the suffix 2, and just the
// "U" is exchanged for an "R".
void VQScreenplayTextEditorViewController::replaceWholeText(const QString &text, bool keepUndo) {
  const QString old = textView_->rawText();
  if (text == old) return;
  qsizetype prefix = 0;
  const qsizetype shorter = qMin(old.size(), text.size());
  while (prefix < shorter && old[prefix] == text[prefix]) ++prefix;
  // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2, which leaves 0
  // for the suffix, so one "a" is inserted at 2; without the limit the replaced range would have a
  // negative length.
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) ++suffix;
  QTextDocument *doc = textView_->document();
  // The story's rewrite of what was just typed belongs to that step; a text
  // rebuilt from another change of the story is no step of the typing.
  std::unique_ptr<VQScreenplayTextHistory::Rewriting> rewrite;
  // Whichever of the two guards is taken lives until the method returns, so it covers the
  // highlighting as well as the insertion.
  std::unique_ptr<VQScreenplayTextHistory::Ignoring> ignore;
  if (converting_ && keepUndo) rewrite = history_->rewriting();
  else ignore = history_->ignoring();
  reloading_ = true;
  // The new lines are laid out once, after their highlighting.
  const VQScreenplayDocumentLayout::Hold hold(doc->documentLayout());
  QTextCursor cursor(doc);
  cursor.setPosition(int(prefix));
  cursor.setPosition(int(old.size() - suffix), QTextCursor::KeepAnchor);
  cursor.beginEditBlock();
  cursor.insertText(text.mid(prefix, text.size() - suffix - prefix));
  editedLength_ = -1;
  // The document now holds the new text, so the span is worked out in its positions: the inserted
  // piece starts at prefix.
  const auto span = VQScreenplayRehighlightSpan(text, int(prefix), int(text.size() - suffix - prefix));
  highlightFountainMarkupInRange(span.first, span.second - span.first);
  cursor.endEditBlock();
  reloading_ = false;
}

void VQScreenplayTextEditorViewController::reloadPreferences() {
  VQDefaults &defaults = VQDefaults::standard();
  const bool bold = defaults.boolForKey(kSceneHeadersBold), underline = defaults.boolForKey(kSceneHeadersUnderlined),
             doubleSpace = defaults.boolForKey(kSceneHeadersDoubleSpaced);
  const bool changed = bold != shouldBoldSceneHeaders || underline != shouldUnderlineSceneHeaders ||
                       doubleSpace != shouldDoubleSpaceSceneHeaders;
  // The fields have to be set before highlighting, because highlightSpan reads the bold and
  // underline options from them.
  shouldBoldSceneHeaders = bold;
  shouldUnderlineSceneHeaders = underline;
  shouldDoubleSpaceSceneHeaders = doubleSpace;
  if (changed) highlightFountainMarkupInDocument();
}

// Decides what becomes of an edit before it is made. Return after a heading and an opening bracket
// are carried out here in a changed form, with false as the answer; other edits go through only
// while there is a root.
bool VQScreenplayTextEditorViewController::shouldChangeText(int position, int length, const QString &replacement) {
  QTextDocument *doc = textView_->document();
  if (replacement == QLatin1String("\n")) {
    // The lines the edit touches, with the last one's line break.
    const QTextBlock first = doc->findBlock(position), last = doc->findBlock(position + length);
    QString line;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
      line += block.text();
      if (block.next().isValid()) line += QLatin1Char('\n');
      if (block == last) break;
    }
    // Several lines touched by one selection are classified together as a single string, breaks
    // included.
    const QString type = lineTypeAt(line);
    if (type == QLatin1String("scene") || type == QLatin1String("sequence")) {
      // The caret goes below a blank line: text right under a heading would
      // make it a character cue.
      textView_->performEdit(position, length, QStringLiteral("\n\n"), 2);
      return false;
    }
    return root_ != nullptr;
  }
  if (length == 0 && replacement == QLatin1String("(")) {
    // The caret offset of 1 falls between the two brackets.
    textView_->performEdit(position, 0, QStringLiteral("()"), 1);
    return false;
  }
  // Typing the closing bracket in front of an existing one steps over it, so a pair completed by
  // the rule above doesn't end in "))". The text itself stays as it is.
  if (length == 0 && replacement == QLatin1String(")") && doc->characterAt(position) == QLatin1Char(')')) {
    QTextCursor cursor = textView_->textCursor();
    cursor.setPosition(position + 1);
    textView_->setTextCursor(cursor);
    return false;
  }
  return root_ != nullptr;
}

// Both sides are folded before comparing, so "ele" finds "Élène", while the list keeps the names
// as they are spelled. The set removes names found in more than one source, and sorting is needed
// because a QSet has no fixed order. An empty partial word matches every name.
QStringList VQScreenplayTextEditorViewController::completionsForPartialWord(const QString &partial) const {
  const QString prefix = folded(partial);
  QSet<QString> result;
  for (const QSet<QString> *names : {&localCharacters, &allCharacters, &allLocations})
    for (const QString &name : *names)
      if (folded(name).startsWith(prefix)) result.insert(name);
  QStringList list = result.values();
  list.sort();
  return list;
}

void VQScreenplayTextEditorViewController::insertString(const QString &text, int location) {
  textView_->replaceText(location, 0, text);
}

// Styles follow the keystroke at once, the story only after the pause. The delay is in seconds, so
// 1.5 starts the timer with 1500 ms; a negative delay counts as 0.
void VQScreenplayTextEditorViewController::textDidChange(bool undoOrRedo) {
  restyleAfterEdit(undoOrRedo);
  // Every keystroke starts the pause again: half-typed text never reshapes the story.
  autosaveTimer_.start(int(qMax(0.0, autosaveDelay) * 1000));
}

void VQScreenplayTextEditorViewController::restyleAfterEdit(bool undoOrRedo) {
  if (editedLength_ < 0) return;
  const auto span = VQScreenplayDocumentRehighlightSpan(*textView_->document(), editedStart_, editedLength_);
  // Cleared only after the span has been worked out from it, and before restyling, so the next
  // edit begins a new range.
  editedLength_ = -1;
  if (undoOrRedo) {
    // The undo stack restored the block styles; only the highlighting follows.
    highlightSpan(span.first, span.second - span.first, false);
    return;
  }
  QTextCursor cursor(textView_->document());
  // Joins the styling to the typing's edit block, so the two are undone together and not as
  // separate steps.
  cursor.joinPreviousEditBlock();
  highlightFountainMarkupInRange(span.first, span.second - span.first);
  cursor.endEditBlock();
}

// The root's own text stands first in the document, so its length is where the title page ends. It
// is capped at the document's length, which may be shorter while the writer is deleting.
int VQScreenplayTextEditorViewController::titlePageEnd() const {
  return root_ ? int(qMin(root_->text().size(), qsizetype(textView_->document()->characterCount() - 1))) : 0;
}

void VQScreenplayTextEditorViewController::highlightFountainMarkupInDocument() {
  if (!textView_) return;
  QTextCursor cursor(textView_->document());
  cursor.joinPreviousEditBlock();
  highlightFountainMarkupInRange(0, int(textView_->rawText().size()));
  cursor.endEditBlock();
}

void VQScreenplayTextEditorViewController::highlightFountainMarkupInRange(int position, int length) {
  highlightSpan(position, length, true);
}

void VQScreenplayTextEditorViewController::highlightSpan(int position, int length, bool blockStyles) {
  // Only the span's lines are read: a keystroke never copies the whole text.
  const int end = textView_->document()->characterCount() - 1;
  // The position is limited first because the room left for the length depends on it: with an end
  // of 100, position 90 and length 30 give a length of 10.
  position = qBound(0, position, end);
  length = qBound(0, length, end - position);
  const VQScreenplayHighlight pass = VQScreenplayHighlightPassOfSpan(
      VQScreenplayDocumentText(*textView_->document(), position, position + length), position, allCharacters,
      titlePageEnd());
  highlightedLines += int(pass.lines.size());
  looks_->setSceneHeadingOptions(shouldBoldSceneHeaders, shouldUnderlineSceneHeaders);
  // Block styles come before the character looks because this step may replace a line's text with
  // its upper case.
  if (blockStyles) applyBlockStyles(pass);
  highlighter_->apply(pass, [this](const VQScreenplayLineStyle &line) { return looks_->lookOf(line.type).text; });
}

void VQScreenplayTextEditorViewController::applyBlockStyles(const VQScreenplayHighlight &pass) {
  QTextDocument *doc = textView_->document();
  QTextCursor caret = textView_->textCursor();
  // Replacing text under a cursor can move it. Since no length changes here, the plain numbers
  // stay valid and can be used to put the selection back.
  const int anchor = caret.anchor(), position = caret.position();
  bool moved = false;
  styling_ = true;
  VQScreenplayLineBlocks blocks(*doc);
  for (const VQScreenplayLineStyle &line : pass.lines) {
    QTextBlock block = blocks.blockAt(line.start);
    if (!block.isValid()) continue;
    // Works on its own copy of the format, so centring one line doesn't centre others of its type.
    QTextBlockFormat wanted = looks_->lookOf(line.type).paragraph;
    if (line.centered) wanted.setAlignment(Qt::AlignHCenter);
    // Lines that already look right are not touched, which spares the document needless format
    // changes and layout.
    if (!sameBlockStyle(block.blockFormat(), wanted)) {
      QTextCursor cursor(block);
      cursor.mergeBlockFormat(wanted);
    }
    if (line.upperCase) {
      // Upper case one character at a time keeps every length and position.
      const QString current = block.text().left(line.length);
      // QString::toUpper would turn "ß" into "SS" and shift every position after it;
      // QChar::toUpper maps one character to one.
      QString upper = current;
      for (QChar &c : upper) c = c.toUpper();
      QTextCursor cursor(doc);
      // The old text was read from the start of the block, so line.start has to be the block's
      // first position for both to mean the same characters.
      cursor.setPosition(line.start);
      cursor.setPosition(line.start + line.length, QTextCursor::KeepAnchor);
      cursor.insertText(upper);
      // The history is told of both spellings, as this change did not come from the writer.
      history_->restyled(line.start, current, upper);
      moved = true;
    }
  }
  styling_ = false;
  if (moved) {
    // Setting the anchor first and then moving with KeepAnchor also restores the direction of a
    // selection.
    caret.setPosition(anchor);
    caret.setPosition(position, QTextCursor::KeepAnchor);
    textView_->setTextCursor(caret);
  }
}

int VQScreenplayTextEditorViewController::rehighlightedBlockCount() const { return highlighter_->rehighlightedBlocks; }
void VQScreenplayTextEditorViewController::resetRehighlightedBlockCount() { highlighter_->rehighlightedBlocks = 0; }

// The range is not used: the whole text is compared with the tree. droppedNodes_ is kept from one
// call to the next until setRoot clears it.
QVariantList VQScreenplayTextEditorViewController::pendingTextChangesInRange(int, int) {
  return VQScreenplayTextChanges(textView_->rawText(), root_, lib_, &droppedNodes_);
}

void VQScreenplayTextEditorViewController::savePendingChangesInRange(int, int) { convertText(); }

void VQScreenplayTextEditorViewController::convertText() {
  // Stopped first, so a conversion asked for directly isn't repeated by the timer and
  // endTextEditing finds nothing waiting.
  autosaveTimer_.stop();
  // A pause ends the step being typed.
  history_->closeStep();
  if (!root_) return;
  const QVariantList changes = pendingTextChangesInRange(0, 0);
  // Copied before the update is posted, because a reload set off by it refills both sets.
  const QSet<QString> oldCharacters = allCharacters, oldLocations = allLocations;
  // The typing's steps are the undo steps; the story follows them.
  converting_ = true;
  // While converting_ is set, replaceWholeText counts a rewrite by the story as part of the
  // typing's own undo step.
  updateLibrary(changes, {{QStringLiteral("changeType"), QStringLiteral("pinChanged")}, {QStringLiteral("undo"), false}});
  converting_ = false;
  // A name typed away may come back while the writer types: its tag (on
  // every asset that carries it) goes only when the session ends without it.
  namesLeft_ += oldCharacters - allCharacters;
  namesLeft_ += oldLocations - allLocations;
  // Names that are back in use are taken off the list again. If ANNA becomes ANN, ANNA is noted;
  // if ANN then becomes ANNA, ANN is noted and ANNA removed.
  namesLeft_ -= allCharacters;
  namesLeft_ -= allLocations;
}

void VQScreenplayTextEditorViewController::endEditingSession() {
  // Converts waiting text first, so namesLeft_ reflects the last words typed when it is read
  // below.
  endTextEditing();
  const QSet<QString> gone = namesLeft_ - allCharacters - allLocations;
  // Emptied before the callback runs, so a name is handed over only once.
  namesLeft_.clear();
  if (!gone.isEmpty() && removeNamedTags) removeNamedTags(gone.values());
}

void VQScreenplayTextEditorViewController::restoreText(int caret) {
  // Passing false makes the block styles follow too, not just the highlighting.
  restyleAfterEdit(false);
  QTextCursor cursor(textView_->document());
  // The remembered caret may lie beyond the end of the restored text.
  cursor.setPosition(qBound(0, caret, textView_->document()->characterCount() - 1));
  textView_->setTextCursor(cursor);
  textView_->ensureCursorVisible();
  // The story follows the restored text at once, so the step is whole.
  convertText();
}

void VQScreenplayTextEditorViewController::setUndoManager(VQUndoManager *manager) { history_->setUndoManager(manager); }

VQUndoManager *VQScreenplayTextEditorViewController::undoManager() const { return history_->undoManager(); }

void VQScreenplayTextEditorViewController::undo() {
  // What waits for the pause reaches the story first, as part of its step.
  endTextEditing();
  undoManager()->undo();
}

void VQScreenplayTextEditorViewController::redo() {
  endTextEditing();
  undoManager()->redo();
}

void VQScreenplayTextEditorViewController::buildFindBar() {
  findField_ = new QLineEdit(pageView_);
  findField_->setObjectName(QStringLiteral("screenplayFindField"));
  findField_->setPlaceholderText(tr("Find"));
  findField_->setClearButtonEnabled(true);
  findField_->hide();
  // Relies on the constructor having given the page a QVBoxLayout; index 0 puts the field above
  // the text.
  static_cast<QVBoxLayout *>(pageView_->layout())->insertWidget(0, findField_);
  findField_->installEventFilter(this);
  connect(findField_, &QLineEdit::returnPressed, this, [this] {
    // Shift held together with Return searches backward.
    findNext(findField_->text(), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
  });
}

bool VQScreenplayTextEditorViewController::eventFilter(QObject *watched, QEvent *event) {
  if (watched == findField_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    findField_->hide();
    textView_->setFocus(Qt::OtherFocusReason);
    // Escape is used up here; other events go on to the base class.
    return true;
  }
  return VQViewController::eventFilter(watched, event);
}

void VQScreenplayTextEditorViewController::showFindBar() {
  findField_->show();
  findField_->setFocus(Qt::ShortcutFocusReason);
  findField_->selectAll();
}

bool VQScreenplayTextEditorViewController::findNext(const QString &text, bool backward) {
  if (text.isEmpty()) return false;
  const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  QTextDocument *doc = textView_->document();
  // Qt starts after the current selection, or before it when going backward, so repeated calls
  // move from match to match. A null cursor means nothing was found.
  QTextCursor found = doc->find(text, textView_->textCursor(), flags);
  // The search goes round the end of the text once.
  if (found.isNull()) found = doc->find(text, backward ? doc->characterCount() - 1 : 0, flags);
  if (found.isNull()) return false;
  textView_->setTextCursor(found);
  textView_->ensureCursorVisible();
  return true;
}

void VQScreenplayTextEditorViewController::savePendingChanges() {
  savePendingChangesInRange(0, int(textView_->rawText().size()));
}

// Converts only while the timer runs, that is, when something was typed since the last conversion;
// savePendingChanges converts regardless.
void VQScreenplayTextEditorViewController::endTextEditing() {
  if (autosaveTimer_.isActive()) savePendingChangesInRange(editedStart_, qMax(editedLength_, 0));
}

bool VQScreenplayTextEditorViewController::resignFirstResponder() {
  endTextEditing();
  return true;
}

// The two keys set here are written after the options are copied, so they win over entries of the
// same name.
void VQScreenplayTextEditorViewController::updateLibrary(const QVariantList &changes, const QVariantMap &options) {
  QVariantMap info = options;
  info.insert(QStringLiteral("AssetList"), changes);
  info.insert(QStringLiteral("updateType"), QStringLiteral("clickEvent"));
  VQNotificationCenter::defaultCenter().post(VQMultipleAssetsDidChangeNotification, this, info);
}

void VQScreenplayTextEditorViewController::syncWithTimelines() {
  // converting_ is not set here, so a text rewrite that follows is kept out of the undo history.
  updateLibrary(VQTimelineSyncAssets(root_, lib_), {{QStringLiteral("changeType"), QStringLiteral("pinChanged")}});
}

void VQScreenplayTextEditorViewController::insertTitlePage() {
  // The fixed locale keeps the month name English whatever language the user runs.
  const QString date = QLocale(QStringLiteral("en_US")).toString(QDate::currentDate(), QStringLiteral("MMMM d, yyyy"));
  // All four values go into one arg call, so a "%1" inside the user's name isn't taken for a
  // placeholder.
  const QString page = QStringLiteral("Title:      %1\nCredit:     %2\nAuthor:     %3\nDraft date: %4")
                           .arg(QStringLiteral("My Title"), QStringLiteral("Written By"), userFullName(), date);
  // Inserted before the existing text; the three line breaks leave two blank lines between the
  // title page and what follows.
  textView_->replaceText(0, 0, page + QStringLiteral("\n\n\n"));
  setSelectedObjects(root_ ? QList<VQScreenplayNodePtr>{root_} : QList<VQScreenplayNodePtr>{});
  highlightFountainMarkupInDocument();
}

// Puts markers round the selection and keeps the result selected, markers included. Without a
// selection the caret ends up between the markers. emptyGetsLine adds a line break after them when
// there is nothing to wrap.
void VQScreenplayTextEditorViewController::wrapSelection(const QString &before, const QString &after, bool emptyGetsLine) {
  const QTextCursor cursor = textView_->textCursor();
  const int start = cursor.selectionStart(), length = cursor.selectionEnd() - start;
  const QString selected = textView_->rawText().mid(start, length);
  // Counts as blank when the selection is empty or holds only line breaks; selected spaces are
  // wrapped like any text.
  const bool blank = emptyGetsLine && selected.trimmed().isEmpty() &&
                     QString(selected).remove(QLatin1Char('\n')).isEmpty();
  textView_->replaceText(start, length, blank ? before + after + QStringLiteral("\n") : before + selected + after);
  QTextCursor result = textView_->textCursor();
  if (length > 0 && !blank) {
    result.setPosition(start);
    // For "word" at 10 wrapped in "**" the selection runs from 10 to 10 + 4 + 4 = 18.
    result.setPosition(start + length + int(before.size() + after.size()), QTextCursor::KeepAnchor);
  } else {
    result.setPosition(start + int(before.size()));
  }
  textView_->setTextCursor(result);
  // Comments and notes can run over several lines, so the whole document is restyled and not only
  // the edited line.
  highlightFountainMarkupInDocument();
}

void VQScreenplayTextEditorViewController::insertBoldTextMarkers() {
  wrapSelection(VQScreenplayMarkup::kBold.before, VQScreenplayMarkup::kBold.after, false);
}
void VQScreenplayTextEditorViewController::insertItalicTextMarkers() {
  wrapSelection(VQScreenplayMarkup::kItalic.before, VQScreenplayMarkup::kItalic.after, false);
}
void VQScreenplayTextEditorViewController::insertUnderlineTextMarkers() {
  wrapSelection(VQScreenplayMarkup::kUnderline.before, VQScreenplayMarkup::kUnderline.after, false);
}
void VQScreenplayTextEditorViewController::insertCommentMarkers() {
  wrapSelection(VQScreenplayMarkup::kComment.before, VQScreenplayMarkup::kComment.after, true);
}
void VQScreenplayTextEditorViewController::insertNoteMarkers() {
  wrapSelection(VQScreenplayMarkup::kNote.before, VQScreenplayMarkup::kNote.after, true);
}

void VQScreenplayTextEditorViewController::insertPageBreakMarker() {
  const QTextCursor cursor = textView_->textCursor();
  // The leading break ends the current line, so "===" stands on a line of its own, as Fountain
  // requires. Selected text is replaced.
  textView_->replaceText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                         QStringLiteral("\n===\n"));
  highlightFountainMarkupInDocument();
}

void VQScreenplayTextEditorViewController::insertMarkAtLineStart(const QString &mark) {
  const QString text = textView_->rawText();
  const int start = textView_->textCursor().selectionStart();
  // Searches from start - 1, because a caret at the end of a line sits on that line's break and
  // would otherwise get the next line. In "ab\ncd" a caret at 4 finds the break at 2 and gives 3.
  // Start 0 is handled apart since lastIndexOf takes -1 as the last character; on the first line a
  // failed search gives -1 + 1 = 0.
  const int lineStart = start == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), start - 1)) + 1;
  textView_->replaceText(lineStart, 0, mark);
}

// These marks are Fountain's own for forcing an element type, so the highlighter needs no extra
// state to know that a line was forced.
void VQScreenplayTextEditorViewController::forceAction() { insertMarkAtLineStart(QStringLiteral("!")); }
void VQScreenplayTextEditorViewController::forceCharacter() { insertMarkAtLineStart(QStringLiteral("@")); }
void VQScreenplayTextEditorViewController::forceSceneHeader() { insertMarkAtLineStart(QStringLiteral(".")); }
void VQScreenplayTextEditorViewController::forceSynopsis() { insertMarkAtLineStart(QStringLiteral("= ")); }
void VQScreenplayTextEditorViewController::forceTransition() { insertMarkAtLineStart(QStringLiteral(">")); }

void VQScreenplayTextEditorViewController::forceCenter() {
  insertMarkAtLineStart(QStringLiteral(">"));
  // Read again after the first mark went in, because everything behind it has moved by one. "THE
  // END" becomes ">THE END<"; with only the ">" the line would read as a transition.
  const QString text = textView_->rawText();
  const int start = textView_->textCursor().selectionStart();
  qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), start);
  // The last line has no break after it, so it ends where the text ends.
  if (lineEnd < 0) lineEnd = text.size();
  textView_->replaceText(int(lineEnd), 0, QStringLiteral("<"));
}
