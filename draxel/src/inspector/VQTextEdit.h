#pragma once
// Dark text fields of the inspector's controls and panels. A VQTextEdit
// commits its text once per edit: on Return, or when the focus leaves it
// (Tab, a click elsewhere) after an edit that Return did not already commit.
// A double click also runs its handler. Text that does not fit is shown whole
// in a tip while the pointer rests on the field.

#include <QLineEdit>

#include <functional>

class VQTextEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit VQTextEdit(QWidget *parent = nullptr);

  std::function<void()> doubleClickHandler;
  // The field's action: sent once for each edit that ends.
  std::function<void(VQTextEdit *)> action;

  // Whether an edit is under way (the field has the focus and has not
  // committed since it was last changed).
  bool isEditing() const { return editing_; }
  // The border shows on an editable, bezeled field only.
  void setBezeled(bool bezeled);
  bool isBezeled() const { return bezeled_; }

protected:
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void sendAction();
  void applyMargins();

  bool editing_ = false;
  bool bezeled_ = true;
};
