// Interchange export of a timeline model.
#include "timeline_model/VQTimelineModel.h"

#include "timeline_model/VQXMLCollect.h"
#include "timeline_model/VQXMLModelTimeline.h"

// Wraps this model in a temporary VQXMLModelTimeline that lasts just for the call; VQXMLCollect
// writes the text, with size passed through.
QString VQTimelineModel::fcpxXmlString(QSizeF size) {
  return VQXMLCollect::fcpxXmlString(VQXMLModelTimeline(*this), size);
}

QString VQTimelineModel::fcp7XmlString(QSizeF size) {
  return VQXMLCollect::fcp7XmlString(VQXMLModelTimeline(*this), size);
}
