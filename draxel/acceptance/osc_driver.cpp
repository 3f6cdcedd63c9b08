// Drives the on-screen controls of the real program under an X server (run
// by test_osc_acceptance under xvfb-run): imports the movie given on the
// command line, shows it, picks the transform tool, hovers a handle (it turns
// white), drags a corner with real mouse events (the picture shrinks, the
// panes stay, one undo step), undoes (the picture comes back), drags it with
// Alt (the opposite corner stays) and crops with the framing tool, then shows
// a title in the text tool and types into it; double clicks on the picture
// with each tool, chosen in the tools pop-up: only the text tool makes a title. "--movie FILE
// --out DIR": screenshots go to DIR. Exit status 0 when
// all holds.

#include "driver_checks.h"
#include "driver_pop_ups.h"
#include "driver_program.h"
#include "driver_project.h"

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_text.h"
#include "vqtimeline/vq_text_generator.h"
#include "kit/VQUndoManager.h"
#include "library/VQLibrary.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQApplication.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQStartup.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQOSCGraph.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQTextEditOSC.h"
#include "viewer/VQViewerFramingOSC.h"
#include "viewer/VQViewerTextOSC.h"
#include "viewer/VQViewerTransformOSC.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QUrl>

#include <cstdio>

namespace {
using driver::check;
using driver::failures;
using driver::openProjectWithMovie;
using driver::ProjectWithMovie;
using driver::spinUntil;
using driver::settle;
using driver::saveShot;

// Colourful pixels: the test movie's bars, not the grey background.
int colourfulPixels(const QImage &image) {
  int colourful = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60) ++colourful;
    }
  return colourful;
}

// View points (y up) to the widget's pixels (y down).
QPoint widgetPoint(const VQViewerBase *viewer, QPointF p) {
  return QPoint(int(std::lround(p.x())), int(std::lround(viewer->height() - p.y())));
}

// A press on `from`, eight moves to `to` and, when asked, the release there;
// `during` runs after the moves, with the button still down.
void dragInViewer(VQViewerBase *viewer, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers,
                  const std::function<void()> &during = {}) {
  QTest::mousePress(viewer, Qt::LeftButton, modifiers, widgetPoint(viewer, from));
  for (int i = 1; i <= 8; ++i) {
    const QPoint at = widgetPoint(viewer, from + (to - from) * i / 8.0);
    QMouseEvent move(QEvent::MouseMove, at, viewer->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewer, &move);
    spinUntil([] { return false; }, 60);
  }
  if (during) during();
  QTest::mouseRelease(viewer, Qt::LeftButton, modifiers, widgetPoint(viewer, to));
}
} // namespace

// The text of the title the project's library holds now.
QString storedTitleText(VQDocument *document, const vq_sptr<zi_handle> &handle) {
  const vq_sptr<zi_library> library = document->story()->library()->library();
  const vq_sptr<zi_asset> asset = library ? library->_asset(handle) : nullptr;
  const vq_sptr<zi_graph> graph = asset ? vq_query<zi_graph>(asset->_object()) : nullptr;
  const vq_sptr<zi_text_generator> node = findTextGenerator(graph, 0);
  const vq_sptr<zi_context> context = zi_context::create(library, 0.0, nullptr);
  if (!node || !context) return {};
  return QString::fromStdU16String(stringFromParams(node->params(context->_with_evaluator(graph))).text());
}

// The text of the first title clip on the tab's timeline.
QString titleClipText(VQDocument *document, VQTimelineViewController *tab) {
  const vq_sptr<zi_library> library = document->story()->library()->library();
  for (const auto &track : tab->representedObject()->tracks())
    for (const auto &segment : track->segments()) {
      const std::shared_ptr<VQObject> pin = segment->pin();
      const vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
      const vq_sptr<zi_graph> graph = clip ? clip->_graph() : nullptr;
      if (const vq_sptr<zi_text_generator> node = findTextGenerator(graph, 0))
        return QString::fromStdU16String(
            stringFromParams(node->params(zi_context::create(library, 0.0, nullptr)->_with_evaluator(graph))).text());
    }
  return {};
}

