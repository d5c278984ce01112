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
#include <vector>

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

// Converts all `documents` to PDF in one soffice run (a profile of its own) into `outDir`, named
// after each document's stem. False when soffice could not run.
inline bool ConvertToPdf(const std::vector<std::filesystem::path>& documents,
                         const std::filesystem::path& outDir) {
    namespace fs = std::filesystem;
    const fs::path work = outDir / ".soffice";
    fs::create_directories(work / "home");
    std::string cmd = "cd '" + work.string() + "' && HOME='" + (work / "home").string() +
                      "' timeout 600 soffice -env:UserInstallation=file://" +
                      (work / "profile").string() +
                      " --headless --norestore --convert-to pdf --outdir '" + outDir.string() + "'";
    for (const auto& d : documents) cmd += " '" + fs::absolute(d).string() + "'";
    cmd += " >/dev/null 2>&1";
    const bool ok = std::system(cmd.c_str()) == 0;
    fs::remove_all(work);
    return ok;
}

// The words of every page of a PDF as pdftotext reads them (UTF-8); empty when it cannot.
inline std::vector<std::vector<std::string>> PdfPageWords(const std::filesystem::path& pdf) {
    const std::filesystem::path txt = pdf.string() + ".txt";
    const std::string cmd = "pdftotext '" + pdf.string() + "' '" + txt.string() + "' 2>/dev/null";
    std::vector<std::vector<std::string>> pages;
    if (std::system(cmd.c_str()) != 0) return pages;
    std::ifstream in(txt, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == '\f') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            pages.push_back(words);
            words.clear();
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    if (!words.empty()) pages.push_back(words);
    return pages;
}

}  // namespace korvant::testing
