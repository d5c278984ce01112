#include "app/persist/file_util.h"

#include "platform/safe_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace korvant::persist {

namespace {
// Far above any calculation or settings file; only a limit against reading a runaway file
// whole into memory.
constexpr std::uint64_t kCopyLimit = std::uint64_t(1) << 30;
}  // namespace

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
    platform::SafeWriteFile(target, platform::ReadRegularFile(source, kCopyLimit));
}

std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace korvant::persist
