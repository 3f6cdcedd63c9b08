#pragma once
// Buttons of the dark theme. VQButton draws border, background, image and
// title through overridable steps (once handleAllDrawing is set); the glossy
// and rounded buttons restyle it; the small behaviour buttons swap images on
// hover, run handlers on enter and leave, send an extra action on a double
// click or count presses modulo 4; the click-hold button acts on a click and
// shows its menu only when held. Geometry is worked out with the origin at the
// bottom left.

#include "kit/VQClickCounter.h"
#include "theme/VQPlatformButton.h"

#include <QPointer>

#include <functional>
#include <optional>

#include "ui/VQMenu.h"

// A title in one colour.
struct VQColoredTitle {
  QString text;
  QColor color;
};

class VQButton : public VQPlatformButton {
  Q_OBJECT
public:
  explicit VQButton(QWidget *parent = nullptr);
  // After loading: pressed off, all drawing done here.
  virtual void awakeFromNib();

  bool pressed() const { return pressed_; }
  void setPressed(bool pressed);
  bool handleAllDrawing() const { return handleAllDrawing_; }
  void setHandleAllDrawing(bool handle);

  static void drawDefaultBorder(QPainter &painter, const QRectF &rect);
  virtual void drawBorder(QPainter &painter, const QRectF &rect);
  virtual void drawBackground(QPainter &painter, const QRectF &rect);
  virtual void drawImage(QPainter &painter, const VQImage &image, const QRectF &rect);
  virtual void drawText(QPainter &painter, const VQColoredTitle &title, const QRectF &rect);

  // What the last drawing placed (y up), and the title colour it used.
  QRectF lastImageRect() const { return lastImageRect_; }
  QRectF lastTitleRect() const { return lastTitleRect_; }
  QColor lastTitleColor() const { return lastTitleColor_; }
  VQImage lastImage() const { return lastImage_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  // y-up rectangle to the widget's coordinates.
  QRectF down(const QRectF &rect) const;

private:
  bool pressed_ = false;
  bool handleAllDrawing_ = false;
  QRectF lastImageRect_, lastTitleRect_;
  QColor lastTitleColor_;
  VQImage lastImage_;
};

class VQGlossyButton : public VQButton {
  Q_OBJECT
public:
  using VQButton::VQButton;
  static void drawGloss(QPainter &painter, const QRectF &rect, const QColor &upper, const QColor &lower);
  static void drawNormal(QPainter &painter, const QRectF &rect);
  static void drawPressed(QPainter &painter, const QRectF &rect);
  void drawBackground(QPainter &painter, const QRectF &rect) override;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
};

class VQRoundedButton : public VQButton {
  Q_OBJECT
public:
  using VQButton::VQButton;
  static const VQImage &disabledImage();
  static const VQImage &normalImage();
  static const VQImage &pressedImage();
  static const VQImage &highlightImage();

  void awakeFromNib() override;
  void setTitle(const QString &title);
  void _updateTitle();
  // "\r" makes it the default button.
  const QString &keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const QString &key) { keyEquivalent_ = key; }

  std::optional<VQColoredTitle> disabledTitle, normalTitle, pressedTitle, hilightTitle;

  // The image and title of the last drawing.
  struct Shown {
    VQImage image;
    VQColoredTitle title;
  };
  const Shown &lastShown() const { return lastShown_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString keyEquivalent_;
  Shown lastShown_;
};

class VQHoverButton : public VQPlatformButton {
  Q_OBJECT
public:
  using VQPlatformButton::VQPlatformButton;
  // Loading with an image: "-Down" and "-Hover" companions of a "-Normal" name.
  void loadImage(const VQImage &image);
  VQImage normalImage, hoverImage;
  bool tracking() const { return tracking_; }

protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  bool tracking_ = false;
};

class VQAnimButton : public VQPlatformButton {
  Q_OBJECT
public:
  using VQPlatformButton::VQPlatformButton;
  // Loading adds the hover area; buttons made in code have none.
  void awakeFromNib() { tracking_ = true; }
  std::function<void()> showHandler, hideHandler;

protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  bool tracking_ = false;
};

class VQDoubleClickButton : public VQPlatformButton {
  Q_OBJECT
public:
  using VQPlatformButton::VQPlatformButton;
  // 1 while the ordinary action is sent, 2 for the extra one of a double click.
  int clickCount() const { return clickCount_; }

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  VQClickCounter counter_;
  int clickCount_ = 0;
  int pressClicks_ = 0;
};

class VQ4StateButton : public VQPlatformButton {
  Q_OBJECT
public:
  using VQPlatformButton::VQPlatformButton;
  void awakeFromNib() { count_ = 0; }
  int count() const { return count_; }
  void setCount(int count) { count_ = count; }

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  int count_ = 0;
};

class VQDarkButton : public VQPlatformButton {
  Q_OBJECT
public:
  using VQPlatformButton::VQPlatformButton;
  void awakeFromNib();
  bool allowsVibrancy() const { return false; }
  const QColor &alternateTitleColor() const { return alternateTitleColor_; }

private:
  QColor alternateTitleColor_;
};

class VQClickHoldButton : public VQPlatformButton {
  Q_OBJECT
public:
  using VQPlatformButton::VQPlatformButton;
  void awakeFromNib() { doClickAction = true; }

  VQMenu *menu() const { return menu_; }
  void setMenu(VQMenu *menu) { menu_ = menu; }
  int selectedItem() const { return selectedItem_; }

  bool doClickAction = false;
  bool mouseDown = false;
  bool menuDisplayed = false;
  int mouseDownEventID = 0;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }

private:
  QPointer<VQMenu> menu_;
  int selectedItem_ = -1;
};
