/*
 * Reads and writes zip archives on a seekable stream. Opening an existing archive parses its
 * central directory into entries_, and ExtractEntry uses those headers to find, decrypt, inflate
 * and check an entry. New entries come either through AddEntry and then WriteEntry, straight into
 * the archive, or through PackEntry into memory and then WritePacked; both ways end in Added.
 * directoryOffset_ is the state they share: the end of the entry data, where the next entry and
 * finally the directory go. After additions the archive is complete only once Close has written
 * the directory and the end record.
 */
#include "archive/zipfile.h"

#include "platform/utf8.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <openssl/crypto.h>

#include "archive/hash.h"
#include "archive/names.h"
#include "archive/zlibstream.h"

namespace korvant::archive {

namespace {

// Fields are stored low byte first, so put32 writes this one as 50 4B 03 04, which begins with the
// letters PK.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
// These sizes cover the fixed parts only; names, extra fields and comments follow with lengths
// given inside the records.
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrong = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodAes = 99;
constexpr std::uint16_t kAesExtraId = 0x9901;
constexpr std::uint16_t kUnicodePathId = 0x7075;
constexpr std::size_t kCopyBuffer = 256 * 1024;

const char* const kBadSig = "Feil SIG.";
const char* const kNotZip = "Not a zip file!";
const char* const kSizeMismatch = "Entry size does not match the archive";
const char* const kOutside = "Entry data outside the archive";
const char* const kOverlap = "Entry overlaps another entry";

// Bytes are combined by hand so that the result does not depend on the machine's byte order or on
// alignment: 50 4B gives 0x4B50. The caller must have checked that the bytes exist.
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Finds the data of extra-field block `id`; false when it is missing or malformed.
bool findExtra(std::string_view extra, std::uint16_t id, std::string_view& data) {
    // Each block is a 2-byte tag, a 2-byte size and the data, and the size leaves out those first
    // 4 bytes: an AES block of size 7 takes 11 bytes. A block running past the end stops the
    // search, so blocks behind it are not found.
    std::size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(extra.data() + pos);
        const std::uint16_t tag = get16(p);
        const std::uint16_t size = get16(p + 2);
        if (pos + 4 + size > extra.size()) return false;
        if (tag == id) {
            data = extra.substr(pos + 4, size);
            return true;
        }
        pos += 4 + size;
    }
    return false;
}

// Hosts whose zip tools store names in the OEM code page when the UTF-8 flag is off.
bool oemHost(std::uint16_t versionMadeBy) {
    const int host = versionMadeBy >> 8;
    return host == 0 || host == 6 || host == 11 || host == 14;  // FAT, HPFS, NTFS, VFAT
}

// Tries the most explicit statement about the encoding first: the UTF-8 flag, then a matching
// Unicode path block, then a guess from the host and the bytes. The caller keeps the raw bytes as
// well, and Close writes those back unchanged.
std::string decodeName(const std::string& raw, std::uint16_t flags, std::uint16_t madeBy,
                       std::string_view extra) {
    std::string name;
    std::string_view unicode;
    if (flags & kFlagUtf8) {
        name = raw;
    } else if (findExtra(extra, kUnicodePathId, unicode) && unicode.size() > 5 && unicode[0] == 1 &&
               get32(reinterpret_cast<const std::uint8_t*>(unicode.data() + 1)) ==
                   TCRC32hash::Of(raw.data(), raw.size())) {
        // Info-ZIP's Unicode path field, valid only while it still matches the stored name.
        name = std::string(unicode.substr(5));
    } else if (!oemHost(madeBy) && platform::IsValidUtf8(raw)) {
        // Unix tools store the name as the file system has it, which here is UTF-8.
        name = raw;
    } else {
        name = Cp850ToUtf8(raw);
    }
    // Done after decoding and for every source of the name, so lookups with IndexOf must use
    // forward slashes.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Builds the 30 fixed bytes only. Callers append RawName and then Extra, whose lengths are
// recorded here, so neither may change in between.
std::string localHeader(const TZipHdr& h) {
    std::string s;
    put32(s, kLocalSig);
    put16(s, h.VersionNeeded);
    put16(s, h.Flags);
    put16(s, h.Method);
    put16(s, h.Time);
    put16(s, h.Date);
    put32(s, h.Crc32);
    put32(s, h.CompressedSize);
    put32(s, h.UncompressedSize);
    put16(s, static_cast<std::uint16_t>(h.RawName.size()));
    put16(s, static_cast<std::uint16_t>(h.Extra.size()));
    return s;
}

}  // namespace

void ToDosTime(std::time_t t, std::uint16_t& dosTime, std::uint16_t& dosDate) {
    std::tm tm{};
    // Times that cannot be converted or lie before 1980 become midnight on the first day the
    // format can express; month and day count from 1, so a date of 0 would not be valid.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        dosTime = 0;
        dosDate = (1 << 5) | 1;
        return;
    }
    // The year has 7 bits counted from 1980, so 2107 is the last one that fits.
    if (tm.tm_year > 80 + 127) tm.tm_year = 80 + 127;
    // Seconds are halved to fit 5 bits: 13:45:31 becomes 26624 + 1440 + 15 = 28079 and reads back
    // as 13:45:30.
    dosTime = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    dosDate =
        static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

std::time_t FromDosTime(std::uint16_t dosTime, std::uint16_t dosDate) {
    std::tm tm{};
    tm.tm_year = ((dosDate >> 9) & 0x7F) + 80;
    // A stored month or day of 0 is raised to the first one; mktime would otherwise step back into
    // the previous year or month.
    tm.tm_mon = std::max(((dosDate >> 5) & 0x0F) - 1, 0);
    tm.tm_mday = std::max(dosDate & 0x1F, 1);
    tm.tm_hour = (dosTime >> 11) & 0x1F;
    tm.tm_min = (dosTime >> 5) & 0x3F;
    tm.tm_sec = (dosTime & 0x1F) * 2;
    // The DOS fields do not record daylight saving time, so mktime is left to work it out for the
    // local zone.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TZipFile::TZipFile(const std::filesystem::path& fileName, TOpenMode mode)
    : TZipFile(std::make_shared<TFileStream>(
                   fileName, mode == TOpenMode::Read        ? TFileStream::TMode::Read
                             : mode == TOpenMode::ReadWrite ? TFileStream::TMode::ReadWrite
                                                            : TFileStream::TMode::Create),
               mode) {
    fileName_ = fileName;
}

TZipFile::TZipFile(std::shared_ptr<TStream> stream, TOpenMode mode)
    : stream_(std::move(stream)), mode_(mode) {
    if (mode == TOpenMode::Create) {
        stream_->Seek(0, TSeekOrigin::Beginning);
        stream_->Truncate();
        changed_ = true;  // a new archive gets at least its end record
    } else {
        ReadDirectory();
    }
}

// An exception leaving a destructor would end the program, so errors from Close are dropped here.
// A caller that must know whether the archive was completed calls Close itself.
TZipFile::~TZipFile() {
    try {
        Close();
    } catch (...) {}
}

// Finds the end record, follows it to the central directory and turns each directory record into a
// TZipHdr. Local headers are not read here; ExtractEntry looks at them when it needs one.
void TZipFile::ReadDirectory() {
    const std::int64_t size = stream_->Size();
    // An empty file is no archive; opened for writing it is a new one.
    if (size == 0 && mode_ == TOpenMode::ReadWrite) return;
    if (size < static_cast<std::int64_t>(kEndSize)) throw EZip(kNotZip);

    std::vector<std::uint8_t> tail;
    std::int64_t tailStart = 0;
    std::int64_t endPos = -1;
    // A comment may follow the end record, so its place has to be searched for. The last 512 bytes
    // are tried first, and the larger window is read only when they hold no signature and do not
    // already span the whole file.
    for (std::int64_t window : {std::int64_t(512), std::int64_t(65000)}) {
        const std::int64_t len = std::min(window, size);
        tailStart = size - len;
        tail.resize(static_cast<std::size_t>(len));
        stream_->Seek(tailStart, TSeekOrigin::Beginning);
        stream_->ReadBuffer(tail.data(), tail.size());
        // Searching backwards takes the last signature in the window, and starting 22 bytes before
        // the end keeps the whole record inside tail.
        for (std::int64_t i = len - static_cast<std::int64_t>(kEndSize); i >= 0; --i)
            if (get32(tail.data() + i) == kEndSig) {
                endPos = tailStart + i;
                break;
            }
        if (endPos >= 0 || len == size) break;
    }
    if (endPos < 0) throw EZip(kNotZip);

    const std::uint8_t* e = tail.data() + (endPos - tailStart);
    const std::uint16_t count = get16(e + 10);
    const std::uint32_t dirSize = get32(e + 12);
    const std::uint32_t dirOffset = get32(e + 16);
    // The directory has to end before the end record starts. The sum is made in 64 bits so that
    // two large 32-bit values cannot wrap, and passing the test also bounds the allocation below
    // by the file's size.
    if (std::uint64_t(dirOffset) + dirSize > std::uint64_t(endPos)) throw EZip(kNotZip);

    std::vector<std::uint8_t> dir(dirSize);
    stream_->Seek(dirOffset, TSeekOrigin::Beginning);
    stream_->ReadBuffer(dir.data(), dir.size());

    std::size_t pos = 0;
    entries_.reserve(count);
    for (std::uint16_t n = 0; n < count; ++n) {
        // The fixed part must lie inside the directory before its fields are read; the lengths
        // found there are tested separately below, before the texts are copied.
        if (pos + kCentralSize > dir.size() || get32(dir.data() + pos) != kCentralSig)
            throw EZip(kBadSig);
        const std::uint8_t* r = dir.data() + pos;
        TZipHdr h;
        h.VersionMadeBy = get16(r + 4);
        h.VersionNeeded = get16(r + 6);
        h.Flags = get16(r + 8);
        h.Method = get16(r + 10);
        h.Time = get16(r + 12);
        h.Date = get16(r + 14);
        h.Crc32 = get32(r + 16);
        h.CompressedSize = get32(r + 20);
        h.UncompressedSize = get32(r + 24);
        const std::size_t nameLen = get16(r + 28), extraLen = get16(r + 30),
                          commentLen = get16(r + 32);
        h.DiskStart = get16(r + 34);
        h.InternalAttributes = get16(r + 36);
        h.ExternalAttributes = get32(r + 38);
        h.LocalOffset = get32(r + 42);
        if (pos + kCentralSize + nameLen + extraLen + commentLen > dir.size()) throw EZip(kBadSig);
        const char* text = reinterpret_cast<const char*>(r + kCentralSize);
        h.RawName.assign(text, nameLen);
        h.Extra.assign(text + nameLen, extraLen);
        h.Comment.assign(text + nameLen + extraLen, commentLen);
        h.Name = decodeName(h.RawName, h.Flags, h.VersionMadeBy, h.Extra);
        // Only the encryption flag makes an entry count as encrypted. The AES method without that
        // flag is not marked as AES here, and ExtractEntry refuses it.
        if (h.Flags & kFlagEncrypted)
            h.Encryption = h.Method == kMethodAes         ? TZipEncryption::WinZipAES
                           : (h.Flags & kFlagStrong) != 0 ? TZipEncryption::Strong
                                                          : TZipEncryption::Traditional;
        pos += kCentralSize + nameLen + extraLen + commentLen;
        offsets_.push_back(h.LocalOffset);
        entries_.push_back(std::move(h));
    }
    // Directory order need not be file order, while ExtractEntry searches offsets_ by bisection.
    // Duplicates are kept on purpose: they reveal two entries that claim the same data.
    std::sort(offsets_.begin(), offsets_.end());
    // The first new entry starts here and overwrites the old directory, which is why Close writes
    // out all entries again and not just the new ones.
    directoryOffset_ = dirOffset;
}

// Compares decoded names exactly, including case. When a name occurs twice the first entry wins;
// -1 means there is none.
int TZipFile::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name) return static_cast<int>(i);
    return -1;
}

