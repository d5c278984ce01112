// Windows-1252 text (files, filters, the engine, RTF) to and from Qt strings, at the Qt edge:
// the one conversion of every Qt module (widgets, drawing surface, pages).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace korvant::platform {

QString FromCp1252(std::string_view cp1252);
// Characters that Windows-1252 lacks become "?".
std::string ToCp1252(const QString& text);

}  // namespace korvant::platform
