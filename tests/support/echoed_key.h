#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tarnu::test {

// The zero-width characters a model may put between the key's characters.
inline const QString kZeroWidth = QStringLiteral("\u200B\u200C\u200D\u2060\uFEFF");

// Invisible (default-ignorable) characters of every kind, some beyond the BMP.
inline const QList<char32_t> kInvisible{0x00AD,  0x034F,  0x061C,  0x115F,  0x17B4, 0x180E, 0x200E,
                                        0x202A,  0x2063,  0x3164,  0xFE0F,  0xFEFF, 0xFFA0, 0xFFF0,
                                        0x1BCA0, 0x1D173, 0xE0001, 0xE0020, 0xE0FFF};

inline QString codePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The key as a model might echo it: "exact", "lower", "upper", "mixed-case", "zw-N"
// (the N-th zero-width character between each pair of characters), "zw-all" (upper
// case, two zero-width characters between each pair, the kinds in turn), "sep-XXXX"
// (the character U+XXXX between each pair), "invisible-all" (upper case, the kinds of
// kInvisible in turn between each pair), "fullwidth" (fullwidth forms), "percent" (every
// character percent-escaped), "percent-some" (every other one) or "disguised"
// (fullwidth, percent-escaped and invisible characters at once).
inline QString echoedKey(const QString &variant, const QString &key)
{
    if (variant == QLatin1String("exact"))
        return key;
    if (variant == QLatin1String("lower"))
        return key.toLower();
    if (variant == QLatin1String("upper"))
        return key.toUpper();
    const auto fullwidth = [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7F ? QChar(char16_t(c.unicode() - 0x20 + 0xFF00)) : c;
    };
    const auto percent = [](QChar c) {
        QString out;
        for (const char byte : QString(c).toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
        return out;
    };
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (variant == QLatin1String("mixed-case")) {
            out.append(i % 2 ? c.toUpper() : c.toLower());
            continue;
        }
        if (variant == QLatin1String("fullwidth")) {
            out.append(fullwidth(c));
            continue;
        }
        if (variant == QLatin1String("percent") || (variant == QLatin1String("percent-some") && i % 2)) {
            out.append(percent(c));
            continue;
        }
        if (variant == QLatin1String("percent-some")) {
            out.append(c);
            continue;
        }
        if (variant == QLatin1String("disguised")) {
            if (i > 0)
                out.append(codePoint(kInvisible.at(i % kInvisible.size())));
            out.append(i % 3 == 0 ? fullwidth(c.toUpper()) : i % 3 == 1 ? percent(c) : c);
            continue;
        }
        if (i > 0) {
            if (variant == QLatin1String("zw-all"))
                out.append(kZeroWidth.at(i % kZeroWidth.size())).append(kZeroWidth.at((i + 1) % kZeroWidth.size()));
            else if (variant == QLatin1String("invisible-all"))
                out.append(codePoint(kInvisible.at(i % kInvisible.size())));
            else if (variant.startsWith(QLatin1String("sep-")))
                out.append(codePoint(variant.mid(4).toUInt(nullptr, 16)));
            else
                out.append(kZeroWidth.at(variant.mid(3).toInt()));
        }
        const bool upper = variant == QLatin1String("zw-all") || variant == QLatin1String("invisible-all");
        out.append(upper ? c.toUpper() : c);
    }
    return out;
}

// The text as one reads it: without invisible characters, compatibility forms folded.
inline QString readable(const QString &text)
{
    QString plain;
    for (const char32_t c : text.toUcs4()) {
        const bool invisible =
            c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
            (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
            (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
            (c >= 0xE0000 && c <= 0xE0FFF);
        if (!invisible)
            plain.append(codePoint(c));
    }
    return plain.normalized(QString::NormalizationForm_KC);
}

// Whether a text still holds the key, whatever its case, invisible characters,
// compatibility forms or percent escapes.
inline bool holdsKey(const QString &text, const QString &key)
{
    const QString plain = readable(text);
    const QString decoded = readable(QString::fromUtf8(QByteArray::fromPercentEncoding(plain.toUtf8())));
    return plain.contains(key, Qt::CaseInsensitive) || decoded.contains(key, Qt::CaseInsensitive);
}

} // namespace tarnu::test
