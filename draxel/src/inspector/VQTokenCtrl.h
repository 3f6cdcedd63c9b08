#pragma once
// Words as tokens completed from a list ("token"), and a node's tags as
// tokens completed from the story's tag names ("tag").

#include "inspector/VQParamCtrl.h"
#include "inspector/VQPrefixMatcher.h"
#include "ui/VQTokenField.h"

class VQTokenCtrl : public VQParamCtrl, public VQTokenFieldDelegate {
  Q_OBJECT
public:
  explicit VQTokenCtrl(QObject *parent = nullptr) : VQTokenCtrl(false, parent) {}
  static QString dataType() { return QStringLiteral("token"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  QStringList options() const { return paramInfo_.value(QStringLiteral("valueOptions")).toStringList(); }
  // The tokens of a value: an array as it is, a text split at commas.
  static QVariantList tokensOfValue(const QVariant &value);

  QStringList completionsForSubstring(VQTokenField *field, const QString &substring, int tokenIndex) override;
  QVariant representedObjectForEditingString(VQTokenField *field, const QString &string) override;
  QString displayStringForRepresentedObject(VQTokenField *field, const QVariant &object) override;
  // The edited tokens go to the delegate.
  void tokensEdited();

  bool tagMode() const { return tagMode_; }
  VQTokenField *tokenEditor() const { return tokenEditor_; }
  const QStringList &matches() const { return matches_; }

protected:
  VQTokenCtrl(bool tagMode, QObject *parent);

private:
  bool tagMode_ = false;
  VQTokenField *tokenEditor_ = nullptr;
  QStringList matches_;
  VQPrefixMatcher matcher_;
};

class VQTagCtrl : public VQTokenCtrl {
  Q_OBJECT
public:
  explicit VQTagCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("tag"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  QSize getSize() const override { return {440, 300}; }
};
