// The Qt edge's text conversion (platform/qt/qt_text.h), named in this namespace.
#pragma once

#include "platform/qt/qt_text.h"

namespace korvant::controls {

using platform::FromCp1252;
using platform::ToCp1252;

}  // namespace korvant::controls