// Makes a header without touching the archive, so the result can go to PackEntry as well as
// through AddEntry. The name length is limited to 65535 because its field has 16 bits.
TZipHdr TZipFile::NewEntry(std::string_view name, std::time_t modified,
                           const std::string& password) {
    TZipHdr h;
    h.Name = std::string(name);
    std::replace(h.Name.begin(), h.Name.end(), '\\', '/');
    h.RawName = h.Name;
    // Tools read a name without the UTF-8 flag in an old DOS code page, so only plain ASCII
    // goes without it.
    if (!IsAscii(h.RawName)) h.Flags |= kFlagUtf8;
    if (h.RawName.size() > 0xFFFF) throw EZip("Entry name too long");
    h.Method = kMethodDeflate;
    ToDosTime(modified, h.Time, h.Date);
    // Made on Unix: tools then take the name as it is instead of from a DOS code page,
    // and the attributes carry the file mode.
    h.VersionMadeBy = (3 << 8) | 20;
    // The upper 16 bits hold the Unix mode: a regular file with permissions rw-r--r--.
    h.ExternalAttributes = std::uint32_t(0100644) << 16;
    h.Password = password;
    h.Encryption = password.empty() ? TZipEncryption::None : TZipEncryption::WinZipAES;
    return h;
}

// Only prepares the entry; nothing is written until WriteEntry. The caller may adjust the returned
// header until then, for example its cipher. WriteEntry ends the reference's validity, and another
// AddEntry replaces the pending entry.
TZipHdr& TZipFile::AddEntry(std::string_view name, std::time_t modified,
                            const std::string& password) {
    if (mode_ == TOpenMode::Read) throw EZip("Archive is open for reading only");
    adding_ = NewEntry(name, modified, password);
    return *adding_;
}

