/*
 * Moves the editor document between three forms: a flat list of inserts, lines of runs, and the
 * JSON array of inserts. lines() cuts inserts at "\n" and sorts attributes into line and inline
 * kinds. fromLines() rebuilds inserts, one "\n" per line, and normalized() is the round trip
 * through both. fromJson() and toJson() read and write the JSON form.
 */
#include "ui/editor/note_document.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace tarnu {

// A language survives only together with codeBlock, so a language left on a non-code line is
// dropped.
NoteAttributes NoteAttributes::lineOnly() const
{
    NoteAttributes line;
    line.header = header;
    line.list = list;
    line.indent = indent;
    line.codeBlock = codeBlock;
    if (codeBlock)
        line.language = language;
    line.blockquote = blockquote;
    return line;
}

NoteAttributes NoteAttributes::inlineOnly() const
{
    NoteAttributes run;
    run.bold = bold;
    run.italic = italic;
    run.strike = strike;
    run.code = code;
    run.link = link;
    return run;
}

NoteOp NoteOp::textOp(const QString &text, const NoteAttributes &attributes)
{
    NoteOp op;
    op.text = text;
    op.attributes = attributes;
    return op;
}

NoteOp NoteOp::imageOp(const QString &source, const std::optional<QString> &alt)
{
    NoteOp op;
    op.image = source;
    op.alt = alt;
    return op;
}

bool NoteLine::isBlank() const
{
    // An image counts as content even though plainText() gives it no text.
    for (const NoteRun &run : runs) {
        if (run.isImage() || !run.text.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString NoteLine::plainText() const
{
    QString text;
    for (const NoteRun &run : runs)
        text += run.text;
    return text;
}

namespace NoteDocuments {

namespace {

// Empty text runs are dropped. A text run whose inline attributes equal those of the text run
// before it is joined onto that run. Image runs are never joined.
void appendRun(QList<NoteRun> &runs, NoteRun run)
{
    if (!run.isImage() && run.text.isEmpty())
        return;
    if (!runs.isEmpty() && !run.isImage() && !runs.last().isImage() && runs.last().attributes == run.attributes) {
        runs.last().text += run.text;
        return;
    }
    runs.append(std::move(run));
}

} // namespace

// The line attributes of each line come from the insert that holds its "\n". Take one insert
// "ab\ncd\n" with header 2 and bold. It gives two lines, each with header 2 and one bold run.
QList<NoteLine> lines(const NoteDocument &document)
{
    QList<NoteLine> result;
    NoteLine current;
    for (const NoteOp &op : document) {
        if (op.isImage()) {
            appendRun(current.runs, NoteRun{QString(), op.image, {}, op.alt});
            continue;
        }
        const NoteAttributes inlineAttributes = op.attributes.inlineOnly();
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = op.text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                break;
            appendRun(current.runs, NoteRun{op.text.mid(start, end - start), QString(), inlineAttributes});
            current.attributes = op.attributes.lineOnly();
            // The next insert's text continues the new empty line, so runs from several inserts
            // can make up one line.
            result.append(std::move(current));
            current = NoteLine();
            start = end + 1;
        }
        appendRun(current.runs, NoteRun{op.text.mid(start), QString(), inlineAttributes});
    }
    // Text after the last "\n" still forms a line, with default line attributes. A document that
    // ends in "\n" adds nothing here.
    if (!current.runs.isEmpty())
        result.append(std::move(current));
    return result;
}

NoteDocument fromLines(const QList<NoteLine> &lines)
{
    NoteDocument document;
    for (const NoteLine &line : lines) {
        QList<NoteRun> runs;
        for (const NoteRun &run : line.runs)
            appendRun(runs, run);
        for (const NoteRun &run : runs) {
            if (run.isImage())
                document.append(NoteOp::imageOp(run.image, run.alt));
            else
                document.append(NoteOp::textOp(run.text, run.attributes.inlineOnly()));
        }
        document.append(NoteOp::textOp(QStringLiteral("\n"), line.attributes.lineOnly()));
    }
    // An empty list of lines still gives a document ending in a line end.
    if (document.isEmpty())
        document.append(NoteOp::textOp(QStringLiteral("\n")));
    return document;
}

NoteDocument normalized(const NoteDocument &document)
{
    return fromLines(lines(document));
}

namespace {

bool isTrue(const QJsonValue &value)
{
    // Only JSON true counts. The string "true" and the number 1 do not.
    return value.isBool() && value.toBool();
}

// The text form of a present value: strings as they are, numbers and flags as written.
std::optional<QString> textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 are written without a fraction, so 3.0 becomes "3". Other
        // values, such as 2.5 or infinities, use QString::number's default form.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number);
    }
    default:
        return std::nullopt;
    }
}

NoteAttributes attributesFromJson(const QJsonValue &value)
{
    NoteAttributes attributes;
    if (!value.isObject())
        return attributes;
    const QJsonObject object = value.toObject();
    const QJsonValue header = object.value(QStringLiteral("header"));
    if (header.isDouble()) {
        const double level = header.toDouble();
        // A header of 2.5, 0 or 7 is ignored and stays 0.
        if (level >= 1 && level <= 6 && level == std::floor(level))
            attributes.header = static_cast<int>(level);
    }
    if (const auto list = textForm(object.value(QStringLiteral("list"))))
        attributes.list = *list;
    const QJsonValue indent = object.value(QStringLiteral("indent"));
    if (indent.isDouble()) {
        const double level = indent.toDouble();
        // Deeper levels than any reader nests are clamped rather than cast unchecked.
        if (std::isfinite(level) && level >= 1)
            attributes.indent = static_cast<int>(std::min(level, 1000.0));
    }
    const QJsonValue codeBlock = object.value(QStringLiteral("code-block"));
    // A non-empty string turns the code block on and becomes its language. An empty string or
    // false leaves the line without a code block.
    attributes.codeBlock = isTrue(codeBlock) || (codeBlock.isString() && !codeBlock.toString().isEmpty());
    if (codeBlock.isString())
        attributes.language = codeBlock.toString();
    attributes.blockquote = isTrue(object.value(QStringLiteral("blockquote")));
    attributes.bold = isTrue(object.value(QStringLiteral("bold")));
    attributes.italic = isTrue(object.value(QStringLiteral("italic")));
    attributes.strike = isTrue(object.value(QStringLiteral("strike")));
    attributes.code = isTrue(object.value(QStringLiteral("code")));
    attributes.link = textForm(object.value(QStringLiteral("link")));
    return attributes;
}

QJsonObject attributesToJson(const NoteAttributes &attributes)
{
    QJsonObject object;
    // Only values that differ from the defaults are written, so a default attribute set becomes an
    // empty object.
    if (attributes.header > 0)
        object.insert(QStringLiteral("header"), attributes.header);
    if (!attributes.list.isEmpty())
        object.insert(QStringLiteral("list"), attributes.list);
    if (attributes.indent > 0)
        object.insert(QStringLiteral("indent"), attributes.indent);
    // A code line with a language writes that language as the value of "code-block". Without a
    // language it writes true.
    if (attributes.codeBlock && !attributes.language.isEmpty())
        object.insert(QStringLiteral("code-block"), attributes.language);
    else if (attributes.codeBlock)
        object.insert(QStringLiteral("code-block"), true);
    if (attributes.blockquote)
        object.insert(QStringLiteral("blockquote"), true);
    if (attributes.bold)
        object.insert(QStringLiteral("bold"), true);
    if (attributes.italic)
        object.insert(QStringLiteral("italic"), true);
    if (attributes.strike)
        object.insert(QStringLiteral("strike"), true);
    if (attributes.code)
        object.insert(QStringLiteral("code"), true);
    if (attributes.link)
        object.insert(QStringLiteral("link"), *attributes.link);
    return object;
}

} // namespace

