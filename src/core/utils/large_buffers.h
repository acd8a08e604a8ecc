#pragma once

#include <QByteArray>
#include <QString>

namespace tarnu {

// Buffers for texts of many megabytes (a very large note on its way through an import
// and into the search index). Each is filled once right after it is made; made here,
// the kernel is asked to back it with huge pages, so filling it costs one page fault
// per 2 MiB instead of one per 4 KiB, which for such a text took longer than the
// copying itself. Below a few megabytes, or where the system has no such pages, they
// are ordinary buffers.
class LargeBuffers
{
public:
    // Asks for huge pages under the whole 2 MiB pages of [data, data + bytes), memory
    // not yet written. Nothing for less than minimumBytes. Never fails.
    static void adviseHugePages(void *data, qsizetype bytes);

    // `size` code units, not written yet.
    static QString uninitializedText(qsizetype size);
    // `size` bytes, not written yet.
    static QByteArray uninitializedBytes(qsizetype size);
    // The text in UTF-8, as toUtf8() gives it.
    static QByteArray utf8(const QString &text);
    // The text of UTF-8 bytes, every character kept: QString::fromUtf8 takes a leading
    // U+FEFF for a byte order mark and drops it, but in a stored text (or a piece of
    // one) it is the text's first character.
    static QString fromUtf8(QByteArrayView utf8);

    static constexpr qsizetype minimumBytes = 8 * 1024 * 1024;

    LargeBuffers() = delete;
};

} // namespace tarnu
