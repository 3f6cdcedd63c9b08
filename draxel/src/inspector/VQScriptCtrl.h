#pragma once
// The screenplay text of a scene or shot, read-only, with character cues,
// parentheticals and dialogue indented as on a page. The layout is worked
// out off the main thread; only the latest refresh sets the text.

#include "inspector/VQParamCtrl.h"

#include <QList>

class QPlainTextEdit;

struct VQParagraph {
  enum Type { Other = 0, Capitals = 1, Dialogue = 2, Parenthetical = 3, Character = 4 };
  QString string;
  int type = Other;
};

class VQScriptCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  explicit VQScriptCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("script"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  // Paragraphs end at "\n", "\r\n", "\r" and U+2029; a final break makes no
  // empty last paragraph.
  static QStringList paragraphsOf(const QString &text);
  static QList<VQParagraph> classify(const QString &text);
  static QString parseScreenplayText(const QString &text);

  QSize getSize() const override;
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  void setEnabled(bool enabled) override;
  QPlainTextEdit *textEditor() const { return textEditor_; }
  // Parses started and not yet superseded, for tests that wait for them.
  quint64 generation() const { return generation_; }
  quint64 shownGeneration() const { return shownGeneration_; }

private:
  QPlainTextEdit *textEditor_ = nullptr;
  quint64 generation_ = 0;
  quint64 shownGeneration_ = 0;
};
