// Metafiles of a document played into SVG: Windows metafiles through libwmf, enhanced metafiles
// through libemf2svg, after libuemf has checked their records. The data comes from documents of
// any origin, so the input, the output and (for libwmf) the memory the player takes are capped.
#pragma once

#include <cstddef>
#include <string>

namespace korvant::reportqt {

// The most bytes a metafile or the SVG played from it may have. QtSvg keeps an SVG as a tree of
// nodes several times the size of its text, and a picture may take 256 MB at most.
constexpr std::size_t kMetafileByteLimit = 16u * 1024 * 1024;

struct TMetafileSvg {
    std::string Svg;  // empty when the metafile cannot be played
    // The size the metafile's header gives, in twips (0 when it gives none).
    int Width = 0, Height = 0;
    std::string Fault;  // why it cannot be played (Norwegian, for the program log)
};

// A Windows metafile with the placeable header in front (as the picture reader writes it).
TMetafileSvg PlayWindowsMetafile(const std::string& bytes);
// An enhanced metafile; its size is its frame at 96 pixels per inch.
TMetafileSvg PlayEnhancedMetafile(const std::string& bytes);

}  // namespace korvant::reportqt
