/*
 * Small file helpers for the field database: path text for messages, two quick checks, and a copy
 * that reads the whole source before the target is touched.
 */
#include "app/persist/file_util.h"

#include "platform/safe_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

namespace korvant::persist {

std::filesystem::path FolderOf(const std::filesystem::path& fileName) {
    std::filesystem::path dir = fileName.parent_path();
    if (dir.empty()) dir = ".";
    std::string s = dir.string();
    // "/a/b.ls" gives "/a/", while "/b.ls" gives "/" without doubling it.
    if (s.back() != '/') s += '/';
    return s;
}

bool IsAppendable(const std::filesystem::path& fileName) {
    // O_NONBLOCK keeps a FIFO without a reader from blocking the open; without O_CREAT a missing
    // file is not created.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool LooksLikeText(const std::filesystem::path& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    char head[4096];
    in.read(head, sizeof head);
    if (in.bad()) return true;
    // A short or missing file sets failbit, not badbit, so just the gcount bytes read are
    // searched, possibly none.
    return std::string_view(head, static_cast<size_t>(in.gcount())).find('\0') ==
           std::string_view::npos;
}

void CopyFileSafely(const std::filesystem::path& source, const std::filesystem::path& target) {
    platform::SafeWriteFile(target,
                            platform::ReadRegularFile(source, platform::ReadLimits().DataFiles));
}

std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace korvant::persist
