// The RTF tokenizer: reads a stream byte by byte (through its own read buffer) and hands out one
// token at a time. Every RTF reader of the program sits on top of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "report/rtf_stream.h"

namespace korvant::report {

// The source has no more tokens. Parsers catch it and end quietly.
class ERtfSourceEnded : public std::runtime_error {
public:
    ERtfSourceEnded() : std::runtime_error("slutt") {}
};

enum class TRtfTokenKind : std::uint8_t {
    Star = 0,        // "\*"
    Bin = 1,         // "\binN" with its N data bytes in TRtfToken::Bin
    Control = 2,     // a control word ("\fs20 ") or control symbol ("\~", "\'e6")
    GroupStart = 3,  // "{"
    GroupEnd = 4,    // "}"
    Text = 5,        // one text character
};

struct TRtfToken {
    static constexpr std::size_t MaxText = 80;

    TRtfTokenKind Kind = TRtfTokenKind::Text;
    // The token text, at most MaxText bytes: backslash, name, sign and digits of the parameter,
    // and for a control word always one closing space (also when the source had none, so that
    // copied tokens never run into the text that follows them); for text the one character.
    // A longer control word is cut, keeping the closing space.
    std::uint8_t Len = 0;
    char Chars[MaxText] = {};
    // Letters of a control word's name (not cut); 1 for a control symbol; 0 otherwise.
    std::uint32_t NameLen = 0;
    bool HasParam = false;
    std::int32_t Param = 0;  // clamped to the 32-bit range
    // For "\'": how many hexadecimal digits followed (0 to 2) and their value.
    std::uint8_t HexDigits = 0;
    std::uint8_t HexValue = 0;
    // The data of a "\bin" token (only valid while Kind is Bin).
    TMemoryStream Bin;
    // A text character (or "\'hh" symbol) that is a byte of a double-byte character: text,
    // whatever its value ("{", "}", "\\" and "@" included). See TRtfTokenizer::SetDoubleByte.
    bool DoubleByte = false;
    // A text character that stands in for the Unicode character of the "\uN" before it (one of
    // the "\ucN" fallback characters): text, never syntax.
    bool Fallback = false;

    std::string_view Text() const { return {Chars, Len}; }
    // The name as far as the text holds it ("fs" for "\fs20 ", "~" for "\~").
    std::string_view Name() const;
    // The character of a text token.
    char Char() const { return Chars[0]; }
    // True when this is the control word or symbol with exactly that name: "\fs20 " is "fs"
    // and not "f".
    bool IsControl(std::string_view name) const {
        // A cut name (NameLen beyond the text) never equals a name given in full.
        return (Kind == TRtfTokenKind::Control || Kind == TRtfTokenKind::Bin) &&
               NameLen == name.size() && !name.empty() && name.size() + 1 <= Len &&
               std::memcmp(Chars + 1, name.data(), name.size()) == 0;
    }
    std::int32_t ParamOr(std::int32_t absent) const { return HasParam ? Param : absent; }
    bool ParamBool() const { return !HasParam || Param != 0; }
};

// Which text of a document is double-byte (Shift-JIS, GBK, Korean, Big5): the document's
// code page and the fonts of a double-byte character set, by font number. Only code pages
// 932, 936, 949 and 950 are double-byte.
struct TDoubleByteSetup {
    unsigned DocumentCodePage = 0;
    std::map<int, unsigned> FontCodePages;  // fonts of character set 128, 129, 134, 136
    int DefaultFont = 0;                    // the font of "\plain"

    bool Any() const;
    // The code page of a font's text: its own when double-byte, else the document's.
    unsigned CodePageOf(int font) const;
};

// The lead bytes of a double-byte code page; null for any other code page.
const bool* DoubleByteLeadTable(unsigned codePage);
// The code page of an RTF character set (128 -> 932, 129 -> 949, 134 -> 936, 136 -> 950), or 0.
unsigned DoubleByteCodePageOfCharSet(int charSet);

namespace detail {
// The bytes that are a text token by themselves: all but backslash, braces, CR, LF and tab.
struct TPlainTextTable {
    bool Of[256] = {};
    constexpr TPlainTextTable() {
        for (int c = 0; c < 256; ++c)
            Of[c] =
                c >= 0x20 ? c != '\\' && c != '{' && c != '}' : c != '\r' && c != '\n' && c != '\t';
    }
};
inline constexpr TPlainTextTable kPlainText{};
}  // namespace detail

class TRtfTokenizer {
public:
    // Reads from the current position of `source`; the tokenizer gives the bytes it read ahead
    // back to the stream when it is destroyed.
    explicit TRtfTokenizer(TStream& source);
    ~TRtfTokenizer();
    TRtfTokenizer(const TRtfTokenizer&) = delete;
    TRtfTokenizer& operator=(const TRtfTokenizer&) = delete;