NoteDocument fromJson(const QJsonArray &operations)
{
    NoteDocument document;
    for (const QJsonValue &entry : operations) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        const QJsonValue insert = object.value(QStringLiteral("insert"));
        // Empty inserts are skipped, as are entries whose insert is neither a string nor an
        // object.
        if (insert.isString()) {
            if (!insert.toString().isEmpty())
                document.append(
                    NoteOp::textOp(insert.toString(), attributesFromJson(object.value(QStringLiteral("attributes")))));
        } else if (insert.isObject()) {
            const QJsonObject embed = insert.toObject();
            QJsonValue source = embed.value(QStringLiteral("image"));
            // "image" is read first. "source" is used only when "image" is missing or null.
            if (source.isUndefined() || source.isNull())
                source = embed.value(QStringLiteral("source"));
            const std::optional<QString> text = textForm(source);
            std::optional<QString> alt;
            const QJsonValue attributes = object.value(QStringLiteral("attributes"));
            if (attributes.isObject())
                alt = textForm(attributes.toObject().value(QStringLiteral("alt")));
            // Embeds with no usable source, including ones holding only another embed key, are
            // dropped.
            if (text && !text->isEmpty())
                document.append(NoteOp::imageOp(*text, alt));
        }
    }
    return document;
}

// Writes inserts in order without normalizing them. Images carry their alt text only in
// "attributes", and text inserts leave out an empty attribute object.
QJsonArray toJson(const NoteDocument &document)
{
    QJsonArray array;
    for (const NoteOp &op : document) {
        QJsonObject object;
        if (op.isImage()) {
            object.insert(QStringLiteral("insert"), QJsonObject{{QStringLiteral("image"), op.image}});
            if (op.alt)
                object.insert(QStringLiteral("attributes"), QJsonObject{{QStringLiteral("alt"), *op.alt}});
        } else {
            object.insert(QStringLiteral("insert"), op.text);
            const QJsonObject attributes = attributesToJson(op.attributes);
            if (!attributes.isEmpty())
                object.insert(QStringLiteral("attributes"), attributes);
        }
        array.append(object);
    }
    return array;
}

} // namespace NoteDocuments

} // namespace tarnu
