#pragma once
// The names of the thirteen editing operations. Each text is the constant's
// own name; records compare names by string equality.

#include <QString>

extern const QString VQTimelineEditingOperationOverwriteIn;
extern const QString VQTimelineEditingOperationOverwriteOut;
extern const QString VQTimelineEditingOperationRippleIn;
extern const QString VQTimelineEditingOperationRippleOut;
extern const QString VQTimelineEditingOperationRollIn;
extern const QString VQTimelineEditingOperationRollOut;
extern const QString VQTimelineEditingOperationSlide;
extern const QString VQTimelineEditingOperationSlip;
extern const QString VQTimelineEditingOperationTransitionIn;
extern const QString VQTimelineEditingOperationTransitionOut;
extern const QString VQTimelineEditingOperationTransitionInSolo;
extern const QString VQTimelineEditingOperationTransitionOutSolo;
extern const QString VQTimelineEditingOperationTransitionCut;
