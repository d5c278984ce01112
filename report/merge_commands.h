// The "@" commands of the template language: one table holds every command's name, kind and
// shape, for the merge and for the template check alike.
#pragma once

#include <string_view>

namespace korvant::report {

enum class TCommandKind : int {
    None = 0,  // the name is still being read
    For = 1,
    If = 2,
    Else = 3,
    Begin = 4,
    End = 5,
    Skip = 6,
    Link = 7,
    Set = 8,
    Insert = 9,
    FirstPage = 10,
    OddPage = 11,
    IniSections = 12,
    Comment = 13,  // "@\": up to the next backslash
    Abort = 14,
    Ignore = 15,
};

struct TCommand {
    std::string_view Name;  // matched case-sensitively
    TCommandKind Kind;
    bool HasParams;  // "(...)" follows the name
    bool NeedsNext;  // a BEGIN, LINK, INSERT or INISECTIONS must follow (FOR, IF, SKIP)
};

inline constexpr TCommand kCommands[] = {
    {"FOR", TCommandKind::For, true, true},
    {"IF", TCommandKind::If, true, true},
    {"ELSE", TCommandKind::Else, false, false},
    {"BEGIN", TCommandKind::Begin, false, false},
    {"END", TCommandKind::End, false, false},
    {"SKIP", TCommandKind::Skip, false, true},
    {"LINK", TCommandKind::Link, true, false},
    {"SET", TCommandKind::Set, true, false},
    {"INSERT", TCommandKind::Insert, true, false},
    {"FIRSTPAGE", TCommandKind::FirstPage, false, false},
    {"ODDPAGE", TCommandKind::OddPage, false, false},
    {"INISECTIONS", TCommandKind::IniSections, true, false},
    {"\\", TCommandKind::Comment, false, false},
    {"ABORT", TCommandKind::Abort, true, false},
    {"IGNORE", TCommandKind::Ignore, true, false},
};

// The table's entry of a kind (the kinds are numbered in table order).
constexpr const TCommand& CommandOf(TCommandKind kind) {
    return kCommands[static_cast<int>(kind) - 1];
}

namespace detail {
constexpr bool CommandTableInKindOrder() {
    int n = 1;
    for (const TCommand& c : kCommands)
        if (static_cast<int>(c.Kind) != n++) return false;
    return true;
}
}  // namespace detail
static_assert(detail::CommandTableInKindOrder(), "kCommands must list the kinds in order");

}  // namespace korvant::report
