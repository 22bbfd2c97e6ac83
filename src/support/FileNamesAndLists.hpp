// A user's text made usable as one file name, and membership in a comma-separated list.
#pragma once

#include <string>

namespace kavr {

// Removes path separators, parent references and the characters file systems refuse. A name
// that would end up empty, "." or ".." becomes underscores instead ("_", "_", "__").
void sanitizeFilename(std::string& name);
// sanitizeFilename, and a stem reserved for a device (COM1 to COM9, PRN; any letter case)
// leaves only the extension, again never an empty name.
void sanitizeInvalidFilename(std::string& name);
// Entries are trimmed and compared without regard to letter case; the item is taken as it is.
bool isInList(const std::string& list, const std::string& item);

}  // namespace kavr
