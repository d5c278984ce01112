#include "report/qt/qt_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtGlobal>
#include <memory>
#include <mutex>
#include <string>

#include "report/qt/metafile.h"

namespace korvant::reportqt {

namespace {

void PutLE(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetLE(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

const char* FormatOf(layout::TPictureData::TKind kind) {
    switch (kind) {
        case layout::TPictureData::kBitmap: return "BMP";
        case layout::TPictureData::kPng: return "PNG";
        case layout::TPictureData::kJpeg: return "JPG";
        default: return nullptr;
    }
}

// The size the file says it has, read from its header without decoding; invalid when the
// header cannot be read.
QSize HeaderSize(const layout::TPictureData& data) {
    const char* format = FormatOf(data.Kind);
    if (!format) return {};
    QByteArray bytes =
        QByteArray::fromRawData(data.Bytes.data(), static_cast<qsizetype>(data.Bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.size();
}

bool WithinCap(const QSize& size) {
    return size.isValid() && std::int64_t{size.width()} * size.height() * 4 <= kPictureByteLimit;
}

}  // namespace

std::string BmpOfDib(const std::string& dib) {
    if (dib.size() < 12) return {};
    const std::uint32_t headerSize = GetLE(dib, 0, 4);
    if (headerSize < 12 || headerSize > dib.size()) return {};
    std::uint64_t palette = 0;
    if (headerSize == 12) {  // the old core header: three bytes a colour
        const std::uint32_t bits = GetLE(dib, 10, 2);
        palette = bits <= 8 ? (std::uint64_t{1} << bits) * 3 : 0;
    } else if (headerSize >= 40) {
        const std::uint32_t bits = GetLE(dib, 14, 2);
        const std::uint32_t compression = GetLE(dib, 16, 4);
        const std::uint32_t used = GetLE(dib, 32, 4);
        palette = std::uint64_t{used ? used : (bits <= 8 ? 1u << bits : 0u)} * 4;
        if (headerSize == 40 && compression == 3) palette += 12;  // the three colour masks
    } else {
        return {};
    }
    const std::uint64_t offset = 14 + headerSize + palette;
    const std::uint64_t total = 14 + dib.size();
    if (offset > total || total > 0xFFFFFFFFu) return {};
    std::string out = "BM";
    PutLE(out, static_cast<std::uint32_t>(total), 4);
    PutLE(out, 0, 4);
    PutLE(out, static_cast<std::uint32_t>(offset), 4);
    out += dib;
    return out;
}

std::string BmpOfDeviceBitmap(const std::string& bits, int width, int height, int widthBytes,
                              int bitsPerPixel) {
    if (width <= 0 || height <= 0 || widthBytes <= 0) return {};
    if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32) return {};
    const std::int64_t needed = (std::int64_t{width} * bitsPerPixel + 7) / 8;
    if (widthBytes < needed || std::int64_t{widthBytes} * height > std::int64_t(bits.size()))
        return {};
    const std::int64_t stride = (needed + 3) / 4 * 4;  // BMP rows end on four bytes
    if (stride * height > kPictureByteLimit) return {};
    std::string dib;
    PutLE(dib, 40, 4);
    PutLE(dib, static_cast<std::uint32_t>(width), 4);
    PutLE(dib, static_cast<std::uint32_t>(height), 4);
    PutLE(dib, 1, 2);
    PutLE(dib, static_cast<std::uint32_t>(bitsPerPixel), 2);
    PutLE(dib, 0, 4);  // uncompressed
    PutLE(dib, static_cast<std::uint32_t>(stride * height), 4);
    PutLE(dib, 0, 4);
    PutLE(dib, 0, 4);
    PutLE(dib, bitsPerPixel == 1 ? 2 : 0, 4);
    PutLE(dib, 0, 4);
    if (bitsPerPixel == 1) {  // a monochrome device bitmap: 0 black, 1 white
        PutLE(dib, 0x000000, 4);
        PutLE(dib, 0xFFFFFF, 4);
    }
    // Device bitmaps run top down, BMP rows bottom up.
    for (int row = height - 1; row >= 0; --row) {
        std::string line = bits.substr(static_cast<std::size_t>(row) * widthBytes,
                                       static_cast<std::size_t>(needed));
        line.resize(static_cast<std::size_t>(stride), '\0');
        dib += line;
    }
    return BmpOfDib(dib);
}

QImage DecodePicture(const layout::TPictureData& data) {
    const char* format = FormatOf(data.Kind);
    if (!format) return {};
    QByteArray bytes =
        QByteArray::fromRawData(data.Bytes.data(), static_cast<qsizetype>(data.Bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(static_cast<int>(kPictureByteLimit / (1024 * 1024)));
    if (!WithinCap(reader.size())) return {};
    return reader.read();
}

namespace {

// The SVG of a player rewritten element by element. The text of a metafile can break out of
// the players' markup, so nothing in it may make QtSvg load a file: only links to data inside the
// document are kept, and no declarations, entities or processing instructions. Empty when it is
// no well-formed XML.
std::string SafeSvg(const std::string& svg) {
    QXmlStreamReader reader(
        QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size())));
    reader.setNamespaceProcessing(false);  // libwmf uses xlink: without declaring it
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                writer.writeStartElement(reader.qualifiedName().toString());
                for (const QXmlStreamAttribute& a : reader.attributes()) {
                    const QStringView name = a.qualifiedName();
                    const bool link = name == u"href" || name.endsWith(u":href");
                    const QStringView value = a.value().trimmed();
                    if (link && !value.startsWith(u"data:") && !value.startsWith(u"#")) continue;
                    writer.writeAttribute(name.toString(), a.value().toString());
                }
                break;
            }
            case QXmlStreamReader::EndElement: writer.writeEndElement(); break;
            case QXmlStreamReader::Characters:
                writer.writeCharacters(reader.text().toString());
                break;
            default: break;  // declarations, comments, processing instructions
        }
        if (out.size() > static_cast<qsizetype>(kMetafileByteLimit)) return {};
    }
    if (reader.hasError()) return {};
    writer.writeEndDocument();
    return out.toStdString();
}

// The SVG of a metafile parsed once. Rendering goes through the lock: a renderer keeps state
// while it draws, and the copies of a picture share it.
class TSvgPicture final : public layout::TPreparedPicture {
public:
    explicit TSvgPicture(const std::string& svg)
        : renderer_(QByteArray(svg.data(), static_cast<qsizetype>(svg.size()))) {
        renderer_.setAspectRatioMode(Qt::IgnoreAspectRatio);
    }
    bool Valid() const { return renderer_.isValid(); }
    void Render(QPainter& painter, const QRectF& r) const {
        const std::lock_guard lock(mutex_);
        renderer_.render(&painter, r);
    }

private:
    mutable std::mutex mutex_;
    mutable QSvgRenderer renderer_;
};

// A metafile played into SVG and parsed when read, so that drawing it (again on every page
// shown) only renders it. Windows metafiles take the size asked for, enhanced ones their own.
std::unique_ptr<layout::TGraphic> ReadMetafile(const report::TRtfPictReader& r) {
    const bool windows = r.Kind == report::TRtfPictKind::WindowsMetafile;
    TMetafileSvg played =
        windows ? PlayWindowsMetafile(r.Picture.Bytes()) : PlayEnhancedMetafile(r.Picture.Bytes());
    if (!played.Svg.empty()) played.Svg = SafeSvg(played.Svg);
    if (played.Svg.empty() && played.Fault.empty()) played.Fault = "Metafilen kan ikke vises";
    std::shared_ptr<TSvgPicture> parsed;
    if (!played.Svg.empty()) {
        parsed = std::make_shared<TSvgPicture>(played.Svg);
        if (!parsed->Valid()) {
            parsed.reset();
            played.Svg.clear();
            played.Fault = "Metafilen kan ikke vises";
        }
    }
    const bool shown = !played.Svg.empty();
    int w = played.Width, h = played.Height;
    if (windows || w <= 0 || h <= 0) {
        if (r.PicWGoal > 0 && r.PicHGoal > 0) {
            w = r.PicWGoal;
            h = r.PicHGoal;
        }
    }
    layout::TPictureData data;
    data.Kind =
        windows ? layout::TPictureData::kWindowsMetafile : layout::TPictureData::kEnhancedMetafile;
    if (shown) {
        data.Bytes = std::move(played.Svg);
        data.Prepared = std::move(parsed);
    }
    auto picture = std::make_unique<layout::TPrintablePicture>(std::move(data), w, h);
    picture->SetScaleAndCrop(r.ScaleX, r.ScaleY, r.CropL, r.CropT, r.CropR, r.CropB);
    if (!shown) {
        qWarning("%s", played.Fault.c_str());
        picture->SetEmptyFrame(true);
    }
    if (picture->Empty()) return nullptr;
    return picture;
}

}  // namespace

bool DrawPicture(QPainter& painter, const layout::TPictureData& data, const QRectF& r) {
    if (data.Kind == layout::TPictureData::kWindowsMetafile ||
        data.Kind == layout::TPictureData::kEnhancedMetafile) {
        if (const auto* parsed = dynamic_cast<const TSvgPicture*>(data.Prepared.get())) {
            parsed->Render(painter, r);
            return true;
        }
        QSvgRenderer svg(
            QByteArray::fromRawData(data.Bytes.data(), static_cast<qsizetype>(data.Bytes.size())));
        if (!svg.isValid()) return false;
        svg.setAspectRatioMode(Qt::IgnoreAspectRatio);
        svg.render(&painter, r);
        return true;
    }
    const QImage image = DecodePicture(data);
    if (image.isNull()) return false;
    painter.drawImage(r, image);
    return true;
}

std::unique_ptr<layout::TGraphic> ReadPicture(const report::TRtfPictReader& r) {
    layout::TPictureData data;
    const std::string& bytes = r.Picture.Bytes();
    switch (r.Kind) {
        case report::TRtfPictKind::Png:
            data.Kind = layout::TPictureData::kPng;
            data.Bytes = bytes;
            break;
        case report::TRtfPictKind::Jpeg:
            data.Kind = layout::TPictureData::kJpeg;
            data.Bytes = bytes;
            break;
        case report::TRtfPictKind::Dib:
            data.Kind = layout::TPictureData::kBitmap;
            data.Bytes = BmpOfDib(bytes);
            break;
        case report::TRtfPictKind::Bitmap:
            data.Kind = layout::TPictureData::kBitmap;
            data.Bytes = BmpOfDeviceBitmap(bytes, r.PicW, r.PicH, r.WidthBytes,
                                           r.BitsPerPixel * (r.Planes > 0 ? r.Planes : 1));
            break;
        case report::TRtfPictKind::WindowsMetafile:
        case report::TRtfPictKind::Emf: return ReadMetafile(r);
        default: return nullptr;  // the kinds that are not shown
    }
    const QSize size = HeaderSize(data);
    const bool readable = size.isValid() && size.width() > 0 && size.height() > 0;
    const bool shown = readable && WithinCap(size);
    // The size asked for in twips; else the pixels at 96 per inch.
    const int w = r.PicWGoal > 0 ? r.PicWGoal : (shown ? size.width() * 15 : 0);
    const int h = r.PicHGoal > 0 ? r.PicHGoal : (shown ? size.height() * 15 : 0);
    auto picture = std::make_unique<layout::TPrintablePicture>(std::move(data), w, h);
    picture->SetScaleAndCrop(r.ScaleX, r.ScaleY, r.CropL, r.CropT, r.CropR, r.CropB);
    if (!shown) {
        if (readable)
            qWarning("Bildet er for stort til å vises (%d x %d punkter)", size.width(),
                     size.height());
        else
            qWarning("Bildet kan ikke leses");
        picture->SetEmptyFrame(true);
    }
    if (picture->Empty()) return nullptr;
    return picture;
}

layout::TPictureFactory PictureFactory() { return ReadPicture; }

}  // namespace korvant::reportqt
