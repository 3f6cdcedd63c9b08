// The document's alerts, and the exports of the selection and of the open
// timeline as interchange XML.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQExportSettings.h"
#include "document/VQShowSettings.h"
#include "kit/VQPresenter.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <QSaveFile>
#include <QtDebug>

namespace {
// Everything that differs between the two XML exports. The writer is a pointer to a member
// function, so both menu commands run the same export path and differ only in the model method
// called and the texts shown.
struct InterchangeFormat {
  QString (VQTimelineModel::*writer)(QSizeF);
  QString panelTitle, extension, failedTitle, cantExportTitle;
};

const InterchangeFormat kFCP7{&VQTimelineModel::fcp7XmlString, QStringLiteral("Choose location to export FCP 7 XML file"),
                              QStringLiteral("xml"), QStringLiteral("Export FCP 7 XML failed"),
                              QStringLiteral("Can't Export FCP 7 XML")};
const InterchangeFormat kFCPX{&VQTimelineModel::fcpxXmlString, QStringLiteral("Choose location to export FCP X XML file"),
                              QStringLiteral("fcpxml"), QStringLiteral("Export FCP X XML failed"),
                              QStringLiteral("Can't Export FCP X XML")};

// A story node's length in its parent's timeline, else its total duration.
double nodeDuration(const VQStoryNodePtr &node) {
  const VQStoryNodePtr parent = node->parent();
  const auto parentAsset = parent ? parent->asset() : nullptr;
  const auto timeline = vq_query<zi_timeline>(parentAsset && parentAsset->asset() ? parentAsset->asset()->_object() : nullptr);
  const auto own = node->asset();
  // Zero doubles as "not found": a missing parent timeline, clip, track or segment leaves it
  // untouched, and the return below then falls back to the node's total duration.
  double duration = 0;
  if (timeline && own) {
    // The node's clip is found through its asset's handle. Several clips may share that handle, in
    // which case the first one decides the length.
    const vq_sptr<zi_array> clips = timeline->_clips_for_handle(own->handle());
    if (clips && clips->_count() > 1) qWarning("handle used by multiple clips, choosing 1st clip");
    if (const auto clip = clips && clips->_count() ? vq_query<zi_clip>(clips->_element(0)) : nullptr) {
      const auto track = timeline->_track_for_clip(clip);
      const auto segment = track ? track->_segment_for_clip(clip) : nullptr;
      // For example, a segment running from 12 to 15 gives a duration of 3.
      if (segment) duration = segment->_end() - segment->_begin();
      else qWarning("timingValuesForClip error: clip not found in timeline");
    }
  }
  return duration == 0 ? node->totalDuration() : duration;
}
// Runs every check and produces the XML before asking for a location, so the user is never asked
// to pick a file for an export that has nothing to write.
void exportInterchange(VQDocument &doc, const InterchangeFormat &format) {
  const QString label = doc.projectSettings()->dict().value(kVQProjectVideoFormat).toString();
  const QSizeF size = label.isEmpty() ? QSizeF(1920, 1080) : VQAdditions::sizeWithVideoResolution(label);
  const VQDocumentWindows *shown = doc.windows();
  const VQTimelineModelPtr model = shown ? shown->shownTimelineModel() : nullptr;
  if (!model) return doc.displayError(format.failedTitle, QStringLiteral("No timeline"));
  if (model->duration() == 0) return doc.displayError(format.cantExportTitle, QStringLiteral("Empty timeline"));
  // The writer is handed only the frame size, so a missing timescale has to be put on the model
  // before it runs. The windows pointer cannot be null here, because without windows there is no
  // model and the function has already returned.
  if (model->timescale() == 0) model->setTimescale(shown->shownTimelineTimescale().value_or(0));
  const QString text = ((*model).*format.writer)(size);
  if (text.isEmpty()) return doc.displayError(format.failedTitle, QStringLiteral("No valid xml data to export"));

  VQSavePanel panel;
  panel.title = format.panelTitle;
  panel.fileTypes = {format.extension};
  panel.fileName = VQSanitizeFileNameString(model->title());
  panel.canCreateDirectories = true;
  const QString path = VQPresenter::shared().runSavePanel(panel, doc.windows() ? doc.windows()->window() : nullptr);
  // An empty path means no file was chosen, so the export ends without an alert.
  if (path.isEmpty()) return;
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
  // export leaves an existing file as it was.
  QSaveFile file(path);
  const QByteArray bytes = text.toUtf8();
  // The count is compared with the UTF-8 byte length, not the string length, which differs once a
  // title has non-ASCII characters. A short write counts as a failure.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    doc.displayError(format.failedTitle, QStringLiteral("Can't write to %1").arg(QUrl::fromLocalFile(path).toString()));
}
} // namespace

