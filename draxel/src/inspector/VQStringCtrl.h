#pragma once
// Text rows: the string control (a field, and a larger editor opened by the
// reveal button or a double click), the clip-name control (renames the clip),
// the custom control (hosts a view of its subclass) and the separator row.

#include "inspector/VQParamCtrl.h"

class QLineEdit;
class VQPlatformButton;

class VQStringCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQStringCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("string"); }
  static VQStringCtrl *createCtrl() { return new VQStringCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void textChanged(QLineEdit *sender) override;
  // The modal editor; sends the new text when OK changed it.
  virtual void popupEditor();
  VQPlatformButton *revealButton() const { return revealButton_; }

protected:

private:
  VQPlatformButton *revealButton_ = nullptr;
};

class VQClipNameCtrl : public VQStringCtrl {
  Q_OBJECT
public:
  using VQStringCtrl::VQStringCtrl;
  static QString dataType() { return QStringLiteral("clip-name"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // Always sends: renaming to the same name still reaches the clip.
  void textChanged(QLineEdit *sender) override;
};

class VQCustomParamCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQCustomParamCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("custom"); }
  // Puts view where the present custom view is; it becomes the custom view.
  void replaceCustomView(QWidget *view);
  QWidget *customCtrlView() const { return customCtrlView_; }

private:
  QWidget *customCtrlView_ = nullptr;
};

class VQSeparatorCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQSeparatorCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("separator"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  QSize getSize() const override { return {600, 32}; }
};
