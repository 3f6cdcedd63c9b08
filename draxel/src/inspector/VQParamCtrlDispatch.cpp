// Which control class edits a parameter dictionary, by its "type".

#include "inspector/VQArcCtrl.h"
#include "inspector/VQColourCheckboxSliderCtrl.h"
#include "inspector/VQColourDialCtrl.h"
#include "inspector/VQDateCtrl.h"
#include "inspector/VQEffectGroupCtrls.h"
#include "inspector/VQFormatCtrls.h"
#include "inspector/VQFramingOptionsCtrl.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQMenuCtrl.h"
#include "inspector/VQRatingCtrls.h"
#include "inspector/VQScriptCtrl.h"
#include "inspector/VQTextStyleCtrls.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQSliderCtrl.h"
#include "inspector/VQStringCtrl.h"
#include "inspector/VQTimecodeCtrl.h"
#include "inspector/VQTokenCtrl.h"
#include "inspector/VQVector3DCtrl.h"
#include "inspector/VQVectorCtrl.h"
#include "nodes/VQParamKeys.h"

#include <QWidget>

namespace {

using Factory = VQParamCtrl *(*)(const QVariantMap &, QWidget *);

// The row pairs the name that classNameForType reports with the factory that
// createControllerForInfo calls. Both must refer to the same class in a row, since the two
// functions each read a different field and the compiler does not compare them.
struct Row {
  const char *type;
  const char *className;
  // The address of the class's own static factory. A class derived from VQParamCtrl that declares
  // none would put the inherited dispatcher here, which would find the same row and call itself
  // without end.
  Factory create;
};

// Asked in this order; the first class whose type equals the parameter's
// makes the control.
const Row dispatchTable[] = {
    {"group", "VQInspectorGroupCtrl", &VQInspectorGroupCtrl::createControllerForInfo},
    {"arc.group", "VQArcCtrl", &VQArcCtrl::createControllerForInfo},
    {"transform.group", "VQTransformFXCtrl", &VQTransformFXCtrl::createControllerForInfo},
    {"framing.group", "VQFramingFXCtrl", &VQFramingFXCtrl::createControllerForInfo},
    {"colour.group", "VQColorFXCtrl", &VQColorFXCtrl::createControllerForInfo},
    {"colour-dial-combo", "VQColourDialComboCtrl", &VQColourDialComboCtrl::createControllerForInfo},
    {"colour-checkbox-slider", "VQColourCheckboxSliderCtrl", &VQColourCheckboxSliderCtrl::createControllerForInfo},
    {"colour-dial", "VQColourDialCtrl", &VQColourDialCtrl::createControllerForInfo},
    {"vector3d", "VQVector3DCtrl", &VQVector3DCtrl::createControllerForInfo},
    {"vector4d", "VQVector4DCtrl", &VQVector4DCtrl::createControllerForInfo},
    {"vector4i", "VQVector4iCtrl", &VQVector4iCtrl::createControllerForInfo},
    {"rect", "VQRectCtrl", &VQRectCtrl::createControllerForInfo},
    {"checkbox", "VQCheckBoxCtrl", &VQCheckBoxCtrl::createControllerForInfo},
    {"slider", "VQSliderCtrl", &VQSliderCtrl::createControllerForInfo},
    {"framing", "VQFramingOptionsCtrl", &VQFramingOptionsCtrl::createControllerForInfo},
    {"script", "VQScriptCtrl", &VQScriptCtrl::createControllerForInfo},
    {"tag", "VQTagCtrl", &VQTagCtrl::createControllerForInfo},
    {"token", "VQTokenCtrl", &VQTokenCtrl::createControllerForInfo},
    {"date", "VQDateCtrl", &VQDateCtrl::createControllerForInfo},
    {"url", "VQPathCtrl", &VQPathCtrl::createControllerForInfo},
    {"old-url", "VQPathViewController", &VQPathViewController::createControllerForInfo},
    {"plot-point", "VQPlotPointCtrl", &VQPlotPointCtrl::createControllerForInfo},
    {"image", "VQImageViewController", &VQImageViewController::createControllerForInfo},
    {"timecode", "VQTimecodeCtrl", &VQTimecodeCtrl::createControllerForInfo},
    {"video-format", "VQFormatCtrl", &VQFormatCtrl::createControllerForInfo},
    {"timescale", "VQFrameRateViewController", &VQFrameRateViewController::createControllerForInfo},
    {"font-menu", "VQFontMenuCtrl", &VQFontMenuCtrl::createControllerForInfo},
    {"menu", "VQMenuCtrl", &VQMenuCtrl::createControllerForInfo},
    {"menu-icon-button", "VQMenuButtonCtrl", &VQMenuButtonCtrl::createControllerForInfo},
    {"aspect-ratio", "VQAspectRatioCtrl", &VQAspectRatioCtrl::createControllerForInfo},
    {"menu-rating", "VQMenuRatingCtrl", &VQMenuRatingCtrl::createControllerForInfo},
    {"index-rating", "VQIndexRatingCtrl", &VQIndexRatingCtrl::createControllerForInfo},
    {"index-version-rating", "VQIndexVersionRatingCtrl", &VQIndexVersionRatingCtrl::createControllerForInfo},
    {"rating", "VQRatingViewController", &VQRatingViewController::createControllerForInfo},
    {"segmented", "VQSegmentedCtrl", &VQSegmentedCtrl::createControllerForInfo},
    {"separator", "VQSeparatorCtrl", &VQSeparatorCtrl::createControllerForInfo},
    {"clip-name", "VQClipNameCtrl", &VQClipNameCtrl::createControllerForInfo},
    {"fancy-string", "VQFancyStringCtrl", &VQFancyStringCtrl::createControllerForInfo},
    {"string", "VQStringCtrl", &VQStringCtrl::createControllerForInfo},
};

// Compares whole strings, case included, so "colour-dial" passes over the "colour-dial-combo" row
// above it and stops at its own. The result points into the static table, so it stays valid and is
// not to be freed. It is null for a type without a row.
const Row *rowForType(const QString &type) {
  for (const Row &row : dispatchTable)
    if (type == QLatin1String(row.type))
      return &row;
  return nullptr;
}

} // namespace

// Reports the choice without making a control. The fallback for a null row is written out here and
// again in createControllerForInfo, so a change of the default class has to be made in both.
QString VQParamCtrl::classNameForType(const QString &type) {
  const Row *row = rowForType(type);
  return QString::fromLatin1(row ? row->className : "VQStringCtrl");
}

// The single entry from a dictionary to its control. Placing the view in the parent and
// configuring it are left to the chosen class's factory, which gets both arguments unchanged.
VQParamCtrl *VQParamCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  // A dictionary without a type yields an invalid variant, whose string is empty. No row has an
  // empty type, so it ends at the string control, just as an unknown type such as "Slider" with a
  // capital letter does.
  const Row *row = rowForType(info.value(VQParamKey::type).toString());
  return row ? row->create(info, parent) : VQStringCtrl::createControllerForInfo(info, parent);
}