    // Reads the next token (or keeps the current one after PushBack). Raises ERtfSourceEnded when
    // the source has no more tokens. CR and LF between tokens are skipped; a tab is "\tab"; a
    // backslash before CR or LF is "\par".
    void Next() {
        // Plain text characters, by far the most common tokens, take the short way.
        if (pos_ < end_ && !pushedBack_ && !tracking_) {
            unsigned char c = static_cast<unsigned char>(data_[pos_]);
            if (PlainText(c)) {
                ++pos_;
                tok_.Kind = TRtfTokenKind::Text;
                tok_.Chars[0] = static_cast<char>(c);
                tok_.Len = 1;
                tok_.NameLen = 0;
                tok_.HasParam = false;
                tok_.Param = 0;
                tok_.DoubleByte = false;
                tok_.Fallback = false;
                return;
            }
        }
        NextToken();
    }
    // From the next token on, the bytes of double-byte characters are marked DoubleByte: after a
    // lead byte of the current font's code page, the next byte is the character's second byte
    // and is text even when it is "{", "}" or "\\" (written raw) or a "\'hh", "\{", "\}" or
    // "\\" (after a "\'hh" lead). The current font follows "\f", "\plain" and the groups; it
    // starts as `font` (the default font when negative).
    void SetDoubleByte(const TDoubleByteSetup& setup, int font = -1);
    const TDoubleByteSetup& DoubleByte() const { return dbcs_; }
    // The font in force at the current token (as far as the double-byte tracking knows it).
    int CurrentFont() const { return font_; }

    // The plain text that follows the current token in the read buffer, as far as it goes
    // without a byte that starts anything else (backslash, brace, CR, LF, tab) or `stop`: each of
    // its bytes would be one text token. Empty while a token is pushed back and while double-byte
    // or fallback characters are being tracked. SkipAhead takes the first n of them, as if each
    // had been read by Next.
    std::string_view PlainTextAhead(char stop) const {
        if (pushedBack_ || tracking_) return {};
        const char* p = data_ + pos_;
        const char* const e = data_ + end_;
        while (p < e && detail::kPlainText.Of[static_cast<unsigned char>(*p)] && *p != stop) ++p;
        return {data_ + pos_, static_cast<std::size_t>(p - (data_ + pos_))};
    }
    void SkipAhead(std::size_t n) { pos_ += n; }

    // The next Next returns the current token again.
    void PushBack() { pushedBack_ = true; }
    bool PushedBack() const { return pushedBack_; }
    bool EndOfSource() const { return eof_; }
    // The position in the source of the first byte not yet taken: just after the current token.
    std::uint64_t Offset() const { return start_ + read_ - (end_ - pos_); }

    const TRtfToken& Token() const { return tok_; }
    TRtfToken& Token() { return tok_; }
    TRtfTokenKind Kind() const { return tok_.Kind; }
    std::string_view Text() const { return tok_.Text(); }
    bool IsControl(std::string_view name) const { return tok_.IsControl(name); }
    std::int32_t Param(std::int32_t absent = 0) const { return tok_.ParamOr(absent); }
    bool ParamBool() const { return tok_.ParamBool(); }

    // Turns the current special symbol into a text token: "\'hh" into that byte; "\{", "\}" and
    // "\\" into the character; "\bullet" 0x95, "\endash" 0x96, "\emdash" 0x97, "\lquote" 0x91,
    // "\rquote" 0x92, "\ldblquote" 0x93, "\rdblquote" 0x94. Returns whether it did.
    bool MapSpecial();

    // Reads hexadecimal picture data into `target`, starting with the current token when that is
    // a hexadecimal digit, up to the first byte that is not one (which stays for Next). CR and LF
    // are skipped; each pair of digits is one byte; a lone last digit is dropped. Returns the
    // number of bytes written.
    std::uint64_t ReadHex(TStream& target);
    // Copies `count` bytes of the source to `target` (fewer at the end of the source; none for
    // a negative count). Returns the number copied.
    std::uint64_t ReadBinary(TStream& target, std::int64_t count);

private:
    static constexpr bool PlainText(unsigned char c) {
        return c >= 0x20 ? c != '\\' && c != '{' && c != '}' : c != '\r' && c != '\n' && c != '\t';
    }

    void NextToken();
    void NextFresh();
    int Peek();        // the next byte, or -1 at the end of the source
    int PeekSecond();  // the byte after it, or -1
    bool Fill();       // moves the unread rest to the front and reads more; false at the end
    int Get() {
        if (pos_ < end_) return static_cast<unsigned char>(data_[pos_++]);
        return GetSlow();
    }
    int GetSlow();
    void ReadControl();
    void FinishWord();
    void SetWord(std::string_view name);
    // Keeps the state that decides DoubleByte and Fallback; called once for every new token.
    void Track();
    void UpdateLeads();
    bool TrailAfterRawLead();

    TStream& src_;
    static constexpr std::size_t BufSize = 64 * 1024;
    std::unique_ptr<char[]> buf_;
    char* data_ = nullptr;  // buf_.get(), kept at hand for the hot paths
    std::size_t cap_ = BufSize;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t start_ = 0;  // the source's position at construction
    std::uint64_t read_ = 0;   // bytes read from it since
    bool srcDone_ = false;
    bool eof_ = false;
    bool pushedBack_ = false;
    TRtfToken tok_;

    // Tracking of double-byte text and Unicode fallbacks; while it matters the short way of
    // Next is not taken.
    bool tracking_ = false;
    TDoubleByteSetup dbcs_;
    bool dbcsAny_ = false;
    const bool* leads_ = nullptr;  // of the current font, null when single-byte
    int font_ = 0;
    enum class TTrail : std::uint8_t { None, Raw, Symbol } trail_ = TTrail::None;
    struct TGroupState {
        int Font;
        int Uc;
    };
    std::vector<TGroupState> groups_;
    int uc_ = 1;    // fallback characters per "\uN"
    int skip_ = 0;  // fallback characters still to come
};

}  // namespace korvant::report
