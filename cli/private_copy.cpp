#include "cli/private_copy.h"

#include <unistd.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/safe_file.h"
#include "support/folders.h"

namespace korvant::cli {

namespace fs = std::filesystem;

TPrivateCopy::TPrivateCopy(const fs::path& source) {
    const std::string bytes = platform::ReadRegularFile(source, platform::ReadLimits().DataFiles);
    std::string name = (support::TempFolder() / "STMPXXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error("kan ikke lage en midlertidig fil i " +
                                 support::TempFolder().string());
    path_ = name;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("kan ikke skrive den midlertidige filen " + name);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

TPrivateCopy::~TPrivateCopy() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
}

}  // namespace korvant::cli
