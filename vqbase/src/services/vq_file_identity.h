// What tells the file at a path from one that later takes its place. Media
// kept open after their users let go (decoders, probed audio files) carry it
// in their descriptors, so asking again finds them only for the same file.
#pragma once
#include <string>

#include "vqbase/vq_value.h"

// {device, inode, size, modification seconds, nanoseconds, times the path was
// forgotten} of the file at path; zeros where there is no file.
vq_sptr<zi_value> vq_file_identity(const char* path);

// Called with each forgotten path: a cache lets go of what it keeps for it.
// Registered while the process starts; never removed.
void vq_file_identity_on_forget(void (*let_go)(const std::string& path));
