/*
 * Builds a small project of real imported media and other story items, and offers the ways in that
 * inspector tests need: mediators for a node or a placed clip, parameter rows that can be
 * compared, and a visible project window. The builder b describes the project and the document
 * holds a library built from it, with string ids linking the two. A change made to b reaches the
 * document only once a new library is built and installed. Lookups therefore start from the
 * document's current library each time they are called.
 */
#include "inspector_test_support.h"

#include "document_test_support.h"
#include "inspector/VQParamMediator.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library/VQObject.h"
#include "library/VQValueConversion.h"
#include "library_fixtures.h"
#include "node_test_support.h"
#include "nodes/VQParamKeys.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_dict.h"
#include "vqtimeline/vq_timeline.h"

#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <ostream>

// Parents are added before their children, since each add needs the parent's id. The media files
// are written to dir first and then imported from there.
InspectorProject::InspectorProject(int placements) {
  film = b.add({}, "Film", "Project");
  pilot = b.add(film, "Pilot", "Show");
  scene = b.add(pilot, "INT. HOUSE", "Scene");
  movie = addImported(scene, libfix::writeMovie(dir, "clip.mov", 1.0));
  still = addImported(scene, libfix::writePng(dir, "still.png"));
  tone = addImported(scene, libfix::writeWav(dir, "tone.wav", 0.5));
  arc = b.add(scene, "Arc", "ArcClip", "arc");
  transition = b.add(scene, "Dissolve", "TransitionClip", "transition");
  link = b.add(scene, "Site", "Clip", "external,url");
  b.setMeta(link, "url", VQEngineString("https://example.com/page"));
  folder = b.add(film, "Media", "MediaFolder");
  // Each pass places the same movie in the scene again, so sceneClips() has several clips of one
  // asset to find.
  for (int i = 0; i < placements; ++i)
    b.use(scene, movie, 2.0);
  // Built last, so that the document's library includes every item and placement above.
  doc = documentWithLibrary(b.build());
}

// Imports the file and enters it as a clip with the importer's object and metadata. If the import
// gives nothing, the clip is still added, with an empty type and no object.
QString InspectorProject::addImported(const QString &parent, const QString &path) {
  const vq_sptr<zi_asset> imported = VQAssetFromURL(QUrl::fromLocalFile(path));
  const vq_sptr<zi_dict> meta = imported ? imported->_meta() : nullptr;
  const QString id = b.add(parent, QFileInfo(path).fileName(), "Clip",
                           meta ? VQMetaString(QStringLiteral("type"), meta) : QString(), imported ? imported->_object() : nullptr);
  const vq_sptr<zi_array> keys = meta ? meta->_keys() : nullptr;
  for (uint64_t i = 0; keys && i < keys->_count(); ++i) {
    const vq_sptr<zi_string> key = vq_query<zi_string>(keys->_element(i));
    const QByteArray name = VQQString(key).toUtf8();
    // The name was already given to add() as the file name, so it is not copied again; "level" is
    // left out as well.
    if (key && name != "name" && name != "level")
      b.setMeta(id, name.constData(), meta->_value_for_key(key));
  }
  return id;
}

VQStoryNodePtr InspectorProject::node(const QString &id) const {
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  return doc->story()->nodeWithNode(library->_node(VQEngineString(id)), library);
}

QList<vq_sptr<zi_clip>> InspectorProject::sceneClips() const {
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  // The builder supplies only the handle. The asset is looked up by it in the document's library,
  // so the clips returned are the ones the document holds.
  const vq_sptr<zi_asset> asset = library->_asset(b.asset(scene)->_handle());
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(asset->_object());
  const vq_sptr<zi_array> clips = timeline->_clips_for_handle(b.asset(movie)->_handle());
  QList<vq_sptr<zi_clip>> list;
  // No array of clips gives an empty list.
  for (uint64_t i = 0; clips && i < clips->_count(); ++i)
    list << vq_query<zi_clip>(clips->_element(i));
  return list;
}

QVariantMap InspectorProject::libraryContext(double time) const {
  // QVariant stores the static type, so the cast makes this a QObject pointer rather than one to
  // the document's own class.
  return {{"document", QVariant::fromValue(static_cast<QObject *>(doc.get()))},
          {"time", time},
          {"clipOffset", 0},
          {"libAssetsLocked", false}};
}

