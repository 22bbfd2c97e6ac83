// File-system questions of the library: mount points, removable-media nodes, writability, and
// opening a location in the desktop's file browser.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace kavr {

bool isMountPoint(const std::string& path);
bool hasMediaDevNode(const std::string& path);
// Whether a file can be created at `path`; an existing file there is left untouched.
bool canCreateFileForWriting(const boost::filesystem::path& path);
void markFileHidden(const boost::filesystem::path& path);
bool browseTo(std::string path);
void initBoostFilesystemForUnicode();

}  // namespace kavr
