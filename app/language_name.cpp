// Display names for the language identifiers of version blocks.
#include "language_name.h"

#include <QLocale>
#include <array>

namespace varnex::app {
namespace {

// One table row: the numeric identifier and the locale whose language and territory names are
// shown for it.
struct TLanguageEntry {
  uint16_t id;
  QLocale::Language language;
  QLocale::Territory territory;
};

// The identifiers version blocks commonly carry; others read "Language Neutral".
constexpr std::array kLanguages = {
    TLanguageEntry{0x0407, QLocale::German, QLocale::Germany},
    TLanguageEntry{0x0409, QLocale::English, QLocale::UnitedStates},
    TLanguageEntry{0x0809, QLocale::English, QLocale::UnitedKingdom},
    TLanguageEntry{0x040A, QLocale::Spanish, QLocale::Spain},
    TLanguageEntry{0x0C0A, QLocale::Spanish, QLocale::Spain},
    TLanguageEntry{0x040B, QLocale::Finnish, QLocale::Finland},
    TLanguageEntry{0x040C, QLocale::French, QLocale::France},
    TLanguageEntry{0x0410, QLocale::Italian, QLocale::Italy},
    TLanguageEntry{0x0411, QLocale::Japanese, QLocale::Japan},
    TLanguageEntry{0x0413, QLocale::Dutch, QLocale::Netherlands},
    TLanguageEntry{0x0414, QLocale::NorwegianBokmal, QLocale::Norway},
    TLanguageEntry{0x0415, QLocale::Polish, QLocale::Poland},
    TLanguageEntry{0x0416, QLocale::Portuguese, QLocale::Brazil},
    TLanguageEntry{0x0419, QLocale::Russian, QLocale::Russia},
    TLanguageEntry{0x041D, QLocale::Swedish, QLocale::Sweden},
    TLanguageEntry{0x0406, QLocale::Danish, QLocale::Denmark},
    TLanguageEntry{0x0804, QLocale::Chinese, QLocale::China},
};

}  // namespace

// Linear scan in table order. Two identifiers may give the same name, as the two Spanish entries
// do.
QString LanguageName(uint16_t language_id) {
  for (const auto& entry : kLanguages) {
    if (entry.id == language_id) {
      // Qt returns English names, joined as language then territory in parentheses, e.g. "German
      // (Germany)".
      return QLocale::languageToString(entry.language) + " (" +
             QLocale::territoryToString(entry.territory) + ")";
    }
  }
  // Any identifier not in the table, including 0, gets this text.
  return QStringLiteral("Language Neutral");
}

}  // namespace varnex::app
