/*
 * Sets up documents around libraries built in memory, opens a scene in a window, and records
 * notifications. documentWithLibrary is the shared step: a fixture builds a library and gets back
 * a document whose story holds it. openSceneTab takes such a document, makes its window
 * controllers and moves the tab's view into the caller's window. NoteRecorder stands apart and
 * listens from its construction to its destruction.
 */
#include "document_test_support.h"

#include "library/VQEngineBridge.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <QCoreApplication>

vq_sptr<zi_instance> mediaGraph() {
  // The output is a constant pin of value 0.0, so no media file is involved.
  const vq_sptr<zi_vpin> out = zi_vpin::create(zi_string::create("out"), VQF64(0.0));
  return zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), out}}));
}

DocumentProject::DocumentProject() {
  film = b.add({}, "Film", "Project");
  pilot = b.add(film, "Pilot", "Show");
  scene = b.add(pilot, "INT. HOUSE", "Scene");
  movie = b.add(film, "clip.mov", "Clip", "video", mediaGraph());
  doc = documentWithLibrary(b.build());
}

VQTimelineViewController *openSceneTab(VQDocument &doc, const QString &scene, QWidget &window) {
  // The window controllers come first, since the tab view below is reached through them.
  doc.makeWindowControllers();
  VQTimelineViewController *tab = VQTimelineViewController::ofTab(
      doc.openTimelineTabWithNode(VQObject::newWithObject(doc.story()->library()->library()->_node(VQEngineString(scene)))));
  auto *tabs = windowControllerOf(doc)->timelineTabView();
  tabs->selectTabViewItem(tabs->tabViewItems().last());
  window.resize(1200, 500);
  // Qt makes the window the owner of the view here. The geometry is set afterwards because it is
  // relative to the new parent.
  tab->view()->setParent(&window);
  tab->view()->setGeometry(0, 0, 1200, 500);
  tab->view()->show(); // a new parent hides it
  window.show();
  return tab;
}

std::shared_ptr<VQDocument> documentWithLibrary(const vq_sptr<zi_library> &library) {
  auto doc = std::make_shared<VQDocument>();
  doc->sharedStory()->setLibrary(VQLibrary::libraryWithLibrary(library, doc->sharedStory()));
  return doc;
}

vq_sptr<zi_asset> DocumentProject::asset(const QString &nodeId) const {
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  return library->_asset(library->_node(VQEngineString(nodeId))->_handle());
}

QString DocumentProject::assetName(const QString &nodeId) const {
  const auto name = asset(nodeId)->_meta()->value_as<zi_string>(zi_string::create("name"));
  return name ? VQQString(name) : QString();
}

// The renamed asset is only returned; this method does not put it into the document's library.
vq_sptr<zi_asset> DocumentProject::renamed(const QString &nodeId, const QString &name) const {
  const QVariantMap meta{{"name", name}};
  return VQAssetWithStringMeta(asset(nodeId), &meta);
}

VQStoryNodePtr DocumentProject::node(const QString &nodeId) const {
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  return doc->story()->nodeWithNode(library->_node(VQEngineString(nodeId)), library);
}

// The callbacks hold this, so the recorder must stay alive while it listens. owner_ is the key
// under which the destructor drops them all in one call.
NoteRecorder::NoteRecorder(QObject *sender, const QStringList &names) {
  for (const QString &name : names)
    VQNotificationCenter::defaultCenter().addObserver(&owner_, name, sender,
                                                      [this](const VQNotification &note) { notes.append(note); });
}

NoteRecorder::~NoteRecorder() { VQNotificationCenter::defaultCenter().removeObserver(&owner_); }

QStringList NoteRecorder::names() const {
  QStringList out;
  for (const VQNotification &note : notes) out.append(note.name);
  return out;
}

// Counts assets, not notes: two notes listing 2 and 1 files give 3, and a note without the list
// adds 0.
int NoteRecorder::assetsListedFrom(int first) const {
  int count = 0;
  for (int i = first; i < notes.size(); ++i) count += int(notes[i].userInfo.value("AssetList").toList().size());
  return count;
}

void endEvent() { QCoreApplication::processEvents(); }
