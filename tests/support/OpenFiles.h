// Whether this process holds a file open, whichever object opened it: how
// tests see that a job gave back its input.
#pragma once

#include <string>

// How many of this process's descriptors are open on the file path names.
int DescriptorsOpenOn(const std::string& path);