void TZipFile::WriteEntry(TStream& source) {
    if (!adding_) throw EZip("No entry is being added");
    // The pending entry is taken out before writing, so after a failure it has to be added again.
    TZipHdr h = std::move(*adding_);
    adding_.reset();
    try {
        WriteEntryData(h, source);
    } catch (...) {
        // The failed entry's bytes stay behind the write position and are overwritten later.
        try {
            stream_->Seek(static_cast<std::int64_t>(directoryOffset_), TSeekOrigin::Beginning);
        } catch (...) {}
        throw;
    }
}

namespace {

// Counts the bytes written through it.
class TCountingFilter : public TIdentityFilter {
public:
    using TIdentityFilter::TIdentityFilter;
    std::size_t Write(const void* buffer, std::size_t count) override {
        count_ += count;
        return below_->Write(buffer, count);
    }
    std::uint64_t Count() const { return count_; }

private:
    std::uint64_t count_ = 0;
};

// Header method 99 only says "AES", so the real compression method travels in this block along
// with the key strength. The 7 data bytes are version, "AE", strength and method, which makes 11
// with tag and size.
std::string aesExtra(int strength, std::uint16_t method) {
    std::string extra;
    put16(extra, kAesExtraId);
    put16(extra, 7);
    put16(extra, 2);  // AE-2: no CRC stored, the HMAC guards the data
    extra += "AE";
    extra += static_cast<char>(strength);
    put16(extra, method);
    return extra;
}

// Flags, method and extra field of a new entry before its data is made.
void prepareHeader(TZipHdr& h) {
    // Only the encryption bit is cleared; the UTF-8 flag set by NewEntry has to survive.
    h.Flags &= static_cast<std::uint16_t>(~kFlagEncrypted);
    h.Extra.clear();
    h.Crc32 = 0;
    h.CompressedSize = h.UncompressedSize = 0;
    if (h.Encryption == TZipEncryption::WinZipAES) {
        TRijnDaelCTR::KeyLength(h.AesStrength);  // refuses an unknown strength
        h.Flags |= kFlagEncrypted;
        h.Method = kMethodAes;
        // Deflate is assumed until the data has been made. The block has the same length for
        // either method, so replacing it later does not move the data behind it.
        h.Extra = aesExtra(h.AesStrength, kMethodDeflate);
    } else if (h.Encryption == TZipEncryption::Traditional) {
        h.Flags |= kFlagEncrypted;
        h.Method = kMethodDeflate;
    } else if (h.Encryption != TZipEncryption::None) {
        throw EZip("N.Sup.");
    } else {
        h.Method = kMethodDeflate;
    }
}

// Writes an entry's data (what follows its local header) to `out` through the chain CRC-32,
// deflate, cipher, and completes the header's method, sizes and CRC. Data that deflate would
// make larger is written again stored, after `restart` has put `out` back to where the data
// began, when the source can seek back.
void writeEntryData(TZipHdr& h, TStream& source, TStream& out,
                    const std::function<void()>& restart) {
    std::uint8_t checkByte = 0;
    std::unique_ptr<TMemoryStream> buffered;
    if (h.Encryption == TZipEncryption::Traditional) {
        // The cipher header carries the CRC's high byte, so the CRC is needed before the
        // data: the source is read into memory first (any stream, seekable or not).
        buffered = std::make_unique<TMemoryStream>();
        buffered->CopyFrom(source);
        buffered->Seek(0, TSeekOrigin::Beginning);
        checkByte = static_cast<std::uint8_t>(
            TCRC32hash::Of(buffered->Bytes().data(), buffered->Bytes().size()) >> 24);
    }
    TStream& input = buffered ? *buffered : source;
    std::optional<std::int64_t> inputStart;
    try {
        // The source may already stand past its beginning, so a second pass has to return to this
        // position and not to 0.
        inputStart = input.Position();
    } catch (const std::exception&) {}  // a pipe, say: what deflate makes stays deflated

    std::vector<std::uint8_t> buf(kCopyBuffer);
    TCRC32hash crc;
    std::uint64_t total = 0;
    // One pass over the source; returns the bytes that reached the cipher (or `out`).
    auto pass = [&](bool deflate) {
        // The chain is built from the bottom up, and bytes run through CRC, deflater, packed,
        // cipher and written to out. Each pass builds its own, so a repeated pass gets a fresh
        // salt or cipher header and a fresh HMAC.
        auto written = std::make_shared<TCountingFilter>(Borrow(out));
        std::shared_ptr<TStreamWrapper2> cipher;
        if (h.Encryption == TZipEncryption::WinZipAES)
            cipher =
                std::make_shared<TWinZipStrongEncryptFilter>(written, h.Password, h.AesStrength);
        else if (h.Encryption == TZipEncryption::Traditional)
            cipher = std::make_shared<TZip20EncryptFilter>(written, h.Password, checkByte);
        auto packed = std::make_shared<TCountingFilter>(cipher ? std::shared_ptr<TStream>(cipher)
                                                               : std::shared_ptr<TStream>(written));
        std::shared_ptr<TDeflationStream> deflater;
        if (deflate) deflater = std::make_shared<TDeflationStream>(packed);
        // The CRC and total outlive a pass, so both restart here; otherwise a second pass would
        // count the source twice.
        crc.Reset();
        THashingFilter top(
            deflater ? std::shared_ptr<TStream>(deflater) : std::shared_ptr<TStream>(packed), crc);
        total = 0;
        for (std::size_t n; (n = input.Read(buf.data(), buf.size())) > 0;) {
            top.Write(buf.data(), n);
            total += n;
            // Size fields have 32 bits. Testing inside the loop stops an oversized source early
            // instead of after reading it all.
            if (total > 0xFFFFFFFFu) throw EZip("File too large for a zip archive");
        }
        // The deflater must finish first, since it pushes its last bytes down through the cipher.
        // Finishing the cipher earlier would put the authentication code in front of them.
        if (deflater) deflater->Finish();
        if (cipher) cipher->Finish();
        if (written->Count() > 0xFFFFFFFFu) throw EZip("Archive too large");
        // Counted below the cipher, so its extra bytes are included: 100 packed bytes with AES
        // strength 1 are stored as 8 + 2 + 100 + 10 = 120.
        h.CompressedSize = static_cast<std::uint32_t>(written->Count());
        // Counted above the cipher, so salt, header and authentication code do not weigh in the
        // choice between deflated and stored.
        return packed->Count();
    };
    std::uint16_t method = kMethodDeflate;
    if (pass(true) > total && inputStart) {
        // Output and input both go back to their starts before the second pass, which replaces the
        // sizes of the first.
        restart();
        input.Seek(*inputStart, TSeekOrigin::Beginning);
        pass(false);
        method = kMethodStored;
    }
    h.UncompressedSize = static_cast<std::uint32_t>(total);
    h.Crc32 = h.Encryption == TZipEncryption::WinZipAES ? 0 : crc.Value();
    // With AES the header's method stays 99 and the real one goes into the extra block; otherwise
    // the header names it directly.
    if (h.Encryption == TZipEncryption::WinZipAES)
        h.Extra = aesExtra(h.AesStrength, method);
    else
        h.Method = method;
}

}  // namespace

