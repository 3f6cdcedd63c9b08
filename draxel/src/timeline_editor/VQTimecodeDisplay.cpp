#include "timeline_editor/VQTimecodeDisplay.h"
