// The byte streams of the archive code are the program's one stream family (platform/stream.h);
// the filters (filters.h) stack on them.
#pragma once

#include "platform/stream.h"

namespace korvant::archive {

using platform::EStreamError;
using platform::TFileStream;
using platform::TMemoryStream;
using platform::TSeekOrigin;
using platform::TStream;

}  // namespace korvant::archive
