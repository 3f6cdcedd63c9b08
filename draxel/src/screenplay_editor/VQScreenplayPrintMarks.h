#pragma once
// The marks a writer types to force or shape an element never print: after
// the lines are styled, each line loses its indentation, a forced heading its
// ".", a forced cue its "@", forced action its "!", a forced transition its
// ">", a lyric its "~" (it prints in italics), centred text its "> <" (it is
// centred), and a cue marked "^" its caret: that speech and the one before
// it print side by side.

class VQScreenplayAttributedText;

void VQScreenplayRemoveElementMarks(VQScreenplayAttributedText &text);
