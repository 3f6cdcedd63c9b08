/*
 * Turns typed text into story tags and writes a node's tags back as one edit. Showing the popover
 * loads the node's tags as tokens and takes a snapshot of the story's tag names; hiding it commits
 * the tokens. In between, the completions offered for the typed text are kept in matches_, which
 * then decides what tag a finished string stands for. Story, node and document are held weakly and
 * may vanish while the popover is open; without a live node nothing is loaded as tokens or
 * committed.
 */
#include "browser/VQTagHandler.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Makes the key by which tag names are compared: "Forêt" and "FORET" both become "foret".
QString folded(const QString &text) {
  // Plain ASCII has nothing to decompose.
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) return text.toCaseFolded();
  // Form D splits "ê" into "e" and a combining mark, which the loop drops. Letters without a
  // decomposition, such as "ø", stay as they are and do not match "o".
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  return out.toCaseFolded();
}
} // namespace

// Both sides are folded, and an empty prefix matches every text.
bool VQBeginsWithCaseDiacriticInsensitive(const QString &text, const QString &prefix) {
  return folded(text).startsWith(folded(prefix));
}

VQTagHandler::VQTagHandler(QObject *parent) : VQViewController(parent) {}

// Gives null once the document is destroyed, since document_ is a guarded pointer.
VQDocumentProtocol *VQTagHandler::document() const { return dynamic_cast<VQDocumentProtocol *>(document_.data()); }
void VQTagHandler::setDocument(VQDocumentProtocol *document) { document_ = document; }

void VQTagHandler::viewDidLoad() {
  if (!tokenEditor_) tokenEditor_ = new VQTokenField(view());
  tokenEditor_->setDelegate(this);
  tokenEditor_->setCompletionDelay(0.25);
  tokenEditor_->setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(tokenEditor_, &QLineEdit::returnPressed, this, &VQTagHandler::enterPressed);
}

// The editor and the view have to be in place before viewDidLoad, which would otherwise make a
// second editor. Qt closes a popup on a click outside it, and the Hide event that follows commits
// the tags.
QWidget *VQTagHandler::makePopover(QWidget *parent) {
  auto *popup = new QWidget(parent, Qt::Popup);
  auto *layout = new QVBoxLayout(popup);
  tokenEditor_ = new VQTokenField(popup);
  layout->addWidget(tokenEditor_);
  popup->resize(260, 40);
  setView(popup);
  viewDidLoad();
  popup->installEventFilter(this);
  return popup;
}

bool VQTagHandler::eventFilter(QObject *watched, QEvent *event) {
  if (watched == view()) {
    if (event->type() == QEvent::Show) viewWillAppear();
    if (event->type() == QEvent::Hide) viewWillDisappear();
  }
  return VQViewController::eventFilter(watched, event);
}

void VQTagHandler::viewWillAppear() {
  if (auto n = node(); n && tokenEditor_) {
    QVariantList tokens;
    for (const auto &tag : n->tagList()) tokens.append(QVariant::fromValue(tag));
    tokenEditor_->setObjectValue(tokens);
  }
  readAllTags();
}

// foldedTags_ runs parallel to allTags_, index for index, so the two may only change together.
// Without a story or its tags both end up empty.
void VQTagHandler::readAllTags() {
  auto s = story();
  allTags_ = s && s->tags() ? s->tags()->allTagNames() : QStringList();
  foldedTags_.clear();
  for (const QString &name : allTags_) foldedTags_.append(folded(name));
}

void VQTagHandler::postTagsNotification(const QString &name, const QString &title) {
  VQNotificationCenter::defaultCenter().post(name, document_, {{QStringLiteral("title"), title}});
}

