#include "cli/private_copy.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/safe_file.h"
#include "support/folders.h"

namespace korvant::cli {

namespace fs = std::filesystem;

TPrivateCopy::TPrivateCopy(const fs::path& source) {
    const std::string bytes = platform::ReadRegularFile(source, platform::ReadLimits().DataFiles);
    std::string name = (support::TempFolder() / "STMPXXXXXX").string();
    int fd = -1;
    {
        platform::TSignalBlock block;
        fd = ::mkstemp(name.data());
        if (fd >= 0) watch_ = platform::TRemoveOnSignal(name);
    }
    if (fd < 0)
        throw std::runtime_error("kan ikke lage en midlertidig fil i " +
                                 support::TempFolder().string());
    path_ = name;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            // The destructor does not run for a constructor that throws.
            platform::RemoveWatched(path_, watch_);
            throw std::runtime_error("kan ikke skrive den midlertidige filen " + name);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

TPrivateCopy::~TPrivateCopy() { platform::RemoveWatched(path_, watch_); }

}  // namespace korvant::cli