void TZipFile::WriteEntryData(TZipHdr& h, TStream& source) {
    if (directoryOffset_ > 0xFFFFFFFFu) throw EZip("Archive too large");
    prepareHeader(h);
    h.LocalOffset = static_cast<std::uint32_t>(directoryOffset_);
    stream_->Seek(static_cast<std::int64_t>(directoryOffset_), TSeekOrigin::Beginning);
    // The local header goes first with zero sizes and CRC and is patched once they are known.
    const std::string head = localHeader(h) + h.RawName + h.Extra;
    stream_->WriteBuffer(head.data(), head.size());
    const std::int64_t dataStart = stream_->Position();
    writeEntryData(h, source, *stream_, [&] { stream_->Seek(dataStart, TSeekOrigin::Beginning); });
    // Taken from the final size, because a discarded deflate pass may have left longer data
    // behind. Later entries or the directory overwrite that tail, and Close cuts off what is left.
    const std::uint64_t dataEnd = static_cast<std::uint64_t>(dataStart) + h.CompressedSize;
    if (dataEnd > 0xFFFFFFFFu) throw EZip("Archive too large");
    // Must be exactly as long as the first header, or it would run into the data. Only sizes, CRC
    // and method differ by now.
    const std::string patched = localHeader(h) + h.RawName + h.Extra;
    stream_->Seek(h.LocalOffset, TSeekOrigin::Beginning);
    stream_->WriteBuffer(patched.data(), patched.size());
    stream_->Seek(static_cast<std::int64_t>(dataEnd), TSeekOrigin::Beginning);
    // Registered last, so an error before this point leaves entries_ and directoryOffset_ as they
    // were.
    Added(std::move(h), dataEnd);
}

