// Arbitrary bytes as the content of a \pict group: the first byte picks the kind (bit 7 set: a
// Windows or an enhanced metafile by bit 0) and the words in front, the rest is the picture data
// (as binary data). Each picture read is decoded and drawn, so the readers, the metafile checks
// and players and the size caps see whatever a document could carry.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/qt/qt_picture.h"
#include "report/qt/qt_surface.h"
#include "report/rtf_stream.h"
#include "report/rtf_tokenizer.h"

using namespace korvant;

namespace {

// Metafiles draw text, and text needs fonts, which need a GUI application.
void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "picture_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives to the end
    // The font caches fill once, at the first text drawn; not a leak of the input that draws it.
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawText(0, 12, "Korvant");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 300000) return 0;
    EnsureGuiApplication();
    // The metafiles last, so that the seeds of the other kinds keep their kind.
    static const char* const kinds[] = {"\\pngblip",
                                        "\\jpegblip",
                                        "\\dibitmap0",
                                        "\\wbitmap0\\wbmbitsperpixel1\\wbmplanes1\\wbmwidthbytes2",
                                        "\\wbitmap0\\wbmbitsperpixel24\\wbmwidthbytes48",
                                        "\\wmetafile8",
                                        "\\emfblip"};
    const std::uint8_t pick = data[0];
    const std::uint8_t kind = (pick & 0x80) ? 5 + (pick & 1) : pick % 5;
    std::string rtf = std::string("{\\pict") + kinds[kind];
    if (pick & 0x08) rtf += "\\picw16\\pich16";
    if (pick & 0x10) rtf += "\\picwgoal600\\pichgoal400";
    if (pick & 0x20) rtf += "\\piccropl50\\piccropb-40\\picscalex50\\picscaley300";
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    rtf += "\\bin" + std::to_string(body.size()) + " " + body + "}";

    report::TRtfStringStream source(rtf);
    report::TRtfTokenizer t(source);
    report::TRtfPictReader reader;
    try {
        t.Next();  // the group's opening brace
        t.Next();
        reader.Parse(t);
    } catch (const std::exception&) {
        return 0;  // a reported reading error
    }
    auto graphic = reportqt::ReadPicture(reader);
    if (!graphic) return 0;
    (void)reportqt::DecodePicture(*graphic->Picture());
    QImage page(64, 64, QImage::Format_RGB32);
    QPainter painter(&page);
    painter.scale(0.02, 0.02);
    reportqt::TQtSurface s(&painter);
    graphic->Draw(s, {0, 0, 0, 0});
    return 0;
}
