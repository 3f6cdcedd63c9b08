/*
 * Turns the story tree below root into indented plain text and shows it in a read-only text view,
 * with a popup of check boxes that choose what the lines hold. The constructor loads the options
 * before it builds the popup, because each box takes its first state from them. A toggled box goes
 * through setOption, which stores the value and calls reloadData; that renders the whole text
 * again by recursion from root. Until root is set, a reload is only counted.
 */
#include "screenplay_editor/VQScreenplayOutlineEditorViewController.h"

#include "kit/VQDefaults.h"
#include "screenplay_editor/VQScreenplayEditorViewController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
struct OptionInfo {
  const char *key;
  const char *title;
  bool initial;
};
// Indexed by Option, so the rows must stay in the order of the enum. The key ends the name in the
// defaults and is also the object name by which setOption finds the check box; changing it orphans
// a stored choice.
const OptionInfo kOptions[VQScreenplayOutlineEditorViewController::optionCount] = {
    {"showSceneHeader", QT_TRANSLATE_NOOP("Outline", "Scene headings"), true},
    {"showSceneNumber", QT_TRANSLATE_NOOP("Outline", "Scene numbers"), true},
    {"showSceneSynopsis", QT_TRANSLATE_NOOP("Outline", "Scene synopses"), true},
    {"showSeqPrefix", QT_TRANSLATE_NOOP("Outline", "Sequence prefixes"), true},
    {"showSeqSynopsis", QT_TRANSLATE_NOOP("Outline", "Sequence synopses"), true},
    {"showShots", QT_TRANSLATE_NOOP("Outline", "Shots"), false},
};

bool isBlank(const QString &line) { return line.trimmed().isEmpty(); }

// The project's name for a sequence at depth (the names count from the show at
// depth 0); empty where the structure names another kind of level there, as a
// screenplay's sections sit where the structure has its scenes.
QString sequenceLevelName(const QStringList &levelNames, int depth) {
  static const QStringList otherLevels{QStringLiteral("Project"), QStringLiteral("Show"), QStringLiteral("Episode"),
                                       QStringLiteral("Scene"), QStringLiteral("Shot")};
  // With the names Show, Act, Scene, depth 1 gives "Act" while depth 2 gives an empty string, and
  // the caller then falls back to "## " as the prefix.
  if (depth <= 0 || depth >= levelNames.size()) return {};
  const QString name = levelNames.at(depth);
  return otherLevels.contains(name, Qt::CaseInsensitive) ? QString() : name;
}
} // namespace

VQScreenplayOutlineEditorViewController::VQScreenplayOutlineEditorViewController(QObject *parent)
    : VQScreenplayModeViewController(parent) {
  setTitle(tr("Outline"));
  const VQDefaults &defaults = VQDefaults::standard();
  for (int i = 0; i < optionCount; ++i) {
    // Only a missing key falls back to the initial value; a stored false is valid and stays false.
    const QVariant stored = defaults.objectForKey(optionKey(Option(i)));
    options_[i] = stored.isValid() ? stored.toBool() : kOptions[i].initial;
  }
  auto *view = new QWidget;
  auto *layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  optionsButton_ = new QToolButton(view);
  optionsButton_->setText(tr("Options…"));
  optionsButton_->setAutoRaise(true);
  layout->addWidget(optionsButton_, 0, Qt::AlignRight);
  textView_ = new QPlainTextEdit(view);
  textView_->setReadOnly(true);
  textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  textView_->setFrameShape(QFrame::NoFrame);
  textView_->document()->setDocumentMargin(30);
  layout->addWidget(textView_, 1);
  setView(view);
  buildPopover();
  connect(optionsButton_, &QToolButton::clicked, this, [this] { showConfigurationPopover(optionsButton_); });
}

QString VQScreenplayOutlineEditorViewController::optionKey(Option option) {
  return QStringLiteral("VQScreenplayOutlineEditor.") + QLatin1String(kOptions[option].key);
}

void VQScreenplayOutlineEditorViewController::buildPopover() {
  popover_ = new QFrame(view(), Qt::Popup);
  static_cast<QFrame *>(popover_)->setFrameShape(QFrame::StyledPanel);
  auto *layout = new QVBoxLayout(popover_);
  for (int i = 0; i < optionCount; ++i) {
    auto *box = new QCheckBox(QCoreApplication::translate("Outline", kOptions[i].title), popover_);
    box->setObjectName(QLatin1String(kOptions[i].key));
    box->setChecked(options_[i]);
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) { setOption(Option(i), on); });
  }
  for (QCheckBox *box : popover_->findChildren<QCheckBox *>()) layout->addWidget(box);
}

