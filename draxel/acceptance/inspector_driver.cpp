// Drives the inspector of the real program under an X server (run by
// test_inspector_acceptance under xvfb-run): makes a project, imports the
// movie given on the command line, selects it in the library (the pane
// shows its Info, Tags and FX tabs), then selects the scene's clip on the
// show's timeline (the pane shows the clip). "--movie FILE --out DIR":
// screenshots go to DIR. For the library movie, and for the movie dropped on
// the timeline and selected there, it takes the colour out by typing 0 into
// the Saturation field of the FX tab, checks that the viewer turns grey, and
// that Undo brings the colours back. Exit status 0 when all holds.

#include "driver_program.h"
#include "driver_project.h"
#include "inspector/VQColourDialCtrl.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQInspectorRowsView.h"
#include "inspector/VQInspectorTabBarView.h"
#include "inspector/VQKeyFrameView.h"
#include "ui/VQButtons.h"
#include "inspector/VQParamMediator.h"
#include "inspector/VQTextSlider.h"
#include "nodes/VQParamKeys.h"
#include "kit/VQUndoManager.h"
#include "library/VQLibrary.h"
#include "shell/VQApplication.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"
#include "ui/VQTabView.h"
#include "ui/VQThemedViews.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBase.h"


#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

namespace {
using driver::check;
using driver::failures;
using driver::showsPicture;
using driver::spinUntil;
using driver::settle;
using driver::saveShot;

// The Saturation dial among ctrl and the controls it groups.
VQColourDialCtrl *saturationDial(VQParamCtrl *ctrl) {
  if (auto *dial = qobject_cast<VQColourDialCtrl *>(ctrl))
    if (dial->paramInfo().value(VQParamKey::uiName) == QLatin1String("Saturation")) return dial;
  if (auto *group = qobject_cast<VQInspectorGroupCtrl *>(ctrl))
    for (VQParamCtrl *child : group->children())
      if (VQColourDialCtrl *found = saturationDial(child)) return found;
  return nullptr;
}

VQColourDialCtrl *saturationDial(VQInspectorViewController *inspector) {
  for (VQInspectorGroupCtrl *group : inspector->groupsForTab(QStringLiteral("FX")))
    if (VQColourDialCtrl *found = saturationDial(group)) return found;
  return nullptr;
}

// Types text into a field and presses Return, as the user does.
void typeInto(QLineEdit *field, const QString &text) {
  field->setFocus(Qt::MouseFocusReason);
  field->selectAll();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(field, &press);
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(field, &enter);
}

} // namespace

