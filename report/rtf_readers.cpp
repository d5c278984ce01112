#include "report/rtf_readers.h"

#include <algorithm>
#include <cstring>

namespace korvant::report {

namespace {

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string Trim(std::string s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::uint32_t ColorPart(std::int32_t v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
}

}  // namespace

// ---- colour table ----

bool TColorTableParser::OnControl(TRtfTokenizer& t) {
    if (t.IsControl("red"))
        current_ = (current_ & 0xFFFF00u) | ColorPart(t.Param(0));
    else if (t.IsControl("green"))
        current_ = (current_ & 0xFF00FFu) | ColorPart(t.Param(0)) << 8;
    else if (t.IsControl("blue"))
        current_ = (current_ & 0x00FFFFu) | ColorPart(t.Param(0)) << 16;
    else
        return false;
    return true;
}

void TColorTableParser::OnText(TRtfTokenizer& t) {
    if (t.Token().Char() == ';') {
        Colors.push_back(current_);
        current_ = 0;
    }
}

std::uint32_t TColorTableParser::ColorOf(int index) const {
    if (index < 0 || index >= Count()) return 0xFFFFFF;
    return Colors[static_cast<std::size_t>(index)];
}

int TColorTableParser::FindColor(std::uint32_t color) const {
    auto it = std::find(Colors.begin(), Colors.end(), color);
    return it == Colors.end() ? -1 : static_cast<int>(it - Colors.begin());
}

int TColorTableParser::AddColor(std::uint32_t color) {
    int i = FindColor(color);
    if (i >= 0) return i;
    if (Colors.empty()) {
        Colors.push_back(0);
        if (color == 0) return 0;
    }
    Colors.push_back(color);
    return Count() - 1;
}

void TColorTableParser::Clear() {
    Colors.clear();
    current_ = 0;
}

// ---- fonts ----

const TRtfFontInfo& TFontList::FontOf(int number) const {
    static const TRtfFontInfo none;
    auto it = fonts_.find(number);
    if (it != fonts_.end()) return it->second;
    it = fonts_.find(0);
    return it != fonts_.end() ? it->second : none;
}

int TFontList::AddFont(const TRtfFontInfo& font) {
    int n = FindName(font.Name);
    if (n >= 0) return n;
    n = fonts_.empty() ? 0 : fonts_.rbegin()->first + 1;
    SetFont(n, font);
    return n;
}

void TFontList::SetFont(int number, const TRtfFontInfo& font) {
    if (number < 0) return;
    auto old = fonts_.find(number);
    if (old != fonts_.end()) {
        auto name = names_.find(Fold(old->second.Name));
        if (name != names_.end() && name->second == number) names_.erase(name);
    }
    fonts_[number] = font;
    names_.emplace(Fold(font.Name), number);
}

int TFontList::FindName(std::string_view name) const {
    auto it = names_.find(Fold(name));
    return it == names_.end() ? -1 : it->second;
}

void TFontList::Clear() {
    fonts_.clear();
    names_.clear();
}

bool TRtfFontTableReader::OnControl(TRtfTokenizer& t) {
    const TRtfToken& k = t.Token();
    if (k.IsControl("f")) {
        number_ = t.Param(0);
    } else if (k.IsControl("fcharset")) {
        current_.CharSet = std::clamp(t.Param(0), 0, 255);
        current_.CharSetGiven = true;
    } else if (k.IsControl("fprq")) {
        current_.Pitch = std::clamp(t.Param(0), 0, 255);
    } else if (k.IsControl("fnil") || k.IsControl("froman") || k.IsControl("fswiss") ||
               k.IsControl("fmodern") || k.IsControl("fscript") || k.IsControl("fdecor") ||
               k.IsControl("ftech") || k.IsControl("fbidi")) {
        current_.Family = std::string(k.Name());
    } else {
        return false;
    }
    return true;
}

bool TRtfFontTableReader::OnDestination(TRtfTokenizer& t, bool) {
    if (t.IsControl("panose")) {
        current_.Panose = Trim(ReadGroupText(t));
    } else if (t.IsControl("falt")) {
        current_.AltName = Trim(ReadGroupText(t));
    } else {
        return false;
    }
    return true;
}

void TRtfFontTableReader::OnText(TRtfTokenizer& t) {
    char c = t.Token().Char();
    if (c != ';') {
        current_.Name.push_back(c);
        return;
    }
    current_.Name = Trim(std::move(current_.Name));
    Fonts.SetFont(number_, current_);
    current_ = TRtfFontInfo();
}

// ---- info group ----

bool TInfoGroupParser::OnDestination(TRtfTokenizer& t, bool) {
    struct TText {
        const char* word;
        std::string TInfoGroupParser::*field;
    };
    static const TText texts[] = {
        {"title", &TInfoGroupParser::Title},       {"subject", &TInfoGroupParser::Subject},
        {"author", &TInfoGroupParser::Author},     {"operator", &TInfoGroupParser::Operator},
        {"keywords", &TInfoGroupParser::Keywords}, {"comment", &TInfoGroupParser::Comment},
        {"doccomm", &TInfoGroupParser::DocComment}};
    for (const TText& x : texts)
        if (t.IsControl(x.word)) {
            this->*x.field = ReadGroupText(t);
            return true;
        }
    struct TTime {
        const char* word;
        TDateTime TInfoGroupParser::*field;
    };
    static const TTime times[] = {{"creatim", &TInfoGroupParser::CreationTime},
                                  {"revtim", &TInfoGroupParser::RevisionTime},
                                  {"printim", &TInfoGroupParser::PrintTime},
                                  {"buptim", &TInfoGroupParser::BackupTime}};
    for (const TTime& x : times)
        if (t.IsControl(x.word)) {
            this->*x.field = ReadGroupTime(t);
            return true;
        }
    return false;
}

// ---- user properties ----

bool TUserPropsParser::OnControl(TRtfTokenizer& t) {
    if (!t.IsControl("proptype")) return false;
    type_ = t.Param(0);
    return true;
}

bool TUserPropsParser::OnDestination(TRtfTokenizer& t, bool) {
    if (t.IsControl("propname")) {
        name_ = ReadGroupText(t);
        type_ = 0;
        return true;
    }
    if (!t.IsControl("staticval")) return false;
    std::string value = ReadGroupText(t);
    std::string item = name_ + "=" + value;
    std::string quoted = "\"";
    for (char c : item) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    if (!Properties.empty()) Properties.push_back(',');
    Properties += quoted;
    std::string key = Upper(name_);
    if (key == "INCLUDEFILE" || key == "INCLUDETEXT")
        IncludeFile = value;
    else if (key == "EXECSQL")
        ExecSql = value;
    Props.push_back({name_, type_, std::move(value)});
    return true;
}

// ---- field group ----

bool TRtfFieldParser::OnControl(TRtfTokenizer& t) {
    if (t.IsControl("fldedit"))
        FldEdit = t.ParamBool();
    else if (t.IsControl("fldlock"))
        FldLock = t.ParamBool();
    else if (t.IsControl("flddirty"))
        FldDirty = t.ParamBool();
    else if (t.IsControl("fldpriv"))
        FldPriv = t.ParamBool();
    else
        return false;
    return true;
}

bool TRtfFieldParser::OnDestination(TRtfTokenizer& t, bool) {
    if (t.IsControl("fldinst")) {
        Instruction = ReadGroupCopy(t);
        HasInstruction = true;
    } else if (t.IsControl("fldrslt")) {
        Result = ReadGroupCopy(t);
        HasResult = true;
    } else {
        return false;
    }
    return true;
}

// ---- picture group ----

bool TRtfPictReader::OnControl(TRtfTokenizer& t) {
    const TRtfToken& k = t.Token();
    if (k.Kind == TRtfTokenKind::Bin) {
        StartData();
        Picture.WriteText(k.Bin.Bytes());
        return true;
    }
    struct TInt {
        const char* word;
        int TRtfPictReader::*field;
    };
    static const TInt ints[] = {{"wbmbitsperpixel", &TRtfPictReader::BitsPerPixel},
                                {"wbmplanes", &TRtfPictReader::Planes},
                                {"wbmwidthbytes", &TRtfPictReader::WidthBytes},
                                {"picw", &TRtfPictReader::PicW},
                                {"pich", &TRtfPictReader::PicH},
                                {"picwgoal", &TRtfPictReader::PicWGoal},
                                {"pichgoal", &TRtfPictReader::PicHGoal},
                                {"piccropl", &TRtfPictReader::CropL},
                                {"piccropr", &TRtfPictReader::CropR},
                                {"piccropt", &TRtfPictReader::CropT},
                                {"piccropb", &TRtfPictReader::CropB},
                                {"picscalex", &TRtfPictReader::ScaleX},
                                {"picscaley", &TRtfPictReader::ScaleY},
                                {"picbpp", &TRtfPictReader::PicBpp}};
    for (const TInt& x : ints)
        if (k.IsControl(x.word)) {
            this->*x.field = k.ParamOr(0);
            return true;
        }
    struct TKind {
        const char* word;
        TRtfPictKind kind;
    };
    static const TKind kinds[] = {{"emfblip", TRtfPictKind::Emf},
                                  {"wmetafileext", TRtfPictKind::Emf},
                                  {"pngblip", TRtfPictKind::Png},
                                  {"jpegblip", TRtfPictKind::Jpeg},
                                  {"macpict", TRtfPictKind::MacPict},
                                  {"pmmetafile", TRtfPictKind::Os2Metafile},
                                  {"wmetafile", TRtfPictKind::WindowsMetafile},
                                  {"dibitmap", TRtfPictKind::Dib},
                                  {"wbitmap", TRtfPictKind::Bitmap}};
    for (const TKind& x : kinds)
        if (k.IsControl(x.word)) {
            Kind = x.kind;
            MappingMode = k.ParamOr(0);
            return true;
        }
    if (k.IsControl("picbmp")) {
        PicBmp = k.ParamBool();
        return true;
    }
    return false;
}

void TRtfPictReader::OnText(TRtfTokenizer& t) {
    char c = t.Token().Char();
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return;
    StartData();
    t.ReadHex(Picture);
}

void TRtfPictReader::StartData() {
    if (dataStarted_) return;
    dataStarted_ = true;
    if (Kind == TRtfPictKind::WindowsMetafile) Picture.WriteText(PlaceableHeader());
}

std::string TRtfPictReader::PlaceableHeader() const {
    std::uint16_t w[11];
    auto twips = [](int hundredthsMm) {
        return static_cast<std::uint16_t>(static_cast<std::int64_t>(hundredthsMm) * 1440 / 2540);
    };
    w[0] = 0xCDD7;  // key 0x9AC6CDD7, low word first
    w[1] = 0x9AC6;
    w[2] = 0;  // handle
    w[3] = 0;  // bounding box left, top, right, bottom
    w[4] = 0;
    w[5] = twips(PicW);
    w[6] = twips(PicH);
    w[7] = 1440;  // units per inch
    w[8] = 0;     // reserved (32 bits)
    w[9] = 0;
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= w[i];
    w[10] = sum;
    std::string out(22, '\0');
    for (int i = 0; i < 11; ++i) {
        out[2 * i] = static_cast<char>(w[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(w[i] >> 8);
    }
    return out;
}

}  // namespace korvant::report
