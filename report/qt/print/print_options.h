// The printer settings of each kind of printout: TPrintOptions (one job type's options),
// TPrintJobOptions (the same, read from and written to the printer-setup INI file) and
// TPrinterSetup (the job types of the program and the choice of the INI file). No Qt here;
// texts are Windows-1252, as the INI file holds them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvant::support {
class TBrixIni;
}

namespace korvant::reportqt {

// "Page printeroptions index out of bounds".
class EPageOptionsIndex : public std::out_of_range {
public:
    EPageOptionsIndex() : std::out_of_range("Page printeroptions index out of bounds") {}
};

enum class TOrientation { Default = 0, Portrait = 1, Landscape = 2 };

// The settings of one page number (1: the first page, 2: the following pages, ...); record 0
// holds what applies to every page.
struct TPageOptions {
    bool OrientationSet = false;
    TOrientation Orientation = TOrientation::Default;
    bool SourceSet = false;
    int Source = 0;  // the paper source (bin) id of the printer
    // Added to every record from the options when above 0.
    int Duplex = 0;
    int PaperLength = 0, PaperWidth = 0;  // tenths of a millimetre
    bool operator==(const TPageOptions&) const = default;
};

class TPrintOptions {
public:
    int CopyCount = 0;  // 0: the printer dialog's count
    int Duplex = 0;     // 0: off
    bool Modified = false;
    std::string Watermark;  // any text turns the watermark on
    bool TimeStamp = false;
    int DeltaX = 0, DeltaY = 0;  // twips
    double Scale() const { return scale_; }
    void SetScale(double s) { scale_ = s == 0 ? 1.0 : s; }
    int PaperHeight = 0, PaperWidth = 0;  // tenths of a millimetre, 0: the printer's
    int PageHeight = 0;                   // tenths of a millimetre, 0: the document's
    bool DeviceDefaultFont = false;
    std::vector<std::string> CharMaps;  // face=substitute
    std::string PrinterName;            // empty: the system's default printer

    // The highest page number configured (0: only the settings for every page).
    int MaxPageNumber() const { return static_cast<int>(pages_.size()) - 1; }
    void SetMaxPageNumber(int n);
    // The record of page number n (0..MaxPageNumber()); raises EPageOptionsIndex otherwise.
    TPageOptions& Page(int n);
    const TPageOptions& Page(int n) const;
    // The record a page counter selects: the highest configured page number not above it,
    // with the options' duplex and paper size added.
    TPageOptions ForPage(int counter) const;

    // The substitute face the character maps name for `face` (case-insensitive), if any.
    std::optional<std::string> SubstituteFor(const std::string& face) const;

    // The document page height in twips when the options set one (PageHeight > 0).
    std::optional<int> PageHeightTwips() const;

    bool operator==(const TPrintOptions&) const = default;

private:
    double scale_ = 1.0;
    std::vector<TPageOptions> pages_{TPageOptions{}};
};

class TPrinterSetup;

class TPrintJobOptions : public TPrintOptions {
public:
    TPrintJobOptions(TPrinterSetup* owner, int jobType, std::string name)
        : owner_(owner), jobType_(jobType), name_(std::move(name)) {}
    TPrinterSetup* Owner() const { return owner_; }
    int JobType() const { return jobType_; }
    const std::string& Name() const { return name_; }

    // Reads the options from the open file: the job type's printer, then the section of the
    // job type and that printer. Values that cannot be read keep their defaults.
    void ReadFrom(support::TBrixIni& ini);
    void WriteTo(support::TBrixIni& ini) const;
    // The INI sections: the job type's and the one of the job type and a printer.
    std::string JobSection() const;
    std::string PrinterSection(const std::string& printer) const;

private:
    TPrinterSetup* owner_;
    int jobType_;
    std::string name_;
};

// The job types of the whole program and where their settings live.
class TPrinterSetup {
public:
    // The settings files: the program's (section "Network", "CommonPrnSetup") and the user's
    // (section "User", "OverrideCommonPrnSetup"); empty paths: the program's folders.
    explicit TPrinterSetup(std::filesystem::path programFile = {},
                           std::filesystem::path userFile = {});

    // The one instance of the program (created on first use).
    static TPrinterSetup& Instance();

    // Registers a job type (a second call with the same number renames it) and reads its
    // options from the file in use.
    TPrintJobOptions& AddJobType(int number, const std::string& name);
    // The job type's options; null when the number is unknown.
    TPrintJobOptions* OptionsFor(int number);
    const std::vector<std::unique_ptr<TPrintJobOptions>>& JobTypes() const { return jobs_; }

    bool CommonSetup() const { return common_; }
    bool UserOverridesCommon() const { return override_; }
    void SetCommonSetup(bool on) { common_ = on; }
    // The file the job types are kept in.
    std::filesystem::path IniPath() const;

    // Reads the flags and every job type again. An unreadable file leaves the defaults.
    void Load();
    // Writes the flags and every job type; raises support::EIniCreateError on failure.
    void Save();

private:
    std::filesystem::path programFile_, userFile_;
    bool common_ = false;
    bool override_ = false;
    std::vector<std::unique_ptr<TPrintJobOptions>> jobs_;
};

// The job types the program registers at start.
void RegisterJobTypes(TPrinterSetup& setup);

}  // namespace korvant::reportqt
