/*
 * Runs the token loop that the RTF readers share and supplies small readers for text, times,
 * copies and skipped groups. A parse starts after a group's opening brace and stops with the
 * closing brace pushed back, so a hook can run another parser on the same tokenizer and the outer
 * loop still sees the brace it counts on. TRtfGroupParser adds the handling of destinations and
 * starred groups.
 */
#include "report/rtf_parser.h"

#include <cmath>
#include <cstdio>

#include "platform/calendar.h"

namespace korvant::report {

namespace {

// Counts the Parse calls active on this thread, not the braces in the text.
thread_local int parseNesting = 0;

struct TNestingGuard {
    TNestingGuard() {
        // Thrown before the count goes up: the destructor does not run for a guard that failed to
        // construct, so the count stays right.
        if (parseNesting >= TRtfParser::MaxNesting) throw ERtfTooDeep();
        ++parseNesting;
    }
    ~TNestingGuard() { --parseNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
};

}  // namespace

void TRtfParser::OnToken(TRtfTokenizer&) {}
bool TRtfParser::OnDestination(TRtfTokenizer&, bool) { return false; }
void TRtfParser::OnOwnGroupEnd(TRtfTokenizer&) {}
void TRtfParser::Init() {}

void TRtfParser::Parse(TRtfTokenizer& t) {
    TNestingGuard guard;
    // Nested groups are counted, not recursed into, so any depth of plain groups is fine.
    std::int64_t depth = 0;
    try {
        for (;;) {
            t.Next();
            switch (t.Kind()) {
                case TRtfTokenKind::GroupStart:
                    OnGroupStart(t);
                    ++depth;
                    break;
                case TRtfTokenKind::GroupEnd:
                    // For "a{b}c}" the depth goes 0, 1, 0 and then -1 at the last brace, which
                    // belongs to the caller's group.
                    if (--depth < 0) {
                        OnOwnGroupEnd(t);
                        t.PushBack();
                        return;
                    }
                    OnGroupEnd(t);
                    break;
                case TRtfTokenKind::Text: OnText(t); break;
                default:
                    // With Raw set, control words are not mapped to text and reach OnControl as
                    // they are.
                    if (!Raw && t.MapSpecial())
                        OnText(t);
                    else
                        OnControl(t);
                    break;
            }
        }
    } catch (const ERtfSourceEnded&) {
        // Only the end of this parser's own source ends it quietly; a hook that ran out of another
        // source must not end this parse unnoticed.
        if (!t.EndOfSource()) throw;
    }
}

void TRtfParser::ParseStream(TStream& s) {
    s.Rewind();
    TRtfTokenizer t(s);
    Parse(t);
}

void TRtfGroupParser::OnGroupStart(TRtfTokenizer& t) {
    t.Next();
    if (t.Kind() != TRtfTokenKind::Star) {
        // A token the hook refuses is pushed back, so in "{\b text}" the \b is still handled as an
        // ordinary word.
        if (!OnDestination(t, false)) t.PushBack();
        return;
    }
    t.Next();
    if (t.Kind() == TRtfTokenKind::GroupEnd) {
        // An empty "{\*}" is reported too, but the result does not matter, as only the brace is
        // left.
        OnDestination(t, true);
        t.PushBack();
        return;
    }
    if (OnDestination(t, true)) return;
    bool isWord = t.Kind() == TRtfTokenKind::Control || t.Kind() == TRtfTokenKind::Bin;
    if (isWord && OnControl(t)) return;
    // In "{\*{x}}" the inner brace must be read again, or SkipGroup would not count it and would
    // stop at the first closing brace.
    if (!isWord) t.PushBack();
    if (!KeepStarred) SkipGroup(t);
}

void TRtfCopier::OnToken(TRtfTokenizer& t) {
    const TRtfToken& tok = t.Token();
    if (tok.Kind == TRtfTokenKind::Text && tok.DoubleByte) {
        // A byte of a double-byte character, which may be a brace or a backslash: as "\'hh",
        // so that the copy reads the same wherever it is read.
        char hex[8];
        // The bytes 83 5C become "\'83\'5c"; written raw, the second would read as a backslash.
        std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(tok.Chars[0]));
        Stream.WriteText(hex);
        return;
    }
    Stream.Write(tok.Chars, tok.Len);
    if (tok.Kind == TRtfTokenKind::Bin) Stream.WriteText(tok.Bin.Bytes());
}

TDateTime RtfEncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > platform::DaysInGregorianMonth(month, year) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return -1;
    double days = static_cast<double>(
        platform::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        platform::kDateTimeEpoch);
    // 18:00 gives 0.75, so with days at -2 the result is -2.75, not -1.25.
    double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before the epoch the fraction counts away from it, as the date-time type defines.
    return days >= 0 ? days + time : days - time;
}

TRtfDateParts RtfDecodeDateTime(TDateTime value) {
    TRtfDateParts p;
    double whole = std::trunc(value);
    // The fraction is taken without its sign to match the encoding: -2.75 is day -2 at 18:00.
    double frac = std::fabs(value - whole);
    const platform::TCivilDate c =
        platform::CivilFromDays(static_cast<std::int64_t>(whole) + platform::kDateTimeEpoch);
    p.Year = static_cast<int>(c.Year);
    p.Month = static_cast<int>(c.Month);
    p.Day = static_cast<int>(c.Day);
    int secs = static_cast<int>(std::lround(frac * 86400.0));
    // A fraction just under 1 can round up to 86400, which would give hour 24; it becomes
    // 23:59:59.
    if (secs >= 86400) secs = 86399;
    p.Hour = secs / 3600;
    p.Minute = secs / 60 % 60;
    p.Second = secs % 60;
    return p;
}

bool TRtfTime::OnControl(TRtfTokenizer& t) {
    if (t.IsControl("yr"))
        Year = t.Param(0);
    else if (t.IsControl("mo"))
        Month = t.Param(0);
    else if (t.IsControl("dy"))
        Day = t.Param(0);
    else if (t.IsControl("hr"))
        Hour = t.Param(0);
    else if (t.IsControl("min"))
        Minute = t.Param(0);
    else if (t.IsControl("sec"))
        Second = t.Param(0);
    else
        return false;
    return true;
}

std::string ReadGroupText(TRtfTokenizer& t) {
    TRtfString s;
    s.Parse(t);
    return std::move(s.Text);
}

TDateTime ReadGroupTime(TRtfTokenizer& t) {
    TRtfTime p;
    p.Parse(t);
    return p.Value();
}

TRtfStringStream ReadGroupCopy(TRtfTokenizer& t) {
    TRtfCopier c;
    c.Parse(t);
    // Rewound so that the caller can put a tokenizer on the copy directly.
    c.Stream.Rewind();
    return std::move(c.Stream);
}

void SkipGroup(TRtfTokenizer& t) {
    // The base OnToken does nothing, so the group is read up to its closing brace and dropped.
    TRtfParser p;
    p.Parse(t);
}

}  // namespace korvant::report
