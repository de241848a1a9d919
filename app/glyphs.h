// The program's own bitmaps, loaded by resource name ("VARNEX_CLOSEDFOLDER",
// "VARNEX_HARD", ...). A name the program does not carry gives a null pixmap.
#pragma once

#include <QPixmap>
#include <QString>

namespace varnex::app {

inline constexpr char kGlyphExecutable[] = "VARNEX_EXECUTABLE";
inline constexpr char kGlyphClosedFolder[] = "VARNEX_CLOSEDFOLDER";
inline constexpr char kGlyphUnknown[] = "VARNEX_UNKNOWN";
inline constexpr char kGlyphOpenFolder[] = "VARNEX_OPENFOLDER";
inline constexpr char kGlyphCurrentFolder[] = "VARNEX_CURRENTFOLDER";
inline constexpr char kGlyphFloppy[] = "VARNEX_FLOPPY";
inline constexpr char kGlyphHard[] = "VARNEX_HARD";
inline constexpr char kGlyphNetwork[] = "VARNEX_NETWORK";
inline constexpr char kGlyphCdRom[] = "VARNEX_CDROM";
inline constexpr char kGlyphRam[] = "VARNEX_RAM";
inline constexpr char kGlyphKnownFile[] = "VARNEX_KNOWNFILE";
inline constexpr char kWindowPicture[] = "VARNEX_PICTURE";

QPixmap LoadGlyph(const QString& resource_name);

}  // namespace varnex::app
