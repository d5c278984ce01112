// Pictures of a document: PNG, JPEG and the two bitmap kinds through QImage, with a cap on the
// decoded size so that no picture can take more memory than a page could use; metafiles played
// into SVG (metafile.h) and drawn with QtSvg.
#pragma once

#include <QImage>
#include <QRectF>
#include <cstdint>
#include <memory>

#include "report/layout/document_parser.h"
#include "report/layout/picture.h"

class QPainter;

namespace korvant::reportqt {

// The most a single decoded picture may take.
constexpr std::int64_t kPictureByteLimit = 256LL * 1024 * 1024;

// The picture of a \pict group, or none when its kind is not shown. A picture too large or
// unreadable becomes an empty frame of the size it asks for, with a line in the program log.
std::unique_ptr<layout::TGraphic> ReadPicture(const report::TRtfPictReader& r);

// The factory for layout::TReadOptions.
layout::TPictureFactory PictureFactory();

// Draws the picture stretched to `r`; false when it cannot be drawn.
bool DrawPicture(QPainter& painter, const layout::TPictureData& data, const QRectF& r);

// The decoded image (null when it cannot be read or is beyond the cap).
QImage DecodePicture(const layout::TPictureData& data);

// The file bytes of a BMP for the bitmap kinds: the device-independent bitmap of \dibitmap
// (a header in front), and the rows of a device bitmap of \wbitmap. Empty when it cannot be.
std::string BmpOfDib(const std::string& dib);
std::string BmpOfDeviceBitmap(const std::string& bits, int width, int height, int widthBytes,
                              int bitsPerPixel);

}  // namespace korvant::reportqt
