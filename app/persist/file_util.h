// File operations of the field database: write checks and whole-file copies that never leave
// a half-written target.
#pragma once

#include <filesystem>
#include <string>

namespace korvant::persist {

// The folder of a file as shown in messages, ending in "/" ("./" for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& fileName);

// Whether an existing file can be opened for appending.
bool IsAppendable(const std::filesystem::path& fileName);

// Replaces `target` by a copy of `source` through the safe write (the target is never torn).
// Throws platform::EFileError, leaving the target as it was.
void CopyFileSafely(const std::filesystem::path& source, const std::filesystem::path& target);

// False when the file's start holds a zero byte: INI and calculation files are text, such a
// file is something else (or damaged). A file that cannot be read counts as text here.
bool LooksLikeText(const std::filesystem::path& fileName);

// A path as text for a message (UTF-8).
std::string PathText(const std::filesystem::path& path);

}  // namespace korvant::persist
