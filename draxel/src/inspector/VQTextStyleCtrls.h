#pragma once
// A text clip's text ("fancy-string": a multi-line text sent as it is typed)
// and its font ("font-menu": the installed families and their faces).

#include "inspector/VQStringCtrl.h"

#include <QStringList>

#include <functional>
#include <memory>

class QPlainTextEdit;
class VQDarkPopUpButton;

// The fonts of the machine, replaceable so tests see a fixed set.
class VQFontProvider {
public:
  virtual ~VQFontProvider() = default;
  virtual QStringList families() const;
  virtual QStringList faces(const QString &family) const;
  // Whether the family has a font of that face ("" for its plain face).
  virtual bool hasFont(const QString &family, const QString &face) const;

  static const VQFontProvider &shared();
  // Not owned; nullptr restores the font database.
  static void setShared(const VQFontProvider *provider);
};

class VQFancyStringCtrl : public VQStringCtrl {
  Q_OBJECT
public:
  explicit VQFancyStringCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("fancy-string"); }
  static VQFancyStringCtrl *createCtrl() { return new VQFancyStringCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  QSize getSize() const override { return {440, 98}; }
  void updateValue(const QVariantMap &info) override;
  void enableTextView(bool enabled);
  void textDidChange();
  // Tab or a click elsewhere ends editing and posts the text; Return does not.
  void textDidEndEditing(bool byReturn);
  void postText(const QString &text);
  void popupEditor() override;

  QPlainTextEdit *fancyTextView() const { return fancyTextView_; }
  QPair<quint64, quint64> selectedRange() const { return selectedRange_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPlainTextEdit *fancyTextView_ = nullptr;
  QPair<quint64, quint64> selectedRange_{0, 0};
};

class VQFontMenuCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQFontMenuCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("font-menu"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  QSize getSize() const override { return {440, 36}; }
  // Sorted, without hidden (".") families and the STIX and Courier10 families;
  // kept for the process once built from the shared provider.
  static QStringList installedFonts();
  static void forgetInstalledFonts();
  static QStringList weightsForFont(const QString &family);
  static QString nearestFont(const QString &family, const QString &face);
  // The face names shown for a family: faces without a font are left out.
  static QStringList shownWeights(const QString &family);

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  void updateFontMenu();
  void updateWeightsMenuForFont(const QString &family);
  void fontFamilyChanged(QObject *sender);
  void fontWeightChanged(QObject *sender);

  VQDarkPopUpButton *fontFamilyMenu() const { return fontFamilyMenu_; }
  VQDarkPopUpButton *fontWeightMenu() const { return fontWeightMenu_; }

private:
  VQDarkPopUpButton *fontFamilyMenu_ = nullptr;
  VQDarkPopUpButton *fontWeightMenu_ = nullptr;
};
