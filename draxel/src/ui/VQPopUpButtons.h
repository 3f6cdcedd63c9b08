#pragma once
// Pop-up buttons of the dark theme: a base holding a menu, the selected item
// and pull-down mode; one drawn from cap images (through its cell), one as a
// rounded field, a glossy one and an icon-only one.

#include "theme/VQImage.h"
#include "ui/VQMenu.h"

#include <QPointer>
#include <QPushButton>

class VQPopUpButton;

// Cap images, triangles and item colour of a pop-up button.
class VQPopUpButtonCell {
public:
  VQImage startCap, centerFill, endCap, triangles;
  QString ssTextColorName;

  // Light grey, or the style sheet's colour for ssTextColorName.
  void awakeFromNib(VQPopUpButton *button);
  static void assignTextColor(VQPopUpButton *button, const QColor &color);
  // False when a cap is missing: the caller draws the plain button.
  bool drawBorderAndBackground(QPainter &painter, const QRectF &frame) const;
  void drawTriangles(QPainter &painter, const QRectF &frame) const;
};

class VQPopUpButton : public QPushButton {
  Q_OBJECT
public:
  explicit VQPopUpButton(QWidget *parent = nullptr);

  VQMenu *popUpMenu() const { return menu_; }
  virtual void setPopUpMenu(VQMenu *menu);
  int indexOfSelectedItem() const { return selected_; }
  void selectItemAtIndex(int index);
  QString titleOfSelectedItem() const;
  bool pullsDown() const { return pullsDown_; }
  void setPullsDown(bool pulls) { pullsDown_ = pulls; }
  const QColor &itemTextColor() const { return itemTextColor_; }
  void setItemTextColor(const QColor &color);
  VQPopUpButtonCell *cell() { return cell_.get(); }
  void setCell(std::unique_ptr<VQPopUpButtonCell> cell);

protected:
  // Shows the menu at the pointer, as a context menu.
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  QPointer<VQMenu> menu_;
  int selected_ = -1;
  bool pullsDown_ = false;
  QColor itemTextColor_;
  std::unique_ptr<VQPopUpButtonCell> cell_;
};

// A rounded field with the title of the selected item and the triangles.
class VQDarkPopUpButton : public VQPopUpButton {
  Q_OBJECT
public:
  using VQPopUpButton::VQPopUpButton;
  void awakeFromNib();
  const VQImage &triangles() const { return triangles_; }
  QRectF textRect() const;
  QRectF triangleRect() const;
  // The bezel drawn by the dark cell.
  static void drawBezel(QPainter &painter, const QRectF &frame, VQImage &triangles);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  VQImage triangles_;
};

class VQGlossyPopUpButton : public VQPopUpButton {
  Q_OBJECT
public:
  using VQPopUpButton::VQPopUpButton;
  void awakeFromNib();
  void setPopUpMenu(VQMenu *menu) override;
  bool showingMenu() const { return showingMenu_; }
  const VQImage &image() const { return image_; }
  void setImage(const VQImage &image) { image_ = image; }
  // Where the last drawing placed image and title (y up).
  QRectF lastImageRect() const { return lastImageRect_; }
  QRectF lastTitleRect() const { return lastTitleRect_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool showingMenu_ = false;
  VQImage image_;
  QRectF lastImageRect_, lastTitleRect_;
};

class VQIconPopUpButton : public VQPopUpButton {
  Q_OBJECT
public:
  using VQPopUpButton::VQPopUpButton;
  const VQImage &image() const { return image_; }
  void setImage(const VQImage &image) { image_ = image; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  VQImage image_;
};
