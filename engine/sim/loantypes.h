// Loan types: named sets of parameters from "LANETYPE.INI" in the running program's folder
// (the name in any case), read once, on first use, from whichever thread comes first.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::engine {

struct TLoanTypeSection {
    std::string Name;  // without a leading "*", at most 30 characters
    std::string Body;  // name=value items
    bool Hidden = false;
};

class TLoanTypes {
public:
    static constexpr std::size_t kFileLimit = 255;  // characters of the file that count
    static constexpr std::size_t kNameLimit = 30;

    TLoanTypes() = default;

    // Sections of a file text (only its first 255 characters are used).
    static TLoanTypes Parse(std::string_view fileText);
    // The file's sections; an empty list when it is missing, unreadable or no regular file.
    static TLoanTypes Load(const std::filesystem::path& file);
    // The loan-type file of a folder: "LANETYPE.INI" in any case (that exact name first, else
    // the first match in name order), a regular file; empty when there is none.
    static std::filesystem::path FindFile(const std::filesystem::path& folder);

    // By name (case-blind), else, for a whole number n >= 1, the n-th section not hidden.
    const TLoanTypeSection* Find(std::string_view name) const;

    const std::vector<TLoanTypeSection>& Sections() const { return sections_; }
    bool Empty() const { return sections_.empty(); }

private:
    std::vector<TLoanTypeSection> sections_;
};

// The process-wide table, read from the program folder on first use. A run keeps the table it
// started with, so replacing it never changes a run under way.
std::shared_ptr<const TLoanTypes> CurrentLoanTypes();
// The current table; valid until the next SetLoanTypes.
const TLoanTypes& LoanTypes();
// Replaces the process-wide table (tests, or a caller that reloads it).
void SetLoanTypes(TLoanTypes types);
// The file the table was read from; empty when there was none.
std::filesystem::path LoanTypeFile();

// The folder of the running program (the host executable), empty when unknown.
std::filesystem::path ProgramFolder();

// The name of the file, as it is looked for in the program folder.
inline constexpr std::string_view kLoanTypeFileName = "LANETYPE.INI";

}  // namespace korvant::engine
