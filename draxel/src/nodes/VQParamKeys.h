/*
 * Holds the strings under which parameter dictionaries are written and read, and the fixed words
 * that some entries take as values. Producers such as VQTextNode insert entries through
 * VQParam::set, and VQParam's getters look theirs up with the same constants. A wrong key raises
 * no error, because a QVariantMap lookup that misses just gives an invalid QVariant, so writers
 * and readers have to share the constant. The constants are inline, so all files that include them
 * share one object per key.
 */
#pragma once
// The keys and fixed values of parameter-info dictionaries: the one format in
// which producers (node wrappers, the inspector's info builders) describe a
// parameter to the inspector and its controls. Defined once, here.

#include <QString>

namespace VQParamKey {
// Keys set by the builders and node wrappers.
inline const QString name = QStringLiteral("name");
inline const QString type = QStringLiteral("type");
// VQPin.cpp reads pin dictionaries through its own constants, spelled the same as name, value,
// range, keyFrames and time here. A new spelling here does not reach them.
inline const QString value = QStringLiteral("value");
inline const QString uiName = QStringLiteral("uiName");
inline const QString parentName = QStringLiteral("parentName");
inline const QString editable = QStringLiteral("editable");
inline const QString animatable = QStringLiteral("animatable");
// Its shape follows the control: the text node's number rows store four equal doubles, while its
// colour rows store a list of colour, switch and amount.
inline const QString defaultValue = QStringLiteral("defaultValue");
inline const QString minValue = QStringLiteral("minValue");
inline const QString maxValue = QStringLiteral("maxValue");
inline const QString step = QStringLiteral("step");
inline const QString unit = QStringLiteral("unit");
// A string list with one entry per shown element, such as "width" and "height" for a vector of
// size 2.
inline const QString labels = QStringLiteral("labels");
inline const QString vectorSize = QStringLiteral("vectorSize");
// One factor per element; the text box stores half the frame height twice.
inline const QString scale = QStringLiteral("scale");
inline const QString keyFrame = QStringLiteral("keyFrame");
inline const QString bg = QStringLiteral("bg");
inline const QString valueOptions = QStringLiteral("valueOptions");
inline const QString name2 = QStringLiteral("name2");
// The second value of a record that edits two things at once: the weight beside a font family, or
// the switch beside a colour.
inline const QString value2 = QStringLiteral("value2");
inline const QString name3 = QStringLiteral("name3");
inline const QString value3 = QStringLiteral("value3");
inline const QString timeunit = QStringLiteral("timeunit");
inline const QString timescale = QStringLiteral("timescale");
inline const QString layout = QStringLiteral("layout");
inline const QString groupInfo = QStringLiteral("groupInfo");
inline const QString hideActive = QStringLiteral("hideActive");
inline const QString hideReset = QStringLiteral("hideReset");
inline const QString rows = QStringLiteral("rows");
inline const QString columns = QStringLiteral("columns");
inline const QString showLock = QStringLiteral("showLock");
inline const QString toolTip = QStringLiteral("toolTip");

// Keys the inspector, the controls and the change events use.
inline const QString range = QStringLiteral("range");
inline const QString vectorIndex = QStringLiteral("vectorIndex");
inline const QString icon = QStringLiteral("icon");
inline const QString level = QStringLiteral("level");
inline const QString handle = QStringLiteral("handle");
inline const QString title = QStringLiteral("title");
inline const QString summary = QStringLiteral("summary");
inline const QString updateType = QStringLiteral("updateType");
inline const QString changeType = QStringLiteral("changeType");
inline const QString showButtons = QStringLiteral("showButtons");
inline const QString tab = QStringLiteral("tab");
inline const QString keyFrames = QStringLiteral("keyFrames");
inline const QString source = QStringLiteral("source");
inline const QString time = QStringLiteral("time");
inline const QString custom = QStringLiteral("custom");

// Update types of change events.
inline const QString clickEvent = QStringLiteral("clickEvent");
inline const QString dragEvent = QStringLiteral("dragEvent");
inline const QString releaseEvent = QStringLiteral("releaseEvent");
inline const QString resetEvent = QStringLiteral("resetEvent");
inline const QString undoRedoEvent = QStringLiteral("undoRedoEvent");
inline const QString keyCountChangedEvent = QStringLiteral("keyCountChangedEvent");

// Text style keys and their values.
inline const QString textStyle = QStringLiteral("text-style");
inline const QString textAlign = QStringLiteral("text-align");
inline const QString labelStyle = QStringLiteral("label-style");
inline const QString labelAlign = QStringLiteral("label-align");
inline const QString noStyle = QStringLiteral("nostyle");
inline const QString capitalized = QStringLiteral("capitalized");
inline const QString uppercase = QStringLiteral("uppercase");
inline const QString lowercase = QStringLiteral("lowercase");
inline const QString center = QStringLiteral("center");
inline const QString left = QStringLiteral("left");
inline const QString right = QStringLiteral("right");
inline const QString fill = QStringLiteral("fill");

// Group layouts.
inline const QString horizontal = QStringLiteral("horizontal");
inline const QString vertical = QStringLiteral("vertical");
inline const QString grid = QStringLiteral("grid");
inline const QString flow = QStringLiteral("flow");
} // namespace VQParamKey
