// The event-driven RTF parsers. A parser reads one group (with everything nested in it) from a
// tokenizer and reports its tokens through virtual hooks; a nested group with a known
// destination is handed to a specialised parser that reads it to its end and returns.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "report/rtf_stream.h"
#include "report/rtf_tokenizer.h"

namespace korvant::report {

// Parsers nested inside each other (destination in destination ...) beyond what the stack
// allows; plain nested groups never raise it.
class ERtfTooDeep : public std::runtime_error {
public:
    ERtfTooDeep() : std::runtime_error("RTF destinations nested too deeply") {}
};

class TRtfParser {
public:
    // How many Parse calls may be active inside each other (per thread).
    static constexpr int MaxNesting = 200;

    TRtfParser() = default;
    virtual ~TRtfParser() = default;
    TRtfParser(const TRtfParser&) = delete;
    TRtfParser& operator=(const TRtfParser&) = delete;

    // Hooks, in this order in the virtual table. Every hook gets the tokenizer, whose current
    // token is the one being reported.
    virtual void OnToken(TRtfTokenizer& t);
    // "{" was read. Default: OnToken.
    virtual void OnGroupStart(TRtfTokenizer& t) { OnToken(t); }
    // A group starts with the current token (see TRtfGroupParser). Returns whether it was handled.
    virtual bool OnDestination(TRtfTokenizer& t, bool starred);
    // The "}" that closes the group this parser reads; it stays for the caller.
    virtual void OnOwnGroupEnd(TRtfTokenizer& t);
    // A control word or symbol (or "\*", "\bin"). Returns whether the word was handled.
    // Default: OnToken, true.
    virtual bool OnControl(TRtfTokenizer& t) {
        OnToken(t);
        return true;
    }
    // "}" of a nested group. Default: OnToken.
    virtual void OnGroupEnd(TRtfTokenizer& t) { OnToken(t); }
    // A text character (also one that came from "\'hh" or another special symbol).
    virtual void OnText(TRtfTokenizer& t) { OnToken(t); }
    // Called by the factories below right after construction (default: nothing).
    virtual void Init();
    // Reads tokens up to the "}" that closes the current group (pushed back for the caller) or
    // to the end of the source of `t`, which ends the loop quietly.
    virtual void Parse(TRtfTokenizer& t);
    // Rewinds the stream, makes a tokenizer on it and calls Parse.
    virtual void ParseStream(TStream& s);

    // When set, special symbols stay control symbols.
    bool Raw = false;
};

// The three ways to create a parser: plain (Init), reading the rest of the current group of a
// tokenizer (Init, then Parse), or reading a whole stream (Init, then ParseStream). C++ cannot
// dispatch to a derived class from a base constructor, so these stand in for constructors.
template <class P, class... A>
std::unique_ptr<P> NewParser(A&&... args) {
    auto p = std::make_unique<P>(std::forward<A>(args)...);
    p->Init();
    return p;
}
template <class P, class... A>
std::unique_ptr<P> NewParserOn(TRtfTokenizer& t, A&&... args) {
    auto p = NewParser<P>(std::forward<A>(args)...);
    p->Parse(t);
    return p;
}
template <class P, class... A>
std::unique_ptr<P> NewParserOnStream(TStream& s, A&&... args) {
    auto p = NewParser<P>(std::forward<A>(args)...);
    p->ParseStream(s);
    return p;
}

// Recognises destinations at group starts. OnGroupStart reads the token after "{" and:
// - when it is not "\*": calls OnDestination(t, false); when that returns false the token is
//   pushed back and handled normally;
// - after "\*" the next token is read; OnDestination(t, true) is called; when it returns false,
//   a control word is offered to OnControl; when neither handles it and KeepStarred is off, the
//   whole group is skipped. "{\*}" and "\*" before a non-control token are pushed back.
// So OnDestination is called once for every group start (it also stands for the "{" itself;
// OnToken is not called for it), and OnGroupEnd once for every group end, also of a group that
// was handled or skipped.
class TRtfGroupParser : public TRtfParser {
public:
    void OnGroupStart(TRtfTokenizer& t) override;
    // Keep starred groups that no hook handles instead of skipping them.
    bool KeepStarred = false;
};

// Copies every token's text (and "\bin" data) of a group unchanged into Stream. The copy holds
// what comes after the current token up to, not including, the closing "}".
class TRtfCopier : public TRtfParser {
public:
    TRtfCopier() { Raw = true; }
    void OnToken(TRtfTokenizer& t) override;
    TRtfStringStream Stream;
};

// The text characters of a group.
class TRtfString : public TRtfGroupParser {
public:
    void OnText(TRtfTokenizer& t) override { Text.push_back(t.Token().Char()); }
    bool OnControl(TRtfTokenizer&) override { return false; }
    std::string Text;
};

// Date-times are days since 30.12.1899 with the time of day as the fraction.
using TDateTime = double;
// -1 when the parts do not form a valid date and time (years 1 to 9999).
TDateTime RtfEncodeDateTime(int year, int month, int day, int hour, int minute, int second);
struct TRtfDateParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
TRtfDateParts RtfDecodeDateTime(TDateTime value);

// "\yr", "\mo", "\dy", "\hr", "\min", "\sec" of a group.
class TRtfTime : public TRtfGroupParser {
public:
    bool OnControl(TRtfTokenizer& t) override;
    void OnText(TRtfTokenizer&) override {}
    TDateTime Value() const { return RtfEncodeDateTime(Year, Month, Day, Hour, Minute, Second); }
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Reading helpers for the rest of the current group of `t` (all leave the closing "}" for the
// caller).
std::string ReadGroupText(TRtfTokenizer& t);
TDateTime ReadGroupTime(TRtfTokenizer& t);  // -1 when not a valid date and time
TRtfStringStream ReadGroupCopy(TRtfTokenizer& t);
void SkipGroup(TRtfTokenizer& t);

}  // namespace korvant::report
