#pragma once
// The tag entry popover: a token field whose tokens are the tags of one story
// node. Typing completes from the existing tag names; a name no tag has makes
// a new tag under "Custom". Closing the popover writes the tokens back as the
// node's tags in one "Edit Tags" update.

#include "kit/VQViewController.h"
#include "library/VQTagNode.h"
#include "ui/VQTokenField.h"

#include <QPointer>

#include <memory>

class VQDocumentProtocol;
class VQStory;
class VQStoryNode;

// Prefix match ignoring case and diacritics ("ech" matches "Écho").
bool VQBeginsWithCaseDiacriticInsensitive(const QString &text, const QString &prefix);

class VQTagHandler : public VQViewController, public VQTokenFieldDelegate {
  Q_OBJECT
public:
  explicit VQTagHandler(QObject *parent = nullptr);

  VQTokenField *tokenEditor() const { return tokenEditor_; }
  VQDocumentProtocol *document() const;
  void setDocument(VQDocumentProtocol *document);
  std::shared_ptr<VQStory> story() const { return story_.lock(); }
  void setStory(const std::shared_ptr<VQStory> &story) { story_ = story; }
  std::shared_ptr<VQStoryNode> node() const { return node_.lock(); }
  void setNode(const std::shared_ptr<VQStoryNode> &node) { node_ = node; }
  QStringList allTags() const { return allTags_; }
  QStringList matches() const { return matches_; }

  void viewDidLoad();
  void viewWillAppear();
  void viewWillDisappear();
  // A popup that commits when it hides; owned by the caller.
  QWidget *makePopover(QWidget *parent = nullptr);

  void updateAssets(const QVariantList &assets, const QString &title, QObject *sender);
  void clearSelection();
  void enterPressed();

  // Token field delegate.
  QStringList completionsForSubstring(VQTokenField *, const QString &substring, int) override;
  QVariant representedObjectForEditingString(VQTokenField *, const QString &string) override;
  QString displayStringForRepresentedObject(VQTokenField *, const QVariant &object) override;
  QVariantList shouldAddObjects(VQTokenField *, const QVariantList &objects, int) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QStringList filtered(const QStringList &names, const QString &prefix) const;
  void postTagsNotification(const QString &name, const QString &title);
  void readAllTags();

  QPointer<VQTokenField> tokenEditor_;
  QPointer<QObject> document_;
  std::weak_ptr<VQStory> story_;
  std::weak_ptr<VQStoryNode> node_;
  QStringList allTags_;
  QStringList foldedTags_; // allTags_ folded once, for completion
  QStringList matches_;
};