int main(int argc, char **argv) {
  driver::DriverProgram program(argc, argv);
  const QString movie = program.argumentAfter(QStringLiteral("--movie"));
  const QString folder = program.argumentAfter(QStringLiteral("--out"));
  const driver::ProjectWithMovie project = program.openProjectWithMovie();
  VQDocument *document = project.document;
  if (!document || !project.movie) return 1;
  VQWindowController *controller = project.controller;
  controller->window()->resize(1500, 950);
  VQInspectorViewController *inspector = controller->inspectorViewController();

  // The import's second phase fills in what the file holds; the selection shows it.
  const VQStoryNodePtr node = project.movie;
  const auto read = [&] {
    const auto asset = node->asset();
    return asset && asset->metadata().value(QStringLiteral("type")).toString().contains(QLatin1String("video"));
  };
  check(spinUntil(read, 30000), "the movie's media is read");
  document->selectNodes({node}, nullptr, false, QString());
  settle(800);
  check(inspector->mediator() && inspector->mediator()->node() == node, "the pane shows the selected movie");
  check(inspector->tabView()->numberOfTabViewItems() == 3, "a movie has the Info, Tags and FX tabs");
  check(inspector->groupsForTab("Info").size() >= 2, "its Info tab holds the General and Source File groups");
  check(!inspector->groupsForTab("FX").isEmpty(), "its FX tab holds the effects of its graph");
  check(inspector->titleLabel()->text() == node->name(), "the header names the movie");
  saveShot(folder, "library_node.png");

  // Saturation 0 in the FX tab: the viewer shows the movie in grey; Undo brings the colour back.
  VQPlayerViewController *player = controller->playerViewController();
  VQViewerBase *viewer = player->viewer();
  const auto rendered = [&] { return viewer->samples() && !player->player()->isBusy(); };
  const auto saturationRoundTrip = [&](const char *zeroShot, const char *undoneShot) {
    check(spinUntil(rendered), "the viewer renders the selection");
    settle(500);
    check(showsPicture(viewer->grabFramebuffer()), "the viewer shows the movie in colour");
    // The FX tab opened from its button in the tab bar, as a user does.
    for (VQTabButton *button : inspector->tabBarView()->activeTabs())
      if (button->identifier() == QLatin1String("FX")) button->click();
    settle(300);
    VQColourDialCtrl *dial = saturationDial(inspector);
    check(dial, "the FX tab shows the colour node's Saturation");
    if (!dial) return;
    typeInto(dial->textSlider()->view()->textField(), QStringLiteral("0"));
    settle(300);
    check(spinUntil([&] { return rendered() && !showsPicture(viewer->grabFramebuffer()); }),
          "the viewer shows the movie without colour");
    saveShot(folder, zeroShot);
    document->undoManager()->undo();
    settle(300);
    check(spinUntil([&] { return rendered() && showsPicture(viewer->grabFramebuffer()); }),
          "Undo brings the colour back");
    saveShot(folder, undoneShot);
  };
  saturationRoundTrip("saturation_zero.png", "saturation_undone.png");

  // Saturation keyed at the playhead and again a second later from its
  // keyframe button; with the pointer over the widget it opens with both arrows.
  const auto keyTwice = [&](double later) {
    const auto keyedWidget = [&]() -> VQKeyFrameView * {
      VQColourDialCtrl *dial = saturationDial(inspector);
      VQKeyFrameView *widget = dial ? dial->keyFrameView() : nullptr;
      return widget && widget->interpolation() == VQLinearKeyFrame ? widget : nullptr;
    };
    if (VQColourDialCtrl *dial = saturationDial(inspector); dial && dial->keyFrameView()) {
      dial->keyFrameView()->keyFramePopUp()->click();
      check(spinUntil([&] { return keyedWidget() != nullptr; }), "a click keys Saturation at the playhead");
      document->timeChanged({{QStringLiteral("VQInfoTimestamp"), later}});
      spinUntil([&] { return keyedWidget() == nullptr; });
      dial = saturationDial(inspector);
      if (dial && dial->keyFrameView())
        dial->keyFrameView()->keyFramePopUp()->click();
      spinUntil([&] { return keyedWidget() != nullptr; });
      dial = saturationDial(inspector);
      VQKeyFrameView *widget = dial ? dial->keyFrameView() : nullptr;
      check(widget && widget->interpolation() == VQLinearKeyFrame, "a second click keys it again a second later");
      check(widget && widget->prevArrowButton()->isEnabled(), "the keyframe before the playhead can be reached");
      if (widget) {
        QCursor::setPos(widget->mapToGlobal(widget->rect().center()));
        widget->mouseEntered();
        settle(300);
        saveShot(folder, "fx_keyframed.png");
        // The transform's rows further down: link, precision and reset buttons.
        if (VQInspectorRowsView *table = inspector->tableForTab(QStringLiteral("FX")))
          for (QLabel *label : table->findChildren<QLabel *>())
            if (label->text() == QLatin1String("Scale:")) {
              QWidget *row = label->parentWidget();
              while (row && row->parentWidget() && table->rowForView(row) < 0) row = row->parentWidget();
              if (row && table->rowForView(row) >= 0) table->scrollRowToVisible(table->rowForView(row));
              settle(300);
              saveShot(folder, "fx_transform.png");
              break;
            }
        widget->mouseExited();
      }
      document->undoManager()->undo();
      document->undoManager()->undo();
      settle(300);
    }
  };

  // The show's timeline, open in its tab, places the scene: select that clip.
  VQTimelineViewController *timeline = windowControllerOf(*document)->currentTimelineViewController();
  const auto segments = [&] { return driver::firstTrackSegments(timeline); };
  check(spinUntil([&] { return !segments().empty(); }), "the show's timeline holds a clip");
  if (segments().empty()) return 1;
  timeline->selectSegment(segments()[0], false);
  document->timelineSelectionDidChange(timeline);
  check(spinUntil([&] { return inspector->mediator() && inspector->mediator()->clipHandle(); }),
        "the pane shows the selected clip");
  settle(800);
  check(!inspector->groupsForTab("Info").isEmpty(), "the clip's Info tab has its groups");
  check(inspector->tabView()->numberOfTabViewItems() == 4, "a scene's clip has all four tabs");
  saveShot(folder, "timeline_clip.png");

  // The movie dropped at the start of the show's first track, then selected there
  // with the playhead inside it: the same colour change on the clip.
  {
    const VQSegmentModelPtr dropped = driver::dropMovieOnTimeline(timeline, movie, 0.2);
    check(bool(dropped), "the dropped movie is a clip of the show's timeline");
    settle(800);
    if (const VQSegmentModelPtr clip = dropped) {
      timeline->selectSegment(clip, false);
      document->timelineSelectionDidChange(timeline);
      document->timeChanged({{QStringLiteral("VQInfoTimestamp"), clip->bgn() + 0.5}});
      check(spinUntil([&] {
              return inspector->mediator() && inspector->mediator()->clipHandle() &&
                     inspector->tabView()->numberOfTabViewItems() >= 3;
            }),
            "the pane shows the movie's clip");
      settle(800);
      saturationRoundTrip("clip_saturation_zero.png", "clip_saturation_undone.png");
      keyTwice(clip->bgn() + 1.5);
    }
  }
  // The import is an edit: forget it so quitting asks nothing.
  document->undoManager()->clearChangeCount();
  document->discardUnsavedChange();
  program.session().delegate().quit();
  return failures ? 1 : 0;
}
