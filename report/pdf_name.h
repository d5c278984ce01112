// The file name a printout is saved under as PDF: "<title> - <customer> - <YYYY-MM-DD>.pdf",
// for example "Tilbud - Leasing - Nordmann Bil AS - 2026-12-18.pdf". The date is written year
// first, so the files of one customer sort by date, and holds no character a file system or a
// network share refuses.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "controls/dates.h"

namespace korvant::report {

// The customer part of the name: the firm name of a business customer (its contact name when
// no firm name is filled in), the name of a private customer. Texts in Windows-1252.
std::string PdfCustomerName(bool privateCustomer, std::string_view firmName, std::string_view name);

// The file name alone, as UTF-8, from the printout's title and the customer (Windows-1252, as
// the calculation file and the print manager hold them). Characters that no file name may hold
// ('/', '\', ':', '*', '?', '"', '<', '>', '|', control characters) become '_', runs of blanks
// one space, leading dots and blanks and trailing dots and blanks go; each part is cut to at
// most 80 bytes. An empty customer leaves its part out; an empty title reads "Utskrift"; a
// date that is not valid (0) leaves its part out. The date is usually controls::TodayPacked().
std::string PdfFileName(std::string_view title, std::string_view customer,
                        controls::TPackedDate date);

// `folder` / PdfFileName(...): the suggestion of "Lagre som PDF" (the folder is the data
// directory).
std::filesystem::path DefaultPdfPath(const std::filesystem::path& folder, std::string_view title,
                                     std::string_view customer, controls::TPackedDate date);

}  // namespace korvant::report
