// The template check: reads a template as a merge would, without merging or writing anything,
// and lists every command, merge field and word field with its place and whether a source
// knows it, together with every fault found (unknown names, unbalanced @IF/@BEGIN/@END, LINKed
// files that cannot be found, syntax errors), all of them, not only the first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/merge_engine.h"
#include "report/merge_errors.h"

namespace korvant::report {

struct TCheckEntry {
    enum class TKind {
        Command,    // an "@" command with its parameters
        Field,      // a merge field "{name[format]}"
        WordField,  // a word field's name (MERGEFIELD, FORMTEXT, FORMCHECKBOX)
        File,       // a file a command or field reads (LINK, INCLUDETEXT, INCLUDEPICTURE)
        Insert,     // an @INSERT name
        Fault       // a syntax or structure fault; Text is its message
    };
    TKind Kind = TKind::Fault;
    TTemplatePlace Place;  // the text around it only for faults
    std::string Text;      // Windows-1252: the command or field as written, name, file or message
    std::string Note;      // why a file is not found
    // Fields and inserts: a source knows the name; files: found as a regular file. Always false
    // for faults.
    bool Known = true;
    // A name built from other fields ("{k.{x}}") is known only when merged.
    bool Composed = false;
};

struct TTemplateCheck {
    std::vector<TCheckEntry> Entries;  // in the order of the template
    // Faults and unknown names or files.
    std::size_t Problems() const;
};

// Checks the template at `path` against the sources `engine` has: its name/value pairs and
// lines, its merge INI file, its host events (OnGetField answers a name; OnMergeRtfStream fills
// a stream for an @INSERT name), and the names the template itself sets (@SET, @FOR). LINKed
// files are looked for as OpenSource does. Throws only when the template cannot be read.
TTemplateCheck CheckTemplate(TRtfExtended& engine, const std::filesystem::path& path);
// The same for a template's bytes; `path` names the template (its folder is where LINKed and
// included files are looked for).
TTemplateCheck CheckTemplateText(TRtfExtended& engine, const std::string& bytes,
                                 const std::filesystem::path& path);

}  // namespace korvant::report
