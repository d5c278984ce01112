// Readers of the RTF header tables (colours, fonts, document information, user properties)
// and of field and picture groups. Each is constructed, then Parse reads the rest of the
// current group from the tokenizer (the current token being the destination word).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report/rtf_parser.h"

namespace korvant::report {

// Colours are red + green * 256 + blue * 65536. Entry 0 is the automatic colour.
class TColorTableParser : public TRtfGroupParser {
public:
    bool OnControl(TRtfTokenizer& t) override;
    void OnText(TRtfTokenizer& t) override;

    // White (0xFFFFFF) for an index outside the table.
    std::uint32_t ColorOf(int index) const;
    // The index of an equal colour, or -1.
    int FindColor(std::uint32_t color) const;
    // The index of an equal colour, else appends it. On an empty table the automatic colour is
    // put first, so an added colour never takes the place of entry 0.
    int AddColor(std::uint32_t color);
    int Count() const { return static_cast<int>(Colors.size()); }
    void Clear();

    std::vector<std::uint32_t> Colors;

private:
    std::uint32_t current_ = 0;
};

struct TRtfFontInfo {
    std::string Name;
    std::string Family = "fnil";  // "fswiss", "froman" ...
    int CharSet = 0;
    bool CharSetGiven = false;  // "\fcharset" was there; without it the document's set holds
    int Pitch = 0;
    std::string Panose;
    std::string AltName;

    bool operator==(const TRtfFontInfo&) const = default;
};

// Fonts by number (numbers may have gaps) and a name index (names compared ignoring ASCII case).
class TFontList {
public:
    // The font with that number, or font 0 when there is none (an empty font when neither exists).
    const TRtfFontInfo& FontOf(int number) const;
    bool HasFont(int number) const { return fonts_.count(number) != 0; }
    // The number of a font with the same name, else the font is appended with the next number.
    int AddFont(const TRtfFontInfo& font);
    // Stores a font under its number as read from a file (negative numbers are ignored).
    void SetFont(int number, const TRtfFontInfo& font);
    // The number of the font with that name, or -1.
    int FindName(std::string_view name) const;
    int Count() const { return static_cast<int>(fonts_.size()); }
    void Clear();
    // All fonts in the order of their numbers.
    const std::map<int, TRtfFontInfo>& Fonts() const { return fonts_; }

private:
    std::map<int, TRtfFontInfo> fonts_;
    std::map<std::string, int> names_;  // folded name -> number
};

class TRtfFontTableReader : public TRtfGroupParser {
public:
    bool OnControl(TRtfTokenizer& t) override;
    bool OnDestination(TRtfTokenizer& t, bool starred) override;
    void OnText(TRtfTokenizer& t) override;

    TFontList Fonts;

private:
    TRtfFontInfo current_;
    int number_ = 0;
};

class TInfoGroupParser : public TRtfGroupParser {
public:
    bool OnControl(TRtfTokenizer&) override { return false; }
    bool OnDestination(TRtfTokenizer& t, bool starred) override;
    void OnText(TRtfTokenizer&) override {}

    std::string Title, Subject, Author, Operator, Keywords, Comment, DocComment;
    // -1 when absent or not a valid date and time.
    TDateTime CreationTime = -1, RevisionTime = -1, PrintTime = -1, BackupTime = -1;
};

class TUserPropsParser : public TRtfGroupParser {
public:
    bool OnControl(TRtfTokenizer& t) override;
    bool OnDestination(TRtfTokenizer& t, bool starred) override;
    void OnText(TRtfTokenizer&) override {}

    struct TProp {
        std::string Name;
        int Type = 0;
        std::string Value;
    };
    std::vector<TProp> Props;
    // Every property as "name=value" in double quotes (inner quotes doubled), comma-separated.
    std::string Properties;
    // The value of "INCLUDEFILE" or "INCLUDETEXT" (the later one wins), and of "EXECSQL".
    std::string IncludeFile;
    std::string ExecSql;

private:
    std::string name_;
    int type_ = 0;
};

// A "\field" group: the flags, and copies of the instruction and result groups (their content
// as RTF text, without the group's braces and destination word).
class TRtfFieldParser : public TRtfGroupParser {
public:
    bool OnControl(TRtfTokenizer& t) override;
    bool OnDestination(TRtfTokenizer& t, bool starred) override;
    void OnText(TRtfTokenizer&) override {}

    bool FldEdit = false, FldLock = false, FldDirty = false, FldPriv = false;
    bool HasInstruction = false, HasResult = false;
    TRtfStringStream Instruction;
    TRtfStringStream Result;
};

enum class TRtfPictKind : std::uint8_t {
    None,
    Emf,              // \emfblip, \wmetafileext
    Png,              // \pngblip
    Jpeg,             // \jpegblip
    MacPict,          // \macpict
    Os2Metafile,      // \pmmetafileN (N the mapping mode)
    WindowsMetafile,  // \wmetafileN (N the mapping mode)
    Dib,              // \dibitmapN
    Bitmap,           // \wbitmapN
};

// A "\pict" group into Picture. A Windows metafile gets the 22-byte placeable header in front of
// its data.
class TRtfPictReader : public TRtfGroupParser {
public:
    bool OnControl(TRtfTokenizer& t) override;
    void OnText(TRtfTokenizer& t) override;

    TRtfPictKind Kind = TRtfPictKind::None;
    int MappingMode = 0;
    int BitsPerPixel = 0, Planes = 0, WidthBytes = 0;  // \wbmbitsperpixel \wbmplanes \wbmwidthbytes
    int PicW = 0, PicH = 0, PicWGoal = 0, PicHGoal = 0;
    int CropL = 0, CropR = 0, CropT = 0, CropB = 0;
    int ScaleX = 100, ScaleY = 100;
    bool PicBmp = false;
    int PicBpp = 0;
    TMemoryStream Picture;

    // The placeable header for the current \picw and \pich (hundredths of a millimetre).
    std::string PlaceableHeader() const;

private:
    void StartData();
    bool dataStarted_ = false;
};

}  // namespace korvant::report