// Without windows the alert is shown with a null parent; the error and question variants below do
// the same.
void VQDocument::displayAlert(const QString &message, const QString &info, const QString &title) {
  VQPresenter::shared().displayAlert(message, info, title, windows() ? windows()->window() : nullptr);
}

void VQDocument::displayError(const QString &message, const QString &info) {
  VQPresenter::shared().displayError(message, info, windows() ? windows()->window() : nullptr);
}

bool VQDocument::displayQuestion(const QString &title, const QString &message, const QString &info) {
  return VQPresenter::shared().displayQuestion(title, message, info, windows() ? windows()->window() : nullptr);
}

QString VQDocument::_sanitizeFileNameString(const QString &name) { return VQSanitizeFileNameString(name); }

void VQDocument::exportSelection(QObject *) {
  VQDocumentWindows *shown = windows();
  if (!shown) return;
  const VQTimelineModelPtr shownModel = shown->shownTimelineModel();

  VQExportRequest request;
  // Starting value only: a selected clip replaces it with the shown timeline's timescale, when
  // there is one.
  request.frameRate = selectedTimescale();
  const VQStoryNodePtr show = currentShowNode();
  const QVariantMap showData = show ? show->data() : QVariantMap();
  request.format = VQExportFormatFor(projectSettings_->dict(), show ? &showData : nullptr);
  // Adds one entry for each selected item, in selection order. An item that is neither a story
  // node nor a clip still adds an entry, with its fields left at their defaults.
  for (const QVariant &item : selection_) {
    VQExportTitleEntry entry;
    if (const auto node = item.value<VQStoryNodePtr>()) {
      entry.title = node->name();
      entry.longTitle = node->storyPathName(QStringLiteral("-"));
      entry.duration = nodeDuration(node);
    } else if (const auto object = VQObjectFromVariant(item);
               const auto clip = vq_query<zi_clip>(object ? object->base() : nullptr)) {
      const vq_sptr<zi_string> title = clip->_title();
      entry.title = title ? VQQString(title) : QString(QLatin1String(""));
      // The long title is the story path joined to the clip title with a hyphen: path "A-B" and
      // title "C" give "A-B-C". Without a story path it is empty.
      const VQStoryNodePtr pathNode = shown->shownTimelineStoryPath();
      entry.longTitle = pathNode ? QStringLiteral("%1-%2").arg(pathNode->storyPathName(QStringLiteral("-")), entry.title)
                                 : QString(QLatin1String(""));
      // The duration comes from the clip's segment in the shown timeline; without a segment the
      // entry keeps its default.
      if (const auto segment = shownModel ? shownModel->segmentForClip(object) : nullptr) entry.duration = segment->duration();
      if (const auto rate = shown->shownTimelineTimescale()) request.frameRate = *rate;
    }
    request.items << entry;
  }
  request.displayName = displayName();
  request.selectionEmpty = selection_.isEmpty();
  if (shownModel) {
    request.hasTimeline = true;
    request.timelineTitle = shownModel->title();
    request.timelineDuration = shownModel->duration();
  }
  shown->showExport(selection_, story_->library(), shownModel, request);
}

void VQDocument::exportFCP7XML(QObject *) { exportInterchange(*this, kFCP7); }
void VQDocument::exportFCPXXML(QObject *) { exportInterchange(*this, kFCPX); }

