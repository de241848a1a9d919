// Glyph look-up by resource name in the compiled-in resource file.
#include "glyphs.h"

#include <QtGlobal>
#include <mutex>

// The resource file is compiled into a static library; it is registered by
// name before the first look-up.
static void RegisterGlyphResources() { Q_INIT_RESOURCE(app); }

namespace varnex::app {

QPixmap LoadGlyph(const QString& resource_name) {
  static std::once_flag registered;
  std::call_once(registered, RegisterGlyphResources);
  return QPixmap(QStringLiteral(":/glyphs/") + resource_name);
}

}  // namespace varnex::app
