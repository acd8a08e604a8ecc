/*
 * Qt Test suite for NoteMarkdownCodec and NoteTextDocumentAdapter. Documents are compared as
 * compact JSON arrays of insert/attributes ops. Fixed tables check how markdown is read into ops
 * and how ops are written back as markdown. Two seeded generators drive property checks.
 * DocumentGenerator builds documents in normal form that must survive a markdown round trip and a
 * trip through a QTextDocument unchanged. MarkdownGenerator builds free-form markdown whose first
 * save must keep every line's text and whose second save must change nothing. The remaining tests
 * cover how the adapter maps attributes to Qt text formats and how it loads, caps and scales
 * images.
 */
#include "ui/editor/note_markdown_codec.h"
#include "ui/editor/note_text_document_adapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace tarnu;

namespace {

// A fixture that fails to parse stops the whole run with qFatal, so a mistyped expectation cannot
// quietly turn into an empty array. A valid JSON object in place of an array would still yield an
// empty array from array().
QJsonArray parseOps(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s in %s", qPrintable(error.errorString()), json);
    return document.array();
}

// Documents are compared as compact JSON bytes, so QCOMPARE prints both sides as readable text on
// failure.
QByteArray compact(const NoteDocument &document)
{
    return QJsonDocument(NoteDocuments::toJson(document)).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Writes markdown, reads it back and normalizes it. Callers compare the result with the normalized
// input, or with the input itself when that is already in normal form.
NoteDocument roundTrip(const NoteDocument &document)
{
    return NoteDocuments::normalized(
        NoteMarkdownCodec::markdownToDocument(NoteMarkdownCodec::markdownFromDocument(document)));
}

// The editor path without any UI: the document is loaded into a fresh QTextDocument and exported
// again.
NoteDocument throughEditor(const NoteDocument &document)
{
    QTextDocument text;
    NoteTextDocumentAdapter::load(&text, document);
    return NoteTextDocumentAdapter::exportDocument(&text);
}

// Documents in normal form: no blank lines, marks without white-space edges or crossing
// ranges, no punctuation at emphasis edges, list indent at most one deeper than the line
// before, quotation and list kept apart.
class DocumentGenerator
{
public:
    // The same seed always yields the same sequence, so any failing document can be reproduced.
    explicit DocumentGenerator(quint32 seed)
        : m_random(seed)
    {}

    // Builds 1 to 12 lines. A draw of 0–2 gives a plain line, 3 a heading (quoted one time in
    // three), 4–6 a list item, 7 a quotation line, and 8–9 a code line. previousList and
    // previousIndent remember the last line so that list indents rise by at most one.
    NoteDocument next()
    {
        QList<NoteLine> lines;
        const int count = 1 + bounded(12);
        int previousIndent = -1;
        bool previousList = false;
        for (int i = 0; i < count; ++i) {
            NoteLine line;
            const int kind = bounded(10);
            if (kind <= 2) {
                // A plain line.
            } else if (kind == 3) {
                line.attributes.header = 1 + bounded(6);
                line.attributes.blockquote = bounded(3) == 0;
            } else if (kind <= 6) {
                static const QStringList kinds = {QStringLiteral("bullet"), QStringLiteral("ordered"),
                                                  QStringLiteral("checked"), QStringLiteral("unchecked")};
                line.attributes.list = kinds.at(bounded(4));
                // For example, after a list line at indent 1, maxIndent is 2 and the indent is
                // drawn from 0..2. After any non-list line, maxIndent is 0, so a list always
                // starts at indent 0.
                const int maxIndent = previousList ? previousIndent + 1 : 0;
                line.attributes.indent = bounded(maxIndent + 1);
            } else if (kind == 7) {
                line.attributes.blockquote = true;
            } else {
                // A code line keeps its text literally, so it skips the blank-line and task-box
                // guards below. Three times in four it gets text; otherwise it stays an empty code
                // line. Clearing previousList makes the next list start at indent 0.
                line.attributes.codeBlock = true;
                if (bounded(4) > 0)
                    line.runs.append({codeText(), QString(), {}});
                lines.append(line);
                previousList = false;
                continue;
            }
            previousList = !line.attributes.list.isEmpty();
            previousIndent = line.attributes.indent;
            line.runs = runs();
            // The writer drops blank lines, so a non-code line that would come out blank gets an
            // "x" and can still read back.
            if (line.isBlank())
                line.runs.append({QStringLiteral("x"), QString(), {}});
            // An item whose text starts with "[x]" or "[ ]" reads as a task item.
            const QString head = line.plainText().trimmed().left(3).toLower();
            if (head == QLatin1String("[x]") || head == QLatin1String("[ ]"))
                line.runs.prepend({QStringLiteral("x"), QString(), {}});
            lines.append(line);
        }
        return NoteDocuments::fromLines(lines);
    }

private:
    // Returns a value from 0 to n - 1.
    int bounded(int n) { return int(m_random.bounded(quint32(n))); }

    // Each of the length characters is drawn uniformly from the alphabet.
    QString pick(const QString &alphabet, int length)
    {
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet.at(bounded(int(alphabet.size())));
        return text;
    }

    // Words for marked runs: letters, digits and CJK inside, spaces only between.
    QString word()
    {
        // The result has no space at either end, and any space sits between two groups of letters,
        // so marked runs never start or end on white space.
        static const QString letters = QStringLiteral("abcxyzABC019中文笔记");
        QString text = pick(letters, 1 + bounded(4));
        if (bounded(3) == 0)
            text += QLatin1Char(' ') + pick(letters, 1 + bounded(3));
        return text;
    }

    // Plain text may hold any markup character anywhere.
    QString plain()
    {
        // Round trips pass only if the writer escapes each of these markup characters wherever it
        // falls, including at the start of a line.
        static const QString alphabet = QStringLiteral("ab 中 #>-+1.)*_[]`~<&!\\|=:(x9 ");
        return pick(alphabet, 1 + bounded(8));
    }

    QString codeText()
    {
        // Backticks in the text make inline code need a longer backtick fence than the text itself
        // holds.
        static const QString alphabet = QStringLiteral("ab `*_#<&\\ 中");
        return pick(alphabet, 1 + bounded(10));
    }

    QString target()
    {
        // These targets hold spaces, parentheses, angle brackets, ampersands, a query and
        // backslashes, which the writer has to wrap or escape in link and image targets.
        static const QStringList targets = {QStringLiteral("https://example.com/a?b=1&c=2"),
                                            QStringLiteral("C:\\My Pics\\a.png"), QStringLiteral("/home/u/a (1).png"),
                                            QStringLiteral("x)y<z>"), QStringLiteral("mailto:a@b.c")};
        return targets.at(bounded(int(targets.size())));
    }

    // Draws 0–2 set bold, italic or strike. Any other draw adds a link only if the run has none
    // yet, so a second link draw keeps the first target.
    void addMark(NoteAttributes &marks, int which)
    {
        switch (which) {
        case 0:
            marks.bold = true;
            break;
        case 1:
            marks.italic = true;
            break;
        case 2:
            marks.strike = true;
            break;
        default:
            if (!marks.link)
                marks.link = target();
            break;
        }
    }

    // Groups of runs: plain text, code, an image, or marked words where every run holds
    // the group's marks and at most one more. Marked groups stand apart by a space.
    QList<NoteRun> runs()
    {
        QList<NoteRun> result;
        // Each group is one of: an image (draw 0), plain text (1–2), inline code (3) or marked
        // words (4–7).
        const int groups = 1 + bounded(4);
        bool previousMarked = false;
        for (int g = 0; g < groups; ++g) {
            const int kind = bounded(8);
            const bool marked = kind >= 4;
            // A space separates two groups whenever either of them is marked, so emphasis
            // delimiters never touch the text beside them.
            if (g > 0 && (marked || previousMarked))
                result.append({QStringLiteral(" "), QString(), {}});
            previousMarked = marked;
            if (kind == 0) {
                // An image run has empty text and its source in the image field.
                result.append({QString(), target(), {}});
            } else if (kind <= 2) {
                result.append({plain(), QString(), {}});
            } else if (kind == 3) {
                NoteAttributes code;
                code.code = true;
                result.append({codeText(), QString(), code});
            } else {
                NoteAttributes base;
                // The base marks come from one or two draws. A repeated draw leaves the base with
                // a single mark.
                addMark(base, bounded(4));
                if (bounded(2) == 0)
                    addMark(base, bounded(4));
                const int count = 1 + bounded(3);
                for (int i = 0; i < count; ++i) {
                    NoteAttributes marks = base;
                    // Bold runs inside italic (or the reverse) that touch each other's edges
                    // fall under the emphasis rule of three: not expressible, so not drawn.
                    const int extra = bounded(4);
                    // Half of the word runs gain one extra mark on top of the group's base. Bold
                    // is never added inside italic, and italic is never added inside bold.
                    if (bounded(2) == 0 && !((extra == 0 && base.italic) || (extra == 1 && base.bold)))
                        addMark(marks, extra);
                    result.append({word(), QString(), marks});
                }
            }
        }
        return result;
    }

    QRandomGenerator m_random;
};

// The words of a document line by line (an image by its source), blank lines left out:
// the writer drops those by design.
QStringList lineTexts(const NoteDocument &document)
{
    // An image becomes "![source]" in the text, so a dropped or changed image shows up as a
    // changed line.
    QStringList texts;
    for (const NoteLine &line : NoteDocuments::lines(document)) {
        if (line.isBlank())
            continue;
        QString text;
        for (const NoteRun &run : line.runs)
            text += run.isImage() ? QStringLiteral("![") + run.image + QLatin1Char(']') : run.text;
        texts.append(text);
    }
    return texts;
}

// What the editor shows and what a save writes: the markdown read, loaded into the text
// document and copied out again, as opening and saving a note does.
NoteDocument openInEditor(const QString &markdown)
{
    return throughEditor(NoteMarkdownCodec::markdownToDocument(markdown));
}

QString saveFromEditor(const QString &markdown)
{
    return NoteMarkdownCodec::markdownFromDocument(openInEditor(markdown));
}

// Load, save, load: every line keeps its text, and a second save writes the same markdown.
// Answers what went wrong, or nothing.
QString savingLosesNothing(const QString &markdown, const QStringList &sourceTexts = {})
{
    // Load, save and reload all go through the editor path, so both the codec and the adapter take
    // part.
    const NoteDocument loaded = openInEditor(markdown);
    const QString saved = NoteMarkdownCodec::markdownFromDocument(loaded);
    const NoteDocument reloaded = openInEditor(saved);
    const QStringList before = lineTexts(loaded);
    const QStringList after = lineTexts(reloaded);
    if (before != after) {
        for (qsizetype k = 0; k < std::max(before.size(), after.size()); ++k) {
            const QString a = before.value(k, QStringLiteral("<none>"));
            const QString b = after.value(k, QStringLiteral("<none>"));
            if (a != b)
                return QStringLiteral("line %1 changed:\n  %2\n  %3\nsaved as:\n%4").arg(k).arg(a, b, saved);
        }
    }
    // The editor never shows these texts, so lineTexts cannot see them. Each one must appear word
    // for word in the first save instead.
    for (const QString &text : sourceTexts) {
        if (!saved.contains(text))
            return QStringLiteral("lost \"%1\"; saved as:\n%2").arg(text, saved);
    }
    // Stability: saving the reloaded document must give exactly the first save.
    const QString again = NoteMarkdownCodec::markdownFromDocument(reloaded);
    if (again != saved)
        return QStringLiteral("second save differs:\n%1\n---\n%2").arg(saved, again);
    return {};
}

// Markdown as people write and paste it: nested lists with code, tables, quotations
// holding lists, emphasis that starts or ends inside emphasis, HTML, Chinese and English;
// code fences with a language, images with a description, rows with more cells than the
// header, links without words, comments before an address.
class MarkdownGenerator
{
public:
    // addresses: words and HTML-like lines also hold addresses, URL schemes and what
    // the writer escapes in them (angle brackets, at-signs, "://", "www.").
    explicit MarkdownGenerator(quint32 seed, bool addresses = false)
        : m_random(seed)
        , m_addresses(addresses)
    {}

    // Texts of the last note that the editor does not show and a save must still write:
    // each appears as it is in the saved markdown.
    QStringList sourceTexts;

    QString next()
    {
        // sourceTexts is cleared at the start of every note, so callers must read it after each
        // next() and before the following call. Blocks are separated by a blank line, and half the
        // notes end with a newline.
        sourceTexts.clear();
        QStringList blocks;
        const int count = 1 + bounded(8);
        for (int i = 0; i < count; ++i)
            blocks.append(block(0));
        return blocks.join(QStringLiteral("\n\n")) + (bounded(2) ? QStringLiteral("\n") : QString());
    }

private:
    int bounded(int n) { return int(m_random.bounded(quint32(n))); }

    // Picks one item uniformly. The list must not be empty.
    template<typename T> const T &pick(const QList<T> &items) { return items.at(bounded(int(items.size()))); }

    QString address()
    {
        // The list mixes addresses with and without a scheme, upper-case schemes, the same forms
        // carrying the writer's backslash escapes, angle-bracket autolinks, HTML-like tags, an
        // entity, and fragments that hold a scheme or at-sign with nothing around it.
        static const QStringList addresses = {
            QStringLiteral("mailto:x@y.z"),
            QStringLiteral("MAILTO:A@B.CN"),
            QStringLiteral("x@y.z"),
            QStringLiteral("me.too@example.com"),
            QStringLiteral("http://a.b/c"),
            QStringLiteral("https://example.com/p?q=1&r=2"),
            QStringLiteral("www.example.com"),
            QStringLiteral("WWW.X.CN/a"),
            QStringLiteral("ftp://files.example.org/x"),
            QStringLiteral("ftp:x"),
            QStringLiteral("xmpp:me@jabber.org"),
            QStringLiteral("tel:123"),
            QStringLiteral("mailto\\:x\\@y.z"),
            QStringLiteral("x\\@y.z"),
            QStringLiteral("http\\://a.b"),
            QStringLiteral("www\\.x.y"),
            QStringLiteral("<https://a.b/c>"),
            QStringLiteral("<mailto:a@b.c>"),
            QStringLiteral("\\<http://a.b>"),
            QStringLiteral("\\<div>"),
            QStringLiteral("\\</div>"),
            QStringLiteral("<tag>"),
            QStringLiteral("&lt;x@y.z&gt;"),
            QStringLiteral("a\\@b"),
            QStringLiteral("@"),
            QStringLiteral("mailto:"),
            QStringLiteral("https://"),
            QStringLiteral("x@"),
        };
        return pick(addresses);
    }

    // An address inside HTML-like text, raw or with the writer's escapes, as a block of
    // its own or within a line.
    QString htmlLike()
    {
        // Half the time the address stands alone; otherwise a word follows after a space.
        const QString inside = bounded(2) ? address() : address() + QLatin1Char(' ') + word();
        // There are five shapes: a raw div, escaped div tags, an inline span between words, tags
        // on lines of their own around the address, and escaped bold tags followed by a second
        // address.
        switch (bounded(5)) {
        case 0:
            return QStringLiteral("<div>%1</div>").arg(inside);
        case 1:
            return QStringLiteral("\\<div>%1\\</div>").arg(inside);
        case 2:
            return QStringLiteral("a <span>%1</span> b").arg(inside);
        case 3:
            return QStringLiteral("<p>\n%1\n</p>").arg(inside);
        default:
            return QStringLiteral("\\<b>%1\\</b> %2").arg(inside, address());
        }
    }

    QString word()
    {
        // Followed by a space: an address runs on over the markup after it ("x.cn/a![p]"
        // is one link), which is how the parser reads it, not something a save loses.
        if (m_addresses && bounded(3) == 0)
            return address() + QLatin1Char(' ');
        // Chinese and English words mixed with words that hold *, _, |, %, an entity, tag text,
        // "[x]" or "1.", which could read as markup wherever they land.
        static const QStringList words = {
            QStringLiteral("安装依赖"), QStringLiteral("npm"),  QStringLiteral("笔记"),   QStringLiteral("a"),
            QStringLiteral("x1"),       QStringLiteral("中文"), QStringLiteral("Hello"),  QStringLiteral("a_b"),
            QStringLiteral("5*3"),      QStringLiteral("50%"),  QStringLiteral("(note)"), QStringLiteral("a|b"),
            QStringLiteral("=="),       QStringLiteral("--"),   QStringLiteral("#tag"),   QStringLiteral("&amp;"),
            QStringLiteral("<br>"),     QStringLiteral("\\*"),  QStringLiteral("[x]"),    QStringLiteral("~"),
            QStringLiteral("项目"),     QStringLiteral("状态"), QStringLiteral("ok!"),    QStringLiteral("1."),
        };
        return pick(words);
    }

    // Words are joined by single spaces.
    QString phrase(int words)
    {
        QStringList out;
        for (int i = 0; i < words; ++i)
            out.append(word());
        return out.join(QLatin1Char(' '));
    }

    // Each of the 1 to 4 parts draws one of 18 cases. Cases 0–14 add markup, and draws 15–17 fall
    // to the default and add plain words.
    QString inlineText()
    {
        QStringList parts;
        const int count = 1 + bounded(4);
        for (int i = 0; i < count; ++i) {
            const QString w = phrase(1 + bounded(2));
            const QString v = phrase(1 + bounded(2));
            switch (bounded(18)) {
            case 0:
                parts << QStringLiteral("**%1**").arg(w);
                break;
            case 1:
                parts << QStringLiteral("*%1*").arg(w);
                break;
            case 2:
                // The nested forms open or close two kinds of emphasis at the same delimiter run.
                // The parser must split these runs correctly for the first save to keep the text.
                parts << QStringLiteral("***%1* %2**").arg(w, v); // bold that starts italic
                break;
            case 3:
                parts << QStringLiteral("**%1 *%2***").arg(w, v); // bold that ends italic
                break;
            case 4:
                parts << QStringLiteral("***%1*%2**").arg(w, v);
                break;
            case 5:
                parts << QStringLiteral("*%1 **%2***").arg(w, v);
                break;
            case 6:
                parts << QStringLiteral("~~%1~~").arg(w);
                break;
            case 7:
                parts << QStringLiteral("`%1`").arg(w);
                break;
            case 8:
                parts << QStringLiteral("[%1](https://example.com/%2)").arg(w, QString::number(bounded(9)));
                break;
            case 9:
                parts << QStringLiteral("![%1](pics/p%2.png)").arg(w).arg(bounded(9));
                break;
            // The editor does not show an image description, so the "![description](" prefix is
            // recorded as a source text. An empty description records "![(".
            case 13: {
                const QString description = pick(QStringList{QStringLiteral("a cat"), QStringLiteral("猫的照片"),
                                                             QStringLiteral("chart 2024"), QStringLiteral("")});
                parts << QStringLiteral("![%1](pics/d%2.png)").arg(description).arg(bounded(9));
                sourceTexts << QStringLiteral("![%1](").arg(description);
                break;
            }
            // A link without words shows no text in the editor, so "(address)" is recorded for the
            // saved markdown to hold.
            case 14: {
                const QString address = QStringLiteral("https://example.com/empty%1").arg(bounded(9));
                parts << QStringLiteral("[](%1)").arg(address);
                sourceTexts << QStringLiteral("(%1)").arg(address);
                break;
            }
            case 10:
                parts << QStringLiteral("_%1_ __%2__").arg(w, v);
                break;
            case 11:
                parts << QStringLiteral("**%1**%2").arg(w, v);
                break;
            case 12:
                // Italic closes right where bold opens, so the delimiter run "***" is split
                // between the two.
                parts << QStringLiteral("*%1***%2**").arg(w, v);
                break;
            default:
                parts << w;
                break;
            }
        }
        // One time in four the parts join with no space, so the markup of neighbouring parts can
        // touch.
        return parts.join(bounded(4) ? QStringLiteral(" ") : QString());
    }

    QString code()
    {
        QStringList lines;
        // There are 1 to 3 lines, including empty lines and lines that look like markup, which
        // must stay literal inside the fence.
        const int count = 1 + bounded(3);
        for (int i = 0; i < count; ++i)
            lines << pick(QStringList{QStringLiteral("npm install"), QStringLiteral("  indent *x*"), QString(),
                                      QStringLiteral("a | b"), QStringLiteral("# not a heading"),
                                      QStringLiteral("echo \"中文\"")});
        const QString language = pick(QStringList{QString(), QStringLiteral("bash"), QStringLiteral("python"),
                                                  QStringLiteral("c++"), QStringLiteral("js title=\"a b\"")});
        // The fence's info string is not shown in the editor, so it is recorded with its opening
        // fence and newline. An empty language records nothing.
        if (!language.isEmpty())
            sourceTexts << QStringLiteral("```") + language + QLatin1Char('\n');
        return QStringLiteral("```%1\n%2\n```").arg(language, lines.join(QLatin1Char('\n')));
    }

    QString table()
    {
        // The table has 1 to 3 columns, a header of one word per column, a delimiter row with any
        // alignment, and 0 to 3 body rows.
        const int columns = 1 + bounded(3);
        QStringList rows;
        QStringList header, delimiter;
        for (int c = 0; c < columns; ++c) {
            header << phrase(1);
            delimiter << pick(QStringList{QStringLiteral("---"), QStringLiteral(":--"), QStringLiteral("--:"),
                                          QStringLiteral(":-:")});
        }
        rows << QStringLiteral("| %1 |").arg(header.join(QStringLiteral(" | ")));
        rows << QStringLiteral("|%1|").arg(delimiter.join(QLatin1Char('|')));
        const int body = bounded(4);
        for (int r = 0; r < body; ++r) {
            QStringList cells;
            // One cell in five is empty; the others hold inline text with each "|" escaped so that
            // it stays inside the cell.
            for (int c = 0; c < columns; ++c)
                cells << (bounded(5) ? inlineText().replace(QLatin1Char('|'), QStringLiteral("\\|")) : QString());
            // Now and then more cells than the header has: the parser drops them.
            for (int extra = bounded(4) == 0 ? 1 + bounded(2) : 0; extra > 0; --extra) {
                const QString cell = QStringLiteral("extra%1").arg(bounded(100));
                cells << cell;
                // The parser drops extra cells, so each one is recorded as a source text that the
                // save must still write.
                sourceTexts << cell;
            }
            rows << QStringLiteral("| %1 |").arg(cells.join(QStringLiteral(" | ")));
        }
        return rows.join(QLatin1Char('\n'));
    }

    // Only non-empty lines get indented, so blank separator lines stay empty instead of gaining
    // trailing spaces.
    static QString indented(const QString &text, int width)
    {
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &line : lines)
            if (!line.isEmpty())
                line.prepend(QString(width, QLatin1Char(' ')));
        return lines.join(QLatin1Char('\n'));
    }

    // Items are numbered 1..4 or bulleted, and one list in three is loose. Depth stops children
    // once it reaches 3.
    QString list(int depth)
    {
        const bool ordered = bounded(2);
        const int items = 1 + bounded(4);
        const bool loose = bounded(3) == 0;
        QStringList out;
        for (int i = 0; i < items; ++i) {
            QString marker = ordered ? QStringLiteral("%1. ").arg(i + 1) : QStringLiteral("- ");
            // The width is taken before any task box is added, so children line up under the
            // marker and not under the box. For example, "1. " gives 3 spaces and "- " gives 2.
            const int width = int(marker.size());
            if (bounded(3) == 0)
                marker += bounded(2) ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
            QString item = marker + inlineText();
            // Half the items below depth 3 get a child: a block two times in three, otherwise a
            // nested list. The child comes after one newline or after a blank line.
            if (depth < 3 && bounded(2)) {
                const QString child = bounded(3) ? block(depth + 1) : list(depth + 1);
                item += (bounded(2) ? QStringLiteral("\n") : QStringLiteral("\n\n")) + indented(child, width);
            }
            out << item;
        }
        return out.join(loose ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    }

    // Empty lines become ">" so that the quotation goes on over them.
    QString quoted(const QString &text)
    {
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
        return lines.join(QLatin1Char('\n'));
    }

    QString block(int depth)
    {
        // With addresses turned on, a quarter of all blocks are HTML-like text.
        if (m_addresses && bounded(4) == 0)
            return htmlLike();
        // At depth 3 only draws 0–5 are possible, and none of those recurse, so the nesting is
        // bounded. Below depth 3, draws 6–7 give a list, 8 a quotation and 9–10 a paragraph.
        switch (bounded(depth < 3 ? 11 : 6)) {
        case 0:
            return QString(1 + bounded(6), QLatin1Char('#')) + QLatin1Char(' ') + inlineText();
        case 1:
            return code();
        case 2:
            return table();
        case 3:
            return QStringLiteral("---");
        case 4:
            // An HTML comment followed by a bare mail address on the same line.
            if (bounded(2)) {
                // A comment starts an HTML block; the address after it is text.
                const QString address =
                    pick(QStringList{QStringLiteral("x@y.z"), QStringLiteral("me.too@example.com")});
                return QStringLiteral("<!-- %1 --> %2").arg(word(), address);
            }
            return QStringLiteral("<div>\n%1\n</div>").arg(phrase(2));
        case 5:
            return inlineText() + (bounded(2) ? QStringLiteral("\n") + inlineText() : QString());
        case 6:
        case 7:
            return list(depth);
        case 8:
            return quoted(bounded(2) ? list(depth + 1) : block(depth + 1));
        default:
            return inlineText();
        }
    }

    QRandomGenerator m_random;
    bool m_addresses = false;
};

} // namespace

class TestNoteMarkdownCodec : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs markdown with the expected ops, compacted to bytes so that the reading test
    // compares strings.
    void reading_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char *name, const char *markdown, const char *json) {
            QTest::newRow(name) << QString::fromUtf8(markdown) << compact(parseOps(json));
        };
        row("empty", "", "[{\"insert\":\"\\n\"}]");
        row("white space only", "  \n \n", "[{\"insert\":\"\\n\"}]");
        // Reference definitions produce nothing visible, so the note reads as a single empty line.
        row("reference definitions only", "[a]: http://x.com\n", "[{\"insert\":\"\\n\"}]");
        row("heading 1", "# T", "[{\"insert\":\"T\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":1}}]");
        row("heading 6", "###### T", "[{\"insert\":\"T\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":6}}]");
        row("soft break", "a\nb", "[{\"insert\":\"a\\nb\"},{\"insert\":\"\\n\"}]");
        row("nested bullet", "- a\n  - b",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":1}}]");
        row("ticked task", "- [x] a",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\"}}]");
        row("unticked ordered task", "1. [ ] a",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}}]");
        row("task nested in a bullet", "- a\n  - [x] b",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\",\"indent\":1}}]");
        // A box with nothing after it counts as a checked item, and its text stays "[X]".
        row("[X] alone is checked text", "- [X]",
            "[{\"insert\":\"[X]\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\"}}]");
        row("[ ] alone is unchecked text", "- [ ]",
            "[{\"insert\":\"[ ]\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}}]");
        // A marker and a box with the line's white space after it is an empty task; the box
        // alone at the line's end stays the text it was read as before.
        row("empty task", "- a\n- [ ] ",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}}]");
        row("empty ticked task before another", "1. [x] a\n2. [X]\t\n3. b",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\"}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}}]");
        row("empty task in a quotation", "> - [ ] a\n> - [ ] ",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\",\"blockquote\":"
            "true}},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\",\"blockquote\":true}}]");
        row("[ ] alone in a quotation is unchecked text", "> - [ ]",
            "[{\"insert\":\"[ ]\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\",\"blockquote\":"
            "true}}]");
        row("list in a quotation", "> - a",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"blockquote\":true}}]");
        // A code block in a quotation is read as a plain code line; the expected ops carry no
        // blockquote attribute.
        row("code in a quotation", "> ```\n> x\n> ```",
            "[{\"insert\":\"x\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]");
        row("heading in a quotation", "> # h",
            "[{\"insert\":\"h\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":1,\"blockquote\":true}}]");
        row("code block", "```\na\nb\n```",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]");
        row("empty code block", "```\n```", "[{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]");
        row("strong around emphasis", "**a *b* c**",
            "[{\"insert\":\"a "
            "\",\"attributes\":{\"bold\":true}},{\"insert\":\"b\",\"attributes\":{\"bold\":true,\"italic\":true}},"
            "{\"insert\":\" c\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\"}]");
        row("link", "[t](http://x.com)",
            "[{\"insert\":\"t\",\"attributes\":{\"link\":\"http://x.com\"}},{\"insert\":\"\\n\"}]");
        // The description is kept as an "alt" attribute.
        row("image keeps its description", "![alt](p.png)",
            "[{\"insert\":{\"image\":\"p.png\"},\"attributes\":{\"alt\":\"alt\"}},{\"insert\":\"\\n\"}]");
        // A link around an image is dropped, and the image keeps its description.
        row("image in a link", "[![alt](p.png)](http://x.com)",
            "[{\"insert\":{\"image\":\"p.png\"},\"attributes\":{\"alt\":\"alt\"}},{\"insert\":\"\\n\"}]");
        // The description "image" is what the writer puts for images without one, so reading it
        // gives no alt.
        row("image described as the writer's placeholder", "![image](p.png)",
            "[{\"insert\":{\"image\":\"p.png\"}},{\"insert\":\"\\n\"}]");
        row("characters as themselves", "a & < > \" `&<>\"` &amp;",
            "[{\"insert\":\"a & < > \\\" \"},{\"insert\":\"&<>\\\"\",\"attributes\":{\"code\":true}},{\"insert\":\" "
            "&\"},"
            "{\"insert\":\"\\n\"}]");
        row("code block keeps characters", "```\n<&>\n```",
            "[{\"insert\":\"<&>\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]");
        // Each table row becomes one line, with its cells as separate inserts joined by " | ". The
        // delimiter row disappears.
        row("table rows apart", "| a | b |\n|---|---|\n| 1 | 2 |",
            "[{\"insert\":\"a\"},{\"insert\":\" | \"},{\"insert\":\"b\"},{\"insert\":\"\\n\"},"
            "{\"insert\":\"1\"},{\"insert\":\" | \"},{\"insert\":\"2\"},{\"insert\":\"\\n\"}]");
        // A thematic break is kept as its literal "---" text.
        row("thematic break", "---", "[{\"insert\":\"---\"},{\"insert\":\"\\n\"}]");
        row("hard break in bold", "**a\\\nb**",
            "[{\"insert\":\"a\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\",\"attributes\":{\"bold\":true}},"
            "{\"insert\":\"b\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\"}]");
        // The item's second paragraph becomes a line of its own with no list attribute.
        row("item paragraphs on lines of their own", "- a\n\n  b",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\"}]");
        // The fenced code inside the step becomes an unlisted code line, and "b" continues the
        // ordered list.
        row("code block in a numbered step", "1. a\n   ```\n   x\n   ```\n1. b",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},"
            "{\"insert\":\"x\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}}]");
        // The quotation nested inside the quoted item collapses to a single blockquote flag.
        row("quotation in a quoted list item", "> - a\n>\n>   > b",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"blockquote\":true}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"blockquote\":true}}]");
        row("raw HTML block", "<div>\nx\n</div>", "[{\"insert\":\"<div>\\nx\\n</div>\"},{\"insert\":\"\\n\"}]");
        row("inline HTML joins its text", "a <b>c</b>", "[{\"insert\":\"a <b>c</b>\"},{\"insert\":\"\\n\"}]");
        row("strike with one or two tildes", "~a~ ~~b~~",
            "[{\"insert\":\"a\",\"attributes\":{\"strike\":true}},{\"insert\":\" \"},"
            "{\"insert\":\"b\",\"attributes\":{\"strike\":true}},{\"insert\":\"\\n\"}]");
        row("bare address", "see www.example.com",
            "[{\"insert\":\"see "
            "\"},{\"insert\":\"www.example.com\",\"attributes\":{\"link\":\"http://www.example.com\"}},"
            "{\"insert\":\"\\n\"}]");
    }
    void reading()
    {
        QFETCH(QString, markdown);
        QFETCH(QByteArray, expected);
        // Compared as compact JSON bytes.
        QCOMPARE(compact(NoteMarkdownCodec::markdownToDocument(markdown)), expected);
    }

    // readsBack says whether reading the markdown back and normalizing it gives the normalized
    // input. It is false where writing drops something: blank lines, clamped indents, spaces at
    // mark edges, or unsupported attributes.
    void writing_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("readsBack");
        auto row = [](const char *name, const char *json, const char *markdown, bool readsBack = true) {
            QTest::newRow(name) << compact(parseOps(json)) << QString::fromUtf8(markdown) << readsBack;
        };
        row("one empty line", "[{\"insert\":\"\\n\"}]", "", false);
        row("blank lines", "[{\"insert\":\"  \\n\\n \\t\\n\"}]", "", false);
        // Any run of blank lines is written as one blank line between paragraphs.
        row("three paragraphs", "[{\"insert\":\"a\\n\\nb\\n\\n\\nc\\n\"}]", "a\n\nb\n\nc", false);
        row("heading 2", "[{\"insert\":\"h\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2}}]", "## h");
        // A header must be integral: 2.0 counts as level 2, while 2.5 is ignored and the line is
        // written as plain text.
        row("integral double header", "[{\"insert\":\"h\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2.0}}]",
            "## h");
        row("fractional header ignored", "[{\"insert\":\"h\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2.5}}]",
            "h");
        // Headings ignore indent, so the indent is lost on reading back.
        row("heading with indent",
            "[{\"insert\":\"h\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2,\"indent\":1}}]", "## h", false);
        row("heading in a quotation",
            "[{\"insert\":\"h\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2,\"blockquote\":true}}]", "> ## h");
        row("bullets 0 and 1",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":1}}]",
            "- a\n  - b");
        row("bullet under ordered",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":1}}]",
            "1. a\n   - b");
        // Each nested line is indented by the width of its parent's marker without the task box.
        // "1. " gives 3, then "- " adds 2 for 5, then "1. " adds 3 for 8.
        row("three deep under mixed markers",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\",\"indent\":1}},"
            "{\"insert\":\"c\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\",\"indent\":2}},"
            "{\"insert\":\"d\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":3}}]",
            "1. a\n   - [x] b\n     1. c\n        - d");
        // The first list line is clamped to indent 0, and each later line to at most one deeper
        // than the line before, so indents 2 and 3 become 0 and 1.
        row("first list line clamped",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":2}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":3}}]",
            "- a\n  - b", false);
        // Indents 0 and 2 become 0 and 1.
        row("rise by two clamped",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":2}}]",
            "- a\n  - b", false);
        // Every ordered item is written as "1.", so the numbers themselves are not kept.
        row("ordered list",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},"
            "{\"insert\":\"c\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}}]",
            "1. a\n1. b\n1. c");
        row("tasks",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}}]",
            "- [x] a\n- [ ] b");
        row("list in a quotation keeps it",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"blockquote\":true}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\",\"indent\":1,\"blockquote\":"
            "true}}]",
            "> - a\n>   - b");
        // Lines holding " | " stay on consecutive lines, and a blank line comes before the next
        // line without one.
        row("rows of a table stay together", "[{\"insert\":\"a | b\\n1 | 2\\nc\\n\"}]", "a | b\n1 | 2\n\nc");
        // The pipes and colons are escaped so that the lines cannot form a delimiter row. "==="
        // follows a blank line because directly under a paragraph it would underline a heading.
        row("delimiter row written as text", "[{\"insert\":\"a | b\\n|---|:-\\n:-|\\n===\\n\"}]",
            "a | b\n\\|---\\|:-\n\\:-\\|\n\n===");
        row("bold starting italic",
            "[{\"insert\":\"x\",\"attributes\":{\"bold\":true,\"italic\":true}},"
            "{\"insert\":\")\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\"}]",
            "***x*)**");
        row("bold ending italic",
            "[{\"insert\":\"(\",\"attributes\":{\"bold\":true}},"
            "{\"insert\":\"x\",\"attributes\":{\"bold\":true,\"italic\":true}},{\"insert\":\"\\n\"}]",
            "**(*x***");
        // An empty item is written as a marker with a trailing space, which keeps it a list line.
        row("empty item between",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}}]",
            "- a\n- \n- b");
        row("empty task between",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}}]",
            "- [ ] a\n- [ ] \n- [ ] b");
        row("empty task last",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\"}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}}]",
            "- [x] a\n- [ ] ");
        row("empty ticked task nested",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\",\"indent\":1}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\",\"indent\":1}}]",
            "- a\n  1. b\n  - [x] ");
        row("empty task in a quotation",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\",\"blockquote\":true}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\",\"blockquote\":true}}]",
            "> - [ ] a\n> - [ ] ");
        // An empty first item is not written, so the list starts at "b".
        row("empty item first is dropped",
            "[{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}}]",
            "- b", false);
        row("code with an empty line",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}},"
            "{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]",
            "```\na\n\nb\n```");
        row("code keeps leading empty lines",
            "[{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}},"
            "{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]",
            "```\n\na\n```");
        // The fence is five backticks, one more than the longest run inside the code (four).
        row("code line of a fence",
            "[{\"insert\":\"```\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}},"
            "{\"insert\":\"x ````\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]",
            "`````\n```\nx ````\n`````");
        row("code keeps markup", "[{\"insert\":\"*a* <b>\"},{\"insert\":\"\\n\",\"attributes\":{\"code-block\":true}}]",
            "```\n*a* <b>\n```");
        row("emphasis characters", "[{\"insert\":\"a*b_c\\\\d[e]f`g\\n\"}]", "a\\*b\\_c\\\\d\\[e\\]f\\`g");
        row("heading marker as text", "[{\"insert\":\"# x\\n\"}]", "\\# x");
        row("quotation marker as text", "[{\"insert\":\"> x\\n\"}]", "\\> x");
        row("bullet marker as text", "[{\"insert\":\"- x\\n\"}]", "\\- x");
        row("plus marker as text", "[{\"insert\":\"+ x\\n\"}]", "\\+ x");
        row("ordered marker as text", "[{\"insert\":\"12. x\\n\"}]", "12\\. x");
        row("parenthesis marker as text", "[{\"insert\":\"3) x\\n\"}]", "3\\) x");
        row("thematic break as text", "[{\"insert\":\"---\\n\"}]", "\\---");
        row("tildes as text", "[{\"insert\":\"a ~~b~~\\n\"}]", "a \\~\\~b\\~\\~");
        row("HTML comment as text", "[{\"insert\":\"<!-- x\\n\"},{\"insert\":\"y\\n\"}]", "\\<!-- x\n\ny");
        row("entity as text", "[{\"insert\":\"a &amp; b\\n\"}]", "a \\&amp; b");
        // Only the first of four leading spaces is written as a character reference, so the line
        // cannot read as indented code. A leading tab is handled the same way.
        row("leading spaces", "[{\"insert\":\"    code\\n\"}]", "&#32;   code");
        row("leading tab", "[{\"insert\":\"\\ta\\n\"}]", "&#9;a");
        // A trailing space is encoded so that it is not trimmed on reading.
        row("trailing space", "[{\"insert\":\"a \\n\"}]", "a&#32;");
        row("marker after leading space is text", "[{\"insert\":\" - a\\n\"}]", "&#32;- a");
        row("marker inside a list line",
            "[{\"insert\":\"# a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}}]", "- \\# a");
        row("trailing hash in a heading", "[{\"insert\":\"a #\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2}}]",
            "## a \\#");
        row("hash word in a heading", "[{\"insert\":\"C#\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2}}]",
            "## C#");
        // Only a hash that could close a heading is escaped. In "C#" the hash follows a letter and
        // is left as it is.
        row("only a hash in a heading", "[{\"insert\":\"#\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":2}}]",
            "## \\#");
        // Inline code uses one more backtick than the longest run inside it: "a`b" needs "``".
        row("code with a backtick", "[{\"insert\":\"a`b\",\"attributes\":{\"code\":true}},{\"insert\":\"\\n\"}]",
            "``a`b``");
        row("code with a backslash", "[{\"insert\":\"a\\\\\",\"attributes\":{\"code\":true}},{\"insert\":\"\\n\"}]",
            "`a\\`");
        // Content that starts with a backtick, or that starts and ends with a space, gets a space
        // of padding on each side, since reading strips one space from each end. Content made only
        // of spaces is not padded.
        row("code starting with a backtick",
            "[{\"insert\":\"`a\",\"attributes\":{\"code\":true}},{\"insert\":\"\\n\"}]", "`` `a ``");
        row("code in spaces", "[{\"insert\":\" a \",\"attributes\":{\"code\":true}},{\"insert\":\"\\n\"}]", "`  a  `");
        row("code of spaces",
            "[{\"insert\":\"x \"},{\"insert\":\"  \",\"attributes\":{\"code\":true}},{\"insert\":\"\\n\"}]", "x `  `");
        // Spaces at the edges of a mark are moved outside the delimiters, so they lose the bold
        // and the document does not read back the same.
        row("bold edge spaces outside",
            "[{\"insert\":\"a\"},{\"insert\":\" b \",\"attributes\":{\"bold\":true}},{\"insert\":\"c\\n\"}]",
            "a **b** c", false);
        row("space alone unmarked",
            "[{\"insert\":\"a \"},{\"insert\":\" \",\"attributes\":{\"italic\":true}},{\"insert\":\"b\\n\"}]", "a  b",
            false);
        // A strike shared by both runs is opened once around them, and the bold nests inside it.
        row("shared strike stays open",
            "[{\"insert\":\"a\",\"attributes\":{\"strike\":true}},{\"insert\":\"b\",\"attributes\":{\"strike\":true,"
            "\"bold\":true}},"
            "{\"insert\":\"\\n\"}]",
            "~~a**b**~~");
        // The link is outermost, then strike, then bold and italic as "***".
        row("all marks with a link",
            "[{\"insert\":\"a\",\"attributes\":{\"bold\":true,\"italic\":true,\"strike\":true,\"link\":\"x\"}},{"
            "\"insert\":\"\\n\"}]",
            "[~~***a***~~](x)");
        row("bold across a space", "[{\"insert\":\"a b\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\"}]",
            "**a b**");
        row("image", "[{\"insert\":{\"image\":\"p.png\"}},{\"insert\":\"\\n\"}]", "![image](p.png)");
        // A target with a parenthesis or a space is wrapped in angle brackets. Backslashes in it
        // are doubled.
        row("image target with a parenthesis", "[{\"insert\":{\"image\":\"a)b.png\"}},{\"insert\":\"\\n\"}]",
            "![image](<a)b.png>)");
        row("image path with spaces and backslashes",
            "[{\"insert\":{\"image\":\"C:\\\\My Pics\\\\a.png\"}},{\"insert\":\"\\n\"}]",
            "![image](<C:\\\\My Pics\\\\a.png>)");
        // The "&" is written as "&amp;", so "&copy" is not read as an entity, and the angle
        // brackets are escaped.
        row("link target with markup",
            "[{\"insert\":\"t\",\"attributes\":{\"link\":\"http://x.com/?a=1&copy=<2>\"}},{\"insert\":\"\\n\"}]",
            "[t](http://x.com/?a=1&amp;copy=\\<2\\>)");
        // The "!" is escaped so that the following link is not read as an image.
        row("exclamation before a link",
            "[{\"insert\":\"wow!\"},{\"insert\":\"t\",\"attributes\":{\"link\":\"x\"}},{\"insert\":\"\\n\"}]",
            "wow\\![t](x)");
        row("image loses its link",
            "[{\"insert\":{\"image\":\"p.png\"},\"attributes\":{\"link\":\"x\"}},{\"insert\":\"\\n\"}]",
            "![image](p.png)");
        // Consecutive quotation lines are separated by a ">" line, so each one reads back as a
        // line of its own.
        row("quotation lines",
            "[{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"blockquote\":true}},"
            "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"blockquote\":true}}]",
            "> a\n>\n> b");
        // Underline, colour, videos, and flags that are not JSON true are all dropped when
        // writing.
        row("underline and colour dropped",
            "[{\"insert\":\"a\",\"attributes\":{\"underline\":true,\"color\":\"#f00\"}},{\"insert\":\"\\n\"}]", "a",
            false);
        row("video dropped", "[{\"insert\":{\"video\":\"v.mp4\"}},{\"insert\":\"a\\n\"}]", "a", false);
        row("flags count only as true",
            "[{\"insert\":\"a\",\"attributes\":{\"bold\":\"yes\",\"italic\":1}},{\"insert\":\"\\n\",\"attributes\":{"
            "\"blockquote\":1}}]",
            "a", false);
    }
    void writing()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QFETCH(bool, readsBack);
        // The fixture goes through fromJson, so both the writing and the round trip start from the
        // parsed document.
        const NoteDocument input = NoteDocuments::fromJson(QJsonDocument::fromJson(document).array());
        const QString markdown = NoteMarkdownCodec::markdownFromDocument(input);
        QCOMPARE(markdown, expected);
        if (readsBack)
            QCOMPARE(compact(roundTrip(input)), compact(NoteDocuments::normalized(input)));
    }

    // The text is taken literally, with markup left unparsed. A final newline is added, and an
    // empty string gives a single empty line.
    void plainTextDocument()
    {
        QCOMPARE(compact(NoteMarkdownCodec::plainTextDocument(QStringLiteral("a\n*b"))),
                 compact(parseOps("[{\"insert\":\"a\\n*b\\n\"}]")));
        QCOMPARE(compact(NoteMarkdownCodec::plainTextDocument(QString())), compact(parseOps("[{\"insert\":\"\\n\"}]")));
    }

    // 50000 quote markers collapse to one quoted line, and the emphasis markers are removed from
    // its text.
    void deepQuotationKeepsItsText()
    {
        QString markdown;
        for (int i = 0; i < 50000; ++i)
            markdown += QStringLiteral("> ");
        markdown += QStringLiteral("deep *words*");
        const NoteDocument document = NoteMarkdownCodec::markdownToDocument(markdown);
        const QList<NoteLine> lines = NoteDocuments::lines(document);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().plainText(), QStringLiteral("deep words"));
        QVERIFY(lines.first().attributes.blockquote);
        // Writing and loading it stays sound as well.
        QVERIFY(!NoteMarkdownCodec::markdownFromDocument(document).isEmpty());
        QCOMPARE(throughEditor(document), NoteDocuments::normalized(document));
    }

    // Each of the 200 items is indented two spaces more than the one before. Only every 37th item
    // (0, 37, …, 185) is checked for its text; the structure is not checked.
    void deepListKeepsItsText()
    {
        QString markdown;
        for (int i = 0; i < 200; ++i)
            markdown += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- item%1\n").arg(i);
        const NoteDocument document = NoteMarkdownCodec::markdownToDocument(markdown);
        QString all;
        for (const NoteLine &line : NoteDocuments::lines(document))
            all += line.plainText() + QLatin1Char(' ');
        for (int i = 0; i < 200; i += 37)
            QVERIFY2(all.contains(QStringLiteral("item%1").arg(i)), qPrintable(QString::number(i)));
    }

    // The documents are already in normal form, so the round trip must give back the exact
    // document, and so must the editor path.
    void generatedDocumentsReadBack()
    {
        DocumentGenerator generator(20261214);
        for (int i = 0; i < 3000; ++i) {
            const NoteDocument document = generator.next();
            const QString markdown = NoteMarkdownCodec::markdownFromDocument(document);
            const NoteDocument back = roundTrip(document);
            // On a mismatch, the document, its markdown, the read-back document and each differing
            // line are logged before the QCOMPARE below fails.
            if (back != document) {
                qWarning().noquote() << "document:" << compact(document);
                qWarning().noquote() << "markdown:" << markdown;
                qWarning().noquote() << "read back:" << compact(back);
                const auto a = NoteDocuments::lines(document);
                const auto b = NoteDocuments::lines(back);
                for (qsizetype k = 0; k < std::min(a.size(), b.size()); ++k)
                    if (!(a[k] == b[k]))
                        qWarning().noquote() << "first different line" << k << compact(NoteDocuments::fromLines({a[k]}))
                                             << compact(NoteDocuments::fromLines({b[k]}));
            }
            QCOMPARE(compact(back), compact(document));
            QCOMPARE(compact(throughEditor(document)), compact(document));
        }
    }

    // The first save keeps the text of every line and a second save changes nothing, over
    // 3000 generated notes, 3000 more with addresses and escapes in and around HTML-like
    // text, and the real-world notes of note_corpus/.
    void savingLosesNothing_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("sourceTexts");
        // Fixed seeds make every generated row reproducible by its name.
        MarkdownGenerator generator(4402);
        for (int i = 0; i < 3000; ++i) {
            const QString markdown = generator.next();
            QTest::addRow("generated %d", i) << markdown << generator.sourceTexts;
        }
        MarkdownGenerator addresses(5521, true);
        for (int i = 0; i < 3000; ++i) {
            const QString markdown = addresses.next();
            QTest::addRow("addresses %d", i) << markdown << addresses.sourceTexts;
        }
        const QString corpus = QStringLiteral(NOTE_CORPUS_DIR);
        const QFileInfoList files = QDir(corpus).entryInfoList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        // Requiring exactly 15 files makes a missing or empty corpus folder fail here, instead of
        // passing with no rows.
        QCOMPARE(files.size(), 15);
        for (const QFileInfo &file : files) {
            QFile in(file.filePath());
            QVERIFY(in.open(QIODevice::ReadOnly));
            // Corpus notes have no source texts, so only line texts and second-save stability are
            // checked for them.
            QTest::addRow("corpus %s", qPrintable(file.fileName())) << QString::fromUtf8(in.readAll()) << QStringList();
        }
    }
    void savingLosesNothing()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, sourceTexts);
        // The leading "::" calls the free helper function and not this slot of the same name.
        const QString problem = ::savingLosesNothing(markdown, sourceTexts);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral("\nnote:\n") + markdown));
    }

    // The smallest notes that lost or changed text or structure on their first save.
    void firstSaveKeepsStructure_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("saved");
        // These saves flatten nesting that the document model cannot hold. For example, the code
        // under a step is written after the item, following a blank line.
        QTest::newRow("code block under a numbered step")
            << QStringLiteral("1. 安装依赖\n   ```bash\n   npm install\n   ```")
            << QStringLiteral("1. 安装依赖\n\n```bash\nnpm install\n```");
        QTest::newRow("table in a list item")
            << QStringLiteral("- a\n\n  | b | c |\n  |---|---|\n  | 1 | 2 |") << QStringLiteral("- a\n\nb | c\n1 | 2");
        QTest::newRow("quotation in a list item") << QStringLiteral("- a\n\n  > b") << QStringLiteral("- a\n\n> b");
        QTest::newRow("second paragraph of a list item") << QStringLiteral("- a\n\n  b") << QStringLiteral("- a\n\nb");
        QTest::newRow("bold that starts italic") << QStringLiteral("***a* b**") << QStringLiteral("***a* b**");
        QTest::newRow("bold that ends italic") << QStringLiteral("**a *b***") << QStringLiteral("**a *b***");
        QTest::newRow("list in a quotation") << QStringLiteral("> - a") << QStringLiteral("> - a");
        QTest::newRow("table rows") << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |")
                                    << QStringLiteral("a | b\n1 | 2");
    }
    // Both the exact first save and the normalized round trip of the loaded document are checked.
    void firstSaveKeepsStructure()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, saved);
        const NoteDocument loaded = NoteMarkdownCodec::markdownToDocument(markdown);
        QCOMPARE(NoteMarkdownCodec::markdownFromDocument(loaded), saved);
        QCOMPARE(compact(roundTrip(loaded)), compact(NoteDocuments::normalized(loaded)));
    }

    // What the editor does not show still reaches the markdown: opened in the editor,
    // edited at the end and saved, each note keeps its text, and saving again changes
    // nothing.
    void firstSaveKeepsWhatTheEditorDoesNotShow_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("saved");
        QTest::newRow("code fence language")
            << QStringLiteral("```python\nprint(1)\n```") << QStringLiteral("```python\nprint(1)\n```");
        // Backticks may stay in the info string of a "~~~" fence. The entity "&amp;" is read as
        // "&" and written as "\&", and the space after the fence is dropped.
        QTest::newRow("fence info with backticks and escapes")
            << QStringLiteral("~~~ a`b \\\\ &amp;\nx\n~~~") << QStringLiteral("~~~a`b \\\\ \\&\nx\n~~~");
        QTest::newRow("two languages side by side") << QStringLiteral("```c\nint a;\n```\n\n```sh\nls\n```")
                                                    << QStringLiteral("```c\nint a;\n```\n\n```sh\nls\n```");
        QTest::newRow("image description") << QStringLiteral("![a cat](p.png)") << QStringLiteral("![a cat](p.png)");
        QTest::newRow("image description with markup")
            << QStringLiteral("![a *b* `c`](p.png)") << QStringLiteral("![a b c](p.png)");
        QTest::newRow("image without description") << QStringLiteral("![](p.png)") << QStringLiteral("![](p.png)");
        QTest::newRow("cells beyond the header")
            << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 | 3 |") << QStringLiteral("a | b\n1 | 2 | 3");
        // The empty first cell leaves the row starting with a space before "|", so that space is
        // written as a character reference.
        QTest::newRow("cells beyond the header after an empty one")
            << QStringLiteral("| h |\n|:-:|\n|  | e14 | e47 |") << QStringLiteral("h\n\n&#32;| e14 | e47");
        QTest::newRow("cells beyond the header of a table under an item's words")
            << QStringLiteral("- [x] a\n  | h |\n  |:--|\n  | x | e1 |\n  |  | e2 | e3 |")
            << QStringLiteral("- [x] a\n\nh\n\nx | e1\n&#32;| e2 | e3");
        QTest::newRow("marked cells beyond the header in a quotation")
            << QStringLiteral("> | a |\n> |---|\n> | 1 | **2** | x \\| y |")
            << QStringLiteral("> a\n>\n> 1 | **2** | x | y");
        // A link without words gets its target as text, with the colon escaped so the text is not
        // read as an address again.
        QTest::newRow("link without text")
            << QStringLiteral("a [](http://e.x/u) b") << QStringLiteral("a [http\\://e.x/u](http://e.x/u) b");
        QTest::newRow("address after a comment")
            << QStringLiteral("<!-- c --> x@y.z") << QStringLiteral("\\<!-- c --> x\\@y.z");
        // A bare address is written as an explicit mailto link, with the "@" in its text escaped.
        QTest::newRow("written address stays a link")
            << QStringLiteral("mail x@y.z") << QStringLiteral("mail [x\\@y.z](mailto:x@y.z)");
        QTest::newRow("mail address with its scheme in HTML")
            << QStringLiteral("<div>mailto:x@y.z</div>") << QStringLiteral("\\<div>mailto:x\\@y.z\\</div>");
        QTest::newRow("chat address in HTML")
            << QStringLiteral("<div>xmpp:me@jabber.org</div>") << QStringLiteral("\\<div>xmpp:me\\@jabber.org\\</div>");
        QTest::newRow("scheme before an address")
            << QStringLiteral("<div>--mailto:x@y.z</div>") << QStringLiteral("\\<div>--mailto:x\\@y.z\\</div>");
        QTest::newRow("fence info that starts with the fence")
            << QStringLiteral("~~~ ~~~ a`b\nx\n~~~") << QStringLiteral("~~~ ~~~ a`b\nx\n~~~");
    }
    // Loads the note into a QTextDocument, appends a plain "end" block through the adapter and
    // saves. The hidden texts must survive this edit, and saving the result again must give the
    // same markdown.
    void firstSaveKeepsWhatTheEditorDoesNotShow()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, saved);
        QTextDocument text;
        NoteTextDocumentAdapter::load(&text, NoteMarkdownCodec::markdownToDocument(markdown));
        QTextCursor cursor(&text);
        cursor.movePosition(QTextCursor::End);
        // An empty attribute set gives the block format of a plain line.
        cursor.insertBlock(NoteTextDocumentAdapter::blockFormat({}), QTextCharFormat());
        cursor.insertText(QStringLiteral("end"));
        const QString first = NoteMarkdownCodec::markdownFromDocument(NoteTextDocumentAdapter::exportDocument(&text));
        QCOMPARE(first, saved + QStringLiteral("\n\nend"));
        QCOMPARE(saveFromEditor(first), first);
    }

    void editorDerivesTheLookFromTheAttributes()
    {
        const NoteDocument document = NoteDocuments::fromJson(
            parseOps("[{\"insert\":\"T\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":1}},"
                     "{\"insert\":\"a\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},"
                     "{\"insert\":\"b\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"checked\",\"indent\":1}},"
                     "{\"insert\":\"l\",\"attributes\":{\"link\":\"http://x.com\"}},{\"insert\":{\"image\":\"https://"
                     "x.com/p.png\"}},"
                     "{\"insert\":\"\\n\"}]"));
        QTextDocument text;
        NoteTextDocumentAdapter::load(&text, document);
        // Loading is not recorded in the undo history.
        QVERIFY(!text.isUndoAvailable());
        QCOMPARE(text.blockCount(), 4);
        const QTextBlock heading = text.begin();
        QCOMPARE(heading.blockFormat().headingLevel(), 1);
        const QTextBlock ordered = heading.next();
        QVERIFY(ordered.textList());
        QCOMPARE(ordered.textList()->format().style(), QTextListFormat::ListDecimal);
        // The list format's indent counts from 1, so the ordered item at indent 0 has indent 1 and
        // the task at indent 1 has indent 2.
        QCOMPARE(ordered.textList()->format().indent(), 1);
        const QTextBlock task = ordered.next();
        QVERIFY(task.textList());
        QCOMPARE(task.textList()->format().indent(), 2);
        QCOMPARE(task.blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
        const QTextBlock last = task.next();
        const QTextCharFormat link = last.begin().fragment().charFormat();
        QVERIFY(link.isAnchor());
        QCOMPARE(link.anchorHref(), QStringLiteral("http://x.com"));
        // The remote picture is a placeholder under a private name, never the address.
        auto it = last.begin();
        ++it;
        const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
        QVERIFY(image.isValid());
        QVERIFY(image.name().startsWith(QStringLiteral("note-image:")));
        // The placeholder is registered as a resource under that name, so the document can draw
        // it.
        QVERIFY(text.resource(QTextDocument::ImageResource, QUrl(image.name())).isValid());

        // A heading's bold look and a link's underline stay out of the export.
        QCOMPARE(compact(NoteTextDocumentAdapter::exportDocument(&text)), compact(NoteDocuments::normalized(document)));
    }

    // The export turns U+2028 into a line break, drops the object of another type, and keeps the
    // image source even though the file is missing.
    void exportReadsSeparatorsAndObjects()
    {
        QTextDocument text;
        QTextCursor cursor(&text);
        cursor.insertText(QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"));
        QTextCharFormat other;
        other.setObjectType(QTextFormat::UserObject + 5);
        cursor.insertText(QString(QChar(0xfffc)), other);
        NoteTextDocumentAdapter::insertImage(cursor, QStringLiteral("/nonexistent/p.png"));
        QCOMPARE(compact(NoteTextDocumentAdapter::exportDocument(&text)),
                 compact(parseOps("[{\"insert\":\"a\"},{\"insert\":\"\\n\"},{\"insert\":\"b\"},"
                                  "{\"insert\":{\"image\":\"/nonexistent/p.png\"}},{\"insert\":\"\\n\"}]")));
    }

    void relativeImagePathIsNotReadFromTheWorkingFolder()
    {
        QTemporaryDir dir;
        QImage red(20, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(dir.filePath(QStringLiteral("here.png"))));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QTextDocument text;
        NoteTextDocumentAdapter::load(&text, {NoteOp::imageOp(QStringLiteral("here.png")), NoteOp::textOp("\n")});
        // The working folder is restored straight after loading and before any assertion, so a
        // failing check cannot leave it changed.
        QDir::setCurrent(previous);
        const QTextImageFormat image = text.begin().begin().fragment().charFormat().toImageFormat();
        const QImage picture = text.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
        QVERIFY(picture.size() != red.size()); // the placeholder, not the file
        // The source itself is kept for the next save.
        QCOMPARE(compact(NoteTextDocumentAdapter::exportDocument(&text)),
                 compact(parseOps("[{\"insert\":{\"image\":\"here.png\"}},{\"insert\":\"\\n\"}]")));
    }

    // Sizes keep their aspect ratio, are scaled down to maxWidth only when wider, and are capped
    // by area at maxImagePixels. An unknown or empty size gives an invalid QSize. For example,
    // 1200×300 at width 400 gives 400×100, and the 500×80000 strip is reduced by area to
    // 158×25298.
    void shownImageSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("small stays") << QSize(300, 200) << 600 << QSize(300, 200);
        QTest::newRow("wide scales to the width") << QSize(1200, 300) << 400 << QSize(400, 100);
        QTest::newRow("tall strip capped in pixels") << QSize(500, 80000) << 600 << QSize(158, 25298);
        QTest::newRow("unknown size") << QSize() << 600 << QSize();
        QTest::newRow("empty") << QSize(0, 10) << 600 << QSize();
    }
    void shownImageSize()
    {
        QFETCH(QSize, size);
        QFETCH(int, maxWidth);
        QFETCH(QSize, shown);
        const QSize result = NoteTextDocumentAdapter::shownImageSize(size, maxWidth);
        QCOMPARE(result, shown);
        // The area cap is checked only for valid results.
        if (result.isValid())
            QVERIFY(qint64(result.width()) * result.height() <= NoteTextDocumentAdapter::maxImagePixels);
    }

    // The 200×40000 image must be decoded within the pixel cap. The green pixel shows that the
    // file itself was read and not a placeholder.
    void tallLocalImageDecodedUnderTheCap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("strip.png"));
        QImage strip(200, 40000, QImage::Format_RGB32);
        strip.fill(Qt::green);
        QVERIFY(strip.save(path));
        QTextDocument text;
        NoteTextDocumentAdapter::load(&text, {NoteOp::imageOp(path), NoteOp::textOp(QStringLiteral("\n"))});
        const QTextImageFormat image = text.begin().begin().fragment().charFormat().toImageFormat();
        const QImage picture = text.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
        QVERIFY(qint64(picture.width()) * picture.height() <= NoteTextDocumentAdapter::maxImagePixels);
        QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::green));
    }

    // The file name holds a space, and imageWidth is 400. Both the format's size and the decoded
    // resource must be 400×100, and the red pixel shows the file was read.
    void localImageScaledToTheEditor()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide picture.png"));
        QImage wide(1200, 300, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QVERIFY(wide.save(path));
        QTextDocument text;
        NoteTextDocumentAdapter::Style style;
        style.imageWidth = 400;
        NoteTextDocumentAdapter::load(&text, {NoteOp::imageOp(path), NoteOp::textOp(QStringLiteral("\n"))}, style);
        const QTextImageFormat image = text.begin().begin().fragment().charFormat().toImageFormat();
        QCOMPARE(image.width(), 400.0);
        QCOMPARE(image.height(), 100.0);
        const QImage picture = text.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
        QCOMPARE(picture.size(), QSize(400, 100));
        QCOMPARE(picture.pixelColor(10, 10), QColor(Qt::red));
    }
};

QTEST_MAIN(TestNoteMarkdownCodec)
#include "tst_note_markdown_codec.moc"
