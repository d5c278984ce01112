// Loan types: named sets of parameters from "LANETYPE.INI" in the running program's folder,
// read once when the library is loaded.
#pragma once

#include <filesystem>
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
    // The file's sections; an empty list when it is missing or unreadable.
    static TLoanTypes Load(const std::filesystem::path& file);

    // By name (case-blind), else, for a whole number n >= 1, the n-th section not hidden.
    const TLoanTypeSection* Find(std::string_view name) const;

    const std::vector<TLoanTypeSection>& Sections() const { return sections_; }
    bool Empty() const { return sections_.empty(); }

private:
    std::vector<TLoanTypeSection> sections_;
};

// The process-wide table read at load time.
const TLoanTypes& LoanTypes();
// Replaces the process-wide table (tests, or a caller that reloads it).
void SetLoanTypes(TLoanTypes types);

// The folder of the running program (the host executable), empty when unknown.
std::filesystem::path ProgramFolder();

// The name of the file, as it is looked for in the program folder.
inline constexpr std::string_view kLoanTypeFileName = "LANETYPE.INI";

}  // namespace korvant::engine
