/*
 * Keeps the printer settings of numbered job types in memory and moves them to and from INI files.
 * A job type has one section that names its printer and another for the settings with that
 * printer, so both reading and writing settle the printer name first. Two flags choose between the
 * program's and the user's file, and Load reads them before it opens the file with the job types.
 * A job type reads its own settings when it is added, while Save writes them all together.
 */
#include "report/qt/print/print_options.h"

#include <algorithm>
#include <cctype>

#include "support/folders.h"
#include "support/ini.h"

namespace korvant::reportqt {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// Windows-1252 letters such as Å give where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Empty items are dropped, so "a=b;;c=d" gives two entries and an empty string none. After the
// last item end equals s.size(), which puts start one past it and ends the loop.
std::vector<std::string> SplitMaps(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = std::min(s.find(';', start), s.size());
        const std::string item = s.substr(start, end - start);
        if (!item.empty()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

// A page number stored in a file; a damaged file must not make the list huge.
constexpr int kMaxPageNumbers = 99;

}  // namespace

// Record 0 has a place of its own, so n page numbers need n + 1 records. Growing adds default
// records, shrinking drops the highest ones, and references obtained from Page may dangle
// afterwards.
void TPrintOptions::SetMaxPageNumber(int n) {
    if (n < 0 || n > kMaxPageNumbers) throw EPageOptionsIndex();
    pages_.resize(static_cast<std::size_t>(n) + 1);
}

TPageOptions& TPrintOptions::Page(int n) {
    if (n < 0 || n > MaxPageNumber()) throw EPageOptionsIndex();
    return pages_[static_cast<std::size_t>(n)];
}

const TPageOptions& TPrintOptions::Page(int n) const {
    if (n < 0 || n > MaxPageNumber()) throw EPageOptionsIndex();
    return pages_[static_cast<std::size_t>(n)];
}

// Works on a copy, so the options' duplex and paper size never enter the stored record. With
// MaxPageNumber() 3, counter 7 gets record 3 and a negative counter record 0.
TPageOptions TPrintOptions::ForPage(int counter) const {
    const int n = std::clamp(counter, 0, MaxPageNumber());
    TPageOptions r = pages_[static_cast<std::size_t>(n)];
    if (Duplex > 0) r.Duplex = Duplex;
    if (PaperHeight > 0) r.PaperLength = PaperHeight;
    if (PaperWidth > 0) r.PaperWidth = PaperWidth;
    return r;
}

// The first entry with a matching face and a non-empty substitute wins. With the entries "Arial="
// and "arial=Helv", the face "ARIAL" passes over the first and gets "Helv".
std::optional<std::string> TPrintOptions::SubstituteFor(const std::string& face) const {
    const std::string key = Lower(face);
    for (const auto& entry : CharMaps) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        if (Lower(entry.substr(0, eq)) == key && eq + 1 < entry.size()) return entry.substr(eq + 1);
    }
    return std::nullopt;
}

std::optional<int> TPrintOptions::PageHeightTwips() const {
    if (PageHeight <= 0) return std::nullopt;
    // An inch is 1440 twips or 254 tenths of a millimetre: 2970 gives 4276800 / 254 = 16837, the
    // fraction cut off. The product is formed in long long because it could overflow an int.
    return static_cast<int>(static_cast<long long>(PageHeight) * 1440 / 254);
}

// ---- TPrintJobOptions

std::string TPrintJobOptions::JobSection() const { return "PrintJob" + std::to_string(jobType_); }

// Choosing another printer leaves the former one's section in the file, to be found again later.
// Job type 2 without a printer uses "PrintJob2 Standard".
std::string TPrintJobOptions::PrinterSection(const std::string& printer) const {
    return JobSection() + " " + (printer.empty() ? std::string("Standard") : printer);
}

// Reads into a fresh object, so a missing section gives the defaults and not the values held
// before.
void TPrintJobOptions::ReadFrom(support::TBrixIni& ini) {
    TPrintOptions fresh;
    if (ini.SelectSection(JobSection())) fresh.PrinterName = ini.ReadString("PrinterName");
    if (ini.SelectSection(PrinterSection(fresh.PrinterName))) {
        fresh.CopyCount = std::max(0, ini.ReadInteger("CopyCount"));
        fresh.DeviceDefaultFont = ini.ReadBool("DeviceDefaultFont");
        fresh.CharMaps = SplitMaps(ini.ReadString("ChrMaps"));
        fresh.Duplex = std::max(0, ini.ReadInteger("Duplex"));
        fresh.Watermark = ini.ReadString("Watermark1");
        fresh.DeltaX = ini.ReadInteger("DeltaX1");
        fresh.DeltaY = ini.ReadInteger("DeltaY1");
        fresh.SetScale(ini.ReadFloat("Scale1"));
        fresh.PaperHeight = std::max(0, ini.ReadInteger("PaperH1"));
        fresh.PaperWidth = std::max(0, ini.ReadInteger("PaperW1"));
        fresh.PageHeight = std::max(0, ini.ReadInteger("PageH1"));
        // Within this range SetMaxPageNumber cannot throw, and the loop below stays short.
        const int maxPage = std::clamp(ini.ReadInteger("MaxPageNumber"), 0, kMaxPageNumbers);
        fresh.SetMaxPageNumber(maxPage);
        for (int n = 1; n <= maxPage; ++n) {
            auto& page = fresh.Page(n);
            std::string v;
            // The text is tried first to tell an absent or empty key from a stored 0; only a key
            // with text sets SourceSet.
            if (ini.TryReadString("Source" + std::to_string(n), v) && !v.empty()) {
                page.SourceSet = true;
                page.Source = ini.ReadInteger("Source" + std::to_string(n));
            }
            if (ini.TryReadString("Orientation" + std::to_string(n), v) && !v.empty()) {
                const int o = ini.ReadInteger("Orientation" + std::to_string(n));
                // Other numbers are ignored, so the cast yields only Portrait or Landscape.
                if (o == 1 || o == 2) {
                    page.OrientationSet = true;
                    page.Orientation = static_cast<TOrientation>(o);
                }
            }
        }
    }
    // Assigns only the base part: owner, number and name stay, and Modified becomes false as in a
    // new object.
    static_cast<TPrintOptions&>(*this) = fresh;
}

void TPrintJobOptions::WriteTo(support::TBrixIni& ini) const {
    ini.UseSection(JobSection());
    ini.WriteString("PrinterName", PrinterName);
    ini.UseSection(PrinterSection(PrinterName));
    ini.WriteInteger("CopyCount", CopyCount);
    ini.WriteBool("DeviceDefaultFont", DeviceDefaultFont);
    std::string maps;
    for (const auto& m : CharMaps) maps += (maps.empty() ? "" : ";") + m;
    ini.WriteString("ChrMaps", maps);
    ini.WriteInteger("Duplex", Duplex);
    ini.WriteString("Watermark1", Watermark);
    ini.WriteInteger("DeltaX1", DeltaX);
    ini.WriteInteger("DeltaY1", DeltaY);
    ini.WriteFloat("Scale1", Scale());
    ini.WriteInteger("PaperH1", PaperHeight);
    ini.WriteInteger("PaperW1", PaperWidth);
    ini.WriteInteger("PageH1", PageHeight);
    ini.WriteInteger("MaxPageNumber", MaxPageNumber());
    // Keys above MaxPageNumber() may remain from an earlier save, but ReadFrom stops at the number
    // written above.
    for (int n = 1; n <= MaxPageNumber(); ++n) {
        const auto& page = Page(n);
        const std::string s = "Source" + std::to_string(n);
        const std::string o = "Orientation" + std::to_string(n);
        // A setting that is off must lose its key, or the next ReadFrom would turn it on again
        // from the old value.
        if (page.SourceSet)
            ini.WriteInteger(s, page.Source);
        else
            ini.DeleteKey(s);
        if (page.OrientationSet)
            ini.WriteInteger(o, static_cast<int>(page.Orientation));
        else
            ini.DeleteKey(o);
    }
}

// ---- TPrinterSetup

TPrinterSetup::TPrinterSetup(std::filesystem::path programFile, std::filesystem::path userFile)
    : programFile_(std::move(programFile)), userFile_(std::move(userFile)) {
    if (programFile_.empty()) programFile_ = support::ProgramSettingsFile();
    if (userFile_.empty()) userFile_ = support::UserSettingsFile();
    // No job types exist yet, so this reads only the two flags.
    Load();
}

TPrinterSetup& TPrinterSetup::Instance() {
    static TPrinterSetup setup;
    return setup;
}

std::filesystem::path TPrinterSetup::IniPath() const {
    // The program's file is used only when the common setup is on and the user does not override
    // it.
    return common_ && !override_ ? programFile_ : userFile_;
}

void TPrinterSetup::Load() {
    common_ = false;
    override_ = false;
    std::unique_ptr<support::TBrixIni> ini;
    if (support::TryOpenIni(ini, programFile_) && ini->SelectSection("Network"))
        common_ = ini->ReadBool("CommonPrnSetup");
    ini.reset();
    if (support::TryOpenIni(ini, userFile_) && ini->SelectSection("User"))
        override_ = ini->ReadBool("OverrideCommonPrnSetup");
    ini.reset();
    // IniPath depends on both flags, so it may be asked only now.
    const bool readable = support::TryOpenIni(ini, IniPath());
    for (auto& job : jobs_) {
        if (readable)
            job->ReadFrom(*ini);
        else
            static_cast<TPrintOptions&>(*job) = TPrintOptions{};
    }
}

void TPrinterSetup::Save() {
    {
        // This file may be the one IniPath names below, so it is closed before the job types are
        // written.
        support::TBrixIni program(programFile_, true);
        program.UseSection("Network");
        program.WriteBool("CommonPrnSetup", common_);
        program.Close();
    }
    support::TBrixIni ini(IniPath(), true);
    for (const auto& job : jobs_) job->WriteTo(ini);
    ini.Close();
    // Reached only when nothing above threw, so after a failed save the changes still count as
    // modified.
    for (auto& job : jobs_) job->Modified = false;
}

// Renaming destroys the old object and appends a new one read from the file: pointers to the old
// one dangle and its unsaved changes are gone. The same number and name returns the existing
// object untouched.
TPrintJobOptions& TPrinterSetup::AddJobType(int number, const std::string& name) {
    if (auto* existing = OptionsFor(number)) {
        if (existing->Name() == name) return *existing;
        std::erase_if(jobs_, [&](const auto& j) { return j->JobType() == number; });
    }
    jobs_.push_back(std::make_unique<TPrintJobOptions>(this, number, name));
    // The vector holds pointers, so this reference stays valid when more job types are added.
    auto& job = *jobs_.back();
    std::unique_ptr<support::TBrixIni> ini;
    if (support::TryOpenIni(ini, IniPath())) job.ReadFrom(*ini);
    return job;
}

TPrintJobOptions* TPrinterSetup::OptionsFor(int number) {
    for (auto& j : jobs_)
        if (j->JobType() == number) return j.get();
    return nullptr;
}

// The number forms the INI section name, so changing it would cut a job type off from its stored
// settings; the text can change freely.
void RegisterJobTypes(TPrinterSetup& setup) {
    setup.AddJobType(1, "Rapport/Beregninger");
    setup.AddJobType(2, "Tilbudsbrev");
    setup.AddJobType(3, "Avtaleskjema");
}

}  // namespace korvant::reportqt