// Makes an entry's data in memory and uses no state of the archive, so entries can be packed ahead
// of their turn. LocalOffset stays open until WritePacked knows the place.
TPackedEntry TZipFile::PackEntry(TZipHdr header, TStream& source) {
    TPackedEntry packed{std::move(header), {}};
    TZipHdr& h = packed.Header;
    prepareHeader(h);
    TMemoryStream data;
    writeEntryData(h, source, data, [&] {
        data.Seek(0, TSeekOrigin::Beginning);
        // Emptying the buffer is needed here: TakeBytes hands over all of it, including any tail
        // of the longer deflated attempt.
        data.Truncate();
    });
    // The data is already encrypted, so the password need not wait in memory with the packed
    // entry. clear() alone would only reset the length.
    OPENSSL_cleanse(h.Password.data(), h.Password.size());
    h.Password.clear();
    packed.Data = data.TakeBytes();
    return packed;
}

void TZipFile::WritePacked(TPackedEntry entry) {
    if (mode_ == TOpenMode::Read) throw EZip("Archive is open for reading only");
    TZipHdr& h = entry.Header;
    // The end is known beforehand, so an entry that does not fit is refused before anything is
    // written. At offset 0, a 5-byte name, an 11-byte AES block and 100 data bytes end at 30 + 5 +
    // 11 + 100 = 146.
    const std::uint64_t end =
        directoryOffset_ + kLocalSize + h.RawName.size() + h.Extra.size() + entry.Data.size();
    if (end > 0xFFFFFFFFu) throw EZip("Archive too large");
    h.LocalOffset = static_cast<std::uint32_t>(directoryOffset_);
    try {
        stream_->Seek(static_cast<std::int64_t>(directoryOffset_), TSeekOrigin::Beginning);
        // Sizes and CRC are final already, so unlike in WriteEntryData the header is written once
        // and not patched.
        const std::string head = localHeader(h) + h.RawName + h.Extra;
        stream_->WriteBuffer(head.data(), head.size());
        stream_->WriteBuffer(entry.Data.data(), entry.Data.size());
    } catch (...) {
        try {
            stream_->Seek(static_cast<std::int64_t>(directoryOffset_), TSeekOrigin::Beginning);
        } catch (...) {}
        throw;
    }
    Added(std::move(h), end);
}