// Unlike libraryContext(), this also names the timeline the clip sits in, its timescale and the
// scene as parent node.
QVariantMap InspectorProject::clipContext(double time) const {
  QVariantMap context{{"document", QVariant::fromValue(static_cast<QObject *>(doc.get()))},
                      {"timelineHandle", VQVariantFromObject(VQObject::newWithObject(b.asset(scene)->_handle()))},
                      {"time", time},
                      {"timescale", 30.0},
                      {"clipOffset", 0.0}};
  context.insert("parentNode", QVariant::fromValue(node(scene)));
  return context;
}

std::shared_ptr<VQParamMediator> InspectorProject::nodeMediator(const QString &id) const {
  return VQParamMediator::initWithAssets({QVariant::fromValue(node(id))}, libraryContext());
}

std::shared_ptr<VQParamMediator> InspectorProject::clipMediator(int index) const {
  // value() yields a null clip for an index past the last placement, rather than failing here.
  return VQParamMediator::initWithClip(sceneClips().value(index), clipContext());
}

// Replaces the scene's contents in b with n placements of the movie and returns the new library.
// Nothing is installed: the document keeps its present library until the caller sets this one.
vq_sptr<zi_library> InspectorProject::libraryWithPlacements(int n) {
  b.setObject(scene, timelineOfHandles(QList<std::pair<vq_sptr<zi_handle>, double>>(n, {b.asset(movie)->_handle(), 2.0})));
  return b.build();
}

// The tone's gain animated from -6 at 0 s to 6 at 10 s, installed in the document.
void animateToneGain(InspectorProject &p) {
  const vq_sptr<zi_node> gain = zi_node::create(zi_audio_gain_node::kClassNameValue());
  // Replaces the tone's object with a graph around one gain node whose "gain" pin is driven by the
  // animated pin.
  p.b.setObject(p.tone, testLinked(testGraphOf(gain), gain, "gain", testAnimatedPin("gain", {{0, -6}, {10, 6}})));
  // Installing a new library replaces the document's old one, so nodes and clips fetched earlier
  // should be fetched again.
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
}

// Flattens each parameter map into a row. A key the map lacks becomes an empty string or an
// invalid QVariant, so a missing "editable" can be told from a false one.
QList<InspectorRow> inspectorRows(const QVariantList &params) {
  QList<InspectorRow> rows;
  for (const QVariant &item : params) {
    const QVariantMap p = item.toMap();
    rows << InspectorRow{p.value(VQParamKey::name).toString(), p.value(VQParamKey::type).toString(),
                         p.value(VQParamKey::value), p.value(VQParamKey::editable),
                         p.value(VQParamKey::parentName).toString()};
  }
  return rows;
}

// GoogleTest finds this by name to print rows in failure messages. The value's type name is shown
// because a string "1" and a number 1 would otherwise look the same.
void PrintTo(const InspectorRow &row, std::ostream *out) {
  *out << "{" << row.name.toStdString() << ", " << row.type.toStdString() << ", "
       << row.value.toString().toStdString() << " (" << row.value.typeName() << "), editable "
       << row.editable.toString().toStdString() << ", " << row.parentName.toStdString() << "}";
}

// Opens the scene in a timeline tab of a shown window. Returns null if the window does not become
// active or the tab has no timeline controller, so callers must check.
VQTimelineViewController *showSceneInProjectWindow(InspectorProject &p) {
  p.doc->makeWindowControllers();
  VQWindowController *controller = windowControllerOf(*p.doc);
  VQProjectWindow *window = controller->projectWindow();
  window->resize(1500, 950);
  window->show();
  window->activateWindow();
  // Waits for activation before the tab is opened, since the window system grants it
  // asynchronously.
  if (!QTest::qWaitForWindowActive(window))
    return nullptr;
  VQTimelineViewController *tab = VQTimelineViewController::ofTab(p.doc->openTimelineTabWithNode(
      VQObject::newWithObject(p.doc->story()->library()->library()->_node(VQEngineString(p.scene)))));
  if (tab)
    controller->timelineTabView()->selectTabViewItem(controller->timelineTabView()->tabViewItems().last());
  return tab;
}
