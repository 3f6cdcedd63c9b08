#pragma once
// The screenplay's text view: a rich text edit with a block per line, where
// every edit (keys, paste, drop, input method) goes through one gate before
// it happens and one follow-up after it. Undo and redo belong to the
// project's history, which the view asks for them.

#include <QTextEdit>

#include <functional>

class QAbstractItemView;
class QCompleter;

class VQScreenplayTextView : public QTextEdit {
  Q_OBJECT
public:
  explicit VQScreenplayTextView(QWidget *parent = nullptr);

  // (position, removed length, replacement) -> whether the view makes the
  // edit itself; a gate that refuses may have made its own edit.
  std::function<bool(int, int, const QString &)> shouldChangeText;
  // After every edit the view made for the user.
  std::function<void(bool undoOrRedo)> didChangeText;
  // Undo and redo keys.
  std::function<void()> undoRequested, redoRequested;
  // Editing ended (focus left the view).
  std::function<void()> didEndEditing;
  // Completion candidates for the partial word before the caret.
  std::function<QStringList(const QString &)> completions;
  QMenu *screenplayMenu = nullptr;

  // The text as positions count it: line breaks as "\n".
  QString rawText() const;
  // Replaces [position, position + length) through the gate, as the user would.
  void replaceText(int position, int length, const QString &text);
  // The edit itself, past the gate: one undo step, caret after the text
  // (or at caretOffset into it).
  void performEdit(int position, int length, const QString &text, int caretOffset = -1);
  void undoText();
  void redoText();
  // Cut through the gate, as the Cut key does.
  void cutText();
  // Opens the list of completions of the word before the caret (Escape, Ctrl+Space).
  // While it is open, Return and Tab take the chosen word, Escape closes it,
  // Up and Down choose.
  void complete();
  bool isCompleting() const;
  QAbstractItemView *completionPopup() const;

  // Line breaks of every platform become "\n".
  static QString normalizedLineBreaks(QString text);

  // The page inset around the text; the left one may grow to make room
  // beside the text (never below the page's own).
  static constexpr int pageInsetX = 20, pageInsetY = 30;
  void setLeftInset(int inset);
  int leftInset() const { return viewportMargins().left(); }

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void insertFromMimeData(const QMimeData *source) override;
  bool canInsertFromMimeData(const QMimeData *source) const override;
  void focusOutEvent(QFocusEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  bool completionKeyPressed(QKeyEvent *event);
  void insertCompletion(const QString &word);
  QCompleter *completer_ = nullptr;
};