void VQScreenplayOutlineEditorViewController::showConfigurationPopover(QWidget *sender) {
  // Lines up the right edges of popup and button: a button 80 wide and a popup 200 wide give x =
  // -120 in the button's coordinates.
  const QPoint at = sender ? sender->mapToGlobal(QPoint(sender->width() - popover_->sizeHint().width(), sender->height()))
                           : view()->mapToGlobal(QPoint(0, 0));
  popover_->move(at);
  popover_->show();
}

void VQScreenplayOutlineEditorViewController::setOption(Option option, bool value) {
  if (options_[option] == value) return;
  options_[option] = value;
  VQDefaults::standard().setBool(optionKey(option), value);
  if (auto *box = popover_->findChild<QCheckBox *>(QLatin1String(kOptions[option].key))) {
    // The box lags behind when the change came from code. With its signals blocked, setting it
    // does not lead back into setOption.
    const QSignalBlocker blocker(box);
    box->setChecked(value);
  }
  reloadData();
}

void VQScreenplayOutlineEditorViewController::reloadData() {
  ++reloads;
  if (!root) return;
  // Without an editor as parent, the names set from outside stay in use.
  if (const auto *editor = qobject_cast<VQScreenplayEditorViewController *>(parent())) levelNames = editor->levelNames();
  textView_->setPlainText(screenplayOutlineTextForNode(*root).join(QLatin1Char('\n')));
}

// Returns the node's own lines, then those of its children, each call indenting what the calls
// below it returned. The tabs therefore add up: a node at depth 2 puts two before its children's
// lines and its parent at depth 1 adds one more, which makes three.
QStringList VQScreenplayOutlineEditorViewController::screenplayOutlineTextForNode(const VQScreenplayNode &node) const {
  QStringList lines;
  const int depth = int(node.indexPath().size());
  const QString title = node.displayName(), synopsis = node.synopsis(), level = node.level();
  if (level == QLatin1String("Show")) {
    lines << title << QString();
  } else if (level == QLatin1String("Story Group")) {
    QString prefix;
    if (options_[ShowSeqPrefix]) {
      const QString name = sequenceLevelName(levelNames, depth);
      if (name.isEmpty()) {
        prefix = QString(depth, QLatin1Char('#')) + QLatin1Char(' ');
      } else {
        const VQScreenplayNodePtr parent = node.parentNode();
        // Counts from 1 among all children of the parent, so the third child under the name "Act"
        // gets "Act 3 - ".
        const qsizetype position = parent ? parent->childNodes().indexOf(node.shared_from_this()) + 1 : 1;
        prefix = QStringLiteral("%1 %2 - ").arg(name).arg(position);
      }
    }
    if (!title.isEmpty()) lines << prefix + title;
    if (options_[ShowSeqSynopsis] && !synopsis.isEmpty()) lines << synopsis;
  } else if (level == QLatin1String("Scene")) {
    // The number belongs to the scene's first line. With headings on it is used up there; with
    // headings off, scene 4 starts its synopsis with "4. " instead.
    QString number = options_[ShowSceneNumber] ? QStringLiteral("%1. ").arg(node.sceneNumberRelativeTo(nullptr)) : QString();
    if (options_[ShowSceneHeader]) {
      lines << number + title;
      number.clear();
    }
    if (options_[ShowSceneSynopsis] && !synopsis.isEmpty()) lines << number + synopsis;
  } else if (level == QLatin1String("Shot") && options_[ShowShots]) {
    lines << (synopsis.isEmpty() ? QStringLiteral("Shot %1").arg(title) : QStringLiteral("Shot %1: %2").arg(title, synopsis));
  }
  const QString indent(depth, QLatin1Char('\t'));
  for (const VQScreenplayNodePtr &child : node.childNodes()) {
    const QStringList childLines = screenplayOutlineTextForNode(*child);
    for (const QString &line : childLines) lines << indent + line;
    // Sets off a child of two or more lines with one blank line. A blank line from a deeper call
    // arrives here as tabs only, which is why the test trims it; otherwise gaps would double at
    // each level.
    if (childLines.size() >= 2 && !(lines.isEmpty() || isBlank(lines.last()))) lines << QString();
  }
  return lines;
}