// The common end of both ways to add: moves the write position past the entry and marks the
// archive as changed, without which Close would write no directory.
void TZipFile::Added(TZipHdr h, std::uint64_t end) {
    directoryOffset_ = end;
    changed_ = true;
    OPENSSL_cleanse(h.Password.data(), h.Password.size());  // not needed once the data is written
    h.Password.clear();
    // Inserting at the sorted place keeps the bisection in ExtractEntry valid.
    offsets_.insert(std::upper_bound(offsets_.begin(), offsets_.end(), h.LocalOffset),
                    h.LocalOffset);
    entries_.push_back(std::move(h));
}

namespace {
// Bad data in an encrypted entry: with AES it fails authentication, which is checked first;
// with the old cipher the 8-bit check lets about one wrong password in 256 through, and that
// is by far the likelier cause.
void failedData(const TZipHdr& h, TWinZipStrongDecryptFilter* aesFilter) {
    // Finish throws when the code does not match. If it does match, this function returns and the
    // caller reports its own error.
    if (aesFilter) aesFilter->Finish();
    if (h.Encryption == TZipEncryption::Traditional) throw EZip("Feil passord for zip-fil");
}
}  // namespace

// Streams one entry into target. The checks on the whole entry come after the data, so when this
// throws, target may already hold part or all of it and the caller has to discard that.
void TZipFile::ExtractEntry(std::size_t index, TStream& target, const std::string& password) {
    const TZipHdr& h = entries_.at(index);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(stream_->Size());
    // Entry data has to lie before the directory and inside the file.
    const std::uint64_t limit = std::min<std::uint64_t>(directoryOffset_, fileSize);
    if (std::uint64_t(h.LocalOffset) + kLocalSize > limit) throw EZip(kBadSig);
    const auto here = std::equal_range(offsets_.begin(), offsets_.end(), h.LocalOffset);
    if (here.second - here.first > 1) throw EZip(kOverlap);
    // The nearest higher entry offset bounds this entry. With entries at 0, 146 and 300, the first
    // may end at 146 but not at 147.
    const std::uint64_t next =
        here.second == offsets_.end() ? limit : std::min<std::uint64_t>(*here.second, limit);

    std::uint8_t local[kLocalSize];
    stream_->Seek(h.LocalOffset, TSeekOrigin::Beginning);
    stream_->ReadBuffer(local, sizeof local);
    if (get32(local) != kLocalSig) throw EZip(kBadSig);
    // The local name and extra field may differ in length from those in the directory, so the
    // start of the data must be computed from the local header. Everything else is taken from the
    // directory.
    const std::uint16_t nameLen = get16(local + 26), extraLen = get16(local + 28);
    const std::uint64_t dataStart = std::uint64_t(h.LocalOffset) + kLocalSize + nameLen + extraLen;
    if (dataStart + h.CompressedSize > next)
        throw EZip(dataStart + h.CompressedSize > limit ? kOutside : kOverlap);

    std::uint16_t method = h.Method;
    int strength = 0;
    bool aesCrc = false;
    if (h.Encryption == TZipEncryption::Strong) throw EZip("N.Sup.");
    if (h.Encryption == TZipEncryption::WinZipAES) {
        std::string_view aes;
        // Seven bytes are required because the version is read at 0, the strength at 4 and the
        // real method at 5.
        if (!findExtra(h.Extra, kAesExtraId, aes) || aes.size() < 7) throw EZip("EFData missing.");
        const auto* a = reinterpret_cast<const std::uint8_t*>(aes.data());
        aesCrc = get16(a) == 1;  // AE-1 keeps the CRC as well
        strength = a[4];
        method = get16(a + 5);
        if (strength < 1 || strength > 3) throw EZip("N.Sup.");
    } else if (method == kMethodAes) {
        throw EZip("EFData missing.");
    }
    if (method != kMethodStored && method != kMethodDeflate)
        throw EZip("Unsupported compression method");

    stream_->Seek(static_cast<std::int64_t>(dataStart), TSeekOrigin::Beginning);
    // The filters undo the writing order: reads pull bytes from the entry's range through the
    // cipher, then the inflater, and the CRC sees the plain data on top.
    std::shared_ptr<TStream> chain =
        std::make_shared<TSubStreamFilter>(Borrow(*stream_), h.CompressedSize);
    std::shared_ptr<TWinZipStrongDecryptFilter> aesFilter;
    if (h.Encryption == TZipEncryption::Traditional) {
        // Writers that stream (data descriptor) check against the time instead of the CRC.
        const int alt = (h.Flags & kFlagDescriptor) ? (h.Time >> 8) : -1;
        chain = std::make_shared<TZip20DecryptFilter>(
            chain, password, static_cast<std::uint8_t>(h.Crc32 >> 24), alt);
    } else if (h.Encryption == TZipEncryption::WinZipAES) {
        aesFilter = std::make_shared<TWinZipStrongDecryptFilter>(chain, password, strength,
                                                                 h.CompressedSize);
        chain = aesFilter;
    }
    std::shared_ptr<TInflationStream> inflater;
    if (method == kMethodDeflate) {
        inflater = std::make_shared<TInflationStream>(chain);
        chain = inflater;
    }
    TCRC32hash crc;
    THashingFilter top(chain, crc);

    // Small entries are the common case: no large buffer to clear for each of them.
    std::vector<std::uint8_t> buf(
        static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBuffer, h.UncompressedSize + 1)));
    std::uint64_t total = 0;
    try {
        for (;;) {
            // Never ask for more than one byte beyond the declared size: a bomb stops right there.
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(buf.size(), h.UncompressedSize - total + 1));
            const std::size_t n = top.Read(buf.data(), want);
            if (n == 0) break;
            total += n;
            // Tested before the write, so target gets no byte beyond the declared size. With 10
            // declared and 10 read, the next read asks for 1 byte: none is the proper end, one
            // makes 11 and throws.
            if (total > h.UncompressedSize) throw EZip(kSizeMismatch);
            target.Write(buf.data(), n);
        }
    } catch (const EZlibError&) {
        // Damaged AES data should be reported as failed authentication and not as a deflate error,
        // so the code is checked before the original error goes on.
        failedData(h, aesFilter.get());
        throw;
    } catch (...) {
        // A failed authentication also takes precedence over a size mismatch or an error from
        // target; if the code matches, the first error is passed on.
        if (aesFilter) aesFilter->Finish();
        throw;
    }
    // The inflater may stop before the encrypted data ends; Finish reads the rest into the HMAC
    // and then compares the code.
    if (aesFilter) aesFilter->Finish();
    // AE-2 entries are covered by the HMAC and carry no CRC to compare, while AE-1 entries are
    // checked both ways.
    if (h.Encryption != TZipEncryption::WinZipAES || aesCrc)
        if (crc.Value() != h.Crc32) {
            failedData(h, nullptr);
            throw EZip("Feil CRC!");
        }
    // Too much data was stopped in the loop, so this catches data that ended early.
    if (total != h.UncompressedSize) throw EZip(kSizeMismatch);
}

