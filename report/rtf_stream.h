// Byte streams of the RTF engine: those of platform/stream.h and the string stream that the
// parsers read from and copy into. Bytes are Windows-1252 text or binary data; a stream never
// interprets them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/stream.h"

namespace korvant::report {

// The RTF engine's streams are the program's one stream family.
using platform::EStreamError;
using platform::TFileStream;
using platform::TMemoryStream;
using platform::TSeekOrigin;
using platform::TStream;

// A memory stream with text access; the parsers copy groups into it and read from it.
class TRtfStringStream : public TMemoryStream {
public:
    TRtfStringStream() = default;
    explicit TRtfStringStream(std::string text) : TMemoryStream(std::move(text)) {}

    // The whole content, independent of the position.
    const std::string& Text() const { return Bytes(); }
    // The first 256 bytes (fewer when the stream is shorter), independent of the position.
    std::string FirstText() const { return Bytes().substr(0, 256); }
    // Reads up to `count` bytes from the position as text.
    std::string ReadText(std::size_t count);
};

// Reading text that lives elsewhere, without a copy (the text must outlive the stream).
class TRtfTextView : public TStream {
public:
    explicit TRtfTextView(std::string_view text) : text_(text) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    // Raises EStreamError: the text is read only.
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace korvant::report
