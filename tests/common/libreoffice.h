// Test helper: the text of a document as LibreOffice renders it (soffice converts it to PDF in a
// profile of its own, pdftotext reads the PDF back). Empty when soffice or pdftotext is missing.
#pragma once

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace korvant::testing {

inline bool HaveLibreOffice() {
    return std::system(
               "command -v soffice >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

// Converts `document` and returns the PDF's text (UTF-8), or nothing when the conversion failed.
inline std::optional<std::string> RenderedText(const std::filesystem::path& document) {
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("korvant-lo-" + std::to_string(::getpid()) +
                                                       "-" + document.stem().string());
    fs::remove_all(work);
    fs::create_directories(work / "home");
    const std::string cmd = "cd '" + work.string() + "' && HOME='" + (work / "home").string() +
                            "' timeout 120 soffice -env:UserInstallation=file://" +
                            (work / "profile").string() +
                            " --headless --norestore --convert-to pdf --outdir '" + work.string() +
                            "' '" + fs::absolute(document).string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    const fs::path pdf = work / (document.stem().string() + ".pdf");
    if (!fs::exists(pdf)) return std::nullopt;
    const fs::path txt = work / "out.txt";
    const std::string toText = "pdftotext -layout '" + pdf.string() + "' '" + txt.string() + "'";
    if (std::system(toText.c_str()) != 0) return std::nullopt;
    std::ifstream in(txt);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove_all(work);
    return ss.str();
}

}  // namespace korvant::testing
