/*
 * Shows a script as an indented, read-only screenplay. updateValue numbers each request and queues
 * the parsing, which splits the text into paragraphs, classifies them by capitals and parentheses,
 * and indents them. The result returns to the application object's thread, where it is shown only
 * if the control still exists and no newer request has been made.
 */
#include "inspector/VQScriptCtrl.h"

#include "inspector/VQParamCtrlPlacing.h"
#include "kit/VQDefaults.h"
#include "kit/VQOperationQueue.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

VQOperationQueue &parseQueue() {
  // Kept for the life of the process, like the platform's global queues.
  static auto *queue = new VQOperationQueue(QStringLiteral("velmora.inspector.script"), 1);
  return *queue;
}

} // namespace

VQScriptCtrl::VQScriptCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  textEditor_ = new QPlainTextEdit(row);
  textEditor_->setReadOnly(true);
  textEditor_->setFrameShape(QFrame::NoFrame);
  textEditor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette palette = textEditor_->palette();
  palette.setColor(QPalette::Text, VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
  palette.setColor(QPalette::Base, VQAdditionsQuestionable::VQInspectorBG());
  textEditor_->setPalette(palette);
  labelView()->setGeometry(4, 2, 200, 18);
  labelView()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  keyframingButton()->hide();
}

VQParamCtrl *VQScriptCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQScriptCtrl>(info, parent);
}

QSize VQScriptCtrl::getSize() const {
  const QWidget *holder = view() ? view()->parentWidget() : nullptr;
  // A parent 600 high gives 460, and one under 140 gives 0; without a parent the height is 330.
  return {440, holder ? std::max(0, holder->height() - 140) : 330};
}

// Blank lines stay as empty entries, because classify uses them to end a speech. "\r\n" counts as
// one break and a final break adds no entry, so "A\r\nB\n" gives "A" and "B".
QStringList VQScriptCtrl::paragraphsOf(const QString &text) {
  QStringList paragraphs;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2029))
      continue;
    paragraphs << text.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    paragraphs << text.mid(start);
  return paragraphs;
}

QList<VQParagraph> VQScriptCtrl::classify(const QString &text) {
  QList<VQParagraph> paragraphs;
  for (const QString &line : paragraphsOf(text))
    paragraphs.append({line, !line.isEmpty() && line == line.toUpper() ? VQParagraph::Capitals : VQParagraph::Other});
  // Runs from the top because each step relies on the type just given to the line before. "ANNA",
  // "(quietly)", "Hello.", "" become Character, Parenthetical, Dialogue and Other, and text after
  // the blank line stays Other.
  for (qsizetype i = 1; i < paragraphs.size(); ++i) {
    VQParagraph &previous = paragraphs[i - 1];
    VQParagraph &current = paragraphs[i];
    const bool parenthetical = current.string.startsWith(QLatin1Char('('));
    // Capitals followed by a blank line stay Capitals, as a heading does; only a line directly
    // below makes them a Character.
    if (previous.type == VQParagraph::Capitals && !current.string.isEmpty()) {
      previous.type = VQParagraph::Character;
      current.type = parenthetical ? VQParagraph::Parenthetical : VQParagraph::Dialogue;
    } else if (previous.type == VQParagraph::Dialogue) {
      if (parenthetical)
        current.type = VQParagraph::Parenthetical;
      else if (!current.string.isEmpty())
        current.type = VQParagraph::Dialogue;
    } else if (previous.type == VQParagraph::Parenthetical) {
      current.type = VQParagraph::Dialogue;
    }
  }
  return paragraphs;
}

QString VQScriptCtrl::parseScreenplayText(const QString &text) {
  QString result;
  for (const VQParagraph &paragraph : classify(text)) {
    // The indent is four spaces times the type's numeric value, so reordering the types in
    // VQParagraph changes the layout.
    if (paragraph.type >= VQParagraph::Dialogue)
      result += QString(4 * paragraph.type, QLatin1Char(' '));
    result += paragraph.string;
    result += QLatin1Char('\n');
  }
  return result;
}

void VQScriptCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  setEnabled(VQParamBool(info.value(VQParamKey::editable), false));
  const VQDefaults &defaults = VQDefaults::standard();
  QFont font(defaults.stringForKey(QStringLiteral("screenplayFont")));
  const qint64 size = defaults.integerForKey(QStringLiteral("screenplayFontSize"));
  // Sizes outside 1 to 499 are ignored and the font keeps its default size.
  if (size > 0 && size < 500)
    font.setPointSize(int(size));
  textEditor_->setFont(font);
  // The size must be fixed first, since the editor's geometry is taken from the view. The top 22
  // pixels stay free for the label.
  view()->setFixedSize(getSize());
  textEditor_->setGeometry(0, 22, view()->width(), std::max(0, view()->height() - 22));
}

void VQScriptCtrl::updateValue(const QVariantMap &info) {
  const QString text = info.value(VQParamKey::value).toString();
  const quint64 generation = ++generation_;
  // The operation carries copies and this guarded pointer, so it neither touches a widget nor
  // keeps the control alive.
  QPointer<VQScriptCtrl> self(this);
  parseQueue().addOperation([text, generation, self] {
    const QString laidOut = parseScreenplayText(text);
    // Widgets may be used only on the GUI thread, so the text is set through a queued call on
    // qApp.
    QMetaObject::invokeMethod(
        qApp,
        [self, generation, laidOut] {
          // A later refresh wins over a parse that ends after it.
          if (!self || generation != self->generation_)
            return;
          self->textEditor_->setPlainText(laidOut);
          self->shownGeneration_ = generation;
        },
        Qt::QueuedConnection);
  });
  // The record is replaced at once, while the editor keeps its former text until the parse
  // returns.
  paramInfo_ = info;
}

// The argument is ignored: an editable record does not make the script editable here.
void VQScriptCtrl::setEnabled(bool) { textEditor_->setReadOnly(true); }