// Writes the directory and end record behind the last entry. An archive opened for writing but
// left unchanged is not touched.
void TZipFile::Close() {
    if (closed_) return;
    // Set before the work, so if this call throws, the destructor does not try again.
    closed_ = true;
    if (!changed_ || mode_ == TOpenMode::Read) return;
    if (entries_.size() > 0xFFFF) throw EZip("Too many entries for a zip archive");
    // Collected in memory first, so that its size is known and tested before anything is written
    // to the stream.
    std::string dir;
    for (const TZipHdr& h : entries_) {
        put32(dir, kCentralSig);
        put16(dir, h.VersionMadeBy);
        put16(dir, h.VersionNeeded);
        put16(dir, h.Flags);
        put16(dir, h.Method);
        put16(dir, h.Time);
        put16(dir, h.Date);
        put32(dir, h.Crc32);
        put32(dir, h.CompressedSize);
        put32(dir, h.UncompressedSize);
        put16(dir, static_cast<std::uint16_t>(h.RawName.size()));
        put16(dir, static_cast<std::uint16_t>(h.Extra.size()));
        put16(dir, static_cast<std::uint16_t>(h.Comment.size()));
        put16(dir, 0);
        put16(dir, h.InternalAttributes);
        put32(dir, h.ExternalAttributes);
        put32(dir, h.LocalOffset);
        dir += h.RawName;
        dir += h.Extra;
        dir += h.Comment;
    }
    if (directoryOffset_ + dir.size() > 0xFFFFFFFFu) throw EZip("Archive too large");
    std::string end;
    put32(end, kEndSig);
    put16(end, 0);
    put16(end, 0);
    // The count appears twice, for this disk and for the whole archive; they are equal because the
    // archive is a single file.
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put32(end, static_cast<std::uint32_t>(dir.size()));
    put32(end, static_cast<std::uint32_t>(directoryOffset_));
    put16(end, 0);
    stream_->Seek(static_cast<std::int64_t>(directoryOffset_), TSeekOrigin::Beginning);
    stream_->WriteBuffer(dir.data(), dir.size());
    stream_->WriteBuffer(end.data(), end.size());
    // Cuts off whatever lies behind the new end record, such as the rest of an older directory or
    // of a failed entry; ReadDirectory searches from the end of the file and could otherwise find
    // an old end record.
    stream_->Truncate();
    changed_ = false;
}

}  // namespace korvant::archive
