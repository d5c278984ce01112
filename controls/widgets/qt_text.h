// Windows-1252 text (files, filters, the engine) to and from Qt strings, at the Qt edge.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace korvant::controls {

QString FromCp1252(std::string_view cp1252);
// Characters that Windows-1252 lacks become "?".
std::string ToCp1252(const QString& text);

}  // namespace korvant::controls
