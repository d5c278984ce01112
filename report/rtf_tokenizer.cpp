#include "report/rtf_tokenizer.h"

#include <cstring>
#include <limits>

namespace korvant::report {

namespace {

inline bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Value of a hexadecimal digit; -1 for other bytes, -2 for CR and LF (skipped inside data).
struct THexTable {
    signed char v[256];
    constexpr THexTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = -1;
        for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            v['a' + i] = static_cast<signed char>(10 + i);
            v['A' + i] = static_cast<signed char>(10 + i);
        }
        v['\r'] = -2;
        v['\n'] = -2;
    }
};
constexpr THexTable kHex;
inline int HexNibble(int c) {
    if (c < 0) return -1;
    int v = kHex.v[c & 0xFF];
    return v == -2 ? -1 : v;
}

struct TLeadTables {
    bool ShiftJis[256] = {};
    bool Wide[256] = {};  // GBK, Korean, Big5: 0x81 to 0xFE
    constexpr TLeadTables() {
        for (int i = 0x81; i <= 0x9F; ++i) ShiftJis[i] = true;
        for (int i = 0xE0; i <= 0xFC; ++i) ShiftJis[i] = true;
        for (int i = 0x81; i <= 0xFE; ++i) Wide[i] = true;
    }
};
constexpr TLeadTables kLeads;

}  // namespace

const bool* DoubleByteLeadTable(unsigned codePage) {
    switch (codePage) {
        case 932: return kLeads.ShiftJis;
        case 936:
        case 949:
        case 950: return kLeads.Wide;
        default: return nullptr;
    }
}

unsigned DoubleByteCodePageOfCharSet(int charSet) {
    switch (charSet) {
        case 128: return 932;
        case 129: return 949;
        case 134: return 936;
        case 136: return 950;
        default: return 0;
    }
}

bool TDoubleByteSetup::Any() const {
    return DoubleByteLeadTable(DocumentCodePage) != nullptr || !FontCodePages.empty();
}

unsigned TDoubleByteSetup::CodePageOf(int font) const {
    const auto it = FontCodePages.find(font);
    return it != FontCodePages.end() ? it->second : DocumentCodePage;
}

std::string_view TRtfToken::Name() const {
    if (NameLen == 0 || Len < 2) return {};
    std::size_t n = NameLen;
    if (n > static_cast<std::size_t>(Len) - 1) n = Len - 1;
    return {Chars + 1, n};
}

TRtfTokenizer::TRtfTokenizer(TStream& source) : src_(source) {
    // Small streams (field results, table cells) get a buffer of their size.
    std::uint64_t size = source.Size();
    std::uint64_t pos = source.Position();
    start_ = pos;
    std::uint64_t rest = size > pos ? size - pos : 0;
    cap_ = rest + 1 < BufSize ? static_cast<std::size_t>(rest) + 256 : BufSize;
    buf_ = std::make_unique_for_overwrite<char[]>(cap_);
    data_ = buf_.get();
}

TRtfTokenizer::~TRtfTokenizer() {
    // Bytes read ahead but not used go back to the stream.
    std::size_t unread = end_ - pos_;
    if (unread == 0) return;
    try {
        std::uint64_t p = src_.Position();
        src_.SetPosition(p >= unread ? p - unread : 0);
    } catch (...) {}
}

bool TRtfTokenizer::Fill() {
    if (srcDone_) return false;
    std::size_t rest = end_ - pos_;
    if (rest && pos_) std::memmove(data_, data_ + pos_, rest);
    pos_ = 0;
    end_ = rest;
    if (end_ == cap_) return true;  // full already
    std::size_t got = src_.Read(data_ + end_, cap_ - end_);
    if (got == 0) {
        srcDone_ = true;
        return false;
    }
    end_ += got;
    read_ += got;
    return true;
}

int TRtfTokenizer::GetSlow() {
    if (pos_ >= end_ && !Fill()) return -1;
    return static_cast<unsigned char>(data_[pos_++]);
}

