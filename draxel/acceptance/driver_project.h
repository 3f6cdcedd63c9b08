// Opening a project from the welcome window with one imported movie: the
// start that the viewer's acceptance programs share.
#pragma once

#include "driver_checks.h"
#include "document/VQDocument.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQStartup.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "library/VQAsset.h"
#include "library/VQLibrary.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace driver {
struct ProjectWithMovie {
  VQDocument *document = nullptr;
  VQWindowController *controller = nullptr;
  VQStoryNodePtr movie; // set once the import has read the movie
};

// Chooses a new project on the welcome window, shows its window at 1500 x 900
// and imports the movie into the library's root; the movie's node is selected.
inline ProjectWithMovie openProjectWithMovie(VQStartup::Session &session, const QString &moviePath) {
  ProjectWithMovie project;
  VQWelcomeCtrl &welcome = *session.delegate().welcomeCtrl();
  spinUntil([&] { return welcome.window()->isVisible(); });
  welcome.chooseButton()->click();
  check(spinUntil([&] {
          return (project.document = session.frontEnd().documentAt(0)) && windowControllerOf(*project.document);
        }),
        "a project opens");
  if (!project.document) return project;
  project.controller = windowControllerOf(*project.document);
  project.controller->window()->resize(1500, 900);
  spinUntil([&] { return project.controller->window()->isVisible(); });
  VQDocument *document = project.document;
  document->importAssetsFromURLs({QUrl::fromLocalFile(moviePath)}, document->story()->library()->rootNode(), -1,
                                 nullptr, std::nullopt);
  const QString base = QFileInfo(moviePath).completeBaseName();
  const auto movieNode = [&] { return findMovieNode(document->story()->library()->rootNode(), base); };
  // The import shows a stub first; the library pane refreshes once the media are read.
  check(spinUntil([&] {
          const VQStoryNodePtr node = movieNode();
          return node && node->asset() && node->asset()->status == 0;
        }),
        "the movie is imported");
  spinUntil([&] { return importsSettled(*document); });
  project.movie = movieNode();
  if (project.movie) document->selectNodes({project.movie}, nullptr, false, QString());
  return project;
}

// The clips of the timeline's first track.
inline VQSegmentList firstTrackSegments(VQTimelineViewController *timeline) {
  const VQTimelineModelPtr model = timeline ? timeline->representedObject() : nullptr;
  return model && !model->tracks().empty() ? model->tracks()[0]->segments() : VQSegmentList();
}

// Drops the movie file on the timeline's first track at the time given, as a
// drag from the file manager does; the new clip, or none.
inline VQSegmentModelPtr dropMovieOnTimeline(VQTimelineViewController *timeline, const QString &movie, double at) {
  VQTrackView *lane =
      timeline && !timeline->trackControllers().isEmpty() ? timeline->trackControllers().first()->trackView() : nullptr;
  if (!lane) return nullptr;
  QWidget *view = timeline->timelineView();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(movie)});
  const QPoint point = view->mapFromGlobal(
      lane->mapToGlobal(QPointF(timeline->converter()->timeToXPoint(at, lane), lane->height() / 2.0))).toPoint();
  QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  spinUntil([&] { QApplication::sendEvent(view, &move); return timeline->dragDropController()->canDropNow(); });
  QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
  const QString name = QFileInfo(movie).completeBaseName();
  VQSegmentModelPtr dropped;
  spinUntil([&] {
    for (const VQSegmentModelPtr &segment : firstTrackSegments(timeline))
      if (segment->title().startsWith(name)) dropped = segment;
    return bool(dropped);
  });
  return dropped;
}
} // namespace driver