// Leaves without a notification when node, document or editor is gone. Past that check both
// notifications go out, even when there is no library and the asset list stays empty.
void VQTagHandler::viewWillDisappear() {
  auto n = node();
  auto *doc = document();
  if (!n || !doc || !tokenEditor_) return;
  tokenEditor_->endToken(); // text still being typed counts as a token
  const QString title = QStringLiteral("Edit Tags");
  postTagsNotification(VQTagsWillChangeNotification, title);
  // The tokens replace the node's tags; automatic ones stay automatic.
  QList<VQTagNodePtr> tags;
  // A token that holds a plain string instead of a tag gives a null pointer here and is left out.
  for (const QVariant &token : tokenEditor_->objectValue())
    if (auto tag = token.value<VQTagNodePtr>()) tags.append(tag);
  QVariantList assets;
  const auto s = story();
  if (const auto library = s ? s->library() : nullptr)
    for (const auto &asset : library->applyTags(tags, QList<VQStoryNodePtr>{n}, true))
      assets.append(VQVariantFromObject(asset));
  updateAssets(assets, title, view());
  postTagsNotification(VQTagsDidChangeNotification, title);
}

void VQTagHandler::updateAssets(const QVariantList &assets, const QString &title, QObject *sender) {
  if (auto *doc = document())
    doc->updateAssets({{QStringLiteral("AssetList"), assets},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                       {QStringLiteral("sender"), QVariant::fromValue(sender)}});
}

// Moves the cursor behind the text, so that further typing adds to it instead of replacing a
// selection.
void VQTagHandler::clearSelection() {
  if (!tokenEditor_ || !tokenEditor_->hasFocus()) return;
  tokenEditor_->deselect();
  tokenEditor_->setCursorPosition(int(tokenEditor_->text().size()));
}

void VQTagHandler::enterPressed() { clearSelection(); }

QStringList VQTagHandler::filtered(const QStringList &names, const QString &prefix) const {
  QStringList out;
  for (const QString &name : names)
    if (VQBeginsWithCaseDiacriticInsensitive(name, prefix)) out.append(name);
  return out;
}

// Only the substring is folded here; the names were folded by readAllTags.
QStringList VQTagHandler::completionsForSubstring(VQTokenField *, const QString &substring, int) {
  const QString key = folded(substring);
  matches_.clear();
  for (qsizetype i = 0; i < allTags_.size(); ++i)
    if (foldedTags_[i].startsWith(key)) matches_.append(allTags_[i]);
  return matches_;
}

// The first match wins: with "Rain" and "Railway" in matches_, the string "ra" becomes the Rain
// tag. Only a string that fits no match can lead to a new tag.
QVariant VQTagHandler::representedObjectForEditingString(VQTokenField *, const QString &string) {
  auto s = story();
  if (!s) return string;
  const QStringList candidates = filtered(matches_, string);
  if (candidates.isEmpty()) {
    auto tag = s->tagWithName(string);
    // matches_ dates from the last completion and may lack a name that exists, so the full list is
    // asked before adding. This comparison is exact, case included.
    if (!allTags_.contains(tag->name)) {
      postTagsNotification(VQTagsWillChangeNotification, QStringLiteral("Add Tags"));
      s->addCustomTag(tag);
      // Read again so that the new name completes and is not added a second time.
      readAllTags();
      postTagsNotification(VQTagsDidChangeNotification, QStringLiteral("Add Tags"));
    }
    return QVariant::fromValue(tag);
  }
  if (!candidates.first().isEmpty()) return QVariant::fromValue(s->tagWithName(candidates.first()));
  return string;
}

QString VQTagHandler::displayStringForRepresentedObject(VQTokenField *, const QVariant &object) {
  if (auto tag = object.value<VQTagNodePtr>()) return tag->name;
  return object.toString();
}

QVariantList VQTagHandler::shouldAddObjects(VQTokenField *field, const QVariantList &objects, int) {
  auto s = story();
  QVariantList accepted;
  for (const QVariant &object : objects) {
    VQTagNodePtr tag = object.value<VQTagNodePtr>();
    if (!tag && s) tag = s->tagWithName(object.toString());
    if (!tag) continue;
    qsizetype same = 0;
    for (const QVariant &token : field->objectValue())
      if (displayStringForRepresentedObject(field, token) == tag->name) ++same;
    // Passes a tag only if the field's value shows its name exactly once. With two "Rain" tokens
    // it is dropped as a duplicate, and with none it is dropped too.
    if (same == 1) accepted.append(QVariant::fromValue(tag));
  }
  return accepted;
}
