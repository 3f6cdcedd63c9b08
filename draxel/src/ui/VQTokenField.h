#pragma once
// A text field holding objects as tokens (capsules before the text being
// typed). Return and comma end a token, Backspace in an empty text removes
// the previous token, and completions show in a popup after a short delay.
// What tokens stand for is the delegate's business.

#include <QLineEdit>
#include <QTimer>
#include <QVariant>

class QCompleter;
class QStringListModel;
class VQTokenField;

class VQTokenFieldDelegate {
public:
  virtual ~VQTokenFieldDelegate() = default;
  virtual QStringList completionsForSubstring(VQTokenField *, const QString &, int /*tokenIndex*/) { return {}; }
  virtual QVariant representedObjectForEditingString(VQTokenField *, const QString &string) { return string; }
  virtual QString displayStringForRepresentedObject(VQTokenField *, const QVariant &object) {
    return object.toString();
  }
  // The objects (of those about to be added at the index) that may be added.
  virtual QVariantList shouldAddObjects(VQTokenField *, const QVariantList &objects, int) { return objects; }
};

class VQTokenField : public QLineEdit {
  Q_OBJECT
public:
  explicit VQTokenField(QWidget *parent = nullptr);

  VQTokenFieldDelegate *delegate() const { return delegate_; }
  void setDelegate(VQTokenFieldDelegate *delegate) { delegate_ = delegate; }
  // The tokens; while a token is being added, it is already among them.
  QVariantList objectValue() const { return tokens_; }
  void setObjectValue(const QVariantList &tokens);
  void setCompletionDelay(double seconds) { completionTimer_.setInterval(int(seconds * 1000)); }
  QTimer &completionTimer() { return completionTimer_; }
  QCompleter *completer() const { return completer_; }
  QString displayString(const QVariant &token) const;
  // Ends the text being typed as a token (Return, comma, losing focus).
  void endToken();

signals:
  void tokensChanged();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void showCompletions();
  void updateMargins();

  VQTokenFieldDelegate *delegate_ = nullptr;
  QVariantList tokens_;
  QTimer completionTimer_;
  QCompleter *completer_ = nullptr;
  QStringListModel *completions_ = nullptr;
};
