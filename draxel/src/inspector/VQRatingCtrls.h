/*
 * Shows and edits a rating in four row layouts, each a VQParamCtrl with its own type string and
 * static factory. The plain row takes its value in updateValue, while the combined rows take
 * theirs in configureWithInfo. User changes come back through the public handlers, which act only
 * when the sender is the control they serve.
 */
#pragma once
// A node's rating as rating marks: alone ("rating"), beside a menu
// ("menu-rating"), beside the index pill ("index-rating"), and beside the
// index and a version menu ("index-version-rating").

#include "inspector/VQParamCtrl.h"

class QLineEdit;
class VQDarkPopUpButton;
class VQLevelIndicator;
class VQTextPill;
class VQVersionPopUpButton;

class VQRatingViewController : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQRatingViewController(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("rating"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void ratingChanged(QObject *sender);
  VQLevelIndicator *ratingView() const { return ratingView_; }

private:
  // Set in the constructor to a child of the row widget, which deletes it; the controller only
  // borrows the pointer.
  VQLevelIndicator *ratingView_ = nullptr;
};

// One record feeds two parameters: the menu uses name and value, the marks name2 and value2.
class VQMenuRatingCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQMenuRatingCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("menu-rating"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  void configureWithInfo(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void menuChanged(QObject *sender);
  void ratingChanged(QObject *sender);
  VQDarkPopUpButton *menuButton() const { return menuButton_; }
  VQLevelIndicator *ratingView() const { return ratingView_; }

private:
  VQDarkPopUpButton *menuButton_ = nullptr;
  VQLevelIndicator *ratingView_ = nullptr;
};

class VQIndexRatingCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQIndexRatingCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("index-rating"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // The height leaves room for two lines: captions from 2 to 16 and the pill from 20 to 36.
  QSize getSize() const override { return {440, 46}; }
  void configureWithInfo(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void ratingChanged(QObject *sender);
  VQTextPill *index() const { return index_; }
  VQLevelIndicator *rating() const { return rating_; }

private:
  VQTextPill *index_ = nullptr;
  VQLevelIndicator *rating_ = nullptr;
};

// Two of the three fields can be edited. The index is display only, so there are handlers just for
// the version and the rating.
class VQIndexVersionRatingCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQIndexVersionRatingCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("index-version-rating"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  // The captions end at 16, and the index field and version menu reach from 18 to 40.
  QSize getSize() const override { return {440, 46}; }
  void configureWithInfo(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void versionChanged(QObject *sender);
  void ratingChanged(QObject *sender);
  QLineEdit *index() const { return index_; }
  VQVersionPopUpButton *version() const { return version_; }
  VQLevelIndicator *rating() const { return rating_; }

private:
  QLineEdit *index_ = nullptr;
  VQVersionPopUpButton *version_ = nullptr;
  VQLevelIndicator *rating_ = nullptr;
};
