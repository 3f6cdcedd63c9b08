#pragma once
// A date ("date"), a media path as text with a chooser ("url"), a media path
// as a path pop-up ("old-url") and a read-only image ("image").

#include "inspector/VQParamCtrl.h"
#include "inspector/VQStringCtrl.h"

#include <QDate>
#include <QUrl>

class QComboBox;
class QDateEdit;
class QLabel;
class VQPlatformButton;

class VQDateCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQDateCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("date"); }
  static VQDateCtrl *createCtrl() { return new VQDateCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // "March 4, 2026": the long US English form without the weekday.
  static QString textForDate(const QDate &date);
  static QDate dateForText(const QString &text);

  void configureWithInfo(const QVariantMap &info) override;
  // A refresh leaves the picker alone.
  void updateValue(const QVariantMap &info) override { VQParamCtrl::updateValue(info); }
  void dateChanged(QObject *sender);
  QDateEdit *dateView() const { return dateView_; }

private:
  QDateEdit *dateView_ = nullptr;
};

class VQPathCtrl : public VQStringCtrl {
  Q_OBJECT
public:
  explicit VQPathCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("url"); }
  static VQPathCtrl *createCtrl() { return new VQPathCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // Each component after the first percent-encoded for a URL path.
  static QString encodedPath(const QString &typed);

  void updateValue(const QVariantMap &info) override;
  void textChanged(QLineEdit *sender) override;
  void popupEditor() override;
  bool editable() const { return editable_; }

private:
  bool editable_ = false;
};

class VQPathViewController : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQPathViewController(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("old-url"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  void configureWithInfo(const QVariantMap &info) override;
  void revealButtonPressed(QObject *sender);
  QComboBox *pathView() const { return pathView_; }
  VQPlatformButton *revealButton() const { return revealButton_; }
  QUrl url() const { return url_; }

private:
  bool editable_ = false;
  QUrl url_;
  QComboBox *pathView_ = nullptr;
  VQPlatformButton *revealButton_ = nullptr;
};

class VQImageViewController : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQImageViewController(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("image"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  void configureWithInfo(const QVariantMap &info) override;
  QLabel *imageView() const { return imageView_; }

private:
  QLabel *imageView_ = nullptr;
};

// The chosen media file as an absolute URL string; empty when cancelled.
QString VQChooseMediaFile(const QString &directory, bool canChooseFiles, QWidget *parent);
