#pragma once
// The export window as the document sees it, until export lands: the inputs
// it is handed and the settings it was last shown with.

#include "library/VQLibrary.h"
#include "timeline_model/VQTimelineModel.h"

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class VQExportWindowController {
public:
  static VQExportWindowController &sharedExporter();

  void setSelection(const QVariantList &selection) { selection_ = selection; }
  QVariantList selection() const { return selection_; }
  void setLibrary(const std::shared_ptr<VQLibrary> &library) { library_ = library; }
  std::shared_ptr<VQLibrary> library() const { return library_; }
  void setTimeline(const VQTimelineModelPtr &timeline) { timeline_ = timeline; }
  VQTimelineModelPtr timeline() const { return timeline_; }
  QWidget *window() { return &window_; }

  // Runs the export window with the settings; here, records them.
  void showWindow(const QVariantMap &settings) {
    shownSettings = settings;
    ++shows;
  }
  QVariantMap shownSettings;
  int shows = 0;

private:
  QVariantList selection_;
  std::shared_ptr<VQLibrary> library_;
  VQTimelineModelPtr timeline_;
  QWidget window_;
};
