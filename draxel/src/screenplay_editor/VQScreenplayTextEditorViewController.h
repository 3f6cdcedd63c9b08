#pragma once
// The screenplay editor's text mode: the Fountain text of the shown subtree
// in one text view, styled as a screenplay while the user types, tidied by
// the typing rules, and turned back into story changes a moment after typing
// stops (or when editing ends). A new library from the document rebuilds the
// text from the nodes, leaving it alone when nothing differs.

#include "kit/VQViewController.h"
#include "screenplay_editor/VQScreenplayNode.h"
#include "screenplay_editor/VQScreenplayTextSync.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <memory>

class QMenu;
class QLineEdit;
class VQScreenplayHighlighter;
class VQScreenplayTextHistory;
class VQUndoManager;
class VQScreenplayScreenLooks;
class VQScreenplayTextView;
struct VQNotification;
struct VQScreenplayHighlight;

// The text of a story-group node with where it starts in the editor's text.
struct VQScreenplayTextItem {
  VQScreenplayNodePtr node;
  QString text;
  int position = 0;
};

// The background the page sits on.
class VQScreenplayTextEditorView : public QWidget {
  Q_OBJECT
public:
  explicit VQScreenplayTextEditorView(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};

class VQScreenplayTextEditorViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQScreenplayTextEditorViewController(QObject *parent = nullptr);
  ~VQScreenplayTextEditorViewController() override;

  VQScreenplayTextView *textView() const { return textView_; }
  QMenu *screenplayMenu() const { return screenplayMenu_; }

  // Library notifications count only from this document.
  void setDocument(QObject *document);
  // The project's undo history, which the typing joins; without one the
  // editor keeps its own.
  void setUndoManager(VQUndoManager *manager);
  VQUndoManager *undoManager() const;
  void undo();
  void redo();
  // The find field above the text: Return finds the next match, Shift+Return
  // the one before, Escape closes it.
  void showFindBar();
  QLineEdit *findField() const { return findField_; }
  bool findNext(const QString &text, bool backward = false);
  // Called with the names of characters and locations that left the text
  // and did not come back before the editing session ended.
  std::function<void(const QStringList &)> removeNamedTags;

  const VQScreenplayNodePtr &root() const { return root_; }
  void setRoot(const VQScreenplayNodePtr &root);
  vq_sptr<zi_library> library() const { return lib_; }
  void setLibrary(const vq_sptr<zi_library> &library) { lib_ = library; }
  const QList<VQScreenplayNodePtr> &selectedObjects() const { return selectedObjects_; }
  // A new selection scrolls the text to its first node unless scrolling is off.
  void setSelectedObjects(const QList<VQScreenplayNodePtr> &nodes, bool scrollToFirst = true);

  // The pause in typing after which the text reaches the story, in seconds.
  double autosaveDelay = 0.75;
  QSet<QString> allCharacters, allLocations, localCharacters;
  bool shouldBoldSceneHeaders = false, shouldUnderlineSceneHeaders = false, shouldDoubleSpaceSceneHeaders = false;

  void reloadData();
  void reloadPreferences();
  void libraryObjectDidChange(const VQNotification &note);

  // The texts of the root's story-group nodes, in pre-order, with positions
  // counting the blank lines the assembly puts between them.
  QList<VQScreenplayTextItem> textItems() const;
  QString assembledText() const;
  VQScreenplayNodePtr nodeAtCharIndex(int index) const;
  QRect rectForTextRange(int position, int length) const;

  QVariantList pendingTextChangesInRange(int position, int length);
  void savePendingChangesInRange(int position, int length);
  void savePendingChanges();
  void endTextEditing();
  // The writer is done with this screenplay (its window closes, another is
  // shown): the tags of names typed away for good go now.
  void endEditingSession();
  bool resignFirstResponder();
  void updateLibrary(const QVariantList &changes, const QVariantMap &options = {});
  void syncWithTimelines();
  bool hasPendingConversion() const { return autosaveTimer_.isActive(); }

  // Typing rules: whether the view should make the edit itself.
  bool shouldChangeText(int position, int length, const QString &replacement);
  QStringList completionsForPartialWord(const QString &partial) const;
  void insertString(const QString &text, int location);

  void highlightFountainMarkupInDocument();
  void highlightFountainMarkupInRange(int position, int length);
  // Blocks whose highlighting was redrawn (a measure of a pass's reach).
  int rehighlightedBlockCount() const;
  int highlightedLines = 0; // lines the highlighting passes went through
  void resetRehighlightedBlockCount();

  // Markup commands.
  void insertTitlePage();
  void insertBoldTextMarkers();
  void insertItalicTextMarkers();
  void insertUnderlineTextMarkers();
  void insertCommentMarkers();
  void insertNoteMarkers();
  void insertPageBreakMarker();
  void forceAction();
  void forceCenter();
  void forceCharacter();
  void forceSceneHeader();
  void forceSynopsis();
  void forceTransition();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void textDidChange(bool undoOrRedo);
  void restyleAfterEdit(bool undoOrRedo);
  // The pass over a span; block styles and upper case only for edits, not undo.
  void highlightSpan(int position, int length, bool blockStyles);
  void applyBlockStyles(const VQScreenplayHighlight &pass);
  void replaceWholeText(const QString &text, bool keepUndo);
  void wrapSelection(const QString &before, const QString &after, bool emptyGetsLine);
  void insertMarkAtLineStart(const QString &mark);
  int titlePageEnd() const;
  void buildMenu();
  void buildFindBar();
  // Converts the text and posts the changes.
  void convertText();
  void restoreText(int caret);

  VQScreenplayTextEditorView *pageView_ = nullptr;
  VQScreenplayTextView *textView_ = nullptr;
  VQScreenplayHighlighter *highlighter_ = nullptr;
  VQScreenplayTextHistory *history_ = nullptr;
  QLineEdit *findField_ = nullptr;
  std::unique_ptr<VQScreenplayScreenLooks> looks_;
  QMenu *screenplayMenu_ = nullptr;
  QPointer<QObject> document_;
  vq_sptr<zi_library> lib_;
  VQScreenplayNodePtr root_;
  QList<VQScreenplayNodePtr> selectedObjects_;
  QTimer autosaveTimer_;
  VQScreenplayDroppedNodes droppedNodes_;
  QSet<QString> namesLeft_; // names that left the text in this session
  int editedStart_ = 0, editedLength_ = 0;
  bool styling_ = false, reloading_ = false, converting_ = false;
};
