/*
 * Lists the colour names once, so that VQStyleSheet can expand them into members, getters, setters
 * and the name table used for loading. Lookups by key go through the Q_PROPERTY lines of the class
 * instead, so a name added here needs a matching line there. The last entry of each list also ends
 * in a backslash, which makes the empty line after it part of the macro: without that line, the
 * next line of code would be swallowed.
 */
#pragma once
// The colour fields of the style sheet in declaration order, for expansion.
//   VQ_STYLE_SHEET_READ_ONLY_COLORS(X): X(name)
//   VQ_STYLE_SHEET_READ_WRITE_COLORS(X, S): X(name) S(name, setter)

#define VQ_STYLE_SHEET_READ_ONLY_COLORS(X) \
  X(grey_05) \
  X(grey_07) \
  X(grey_08) \
  X(grey_09) \
  X(grey_10) \
  X(grey_15) \
  X(grey_20) \
  X(grey_25) \
  X(grey_30) \
  X(grey_35) \
  X(grey_40) \
  X(grey_45) \
  X(grey_50) \
  X(grey_55) \
  X(grey_60) \
  X(grey_65) \
  X(grey_70) \
  X(grey_75) \
  X(grey_80) \
  X(grey_85) \
  X(grey_90) \
  X(grey_95) \
  X(redBright) \
  X(redNormal) \
  X(redDark) \
  X(yellowBright) \
  X(yellowNormal) \
  X(yellowDark) \
  X(orangeBright) \
  X(orangeNormal) \
  X(orangeDark) \
  X(greenBright) \
  X(greenNormal) \
  X(greenDark) \
  X(blueBright) \
  X(blueNormal) \
  X(blueDark) \
  X(violetBright) \
  X(violetNormal) \
  X(violetDark) \
  X(magentaBright) \
  X(magentaNormal) \
  X(magentaDark) \
  X(selectOrange) \
  X(timecodeText) \
  X(iconBlue) \
  X(iconBlueAlt) \
  X(iconBlueText) \
  X(selectionControl) \
  X(selectionControlAlt) \

// S receives the setter's name beside the field's, so with the class's getter and setter macros
// the bgUpper entry becomes bgUpper() and setBgUpper(). Expansions that need each name once, such
// as the members, pass an S that expands to nothing.
#define VQ_STYLE_SHEET_READ_WRITE_COLORS(X, S) \
  X(bgUpper) S(bgUpper, setBgUpper) \
  X(bgLower) S(bgLower, setBgLower) \
  X(bgControlBar) S(bgControlBar, setBgControlBar) \
  X(labelTextDisabled) S(labelTextDisabled, setLabelTextDisabled) \
  X(labelTextNormal) S(labelTextNormal, setLabelTextNormal) \
  X(labelTextPressed) S(labelTextPressed, setLabelTextPressed) \
  X(labelTextDisabledAlt) S(labelTextDisabledAlt, setLabelTextDisabledAlt) \
  X(labelTextNormalAlt) S(labelTextNormalAlt, setLabelTextNormalAlt) \
  X(labelTextPressedAlt) S(labelTextPressedAlt, setLabelTextPressedAlt) \
  X(timecodeTextAlt) S(timecodeTextAlt, setTimecodeTextAlt) \
  X(timecodeTextWarning) S(timecodeTextWarning, setTimecodeTextWarning) \
  X(timecodeTextWarningAlt) S(timecodeTextWarningAlt, setTimecodeTextWarningAlt) \
  X(popUpText) S(popUpText, setPopUpText) \
  X(versionsPopUpText) S(versionsPopUpText, setVersionsPopUpText) \
  X(dividerColor) S(dividerColor, setDividerColor) \
  X(defaultColor) S(defaultColor, setDefaultColor) \
  X(mediaTypeArc) S(mediaTypeArc, setMediaTypeArc) \
  X(mediaTypeAudio) S(mediaTypeAudio, setMediaTypeAudio) \
  X(mediaTypeOther) S(mediaTypeOther, setMediaTypeOther) \
  X(mediaTypeText) S(mediaTypeText, setMediaTypeText) \
  X(mediaTypeVideo) S(mediaTypeVideo, setMediaTypeVideo) \