int TRtfTokenizer::Peek() {
    if (pos_ >= end_ && !Fill()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
}

int TRtfTokenizer::PeekSecond() {
    if (end_ - pos_ < 2) Fill();
    if (end_ - pos_ < 2) return -1;
    return static_cast<unsigned char>(data_[pos_ + 1]);
}

void TRtfTokenizer::SetWord(std::string_view name) {
    tok_.Kind = TRtfTokenKind::Control;
    tok_.Chars[0] = '\\';
    std::memcpy(tok_.Chars + 1, name.data(), name.size());
    tok_.Chars[1 + name.size()] = ' ';
    tok_.Len = static_cast<std::uint8_t>(name.size() + 2);
    tok_.NameLen = static_cast<std::uint32_t>(name.size());
}

void TRtfTokenizer::SetDoubleByte(const TDoubleByteSetup& setup, int font) {
    dbcs_ = setup;
    dbcsAny_ = dbcs_.Any();
    font_ = font < 0 ? setup.DefaultFont : font;
    UpdateLeads();
    tracking_ = leads_ != nullptr || skip_ > 0 || trail_ != TTrail::None;
}

void TRtfTokenizer::UpdateLeads() {
    leads_ = dbcsAny_ ? DoubleByteLeadTable(dbcs_.CodePageOf(font_)) : nullptr;
}

bool TRtfTokenizer::TrailAfterRawLead() {
    trail_ = TTrail::None;
    const int c = Peek();
    if (c < 0x40) return false;  // no second byte: a lone lead byte, or the end
    ++pos_;
    tok_.Kind = TRtfTokenKind::Text;
    tok_.Chars[0] = static_cast<char>(c);
    tok_.Len = 1;
    tok_.NameLen = 0;
    tok_.HasParam = false;
    tok_.Param = 0;
    tok_.DoubleByte = true;
    tok_.Fallback = skip_ > 0;
    if (skip_ > 0) --skip_;
    tracking_ = leads_ != nullptr || skip_ > 0;
    return true;
}

void TRtfTokenizer::Track() {
    TRtfToken& k = tok_;
    k.DoubleByte = false;
    k.Fallback = false;
    if (!tracking_) {
        // Nothing pending, as nearly always: only the groups and the few words that change the
        // state matter ("\f", "\plain", "\u", "\uc").
        switch (k.Kind) {
            case TRtfTokenKind::GroupStart: groups_.push_back({font_, uc_}); return;
            case TRtfTokenKind::GroupEnd:
                if (!groups_.empty()) {
                    font_ = groups_.back().Font;
                    uc_ = groups_.back().Uc;
                    groups_.pop_back();
                    if (dbcsAny_) {
                        UpdateLeads();
                        tracking_ = leads_ != nullptr;
                    }
                }
                return;
            case TRtfTokenKind::Control: {
                const char c = k.Chars[1];
                if (k.NameLen > 5 || (c != 'f' && c != 'p' && c != 'u')) return;
                break;
            }
            default: return;
        }
    }
    const TTrail trail = trail_;
    trail_ = TTrail::None;
    // One more character of the fallback of a "\uN".
    const auto fallback = [&] {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        return false;
    };
    // A byte of text: the second byte after a lead, or a lead itself.
    const auto byte = [&](unsigned char c) {
        if (trail != TTrail::None && c >= 0x40) {
            k.DoubleByte = true;
        } else if (leads_ && leads_[c]) {
            k.DoubleByte = true;
            trail_ = k.Kind == TRtfTokenKind::Text ? TTrail::Raw : TTrail::Symbol;
        }
    };
    switch (k.Kind) {
        case TRtfTokenKind::GroupStart:
            groups_.push_back({font_, uc_});
            skip_ = 0;
            break;
        case TRtfTokenKind::GroupEnd:
            if (!groups_.empty()) {
                font_ = groups_.back().Font;
                uc_ = groups_.back().Uc;
                groups_.pop_back();
                UpdateLeads();
            }
            skip_ = 0;
            break;
        case TRtfTokenKind::Text:
            k.Fallback = fallback();
            byte(static_cast<unsigned char>(k.Chars[0]));
            break;
        case TRtfTokenKind::Control:
            if (k.NameLen == 1 && k.Chars[1] == '\'' && k.HexDigits == 2) {
                k.Fallback = fallback();
                byte(k.HexValue);
            } else if (k.NameLen == 1 &&
                       (k.Chars[1] == '{' || k.Chars[1] == '}' || k.Chars[1] == '\\')) {
                k.Fallback = fallback();
                k.DoubleByte = trail != TTrail::None;
            } else if (k.IsControl("u") && k.HasParam) {
                skip_ = uc_;
            } else {
                fallback();
                if (k.IsControl("f") && k.HasParam) {
                    font_ = k.Param;
                    UpdateLeads();
                } else if (k.IsControl("plain")) {
                    font_ = dbcs_.DefaultFont;
                    UpdateLeads();
                } else if (k.IsControl("uc") && k.HasParam) {
                    uc_ = k.Param < 0 ? 0 : (k.Param > 16 ? 16 : k.Param);
                }
            }
            break;
        default: fallback(); break;
    }
    tracking_ = leads_ != nullptr || skip_ > 0 || trail_ != TTrail::None;
}

void TRtfTokenizer::NextToken() {
    if (pushedBack_) {
        pushedBack_ = false;
        return;
    }
    if (trail_ == TTrail::Raw && TrailAfterRawLead()) return;
    NextFresh();
    Track();
}

void TRtfTokenizer::NextFresh() {
    if (eof_) throw ERtfSourceEnded();
    int c;
    do {
        c = Get();
        if (c < 0) {
            eof_ = true;
            throw ERtfSourceEnded();
        }
    } while (c == '\r' || c == '\n');

    tok_.HasParam = false;
    tok_.Param = 0;
    switch (c) {
        case '{':
            tok_.Kind = TRtfTokenKind::GroupStart;
            tok_.Chars[0] = '{';
            tok_.Len = 1;
            tok_.NameLen = 0;
            break;
        case '}':
            tok_.Kind = TRtfTokenKind::GroupEnd;
            tok_.Chars[0] = '}';
            tok_.Len = 1;
            tok_.NameLen = 0;
            break;
        case '\t': SetWord("tab"); break;
        case '\\': ReadControl(); break;
        default:
            tok_.Kind = TRtfTokenKind::Text;
            tok_.Chars[0] = static_cast<char>(c);
            tok_.Len = 1;
            tok_.NameLen = 0;
            break;
    }
}

void TRtfTokenizer::ReadControl() {
    int c = Get();
    if (c < 0) {
        // A lone backslash at the very end carries nothing.
        eof_ = true;
        throw ERtfSourceEnded();
    }
    tok_.Chars[0] = '\\';
    if (c == '\r' || c == '\n') {
        SetWord("par");
        return;
    }
    if (c == '*') {
        tok_.Kind = TRtfTokenKind::Star;
        tok_.Chars[1] = '*';
        tok_.Len = 2;
        tok_.NameLen = 0;
        return;
    }
    if (!IsLetter(c)) {
        tok_.Kind = TRtfTokenKind::Control;
        tok_.Chars[1] = static_cast<char>(c);
        tok_.Len = 2;
        tok_.NameLen = 1;
        if (c == '\'') {
            // Up to two hexadecimal digits; a byte that is not one stays for the next token.
            std::uint8_t digits = 0, value = 0;
            while (digits < 2) {
                int h = HexNibble(Peek());
                if (h < 0) break;
                tok_.Chars[tok_.Len++] = static_cast<char>(Get());
                value = static_cast<std::uint8_t>(value * 16 + h);
                ++digits;
            }
            tok_.HexDigits = digits;
            tok_.HexValue = value;
        }
        return;
    }

    // A control word. Usually it lies wholly in the buffer and is taken in one sweep.
    if (end_ - pos_ < 128) Fill();
    {
        const char* b = data_;
        std::size_t i = pos_;
        while (i < end_ && IsLetter(static_cast<unsigned char>(b[i]))) ++i;
        const std::size_t nameEnd = i;
        bool negative = false;
        if (i + 1 < end_ && b[i] == '-' && IsDigit(static_cast<unsigned char>(b[i + 1]))) {
            negative = true;
            ++i;
        }
        const std::size_t digitStart = i;
        while (i < end_ && IsDigit(static_cast<unsigned char>(b[i]))) ++i;
        const std::size_t digits = i - digitStart;
        const bool minusAtEdge = nameEnd + 1 == end_ && b[nameEnd] == '-';
        if (i < end_ && digits <= 9 && i - pos_ + 3 <= TRtfToken::MaxText && !minusAtEdge) {
            const std::size_t n = i - pos_;
            tok_.Chars[1] = static_cast<char>(c);
            std::memcpy(tok_.Chars + 2, b + pos_, n);
            std::size_t len = 2 + n;
            if (digits) {
                std::int32_t v = 0;
                for (std::size_t k = digitStart; k < i; ++k) v = v * 10 + (b[k] - '0');
                tok_.HasParam = true;
                tok_.Param = negative ? -v : v;
            }
            tok_.NameLen = static_cast<std::uint32_t>(1 + nameEnd - pos_);
            pos_ = b[i] == ' ' ? i + 1 : i;
            tok_.Chars[len++] = ' ';
            tok_.Len = static_cast<std::uint8_t>(len);
            FinishWord();
            return;
        }
    }

    // The general way, byte by byte. The text keeps room for the closing space.
    constexpr std::size_t room = TRtfToken::MaxText - 1;
    std::size_t len = 1;
    std::uint32_t nameLen = 0;
    for (;;) {
        if (len < room) tok_.Chars[len++] = static_cast<char>(c);
        if (nameLen < std::numeric_limits<std::uint32_t>::max()) ++nameLen;
        c = Peek();
        if (!IsLetter(c)) break;
        ++pos_;
    }
    bool negative = false;
    if (c == '-' && IsDigit(PeekSecond())) {
        negative = true;
        ++pos_;
        if (len < room) tok_.Chars[len++] = '-';
        c = Peek();
    }
    if (IsDigit(c)) {
        std::int64_t value = 0;
        constexpr std::int64_t limit = std::int64_t{1} << 31;
        do {
            ++pos_;
            if (len < room) tok_.Chars[len++] = static_cast<char>(c);
            value = value * 10 + (c - '0');
            if (value > limit) value = limit;
            c = Peek();
        } while (IsDigit(c));
        if (negative) value = -value;
        if (value > std::numeric_limits<std::int32_t>::max())
            value = std::numeric_limits<std::int32_t>::max();
        tok_.HasParam = true;
        tok_.Param = static_cast<std::int32_t>(value);
    }
    if (c == ' ') ++pos_;
    tok_.Chars[len++] = ' ';
    tok_.Len = static_cast<std::uint8_t>(len);
    tok_.NameLen = nameLen;
    FinishWord();
}

void TRtfTokenizer::FinishWord() {
    if (tok_.NameLen == 3 && std::memcmp(tok_.Chars + 1, "bin", 3) == 0) {
        tok_.Kind = TRtfTokenKind::Bin;
        tok_.Bin.Clear();
        ReadBinary(tok_.Bin, tok_.HasParam ? tok_.Param : 0);
        tok_.Bin.Rewind();
    } else {
        tok_.Kind = TRtfTokenKind::Control;
    }
}

bool TRtfTokenizer::MapSpecial() {
    if (tok_.Kind != TRtfTokenKind::Control) return false;
    int byte = -1;
    if (tok_.NameLen == 1 && !IsLetter(static_cast<unsigned char>(tok_.Chars[1]))) {
        switch (tok_.Chars[1]) {
            case '\'':
                if (tok_.HexDigits > 0) byte = tok_.HexValue;
                break;
            case '{':
            case '}':
            case '\\': byte = static_cast<unsigned char>(tok_.Chars[1]); break;
            default: break;
        }
    } else if (tok_.NameLen >= 6 && tok_.NameLen <= 9) {
        std::string_view n = tok_.Name();
        if (n == "bullet")
            byte = 0x95;
        else if (n == "endash")
            byte = 0x96;
        else if (n == "emdash")
            byte = 0x97;
        else if (n == "lquote")
            byte = 0x91;
        else if (n == "rquote")
            byte = 0x92;
        else if (n == "ldblquote")
            byte = 0x93;
        else if (n == "rdblquote")
            byte = 0x94;
    }
    if (byte < 0) return false;
    tok_.Kind = TRtfTokenKind::Text;
    tok_.Chars[0] = static_cast<char>(byte);
    tok_.Len = 1;
    tok_.NameLen = 0;
    tok_.HasParam = false;
    tok_.Param = 0;
    return true;
}

std::uint64_t TRtfTokenizer::ReadHex(TStream& target) {
    char out[4096];
    std::size_t n = 0;
    std::uint64_t total = 0;
    int high = -1;
    int first = tok_.Kind == TRtfTokenKind::Text ? HexNibble(tok_.Chars[0]) : -1;
    if (pushedBack_) {
        // The pushed-back token comes first: it is either the first digit or ends the data.
        if (first < 0) return 0;
        pushedBack_ = false;
    }
    high = first;
    bool stop = false;
    while (!stop) {
        if (pos_ >= end_ && !Fill()) {
            eof_ = true;
            break;
        }
        // Decode what the buffer holds with local copies; the position is stored once per run.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data_) + pos_;
        const unsigned char* e = reinterpret_cast<const unsigned char*>(data_) + end_;
        while (p < e) {
            int h = kHex.v[*p];
            if (h < 0) {
                if (h == -2) {
                    ++p;
                    continue;
                }
                stop = true;
                break;
            }
            ++p;
            if (high < 0) {
                high = h;
            } else {
                out[n++] = static_cast<char>(high * 16 + h);
                high = -1;
                if (n == sizeof out) {
                    target.Write(out, n);
                    total += n;
                    n = 0;
                }
            }
        }
        pos_ = static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(data_));
    }
    if (n) {
        target.Write(out, n);
        total += n;
    }
    return total;
}

std::uint64_t TRtfTokenizer::ReadBinary(TStream& target, std::int64_t count) {
    std::uint64_t done = 0;
    if (count <= 0) return 0;
    std::uint64_t want = static_cast<std::uint64_t>(count);
    while (done < want) {
        if (pos_ >= end_ && !Fill()) break;
        std::size_t n = end_ - pos_;
        if (n > want - done) n = static_cast<std::size_t>(want - done);
        target.Write(data_ + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

}  // namespace korvant::report
