/*
 * Makes large QString and QByteArray buffers left unwritten and asks the kernel for huge pages
 * under them. utf8() and fromUtf8() use Qt's own conversions for small inputs and build their
 * result in such a buffer only for large ones.
 */
#include "core/utils/large_buffers.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace tarnu {

void LargeBuffers::adviseHugePages(void *data, qsizetype bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (bytes < minimumBytes)
        return;
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    // Start is rounded up and end rounded down to 2 MiB boundaries: for data at 0x1234000 and 8
    // MiB, begin is 0x1400000 and end 0x1A00000, so 6 MiB, three huge pages, is advised.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(hugePage - 1);
    // Only advice: where transparent huge pages are off it changes nothing.
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

QString LargeBuffers::uninitializedText(qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    // The advice takes bytes, two per QChar.
    adviseHugePages(text.data(), size * qsizetype(sizeof(QChar)));
    return text;
}

QByteArray LargeBuffers::uninitializedBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.data(), size);
    return bytes;
}

QByteArray LargeBuffers::utf8(const QString &text)
{
    // Each UTF-16 code unit gives at most three UTF-8 bytes, so below this bound the result could
    // not reach minimumBytes anyway.
    if (text.size() * 3 < minimumBytes)
        return text.toUtf8();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // requiredSpace() is an upper bound on the encoded size, so the buffer is made once and never
    // grows.
    QByteArray bytes = uninitializedBytes(encoder.requiredSpace(text.size()));
    const qsizetype size = encoder.appendToBuffer(bytes.data(), text) - bytes.data();
    // A lone surrogate is written differently by the two: toUtf8() decides.
    if (encoder.hasError())
        return text.toUtf8();
    bytes.truncate(size);
    // What the bound left over goes back (a large buffer shrinks in place).
    if (bytes.capacity() - size > 4096)
        bytes.squeeze();
    return bytes;
}

QString LargeBuffers::fromUtf8(QByteArrayView utf8)
{
    const bool byteOrderMark = utf8.startsWith("\xEF\xBB\xBF");
    // A leading byte order mark always goes to the decoder, which keeps it as U+FEFF;
    // QString::fromUtf8 is used only for small texts without one.
    if (utf8.size() < minimumBytes && !byteOrderMark)
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    if (utf8.size() < minimumBytes)
        return decoder.decode(utf8);
    // No UTF-8 sequence yields more UTF-16 code units than it has bytes, so utf8.size() units
    // always suffice.
    QString text = uninitializedText(utf8.size());
    QChar *const first = text.data();
    text.truncate(decoder.appendToBuffer(first, utf8) - first);
    return text;
}

} // namespace tarnu
