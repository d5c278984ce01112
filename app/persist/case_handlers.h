// The case-handler register: the seller's staff who make offers, kept in "Kontor.idb" in the data
// directory (table "Saksbeh") and shared by everyone who uses that directory. Each user's own
// choice is `SaksbehID` in section "User" of the user settings file.
#pragma once

#include "app/persist/calc_file.h"
#include "app/persist/shared_table.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace korvant::persist {

inline constexpr const char* kCaseHandlerFile = "Kontor.idb";
inline constexpr const char* kCaseHandlerTable = "Saksbeh";

// One key of a case-handler record and the control of the edit dialog bound to it.
struct TCaseHandlerField {
    const char* Key;
    const char* Control;
    TBindKind Kind;
};

// The keys in binding order (none has a default).
std::span<const TCaseHandlerField> CaseHandlerFields();

// The register file of a data directory.
std::filesystem::path CaseHandlerFile(const std::filesystem::path& dataDir);

// A register on its file (opened at once; see TSharedTableDb for a file that cannot be written).
std::unique_ptr<TSharedTableDb> MakeCaseHandlerRegister(const std::filesystem::path& fileName);

// The process-wide register, opened at start on the data directory's file. A register that
// opened read-only shows why through the message hook; the program goes on with it.
TSharedTableDb& OpenCaseHandlers(const std::filesystem::path& dataDir);
// The open register, or nothing before OpenCaseHandlers / after CloseCaseHandlers.
TSharedTableDb* CaseHandlers();
void CloseCaseHandlers();

// The user's case handler: `SaksbehID` of section "User" of the settings file located in the
// register; empty, not a number or not in the register leaves no case handler current.
void SelectUserCaseHandler(TSharedTableDb& reg, const std::filesystem::path& settingsFile);
void SelectUserCaseHandler(TSharedTableDb& reg);  // the user settings file
// Stores the id (-1: none) as the user's case handler; false when the file cannot be written.
bool StoreUserCaseHandler(std::int32_t id, const std::filesystem::path& settingsFile);
bool StoreUserCaseHandler(std::int32_t id);

}  // namespace korvant::persist
