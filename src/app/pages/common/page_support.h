#pragma once

#include "core/error_reporting.h"
#include "ui/l10n/text_catalogue.h"

#include <QString>

#include <exception>

namespace tarnu {

// Hands the exception being handled to the unhandled-error hook, tagged with where
// it happened. Call only inside a catch block.
inline void reportPageFailure(const char *where)
{
    reportUnhandledError(QStringLiteral("[%1] %2").arg(QLatin1String(where), errorText(std::current_exception())));
}

// The catalogue text of a key in the current language; the key itself without a
// catalogue (tests).
inline QString pageText(const char *key)
{
    const QString name = QString::fromLatin1(key);
    if (auto *catalogue = TextCatalogue::instance())
        return catalogue->catalogue().s(name, name);
    return name;
}

} // namespace tarnu
