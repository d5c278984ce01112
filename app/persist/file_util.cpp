#include "app/persist/file_util.h"

#include "platform/safe_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace korvant::persist {

std::filesystem::path FolderOf(const std::filesystem::path& fileName) {
    std::filesystem::path dir = fileName.parent_path();
    if (dir.empty()) dir = ".";
    std::string s = dir.string();
    if (s.back() != '/') s += '/';
    return s;
}

bool IsAppendable(const std::filesystem::path& fileName) {
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void CopyFileSafely(const std::filesystem::path& source, const std::filesystem::path& target) {
    platform::SafeWriteFile(target,
                            platform::ReadRegularFile(source, platform::ReadLimits().DataFiles));
}

std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace korvant::persist
