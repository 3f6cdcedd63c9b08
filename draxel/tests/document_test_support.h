#pragma once
// Project documents for the document tests: a small story (Film > Pilot >
// INT. HOUSE, plus a movie asset under the film), the scripted presenter,
// and a recorder of the notifications a document posts.

#include "document/VQDocument.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQScriptedPresenter.h"
#include "story_test_support.h"

#include <QList>
#include <QVariantMap>
#include <QTemporaryDir>

#include <memory>

struct DocumentProject {
  DocumentProject();
  LibraryBuilder b;
  QString film, pilot, scene, movie;
  std::shared_ptr<VQDocument> doc;

  // The movie's current engine asset in the document's library.
  vq_sptr<zi_asset> asset(const QString &nodeId) const;
  QString assetName(const QString &nodeId) const;
  // The node's asset with another name.
  vq_sptr<zi_asset> renamed(const QString &nodeId, const QString &name) const;
  VQStoryNodePtr node(const QString &nodeId) const;
};

// The object of a media asset: a graph with one output.
vq_sptr<zi_instance> mediaGraph();
// Installs a library made by the builder in a new document.
class VQTimelineViewController;

std::shared_ptr<VQDocument> documentWithLibrary(const vq_sptr<zi_library> &library);
// The document's project window made and a timeline tab of the scene (a node
// id) opened, selected, and shown in window at 1200 × 500.
VQTimelineViewController *openSceneTab(VQDocument &doc, const QString &scene, QWidget &window);

// Records what one sender posts under the given names.
class NoteRecorder {
public:
  NoteRecorder(QObject *sender, const QStringList &names);
  ~NoteRecorder();
  QList<VQNotification> notes;
  QStringList names() const;
  // The assets listed under "AssetList" in the notes from `first` on: an
  // import hands over the files that finished while the main thread was
  // busy together.
  int assetsListedFrom(int first) const;

private:
  QObject owner_;
};

// The presenter for one test; restores the widget presenter afterwards.
struct ScriptedPresenterScope {
  ScriptedPresenterScope() { VQPresenter::setShared(&presenter); }
  ~ScriptedPresenterScope() { VQPresenter::setShared(nullptr); }
  VQScriptedPresenter presenter;
};

// User defaults for one test; removed afterwards.
struct DefaultsScope {
  explicit DefaultsScope(QVariantMap values) : values(std::move(values)) {
    for (auto it = this->values.begin(); it != this->values.end(); ++it)
      VQDefaults::standard().setObject(it.key(), it.value());
  }
  ~DefaultsScope() {
    for (auto it = values.begin(); it != values.end(); ++it)
      VQDefaults::standard().removeObjectForKey(it.key());
  }
  QVariantMap values;
};

// Ends the current event's undo group.
void endEvent();
