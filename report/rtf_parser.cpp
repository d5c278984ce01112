#include "report/rtf_parser.h"

#include <cmath>

namespace korvant::report {

namespace {

thread_local int parseNesting = 0;

struct TNestingGuard {
    TNestingGuard() {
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
                    if (--depth < 0) {
                        OnOwnGroupEnd(t);
                        t.PushBack();
                        return;
                    }
                    OnGroupEnd(t);
                    break;
                case TRtfTokenKind::Text: OnText(t); break;
                default:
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
        if (!OnDestination(t, false)) t.PushBack();
        return;
    }
    t.Next();
    if (t.Kind() == TRtfTokenKind::GroupEnd) {
        OnDestination(t, true);
        t.PushBack();
        return;
    }
    if (OnDestination(t, true)) return;
    bool isWord = t.Kind() == TRtfTokenKind::Control || t.Kind() == TRtfTokenKind::Bin;
    if (isWord && OnControl(t)) return;
    if (!isWord) t.PushBack();
    if (!KeepStarred) SkipGroup(t);
}

void TRtfCopier::OnToken(TRtfTokenizer& t) {
    const TRtfToken& tok = t.Token();
    Stream.Write(tok.Chars, tok.Len);
    if (tok.Kind == TRtfTokenKind::Bin) Stream.WriteText(tok.Bin.Bytes());
}

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 1.1.1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 30.12.1899 counted from 1.1.1970.
constexpr std::int64_t kDelphiEpoch = -25569;

}  // namespace

TDateTime RtfEncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return -1;
    double days = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kDelphiEpoch);
    double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before the epoch the fraction counts away from it, as the date-time type defines.
    return days >= 0 ? days + time : days - time;
}

TRtfDateParts RtfDecodeDateTime(TDateTime value) {
    TRtfDateParts p;
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    std::int64_t z = static_cast<std::int64_t>(whole) + kDelphiEpoch + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    p.Year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    p.Month = static_cast<int>(m);
    p.Day = static_cast<int>(d);
    int secs = static_cast<int>(std::lround(frac * 86400.0));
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
    c.Stream.Rewind();
    return std::move(c.Stream);
}

void SkipGroup(TRtfTokenizer& t) {
    TRtfParser p;
    p.Parse(t);
}

}  // namespace korvant::report
