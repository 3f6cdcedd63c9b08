#pragma once
// Base of every inspector parameter control: picks the control class for a
// parameter dictionary by its "type", lays out the label and the keyframe
// widget of a row, keeps the dictionary it shows and turns gestures into
// change events for its delegate.

#include "kit/VQViewController.h"

#include <QLineEdit>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;
class VQInspectorDelegate;
class VQKeyFrameView;

class VQParamCtrl : public VQViewController {
  Q_OBJECT
public:
  explicit VQParamCtrl(QObject *parent = nullptr);
  ~VQParamCtrl() override;

  static QString dataType() { return QStringLiteral("none"); }
  // A control for the dictionary, its view added to parent and configured.
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // The class name the dispatch would choose for that type ("VQStringCtrl"
  // for unknown and missing types).
  static QString classNameForType(const QString &type);

  virtual void configureWithInfo(const QVariantMap &info);
  virtual bool supportsAnimation() const { return false; }
  void addAnimationCotrols(const QVariantMap &info);
  virtual void updateValue(const QVariantMap &info);
  // A playhead step: the entries that follow time set into the record shown,
  // which is then shown as updateValue shows a record.
  void updateTimeValues(const QVariantMap &values);
  virtual bool valueEqual(const QVariantMap &info) const;
  virtual void setFocus(bool) {}
  virtual void revertChange() { configureWithInfo(paramInfo_); }
  virtual QSize getSize() const { return {440, 32}; }
  virtual bool isGroup() const { return false; }
  QString paramName() const;

  // The update type of a gesture's event; see the .cpp.
  static QString processEvent(bool dragging, int *dragCount);

  void changeKeyFrame();
  void gotoPrevKeyFrame();
  void gotoNextKeyFrame();
  void setInterpolationType();

  virtual void resetButtonPressed(QObject *sender);
  virtual void textChanged(QLineEdit *sender);
  virtual void setEnabled(bool) {}

  static void enableTextField(QLineEdit *field, bool enabled);
  static void setTextValue(const QString &value, const QString &style, const QString &decorator, QLabel *view);
  static void setTextValue(const QString &value, const QString &style, const QString &decorator, QLineEdit *view);
  static QString styledText(const QString &value, const QString &style);
  static void setTextAlignment(const QString &alignment, QLineEdit *view);
  // Each blank-separated word's first letter upper, the rest lower.
  static QString capitalized(const QString &text);

  QLabel *labelView() const { return labelView_; }
  QLineEdit *textView() const { return textView_; }
  QWidget *keyframingButton() const { return keyframingButton_; }
  VQKeyFrameView *keyFrameView() const { return keyFrameView_; }
  VQInspectorDelegate *delegate() const { return delegate_; }
  void setDelegate(VQInspectorDelegate *delegate) { delegate_ = delegate; }
  const QVariantMap &paramInfo() const { return paramInfo_; }

protected:
  // The row of getSize() with the label at its left; subclasses add their
  // widgets to it (content area from contentLeft).
  QWidget *makeRow();
  // The keyframe widget whose handlers send this control's keyframe events.
  void makeKeyFrameView();
  void setTextView(QLineEdit *field) { textView_ = field; }
  // Sends through the delegate; the event always carries "name" and, unless
  // withoutParent, "parentName".
  QVariantMap baseEvent(const QVariant &value, const QString &updateType) const;
  void sendValueChanged(const QVariantMap &event);

  static constexpr int labelWidth = 112;
  static constexpr int contentLeft = 142;

  QVariantMap paramInfo_;

private:
  void applyKeyFrameState(const QVariantMap &info);

  QLabel *labelView_ = nullptr;
  QPointer<QLineEdit> textView_; // the row may go first
  QWidget *keyframingButton_ = nullptr;
  VQKeyFrameView *keyFrameView_ = nullptr;
  VQInspectorDelegate *delegate_ = nullptr;
};

// Whether a variant holds a value of the given kind (true, 1, "1" are on).
bool VQParamBool(const QVariant &value, bool fallback);