int main(int argc, char **argv) {
  driver::DriverProgram program(argc, argv);
  const QString folder = program.argumentAfter(QStringLiteral("--out"));
  const ProjectWithMovie project = program.openProjectWithMovie();
  VQDocument *document = project.document;
  VQWindowController *controller = project.controller;
  VQStoryNodePtr node = project.movie;
  if (!document || !node) return 1;
  // Active, as after the user's first click: the window's shortcuts (the
  // Playback keys) are live while the title is typed into.
  controller->window()->activateWindow();
  check(QTest::qWaitForWindowActive(controller->window()), "the project window is active");
  VQPlayerViewController *pane = controller->playerViewController();
  VQViewerBase *viewer = pane->viewer();
  auto rendered = [&] { return spinUntil([&] { return viewer->samples() && !pane->player()->isBusy(); }); };
  check(rendered(), "the still frame is rendered");
  settle(800);
  const int fullPicture = colourfulPixels(viewer->grabFramebuffer());
  check(fullPicture > 200, "the viewer shows the movie");

  VQPlayerOSCEdits::forPane(pane)->enable2DMode();
  VQViewerTransformOSC *transform = VQPlayerOSCEdits::forPane(pane)->transformOSC();
  settle(500);
  check(transform->isVisible(), "the transform control shows over the picture");
  // Hovering the top-left handle fills it white.
  const QPointF handle = transform->transform().map(transform->handleAtPosition(1));
  // Plain moves, delivered at once (a warped X pointer reports its motion late).
  for (const QPointF at : {handle + QPointF(20, -20), handle}) {
    QMouseEvent hover(QEvent::MouseMove, widgetPoint(viewer, at), viewer->mapToGlobal(widgetPoint(viewer, at)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &hover);
  }
  settle(300);
  viewer->update();
  settle(300);
  const QImage hovered = viewer->grabFramebuffer();
  const qreal dpr = hovered.devicePixelRatio();
  const QColor centre = hovered.pixelColor(QPoint(int(handle.x() * dpr), int((viewer->height() - handle.y()) * dpr)));
  check(centre.red() > 230 && centre.green() > 230 && centre.blue() > 230, "the hovered handle is white");
  saveShot(folder, "hover.png");

  // Drag the top-left corner halfway to the centre: the picture shrinks, and
  // nothing outside the viewer moves meanwhile.
  const QPointF centrePoint = transform->centrePt();
  const QPointF target = handle + (centrePoint - handle) / 2;
  QSplitter *split = controller->topSplit();
  const QList<int> sizesBefore = split->sizes();
  const QRect viewerBefore(viewer->mapTo(controller->window(), QPoint(0, 0)), viewer->size());
  int duringDrag = 0;
  dragInViewer(viewer, handle, target, Qt::NoModifier, [&] {
    rendered();
    settle(400);
    duringDrag = colourfulPixels(viewer->grabFramebuffer());
    check(split->sizes() == sizesBefore &&
              QRect(viewer->mapTo(controller->window(), QPoint(0, 0)), viewer->size()) == viewerBefore,
          "the panes keep their places while the corner is dragged");
    saveShot(folder, "dragging.png");
  });
  check(duringDrag < fullPicture * 0.6, "the picture shrinks while dragging");
  settle(300);
  check(document->undoManager()->undoCount() == 1, "the drag is one undo step");
  // Each drag event stretches by what it measures in the current graph space,
  // so eight steps toward half size end between half and the start.
  check(transform->scale().x() == transform->scale().y() && transform->scale().x() > 0.45 &&
            transform->scale().x() < 0.8,
        "the corner drag shrinks both axes alike");
  rendered();
  settle(500);
  check(colourfulPixels(viewer->grabFramebuffer()) < fullPicture * 0.6, "the shrunk picture stays after release");
  saveShot(folder, "scaled.png");

  document->undoManager()->undo();
  rendered();
  settle(800);
  check(colourfulPixels(viewer->grabFramebuffer()) > fullPicture * 0.9, "undo brings the full picture back");
  saveShot(folder, "undone.png");

  // With Alt (the Option key) held, the corner opposite the dragged one stays put.
  const QPointF opposite = transform->transform().map(transform->handleAtPosition(5));
  dragInViewer(viewer, handle, target, Qt::AltModifier);
  rendered();
  settle(500);
  const QPointF oppositeAfter = transform->transform().map(transform->handleAtPosition(5));
  const QPointF draggedAfter = transform->transform().map(transform->handleAtPosition(1));
  check(transform->scale().x() < 0.95 && transform->scale().y() < 0.95 &&
            QLineF(opposite, oppositeAfter).length() < 2 && QLineF(handle, draggedAfter).length() > 20,
        qPrintable(QStringLiteral("an Alt corner drag scales with the opposite corner in place (scale %1, %2; "
                                  "corner %3,%4 to %5,%6)")
                       .arg(transform->scale().x()).arg(transform->scale().y())
                       .arg(opposite.x()).arg(opposite.y()).arg(oppositeAfter.x()).arg(oppositeAfter.y())));
  saveShot(folder, "scaled_from_corner.png");
  document->undoManager()->undo();
  rendered();
  settle(500);

  // The crop tool: the right edge in by a quarter of the width.
  VQPlayerOSCEdits::forPane(pane)->enableFramingMode();
  VQViewerFramingOSC *framing = VQPlayerOSCEdits::forPane(pane)->framingOSC();
  settle(300);
  const QPointF right = framing->transform().map(framing->handleAtPosition(6));
  const QPointF inward = right - QPointF(viewer->width() / 6.0, 0);
  QTest::mousePress(viewer, Qt::LeftButton, {}, widgetPoint(viewer, right));
  QMouseEvent drag(QEvent::MouseMove, widgetPoint(viewer, inward), viewer->mapToGlobal(widgetPoint(viewer, inward)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewer, &drag);
  QTest::mouseRelease(viewer, Qt::LeftButton, {}, widgetPoint(viewer, inward));
  rendered();
  settle(800);
  check(framing->crop()[2] > 0.1, "the right edge is cropped");
  check(colourfulPixels(viewer->grabFramebuffer()) < fullPicture * 0.95, "the cropped picture is narrower");
  saveShot(folder, "cropped.png");

  // A title: shown in the viewer, its box in the text tool, text typed into it.
  const vq_sptr<zi_handle> titleHandle = zi_handle::create(zi_string::create("title"));
  const vq_sptr<zi_graph> titleGraph = zi_text_generator::create_text_graph(
      vq_dict_of({{zi_text_generator::kProjectSizeKey(), vq_value_of<double>({1920.0, 1080.0})}}));
  document->assetDidChange({VQAssetDidChangeNotification, pane, {},
                            {{"VQObject", QVariant::fromValue(VQObject::newWithObject(
                                              zi_asset::create(titleHandle, nullptr, titleGraph)))},
                             {"updateType", "clickEvent"}}});
  settle(300);
  const vq_sptr<zi_library> library = document->story()->library()->library();
  pane->setFrameInfo({{VQInfoPin, QVariant::fromValue(VQObject::newWithObject(titleGraph))},
                      {VQInfoContext, QVariant::fromValue(VQObject::newWithObject(zi_context::create(library, 0.0, nullptr)))},
                      {VQInfoHandle, QVariant::fromValue(VQObject::newWithObject(titleHandle))}});
  pane->setSelection(VQObject::newWithObject(titleGraph));
  VQPlayerOSCEdits::forPane(pane)->enableTextMode();
  VQViewerTextOSC *text = VQPlayerOSCEdits::forPane(pane)->textOSC();
  rendered();
  settle(800);
  VQTextEditOSC *editor = text->textEditOSC();
  check(editor && editor->isVisible(), "the text tool shows the title's box");
  if (editor) {
    const QPointF inside = text->transform().map(QPointF(0, 0));
    QTest::mouseClick(editor, Qt::LeftButton, {}, editor->widgetPointFromViewer(inside).toPoint());
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, " typed");
    rendered();
    settle(800);
    const QString typed = QString::fromStdU16String(editor->attrString().text());
    check(typed.endsWith(QStringLiteral(" typed")), "typing in the viewer changes the title's text");
    check(storedTitleText(document, titleHandle) == typed, "the project keeps every typed character");
    saveShot(folder, "title.png");
  }

  // A double click on empty picture makes a title clip on the open timeline
  // only in the text tool, each tool chosen in the tools pop-up.
  VQTimelineViewController *tab = windowControllerOf(*document)->currentTimelineViewController();
  check(tab, "the project shows a timeline");
  if (tab) {
    QComboBox *tools = pane->lowerBar()->lhs->toolsPopUp;
    const QPoint empty(viewer->width() / 8, viewer->height() / 8);
    const auto doubleClickIn = [&](const QString &tool) {
      check(driver::chooseWithMouse(tools, tool) && tools->currentText() == tool,
            qPrintable(QStringLiteral("%1 is chosen in the tools pop-up").arg(tool)));
      rendered();
      settle(300);
      // Through the window, as the X server's clicks come: Qt makes the double click.
      QWidget *top = viewer->window();
      QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, viewer->mapTo(top, empty));
      rendered();
      settle(800);
    };
    for (const QString &tool : {QStringLiteral("Pan"), QStringLiteral("Transform"), QStringLiteral("Crop")}) {
      doubleClickIn(tool);
      check(titleClipText(document, tab).isEmpty(),
            qPrintable(QStringLiteral("a double click with the %1 tool makes no title").arg(tool)));
    }
    doubleClickIn(QStringLiteral("Text"));
    VQTextEditOSC *clipEditor = text->textEditOSC();
    check(clipEditor && clipEditor->isVisible() && titleClipText(document, tab) == QStringLiteral("Enter Text Here"),
          "a double click with the text tool makes a title clip and shows its box");
    if (clipEditor) {
      const QPointF inside = text->transform().map(QPointF(0, 0));
      QTest::mouseClick(clipEditor, Qt::LeftButton, {}, clipEditor->widgetPointFromViewer(inside).toPoint());
      QTest::keyClick(clipEditor, Qt::Key_End);
      QTest::keyClicks(clipEditor, " at dawn");
      rendered();
      settle(800);
      check(titleClipText(document, tab) == QStringLiteral("Enter Text Here at dawn"),
            "every character typed into the new title reaches its clip");
      saveShot(folder, "title_clip.png");
    }
  }

  // The crop is an undo step: forget it so quitting asks nothing.
  settle(300);
  document->undoManager()->clearChangeCount();
  document->discardUnsavedChange();
  program.session().delegate().quit();
  return failures ? 1 : 0;
}
