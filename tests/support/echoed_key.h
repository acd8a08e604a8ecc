#pragma once

#include <QString>

namespace tarnu::test {

// The zero-width characters a model may put between the key's characters.
inline const QString kZeroWidth = QStringLiteral("\u200B\u200C\u200D\u2060\uFEFF");

// The key as a model might echo it: "exact", "lower", "upper", "mixed-case", "zw-N"
// (the N-th zero-width character between each pair of characters) or "zw-all" (upper
// case, two zero-width characters between each pair, the kinds in turn).
inline QString echoedKey(const QString &variant, const QString &key)
{
    if (variant == QLatin1String("exact"))
        return key;
    if (variant == QLatin1String("lower"))
        return key.toLower();
    if (variant == QLatin1String("upper"))
        return key.toUpper();
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (variant == QLatin1String("mixed-case")) {
            out.append(i % 2 ? key.at(i).toUpper() : key.at(i).toLower());
            continue;
        }
        if (i > 0) {
            if (variant == QLatin1String("zw-all"))
                out.append(kZeroWidth.at(i % kZeroWidth.size())).append(kZeroWidth.at((i + 1) % kZeroWidth.size()));
            else
                out.append(kZeroWidth.at(variant.mid(3).toInt()));
        }
        out.append(variant == QLatin1String("zw-all") ? key.at(i).toUpper() : key.at(i));
    }
    return out;
}

// Whether a text still holds the key, whatever its case or the zero-width characters.
inline bool holdsKey(const QString &text, const QString &key)
{
    QString plain;
    for (const QChar c : text) {
        if (!kZeroWidth.contains(c))
            plain.append(c);
    }
    return plain.contains(key, Qt::CaseInsensitive);
}

} // namespace tarnu::test
