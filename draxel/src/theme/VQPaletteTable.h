#pragma once
// The named colours of the dark theme, one row each. A row is expanded by the
// macros given to VQ_PALETTE_TABLE:
//   ASSET(accessor, asset, r, g, b, a)   cached; the colour asset, else the sRGB fallback
//   ASSET_LIKE(accessor, asset, other)   cached; the colour asset, else other's colour
//   ALIAS(accessor, other)               whatever other answers at that moment
//   SHEET(accessor, key)                 the style sheet's colour for key, on every call
//   FIXED(accessor, r, g, b, a)          a new sRGB colour on every call
// The four rows with rules of their own (the selected-control colours, the
// text focus and the slider focus) are written out in VQColorAdditions.cpp.

#define VQ_PALETTE_TABLE(ASSET, ASSET_LIKE, ALIAS, SHEET, FIXED) \
  ALIAS(VQPlayHeadColor, VQOrangeBright) \
  ASSET(VQPlayHeadBGColor, "VQPlayHeadBGColor", 0.0, 0.0, 0.0, 0.3) \
  ASSET(VQMarkerLineColor, "VQMarkerLineColor", 0.216, 0.529, 0.667, 0.8) \
  ASSET(VQMarkerLineOverlayColor, "VQMarkerLineOverlayColor", 0.0, 0.0, 0.0, 0.3) \
  ASSET(VQMarkerLineOverlayEdgeColor, "VQMarkerLineOverlayEdgeColor", 0.216, 0.529, 0.667, 0.5) \
  ASSET(VQScreenPlayTextColor, "VQScreenPlayTextColor", 0.0, 0.0, 0.0, 1.0) \
  ASSET(VQScreenPlayTextColorAlt, "VQScreenPlayTextColor", 0.0, 0.0, 0.0, 1.0) \
  ASSET(VQScreenPlayCommentColor, "VQScreenPlayCommentColor", 0.573, 0.573, 0.573, 1.0) \
  ASSET(VQScreenPlayPageColor, "VQScreenPlayPageColor", 0.902, 0.902, 0.89, 1.0) \
  ASSET(VQScreenPlayPageColorAlt, "VQScreenPlayPageColorAlt", 0.902, 0.902, 0.89, 1.0) \
  ASSET_LIKE(VQScreenPlayPageBGColor, "VQScreenPlayPageBGColor", VQTrackBed) \
  ASSET(VQWaveformColor, "VQWaveformColor", 0.471, 0.569, 0.639, 1.0) \
  ASSET(VQWaveformBackgroundColor, "VQWaveformBackgroundColor", 0.13, 0.13, 0.13, 0.7) \
  ASSET(VQArcColorBlue, "VQArcColorBlue", 0.24, 0.58, 0.8, 1.0) \
  ASSET(VQArcColorOrange, "VQArcColorOrange", 0.96, 0.65, 0.14, 1.0) \
  ASSET(VQArcColorRed, "VQArcColorRed", 0.86, 0.24, 0.24, 1.0) \
  ASSET(VQArcColorCyan, "VQArcColorCyan", 0.18, 0.75, 0.75, 1.0) \
  ASSET(VQArcColorGreen, "VQArcColorGreen", 0.31, 0.71, 0.13, 1.0) \
  ALIAS(VQArcSetup, VQArcColorBlue) \
  ALIAS(VQArcConflict, VQArcColorGreen) \
  ALIAS(VQArcClimax, VQArcColorRed) \
  ALIAS(VQArcResolution, VQArcSetup) \
  ASSET_LIKE(VQAboutPanelScrollingText, "VQAboutPanelScrollingText", VQTextPressed) \
  ASSET_LIKE(VQAboutPanelBG, "VQAboutPanelBG", VQModalBG) \
  ASSET(VQModalBG, "VQModalBG", 0.118, 0.118, 0.118, 1.0) \
  ASSET(VQDarkTabViewBG, "VQDarkTabViewBG", 0.082, 0.082, 0.082, 1.0) \
  ASSET(VQDarkTabViewBGEdge, "VQDarkTabViewBGEdge", 0.039, 0.039, 0.039, 1.0) \
  ASSET(VQTrackBed, "VQTrackBed", 0.196, 0.196, 0.196, 1.0) \
  ASSET(VQOrangeBright, "VQSelectOrange", 1.0, 0.675, 0.071, 1.0) \
  FIXED(VQLibrarySelectionColor, 0.27, 0.75, 1.0, 1.0) \
  ALIAS(VQTimelineSelectionColor, VQOrangeBright) \
  ASSET(VQHandleOuterRing, "VQHandleOuterRing", 0.0, 0.0, 0.0, 0.25) \
  ASSET(VQHandleCenter_D, "VQHandleCenter_D", 0.0, 0.0, 0.0, 0.75) \
  ASSET(VQHandleCenter_N, "VQHandleCenter_N", 0.082, 0.082, 0.082, 0.75) \
  ASSET(VQHandleCenter_P, "VQHandleCenter_P", 1.0, 0.675, 0.071, 1.0) \
  ASSET(VQHandleCenter_H, "VQHandleCenter_H", 1.0, 1.0, 1.0, 0.75) \
  SHEET(VQAnimationPlot, "grey_60") \
  SHEET(headerColor, "grey_20") \
  SHEET(headerTextColor, "iconBlueText") \
  SHEET(textColor, "labelTextNormal") \
  SHEET(normalGrey, "labelTextNormal") \
  SHEET(pressedGrey, "labelTextPressed") \
  SHEET(selectedGrey, "labelTextPressed") \
  SHEET(disabledGrey, "labelTextDisabled") \
  SHEET(normalGreyBG, "bgControlBar") \
  ASSET(menuGreyBG, "VQMenuGreyBG", 0.17, 0.17, 0.17, 1.0) \
  ASSET(pressedGreyBG, "VQPressedGreyBG", 0.17, 0.17, 0.17, 1.0) \
  ASSET(selectedGreyBG, "VQSelectedGreyBG", 0.17, 0.17, 0.17, 1.0) \
  SHEET(disabledGreyBG, "labelTextDisabled") \
  ASSET(scrollerFG, "VQScrollerFG", 0.25, 0.25, 0.25, 1.0) \
  ASSET(scrollerBG, "VQScrollerBG", 0.13, 0.13, 0.13, 1.0) \
  ASSET(VQInspectorBG, "VQInspectorBG", 0.09, 0.09, 0.09, 1.0) \
  ASSET(VQListEvenRowBG, "VQListEvenRowBG", 0.133, 0.133, 0.133, 1.0) \
  ASSET(VQListOddRowBG, "VQListOddRowBG", 0.09, 0.09, 0.09, 1.0) \
  ASSET(VQBreadcrumbArrow, "VQBreadcrumbArrow", 0.475, 0.475, 0.475, 1.0) \
  ASSET(VQScrollerBG, "VQScrollerBG-dark", 0.133, 0.133, 0.133, 1.0) \
  ASSET(VQScrollerKnobNormal, "VQScrollerKnobNormal", 0.255, 0.255, 0.255, 1.0) \
  ASSET(VQScrollerKnobHover, "VQScrollerKnobHover", 0.475, 0.475, 0.475, 1.0) \
  ASSET(VQVersionBG, "VQVersionBG", 0.545, 0.545, 0.545, 1.0) \
  ASSET(VQVersionText, "VQVersionText", 0.796, 0.796, 0.796, 1.0) \
  ASSET(VQVersionTextAlt, "VQVersionText", 0.0, 0.0, 0.0, 1.0) \
  ASSET(VQtabViewBG, "VQTabViewBG", 0.063, 0.063, 0.063, 1.0) \
  ASSET(VQtabViewStroke, "VQTabViewStroke", 0.059, 0.059, 0.059, 1.0) \
  ASSET(VQedgeShadowStroke, "VQEdgeShadowStroke", 1.0, 1.0, 1.0, 0.1) \
  ASSET(VQButtonTextDisabled, "VQButtonTextDisabled", 0.486, 0.486, 0.486, 1.0) \
  ASSET(VQButtonTextNormal, "VQButtonTextNormal", 0.796, 0.796, 0.796, 1.0) \
  ASSET(VQButtonTextPressed, "VQButtonTextPressed", 0.922, 0.922, 0.922, 1.0) \
  ALIAS(VQButtonTextHighlight, VQButtonTextPressed) \
  ALIAS(VQButtonTextNormalAlt, VQButtonTextPressed) \
  ASSET(VQTextDisabled, "VQGrey30", 0.373, 0.373, 0.373, 1.0) \
  ASSET(VQTextNormal, "VQGrey60", 0.663, 0.663, 0.663, 1.0) \
  ASSET(VQTextPressed, "VQGrey90", 0.922, 0.922, 0.922, 1.0) \
  ASSET(VQTextDisabledAlt, "VQGrey15", 0.196, 0.196, 0.196, 1.0) \
  ASSET(VQTextNormalAlt, "VQGrey45", 0.525, 0.525, 0.525, 1.0) \
  ASSET(VQTextPressedAlt, "VQGrey75", 0.796, 0.796, 0.796, 1.0) \
  ASSET(VQTextEditFG, "VQTextEditFG", 0.922, 0.922, 0.922, 1.0) \
  ASSET(VQTextEditBG, "VQTextEditBG", 0.176, 0.176, 0.176, 1.0) \
  ASSET(VQTextEditBGDisabled, "VQTextEditBGDisabled", 0.11, 0.11, 0.11, 1.0) \
  ASSET(VQTextEditStroke, "VQTextEditStroke", 0.216, 0.216, 0.216, 1.0) \
  ASSET(VQCenterBarBG, "VQCenterBarBG", 0.184, 0.236, 0.302, 1.0) \
  ASSET(VQBlue30, "VQBlue30", 0.29, 0.37, 0.43, 1.0) \
  ASSET(VQBlue50, "VQBlue50", 0.47, 0.57, 0.64, 1.0) \
  ASSET(VQBlue75, "VQBlue75", 0.75, 0.8, 0.83, 1.0) \
  ASSET(VQRed30, "VQRed30", 0.43, 0.29, 0.29, 1.0) \
  ASSET(VQRed50, "VQRed50", 0.64, 0.47, 0.47, 1.0) \
  ASSET(VQRed75, "VQRed75", 0.83, 0.75, 0.75, 1.0) \
  ASSET(VQGreen30, "VQGreen30", 0.29, 0.43, 0.33, 1.0) \
  ASSET(VQGreen50, "VQGreen50", 0.47, 0.64, 0.52, 1.0) \
  ASSET(VQGreen75, "VQGreen75", 0.75, 0.83, 0.77, 1.0) \
  ASSET(VQOrange30, "VQOrange30", 0.51, 0.42, 0.26, 1.0) \
  ASSET(VQOrange50, "VQOrange50", 0.73, 0.62, 0.45, 1.0) \
  ASSET(VQOrange75, "VQOrange75", 0.87, 0.82, 0.73, 1.0) \
  ASSET(VQYellow30, "VQYellow30", 0.47, 0.45, 0.26, 1.0) \
  ASSET(VQYellow50, "VQYellow50", 0.68, 0.66, 0.44, 1.0) \
  ASSET(VQYellow75, "VQYellow75", 0.85, 0.84, 0.73, 1.0) \
  ASSET(VQViolet30, "VQViolet30", 0.36, 0.32, 0.46, 1.0) \
  ASSET(VQViolet50, "VQViolet50", 0.56, 0.51, 0.67, 1.0) \
  ASSET(VQViolet75, "VQViolet75", 0.79, 0.76, 0.84, 1.0) \
  ASSET(VQCyan30, "VQCyan30", 0.33, 0.42, 0.42, 1.0) \
  ASSET(VQCyan50, "VQCyan50", 0.53, 0.62, 0.62, 1.0) \
  ASSET(VQCyan75, "VQCyan75", 0.77, 0.82, 0.82, 1.0) \
  ASSET(VQPlaylist30, "VQPlaylist30", 0.16, 0.4, 0.55, 1.0) \
  ASSET(VQPlaylist50, "VQPlaylist50", 0.21, 0.51, 0.7, 1.0) \
  ASSET(VQPlaylist75, "VQPlaylist75", 0.32, 0.59, 0.77, 1.0) \

