// The records of the metafile kinds checked with libuemf before a player reads them: every
// record within the data and (for enhanced metafiles) consistent with its own size.
#pragma once

#include <cstddef>
#include <string>

namespace korvant::reportqt {

// A Windows metafile with its placeable header: the header's largest record no larger than the
// data, every record within the data, the bitmaps of the records within them and below 16
// million pixels. The length up to and including the last end record; 0 when the records do not
// hold.
std::size_t WindowsRecordsLength(const std::string& bytes);

// An enhanced metafile: the header record first, each record checked against its own size, up
// to the end record. The length up to and including the end record; 0 when the records do not
// hold.
std::size_t EnhancedRecordsLength(const std::string& bytes);

// Text drawn by glyph index (an index into a font file, not a character) is left out of an
// enhanced metafile whose records hold: libemf2svg looks such text up in the font files through
// fontconfig and then shuts fontconfig down under Qt's feet. The records become ones the player
// skips.
void KeepTextFromFontFiles(std::string& emf);

// The size of a picture in twips (0 x 0 when its header gives none).
struct TTwipSize {
    int Width = 0, Height = 0;
};

// The box of the placeable header at its units per inch. Call only on data whose records hold.
TTwipSize WindowsHeaderSize(const std::string& bytes);
// The frame of the header (hundredths of a millimetre) as whole pixels at 96 per inch, in
// twips. Call only on data whose records hold.
TTwipSize EnhancedFrameSize(const std::string& bytes);

}  // namespace korvant::reportqt
