#pragma once

#include "core/models/display_prefs.h"

#include <QString>

namespace tarnu {

// The display preferences the service caches.
struct DisplayPrefsData
{
    FontSizeLevel fontSize = FontSizeLevel::standard;
};

// Owns the stored font-size level: loads it once per process into a cache that
// start-up and the display screens read, and saves a new level. Its first load also
// turns the older month-end and year-end switches into reminders. Static members only;
// no operation fails (failures are logged).
class DisplayPrefsService
{
public:
    static inline const QString fontSizeKey = QStringLiteral("ui.font_size");
    static inline const QString monthEndKey = QStringLiteral("notify.month_end");
    static inline const QString yearEndKey = QStringLiteral("notify.year_end");

    // Runs once per process; later calls return at once, also after a failed load.
    static void load();
    // standard until a load or a save sets another level.
    static FontSizeLevel fontSizeCached();
    // The cache takes the level first, so it holds even when the write fails.
    static void saveFontSize(FontSizeLevel level);

    // Forgets the cache and the loaded flag, as a new process would (tests).
    static void resetForTests();

    DisplayPrefsService() = delete;
};

} // namespace tarnu
