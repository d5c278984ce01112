// A calculation file read through a private copy in the temporary folder: the commands only
// read calculations, so the user's file is never opened for writing, and a file without write
// access (or in a folder without it) can be read too. The copy goes with the object, and with
// the process when SIGINT, SIGTERM or SIGHUP ends it: it holds the customer's data.
#pragma once

#include <filesystem>

#include "platform/remove_on_signal.h"

namespace korvant::cli {

class TPrivateCopy {
public:
    // Raises platform::EFileError when the file cannot be read, std::runtime_error when the
    // copy cannot be made.
    explicit TPrivateCopy(const std::filesystem::path& source);
    ~TPrivateCopy();
    TPrivateCopy(const TPrivateCopy&) = delete;
    TPrivateCopy& operator=(const TPrivateCopy&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    platform::TRemoveOnSignal watch_;
};

}  // namespace korvant::cli
