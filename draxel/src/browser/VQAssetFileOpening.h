#pragma once
// Opening a library item's file with the program the desktop chooses. Only
// what a viewer shows is opened: web pages (http, https) and existing local
// pictures, movies and sounds; a program or launcher named in a shared
// project never runs. Anything else gets the "File not supported" alert.

#include "story/VQStoryNode.h"

class QWidget;

// True when the file was handed to the desktop.
bool VQOpenAssetFile(const VQStoryNodePtr &node, QWidget *parent);
