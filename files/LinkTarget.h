// The file that an output path leads to through symbolic links, so that a
// link is written through, as cp and editors do, instead of replaced.
#pragma once

#include <string>

namespace files {

// Follows path through symbolic links, a chain of them too, to the name
// that is no link: an existing file, or a new name that a dangling link
// leads to. A relative link is taken from the link's own folder. Sets target
// and returns 0, or returns why not (ELOOP for a loop or too long a chain,
// or what lstat or readlink said). A link that the system follows to a file
// that has no such name (a descriptor's link to a deleted file, or to a
// pipe) gives ENODEV.
int FollowLinks(const std::string& path, std::string& target);

}  // namespace files
