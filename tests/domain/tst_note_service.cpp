/*
 * Tests NotePlainText and NoteService against a temporary database and a ScopedClock built on a
 * lambda that returns m_now, so setNow decides the times the code under test stores. Plain-text
 * reduction, lower-casing, trimming and snippet cutting are checked against fixed rows. Search is
 * checked against reference implementations in the anonymous namespace, written with regular
 * expressions and plain loops. Random texts from seeded generators are compared with those
 * references, and search is run both through the full-text index and after its table and triggers
 * are dropped. Later slots cover the DAO's narrowing reads, the group tree, moves, restores with
 * their name conflicts and failures, and the recycle bin.
 */
#include "core/clock.h"
#include "core/text/note_plain_text.h"
#include "database/dao/note_dao.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "domain/note/note_service.h"
#include "support/temp_database.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace tarnu;

namespace {

// Base time for every test; offsets from it order notes and groups, and init resets the clock to
// it.
constexpr qint64 t0 = 1'700'000'000'000LL;

// Sets updated_at directly, so that search order is under the test's control.
void setNoteUpdatedAt(qint64 noteId, qint64 time)
{
    // Writes the column through updateNoteFields, so ordering by update time is set here and not
    // by the clock.
    NoteDao::updateNoteFields(noteId, {{QStringLiteral("updated_at"), time}});
}

// Creates the note, writes its content, then reads it back so the returned record carries the
// stored content and times. The optional from getNoteById is dereferenced unchecked because the
// note was just created.
NoteRecord noteWith(const QString &title, const QString &content, std::optional<qint64> groupId = std::nullopt)
{
    const NoteRecord note = NoteDao::createNote(title, groupId);
    NoteDao::updateNote(note.id, content);
    return *NoteDao::getNoteById(note.id);
}

// Group ids in tree order, for comparing a whole tree listing at once.
QList<qint64> idsOf(const QList<GroupWithDepth> &groups)
{
    QList<qint64> ids;
    for (const auto &entry : groups)
        ids.append(entry.group.id);
    return ids;
}

// Depths in the same order as idsOf.
QList<qint64> depthsOf(const QList<GroupWithDepth> &groups)
{
    QList<qint64> depths;
    for (const auto &entry : groups)
        depths.append(entry.depth);
    return depths;
}

// The markdown reduction written the straightforward way, with regular expressions
// that mean what their JavaScript originals meant: the scanner must agree with it.
QString referencePlainText(const QString &content)
{
    // JavaScript's white space set; NEL (U+0085) is left out, which the
    // next-line-is-not-a-line-start row depends on.
    const QString ws =
        QStringLiteral("[\\t\\n\\x{0B}\\f\\r "
                       "\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");
    // A position counts as a line start at the text's start or right after \n, \r, U+2028 or
    // U+2029: the lookbehind refuses any preceding character outside that set.
    const QString lineStart = QStringLiteral("(?<![^\\n\\r\\x{2028}\\x{2029}])");
    QString plain = content;
    // Images go before links, so an image never leaves its description behind as link text; the
    // replacement is a space, not nothing.
    plain.replace(QRegularExpression(QStringLiteral("!\\[[^\\]]*\\]\\([^)]+\\)")), QStringLiteral(" "));
    // A link keeps its text; both brackets and parentheses must be non-empty, so "[a]()" stays as
    // it is.
    plain.replace(QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)")), QStringLiteral("\\1"));
    // A heading needs one to six hashes and then white space. Seven hashes fail here and are
    // turned into spaces further down instead.
    plain.replace(QRegularExpression(lineStart + ws + QStringLiteral("*#{1,6}") + ws + QStringLiteral("+")), QString());
    // The optional task box after a list mark: "[ ]", "[x]" or "[X]" followed by white space.
    const QString taskBox = QStringLiteral("(\\[[ xX]\\]") + ws + QStringLiteral("+)?");
    plain.replace(QRegularExpression(lineStart + ws + QStringLiteral("*[-*+]") + ws + QStringLiteral("+") + taskBox),
                  QString());
    plain.replace(
        QRegularExpression(lineStart + ws + QStringLiteral("*[0-9]+\\.") + ws + QStringLiteral("+") + taskBox),
        QString());
    const QRegularExpression quote(lineStart + ws + QStringLiteral("*>") + ws + QStringLiteral("?"));
    // A quote mark at a line start takes at most one white space character after it.
    plain.replace(quote, QString());
    // What nests in a quotation: list and quote marks again, as long as any go.
    for (int round = 0; round < NotePlainText::maxNesting && content.contains(QLatin1Char('>')); ++round) {
        const QString before = plain;
        plain.replace(
            QRegularExpression(lineStart + ws + QStringLiteral("*[-*+]") + ws + QStringLiteral("+") + taskBox),
            QString());
        plain.replace(
            QRegularExpression(lineStart + ws + QStringLiteral("*[0-9]+\\.") + ws + QStringLiteral("+") + taskBox),
            QString());
        plain.replace(quote, QString());
        if (plain == before)
            break;
    }
    // A run of emphasis or code marks that only opens or only closes (markdown's
    // flanking rules) goes; any other becomes a space.
    const QRegularExpression space(QStringLiteral("^") + ws + QStringLiteral("$"));
    const QRegularExpression punctuation(QStringLiteral("^[\\p{P}!-/:-@\\[-`{-~]$"));
    QString marked;
    qsizetype copied = 0;
    // Each run of `*_~ is judged by its neighbours, and a text edge counts as a space.
    for (auto it = QRegularExpression(QStringLiteral("[`*_~]+")).globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        const QString before = start > 0 ? plain.mid(start - 1, 1) : QStringLiteral(" ");
        const QString after = end < plain.size() ? plain.mid(end, 1) : QStringLiteral(" ");
        const bool beforeSpace = space.match(before).hasMatch();
        const bool afterSpace = space.match(after).hasMatch();
        const bool beforePunct = punctuation.match(before).hasMatch();
        const bool afterPunct = punctuation.match(after).hasMatch();
        // left means the run can open and right means it can close. Take "**bold**,": the first
        // run has a space (the text start) before it and 'b' after it, so only left holds and it
        // is dropped. The last run has 'd' before it and ',' after it, so only right holds and it
        // is dropped.
        const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        // When both or neither hold, as for "un**frig**ly" where letters stand on both sides, the
        // run becomes a space, giving "un frig ly".
        marked += plain.mid(copied, start - copied) + (left != right ? QString() : QStringLiteral(" "));
        copied = end;
    }
    plain = marked + plain.mid(copied);
    // Any #, > or - left after the line-start rules, mid-line included, becomes a space.
    plain.replace(QRegularExpression(QStringLiteral("[#>-]")), QStringLiteral(" "));
    plain.replace(QRegularExpression(ws + QStringLiteral("+")), QStringLiteral(" "));
    // Trimmed with NotePlainText's own trimming, which uses the same white space set as the class
    // above.
    return NotePlainText::trimmed(plain);
}

// The text as search reads it, written the straightforward way: marks and white space
// become spaces, runs of them one, the ends trimmed; with, for each of its characters,
// where it stands in the text.
QString referenceSearchText(const QString &text, QList<qsizetype> *origins = nullptr)
{
    // The marks ` * _ ~ # > - followed by the JavaScript white space set, U+FEFF included.
    const QRegularExpression space(
        QStringLiteral("[`*_~#>\\-\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
                       "\\x{205F}\\x{3000}\\x{FEFF}]"));
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!space.match(text.mid(i, 1)).hasMatch()) {
            out += text.at(i);
            if (origins)
                origins->append(i);
        } else if (!out.isEmpty() && !out.endsWith(QLatin1Char(' '))) {
            out += QLatin1Char(' ');
            if (origins)
                origins->append(i);
        }
    }
    // At most one trailing space can exist, because runs were already collapsed.
    if (out.endsWith(QLatin1Char(' '))) {
        out.chop(1);
        if (origins)
            origins->removeLast();
    }
    return out;
}

// Search as first written: every active note, matched in memory; the title as typed, the
// content as search reads it, the snippet cut from the plain text around the match.
QList<NoteSearchResult> referenceSearch(const QString &query)
{
    // The title is matched with this trimmed, lowered query as typed, marks included; only the
    // content side reads it as search text.
    const QString q = NotePlainText::toLower(NotePlainText::trimmed(query));
    const QString contentQuery = referenceSearchText(q);
    QList<NoteSearchResult> results;
    // A blank query returns nothing before any note is read.
    if (q.isEmpty())
        return results;
    // Results keep the order getAllActiveNotes returns; tests compare the service's list with this
    // one element by element, so order matters.
    for (const auto &note : NoteDao::getAllActiveNotes()) {
        const bool titleHit = NotePlainText::toLower(note.title).contains(q);
        const QString plain = NotePlainText::fromMarkdown(note.content);
        const QString lowered = NotePlainText::toLower(plain);
        QList<qsizetype> origins;
        // A query made only of marks has an empty search form and never matches content, only
        // titles.
        const qsizetype position =
            contentQuery.isEmpty() ? -1 : referenceSearchText(lowered, &origins).indexOf(contentQuery);
        if (!titleHit && position < 0)
            continue;
        // Equality with the service's results requires the service to clear content the same way.
        NoteRecord shown = note;
        shown.content.clear(); // a hit comes without its content
        QString snippet = note.title;
        if (position >= 0) {
            // origins index the lowered text, but the cut is applied to plain. Where lowering
            // lengthens the text, as "İ" does, the cut sits one unit later per such character.
            const qsizetype start = origins.at(position);
            // End is one past the text index of the last matched character, so marks inside the
            // match are covered but a trailing run after it is not.
            const qsizetype end = origins.at(position + contentQuery.size() - 1) + 1;
            snippet = NotePlainText::snippetAroundMatch(plain, start, end - start);
        }
        results.append({shown, snippet, titleHit});
    }
    return results;
}

} // namespace

class TestNoteService : public QObject
{
    Q_OBJECT

private:
    // Opened fresh in init and released in cleanup after the clock.
    std::unique_ptr<test::TempDatabase> m_db;
    // Holds the clock function reading m_now for as long as it lives; reset in cleanup before the
    // database.
    std::unique_ptr<ScopedClock> m_clock;
    // Time returned by the clock; a setNow call affects only writes made after it.
    qint64 m_now = t0;

    void setNow(qint64 time) { m_now = time; }

private slots:
    void init()
    {
        m_db = std::make_unique<test::TempDatabase>();
        m_now = t0;
        // Captures this, so the clock must be destroyed before the test object, which cleanup
        // does.
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
    }

    void cleanup()
    {
        m_clock.reset();
        m_db.reset();
    }

    // --- Plain text -----------------------------------------------------------

    void plainText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("image-dropped") << QStringLiteral("a![cat photo](img/cat.png)b") << QStringLiteral("a b");
        QTest::newRow("image-empty-description") << QStringLiteral("x ![](a.png) y") << QStringLiteral("x y");
        QTest::newRow("link-keeps-text") << QStringLiteral("see [the docs](https://example.com/x) now")
                                         << QStringLiteral("see the docs now");
        QTest::newRow("link-joins-neighbours") << QStringLiteral("x[ab](u)y") << QStringLiteral("xaby");
        // The target pattern needs at least one character inside the parentheses, so nothing is
        // replaced.
        QTest::newRow("link-without-target-stays") << QStringLiteral("[a]()") << QStringLiteral("[a]()");
        // "#######" is not a heading; its hashes become spaces and collapse away, leaving "Seven".
        QTest::newRow("headings") << QStringLiteral("# One\n###### Six\n####### Seven")
                                  << QStringLiteral("One Six Seven");
        // Without a space this is no heading, but the hash still turns into a space and is trimmed
        // off.
        QTest::newRow("heading-needs-space") << QStringLiteral("#tag") << QStringLiteral("tag");
        QTest::newRow("bullets") << QStringLiteral("- a\n* b\n  + c") << QStringLiteral("a b c");
        // "3.x" has no white space after the dot, so it stays.
        QTest::newRow("numbered") << QStringLiteral("1. one\n  12. twelve\n3.x") << QStringLiteral("one twelve 3.x");
        QTest::newRow("quote") << QStringLiteral("> said\n>no space") << QStringLiteral("said no space");
        QTest::newRow("marks-become-spaces")
            << QStringLiteral("**bold** _it_ ~~del~~ `code` a-b") << QStringLiteral("bold it del code a b");
        QTest::newRow("marks-mid-line-kept-as-spaces") << QStringLiteral("a # b > c") << QStringLiteral("a b c");
        QTest::newRow("whitespace-collapsed") << QStringLiteral("  a \t\n\n b  ") << QStringLiteral("a b");
        QTest::newRow("ideographic-and-no-break-space")
            << QStringLiteral("甲\u3000\u3000乙\u00A0丙\uFEFF丁") << QStringLiteral("甲 乙 丙 丁");
        QTest::newRow("ideographic-space-before-heading") << QStringLiteral("\u3000# 标题") << QStringLiteral("标题");
        QTest::newRow("line-start-after-cr") << QStringLiteral("a\r# b") << QStringLiteral("a b");
        QTest::newRow("line-start-after-line-separator")
            << QStringLiteral("a\u2028- b\u2029> c") << QStringLiteral("a b c");
        // NEL is not a line break to the line-start rule, so the dash is no bullet and becomes a
        // space next to it.
        QTest::newRow("next-line-is-not-a-line-start") << QStringLiteral("a\u0085- b") << QStringLiteral("a\u0085 b");
        // Only ASCII digits form a numbered item.
        QTest::newRow("full-width-digits-are-not-a-list") << QStringLiteral("１. 项") << QStringLiteral("１. 项");
        QTest::newRow("full-width-space-ends-a-mark") << QStringLiteral("#\u3000标题") << QStringLiteral("标题");
        QTest::newRow("chinese-text") << QStringLiteral("## 周末计划\n- 去公园跑步")
                                      << QStringLiteral("周末计划 去公园跑步");
        QTest::newRow("task-boxes") << QStringLiteral("- [x] 买菜\n- [ ] 洗衣\n* [X] done\n1. [ ] 第一")
                                    << QStringLiteral("买菜 洗衣 done 第一");
        QTest::newRow("empty-task-boxes")
            << QStringLiteral("- [ ] 买菜\n- [ ] \n> - [x] \n- [ ] ") << QStringLiteral("买菜");
        QTest::newRow("task-box-needs-a-list-item") << QStringLiteral("[x] 买菜") << QStringLiteral("[x] 买菜");
        // The list mark goes, but without white space after it the box stays as text.
        QTest::newRow("task-box-needs-space-after") << QStringLiteral("- [x]买菜") << QStringLiteral("[x]买菜");
        QTest::newRow("table") << QStringLiteral("| 项目 | 状态 |\n| --- | :---: |\n| 预算 | 完成 |\n\n后记")
                               << QStringLiteral("项目 状态 预算 完成 后记");
        QTest::newRow("table-without-outer-pipes")
            << QStringLiteral("a | b\n--- | ---\nc | d\nnot a row") << QStringLiteral("a b c d not a row");
        // An escaped pipe stays as a character inside a cell.
        QTest::newRow("table-escaped-pipe")
            << QStringLiteral("| 式子 |\n|---|\n| a \\| b |") << QStringLiteral("式子 a | b");
        QTest::newRow("table-with-task-and-link")
            << QStringLiteral("- [x] 完成\n\n| [文档](https://example.com/a) | **粗** |\n| - | - |")
            << QStringLiteral("完成 文档 粗");
        QTest::newRow("pipe-outside-a-table-stays") << QStringLiteral("a | b\nc") << QStringLiteral("a | b c");
        QTest::newRow("hyphen-row-without-pipes-is-no-table")
            << QStringLiteral("标题\n---\n正文") << QStringLiteral("标题 正文");
        // Markdown that used to show through in snippets.
        QTest::newRow("escapes-read-as-their-characters")
            << QStringLiteral("5\\*3 = 15\\! a\\_b \\# no \\\\ end") << QStringLiteral("5*3 = 15! a_b # no \\ end");
        QTest::newRow("escaped-brackets-are-no-link")
            << QStringLiteral("\\[a\\](u) and [x\\]y](v)") << QStringLiteral("[a](u) and x]y");
        QTest::newRow("character-references")
            << QStringLiteral("a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;&nbsp;f &#9;g&#32;h &#x9;i")
            << QStringLiteral("a & b <c> \"d\" 'e' f g h i");
        QTest::newRow("other-references-stay")
            << QStringLiteral("&#20013; &copy; &amp x") << QStringLiteral("&#20013; &copy; &amp x");
        QTest::newRow("emphasis-next-to-punctuation")
            << QStringLiteral("x **bold**, *ital*. (`code`) **重要**，~~旧~~！")
            << QStringLiteral("x bold, ital. (code) 重要，旧！");
        QTest::newRow("emphasis-inside-a-word")
            << QStringLiteral("un**frig**ly 5*3 a_b") << QStringLiteral("un frig ly 5 3 a b");
        QTest::newRow("image-with-parentheses-in-its-address")
            << QStringLiteral("a ![image](<p (1).png>) b [link](<u (2)>) c") << QStringLiteral("a b link c");
        QTest::newRow("nested-list-in-a-quotation")
            << QStringLiteral("> 1. first\n>    - [ ] nested\n> > - deeper") << QStringLiteral("first nested deeper");
        QTest::newRow("tab-typed-in-a-list-item") << QStringLiteral("- &#9;nested end") << QStringLiteral("nested end");
        QTest::newRow("blank-lines-before-marks")
            << QStringLiteral("\n\n \n\t\n# a\n\n\n\n- b\n   \n\u3000\n> c\n\n\n1. d") << QStringLiteral("a b c d");
    }

    void plainText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        // Built from the raw characters so it shares no data with markdown. An in-place write into
        // markdown's buffer would then show up as a difference instead of changing both strings.
        const QString kept(markdown.constData(), markdown.size()); // not shared with markdown
        QCOMPARE(NotePlainText::fromMarkdown(markdown), plain);
        // The reduction works in its own copy: the caller's text stays as it was.
        QCOMPARE(markdown, kept);
    }

    // What a search shows of a hit reads as text, through the index as the screen gets it.
    void snippetsReadAsText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("snippet");
        QTest::newRow("tab typed in a list item")
            << QStringLiteral("- a\n- &#9;nested end") << QStringLiteral("nested") << QStringLiteral("a nested end");
        QTest::newRow("escapes") << QStringLiteral("价格 5\\*3 元\\! \\[注\\]") << QStringLiteral("5*3")
                                 << QStringLiteral("价格 5*3 元! [注]");
        QTest::newRow("references") << QStringLiteral("Tom &amp; Jerry&#32;") << QStringLiteral("jerry")
                                    << QStringLiteral("Tom & Jerry");
        QTest::newRow("emphasis") << QStringLiteral("x **bold**, *ital*.") << QStringLiteral("ital")
                                  << QStringLiteral("x bold, ital.");
        QTest::newRow("image and link with parentheses") << QStringLiteral("see ![image](<p (1).png>) [doc](<u (2)>)!")
                                                         << QStringLiteral("doc") << QStringLiteral("see doc!");
        QTest::newRow("nested list in a quotation")
            << QStringLiteral("> 1. one\n>    - [x] two") << QStringLiteral("two") << QStringLiteral("one two");
    }
    void snippetsReadAsText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, query);
        QFETCH(QString, snippet);
        // The title "片段" contains none of the queries, so each snippet has to come from the
        // content.
        const auto note = NoteDao::createNote(QStringLiteral("片段"), std::nullopt);
        NoteDao::updateNote(note.id, markdown);
        // Through the index, as the database normally has it.
        const QList<NoteSearchResult> results = NoteService().searchNotes(query);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().snippet, snippet);
        // The scan without the index answers the same.
        QCOMPARE(referenceSearch(query).first().snippet, snippet);
    }

    // A query is read as the plain text is: the marks ` * _ ~ # > - and white space runs
    // are one space in both, whether the plain text turned a mark into a space or kept
    // it as a character (escaped, or from a character reference). Titles match the
    // query as typed; snippets are cut from the plain text as it is. Through the index
    // and through the scan without it alike.
    void searchReadsTheQueryAsTheText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("snippet");
        const QString title = QStringLiteral("笔记");
        // Hyphens read as spaces on both sides, so "2026-03-01" matches the plain "2026 03 01",
        // and the snippet shows that plain text.
        QTest::newRow("date") << title << QStringLiteral("付款日 2026-03-01 记得") << QStringLiteral("2026-03-01")
                              << true << QStringLiteral("付款日 2026 03 01 记得");
        QTest::newRow("hyphenated word") << title << QStringLiteral("send an e-mail today") << QStringLiteral("E-mail")
                                         << true << QStringLiteral("send an e mail today");
        QTest::newRow("underscore in code")
            << title << QStringLiteral("call `rate_calc()` first") << QStringLiteral("rate_calc()") << true
            << QStringLiteral("call rate calc() first");
        QTest::newRow("underscore escaped, as the editor writes it")
            << title << QStringLiteral("call rate\\_calc() first") << QStringLiteral("rate_calc()") << true
            << QStringLiteral("call rate_calc() first");
        // The plain text drops the hash after C and the query reads "c#" as "c", so they meet.
        QTest::newRow("hash after a letter")
            << title << QStringLiteral("学习 C# 语言") << QStringLiteral("c#") << true << QStringLiteral("学习 C 语言");
        QTest::newRow("star in code") << title << QStringLiteral("`a*b` 的值") << QStringLiteral("a*b") << true
                                      << QStringLiteral("a b 的值");
        QTest::newRow("star escaped") << title << QStringLiteral("价格 5\\*3 元") << QStringLiteral("5*3") << true
                                      << QStringLiteral("价格 5*3 元");
        // The escape keeps '<'; the '>' after "tag" stands mid-line and becomes a space in the
        // plain text.
        QTest::newRow("angle brackets") << title << QStringLiteral("用 \\<tag> 包起来") << QStringLiteral("<tag>")
                                        << true << QStringLiteral("用 <tag 包起来");
        // Decoded from a reference, '>' stays in the plain text, yet search still reads it as a
        // space in both the text and the query.
        QTest::newRow("greater-than from a reference")
            << title << QStringLiteral("a &gt; b") << QStringLiteral("a > b") << true << QStringLiteral("a > b");
        QTest::newRow("quote mark inside a line")
            << title << QStringLiteral("x > y") << QStringLiteral("x > y") << true << QStringLiteral("x y");
        QTest::newRow("white space run in the query")
            << title << QStringLiteral("甲 乙") << QStringLiteral("甲 \u3000 乙") << true << QStringLiteral("甲 乙");
        QTest::newRow("marks around a word in the query")
            << title << QStringLiteral("**重点**内容") << QStringLiteral("**重点**") << true
            << QStringLiteral("重点 内容");
        QTest::newRow("escaped marks in a row")
            << title << QStringLiteral("a \\- \\* b") << QStringLiteral("a b") << true << QStringLiteral("a - * b");
        // Thirty escaped hashes stay as characters, so 目标 stands at index 31 of the plain text.
        // Search reads the hashes as space, and origins maps the hit back to 31. The cut starts 24
        // earlier, at 7, leaving 23 hashes after the "...".
        QTest::newRow("hit after many kept marks")
            << title
            << QString(30, QLatin1Char('#')).replace(QLatin1String("#"), QLatin1String("\\#")) + QStringLiteral(" 目标")
            << QStringLiteral("目标") << true
            << QStringLiteral("...") + QString(23, QLatin1Char('#')) + QStringLiteral(" 目标");
        // Reading marks as spaces does not loosen the words: a different date is not found.
        QTest::newRow("text still needs its words")
            << title << QStringLiteral("2026-03-02") << QStringLiteral("2026-03-01") << false << QString();
        // A query of marks alone: titles as before, never every note's content.
        QTest::newRow("hash alone finds a title") << QStringLiteral("C# 笔记") << QStringLiteral("nothing")
                                                  << QStringLiteral("#") << true << QStringLiteral("C# 笔记");
        // The escaped hash stays in the plain text, but the query's search form is empty, so
        // content cannot match.
        QTest::newRow("hash alone is not in the text")
            << title << QStringLiteral("a \\# b") << QStringLiteral("#") << false << QString();
        QTest::newRow("hyphens alone find a title") << QStringLiteral("分隔---线") << QStringLiteral("---")
                                                    << QStringLiteral("---") << true << QStringLiteral("分隔---线");
        QTest::newRow("hyphens alone are not in the text")
            << title << QStringLiteral("a\n\n---\n\nb \\- c") << QStringLiteral("---") << false << QString();
        // Titles match the query as typed.
        QTest::newRow("title with the marks") << QStringLiteral("rate_calc()") << QString()
                                              << QStringLiteral("rate_calc()") << true << QStringLiteral("rate_calc()");
        // The title is compared with the query as typed, so the underscore must appear in the
        // title itself.
        QTest::newRow("title without the marks")
            << QStringLiteral("rate calc()") << QString() << QStringLiteral("rate_calc()") << false << QString();
        QTest::newRow("title without the hash")
            << QStringLiteral("C") << QString() << QStringLiteral("c#") << false << QString();
    }
    void searchReadsTheQueryAsTheText()
    {
        QFETCH(QString, title);
        QFETCH(QString, markdown);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QFETCH(QString, snippet);
        noteWith(title, markdown);
        NoteService service;
        // Checks the count, the snippet, and the whole result list against referenceSearch.
        auto check = [&] {
            const QList<NoteSearchResult> results = service.searchNotes(query);
            QCOMPARE(results.size(), found ? 1 : 0);
            if (found)
                QCOMPARE(results.first().snippet, snippet);
            QCOMPARE(results, referenceSearch(query));
        };
        check();
        // A failed QCOMPARE inside the lambda only returns from the lambda, so the slot has to
        // stop here itself.
        if (QTest::currentTestFailed())
            return;
        // Without the full-text index the scan finds the same.
        auto &db = DatabaseHelper::database();
        // Dropping the three triggers and then the index table forces the service onto its scan
        // without the index.
        for (const char *name : {"note_fts_insert", "note_fts_delete", "note_fts_update"})
            db.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
        db.execute(QStringLiteral("DROP TABLE note_fts"));
        check();
    }

    void searchTextIsWhatTheTokensRead()
    {
        // The query's reading and the plain text's share their rule: every mark the plain
        // text turns into a space reads as one in search, and search collapses the rest.
        for (const char16_t c : {u'`', u'*', u'_', u'~', u'#', u'>', u'-', u' ', u'\t', char16_t(0x3000)})
            QVERIFY(NotePlainText::readsAsSpace(c));
        // Characters the plain text keeps, such as '<', '+', '.' and '|', must not read as a
        // space.
        for (const char16_t c : {u'a', u'<', u'+', u'.', u'|', u'中'})
            QVERIFY(!NotePlainText::readsAsSpace(c));
        // Fixed seed, so any failure repeats exactly.
        QRandomGenerator random(20260301);
        // Includes U+0130, whose lower case is two code units, together with marks and white space
        // that collapse.
        const QString alphabet = QStringLiteral("ab中#-_* >`~\u3000\u0130");
        for (int round = 0; round < 5000; ++round) {
            QString text;
            // Each text holds 0 to 15 characters.
            for (int i = int(random.bounded(16)); i > 0; --i)
                text += alphabet.at(random.bounded(int(alphabet.size())));
            QList<qsizetype> origins;
            const QString expected = referenceSearchText(text, &origins);
            QCOMPARE(NotePlainText::searchText(text), expected);
            // isSearchText is true exactly when the text already equals its search form.
            QCOMPARE(NotePlainText::isSearchText(text), expected == text);
            // Stretches that end in a character, as a trimmed query does.
            for (qsizetype at = 0; at < expected.size(); ++at) {
                for (qsizetype length = 1; at + length <= expected.size(); ++length) {
                    // Stretches ending in a space are skipped, because a trimmed query never ends
                    // in one.
                    if (expected.at(at + length - 1) == QLatin1Char(' '))
                        continue;
                    // textSpan maps a stretch of the search form back to the original text; start
                    // and start + span must match the origins of its first and last characters.
                    const auto [start, span] = NotePlainText::textSpan(text, at, length);
                    QCOMPARE(start, origins.at(at));
                    QCOMPARE(start + span, origins.at(at + length - 1) + 1);
                }
            }
        }
    }

    void plainTextAgreesWithTheExpressions()
    {
        // Random texts over the characters that matter to the patterns.
        const QStringList pieces{"!",      "[",      "]",       "(",   ")",      "#",      "##",  "-",      "*",
                                 "+",      ".",      ">",       "1",   "23",     "a",      "B",   "中",     " ",
                                 "  ",     "\n",     "\r",      "\t",  "`",      "_",      "~",   "\u3000", "\u00A0",
                                 "\u2028", "\uFEFF", "\u0085",  "１",  "](",     "![",     "1. ", "# ",     "- ",
                                 "> ",     "######", "#######", "12.", "[x](y)", "![i](j)"};
        QRandomGenerator random(20240417);
        // 20000 texts of up to 23 pieces each. The pieces hold no backslash, ampersand or pipe, so
        // escapes, references and tables, which referencePlainText does not handle, are checked
        // only by the fixed plainText rows.
        for (int round = 0; round < 20000; ++round) {
            QString text;
            const int count = int(random.bounded(24));
            for (int i = 0; i < count; ++i)
                text += pieces.at(random.bounded(int(pieces.size())));
            const QString expected = referencePlainText(text);
            // On a difference the message quotes the input and both outputs.
            if (NotePlainText::fromMarkdown(text) != expected)
                QFAIL(qPrintable(QStringLiteral("differs for \"%1\": \"%2\" instead of \"%3\"")
                                     .arg(text, NotePlainText::fromMarkdown(text), expected)));
        }
    }

    void narrowingCharactersAreSafe()
    {
        // Every character that lower-cases into (or contains) a narrowing character
        // must be one of its spellings, or a note could be passed over.
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            // A lone surrogate is no character and is skipped.
            if (QChar::isSurrogate(cp))
                continue;
            const QString original = QString::fromUcs4(&cp, 1);
            const QString lowered = NotePlainText::toLower(original);
            for (const QChar u : lowered) {
                const QStringList spellings = NotePlainText::spellingsOf(u.unicode());
                // Characters with no spellings are not narrowing characters and pass.
                if (!spellings.isEmpty() && !spellings.contains(original))
                    QFAIL(qPrintable(QStringLiteral("U+%1 lowers into U+%2")
                                         .arg(quint32(cp), 4, 16, QLatin1Char('0'))
                                         .arg(u.unicode(), 4, 16, QLatin1Char('0'))));
            }
        }
        // Each listed character comes with its spellings, "o" with "O"; the space and "k" add no
        // entry.
        QCOMPARE(NotePlainText::necessaryCharacters(QStringLiteral("爬山 ok!")),
                 (QList<QStringList>{{"爬"}, {"山"}, {"o", "O"}, {"!"}}));
        // A text made only of characters that add no entry gives an empty list.
        QVERIFY(NotePlainText::necessaryCharacters(QStringLiteral("ik οδος \u3000")).isEmpty());
        QVERIFY(NotePlainText::isNarrowedByWholeText(QStringLiteral("基金收益")));
        QVERIFY(NotePlainText::isNarrowedByWholeText(QStringLiteral("budget2024")));
        // Punctuation may stand escaped in the markdown ("2024\\.") or meet a word where
        // a dropped mark stood between them.
        QVERIFY(!NotePlainText::isNarrowedByWholeText(QStringLiteral("budget2024.")));
        QVERIFY(!NotePlainText::isNarrowedByWholeText(QStringLiteral("好。坏")));
        QVERIFY(!NotePlainText::isNarrowedByWholeText(QStringLiteral("基金 收益")));
        QVERIFY(!NotePlainText::isNarrowedByWholeText(QStringLiteral("kelvin")));
        // An empty text is never narrowed.
        QVERIFY(!NotePlainText::isNarrowedByWholeText(QString()));
    }

    void narrowedSearchFindsWhatTheFullScanFinds()
    {
        const QStringList contents{
            QStringLiteral("x[ab](u)y and more"),
            QStringLiteral("a\n\n  b # c"),
            QStringLiteral("KELVIN \u212A and İstanbul"),
            QStringLiteral("## 周末计划\n- 去公园**爬**山"),
            QStringLiteral("> Quote: Budget 2024.\n1. first"),
            QStringLiteral("![爬山](p.png) photo only"),
            QStringLiteral("ΟΔΟΣ Σ mixed"),
            QStringLiteral("ＡＢＣ full width １２３"),
            QStringLiteral("300\u212A"),
            QStringLiteral("\u0130"),
            QStringLiteral("100%_done a\\b 50%"),
            QStringLiteral("see [基金](u)收益 now"),
            QStringLiteral("line\n# 基金\n- 收益"),
            QStringLiteral("- [x] 预算\n| 项目 | 状态 |\n| --- | --- |\n| a \\| b | 完成 |"),
            QStringLiteral("emoji \U0001F600 and \"quoted\" text"),
            QStringLiteral("的的的 一 的"),
            QString(),
        };
        const QStringList titles{QStringLiteral("Budget"), QStringLiteral("爬山记"), QStringLiteral("misc"),
                                 QStringLiteral("ΣΟΦΙΑ")};
        // Titles cycle through four, and the updated_at values t0 + i are all different, so result
        // order is fixed.
        for (int i = 0; i < contents.size(); ++i) {
            const auto note = NoteDao::createNote(titles.at(i % titles.size()), std::nullopt);
            NoteDao::updateNote(note.id, contents.at(i));
            setNoteUpdatedAt(note.id, t0 + i);
        }
        NoteService service;
        const QStringList queries{
            "xab",  "a b",        "b c",         "k",     "kelvin",    "i̇stanbul", "stanbul",  "爬山", "爬",
            "周末", "budget",     "BUDGET 2024", "2024.", "quote:",    "photo",    "οδος",     "σ",    "ａｂｃ",
            "１２", "first",      "misc",        "#",     "- ",        "ab",       "u",        "(",    "ΣΟΦΙΑ",
            "的",   "的的",       "一 的",       "预算",  "项目 状态", "a | b",    "|",        "[x]",  "\U0001F600",
            "\"",   "\"quoted\"", "d\" t",       "*",     "NEAR",      "a OR b",   "基金收益", "x"};
        for (const QString &query : queries)
            QCOMPARE(service.searchNotes(query), referenceSearch(query));

        // Without the full-text index (a SQLite without FTS5) the scan finds the same.
        auto &db = DatabaseHelper::database();
        for (const char *name : {"note_fts_insert", "note_fts_delete", "note_fts_update"})
            db.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
        db.execute(QStringLiteral("DROP TABLE note_fts"));
        // With the table gone, the DAO reports that no index exists rather than returning an empty
        // list.
        QVERIFY(!NoteDao::getActiveNotesMatching(QStringLiteral("x")).has_value());
        // The same queries must answer the same through the scan as through the index.
        for (const QString &query : queries)
            QCOMPARE(service.searchNotes(query), referenceSearch(query));
    }

    void generatedCollectionAnswersAsTheFullScan()
    {
        // Notes built from the markdown the editor writes, common words in most of them,
        // times that often tie, a few deleted: every search answers what the full scan of
        // every note answers, in its order, snippet by snippet.
        const QStringList pieces{
            QStringLiteral("今天"),         QStringLiteral("的"),        QStringLiteral("爬山"),
            QStringLiteral("Budget"),       QStringLiteral("**重点**"),  QStringLiteral("[会议](https://x.cn/a)"),
            QStringLiteral("![图](p.png)"), QStringLiteral("\n# 标题 "), QStringLiteral("\n- [x] 完成 "),
            QStringLiteral("\n1. 第一 "),   QStringLiteral("\n> 引用 "), QStringLiteral("\n| 项目 | 状态 |"),
            QStringLiteral("\U0001F600"),   QStringLiteral("İstanbul "), QStringLiteral("ΟΔΟΣ "),
            QStringLiteral("`code` "),      QStringLiteral("~~旧~~ "),   QStringLiteral(" "),
            QStringLiteral("meeting "),     QStringLiteral("很开心，"),  QStringLiteral("\u3000")};
        QRandomGenerator random(20240601);
        for (int i = 0; i < 300; ++i) {
            QString content;
            // 0 to 59 pieces per note.
            const int count = random.bounded(0, 60);
            for (int k = 0; k < count; ++k)
                content += pieces.at(random.bounded(int(pieces.size())));
            const QString title =
                random.bounded(4) == 0 ? QStringLiteral("今天的Budget %1").arg(i) : QStringLiteral("记录 %1").arg(i);
            const auto note = NoteDao::createNote(title, std::nullopt);
            NoteDao::updateNote(note.id, content);
            // Only 40 distinct times for 300 notes, so ties are frequent and both paths must break
            // them the same way.
            setNoteUpdatedAt(note.id, t0 + random.bounded(40));
            // About one note in twenty is marked deleted by writing the fields directly.
            if (random.bounded(20) == 0)
                NoteDao::updateNoteFields(
                    note.id, {{QStringLiteral("is_deleted"), qint64(1)}, {QStringLiteral("deleted_at"), t0}});
        }
        NoteService service;
        for (const QString &query :
             {QStringLiteral("今天"), QStringLiteral("的"), QStringLiteral("BUDGET"), QStringLiteral("天的"),
              QStringLiteral("重点 "), QStringLiteral("会议今天"), QStringLiteral("i̇stanbul"), QStringLiteral("οδος"),
              QStringLiteral("\U0001F600"), QStringLiteral("记录 1"), QStringLiteral("项目 状态"),
              QStringLiteral("完成"), QStringLiteral("p.png"), QStringLiteral("zzqx")}) {
            QCOMPARE(service.searchNotes(query), referenceSearch(query));
        }
    }

    void narrowingReadsOfTheDatabase()
    {
        // Titles in result order, for readable comparisons.
        auto titlesOf = [](const QList<NoteRecord> &notes) {
            QStringList titles;
            for (const auto &note : notes)
                titles.append(note.title);
            return titles;
        };
        const QStringList contents{QStringLiteral("50% off"),     QStringLiteral("50x off"),
                                   QStringLiteral("Hello World"), QStringLiteral("[链接](u)基金"),
                                   QStringLiteral("基 金"),       QStringLiteral("[x](u) 金 基"),
                                   QStringLiteral("a_b"),         QStringLiteral("基金 gone")};
        for (int i = 0; i < contents.size(); ++i) {
            const auto note = noteWith(QStringLiteral("n%1").arg(i), contents.at(i));
            // The times fall as i grows, so n0 is newest; the lists below come out in that order.
            setNoteUpdatedAt(note.id, t0 + 100 - i);
            // The last note is deleted and must appear in no result.
            if (i == contents.size() - 1)
                NoteDao::deleteNote(note.id);
        }
        // "%" and "_" are matched as themselves, not as patterns for any character.
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingText(QStringLiteral("50%"))), QStringList{"n0"});
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingText(QStringLiteral("_"))), QStringList{"n6"});
        // Matching ignores case.
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingText(QStringLiteral("hello WORLD"))), QStringList{"n2"});
        // Only n3's plain text holds "基金", once its link reads "链接"; n4 and n5 have the characters
        // apart, and n7 is deleted.
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingText(QStringLiteral("基金"))), QStringList{"n3"});
        // With the extra arguments, n5 is returned as well: its content holds "](" and both
        // characters, though not the word.
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingText(QStringLiteral("基金"), QStringLiteral("]("),
                                                                {{"基"}, {"金"}})),
                 (QStringList{"n3", "n5"}));
        // Each inner list gives alternatives, and a note must contain one of every list.
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingEach({{"基"}, {"金"}})), (QStringList{"n3", "n4", "n5"}));
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingEach({{"w", "W"}})), QStringList{"n2"});
        // An empty list of conditions returns every active note, here all but the deleted one.
        QCOMPARE(NoteDao::getActiveNotesContainingEach({}).size(), contents.size() - 1);
        // A title holding every character counts as much as a content that does.
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingEach({{"n"}, {"7"}})), QStringList{});
        QCOMPARE(titlesOf(NoteDao::getActiveNotesContainingEach({{"n"}, {"6"}})), QStringList{"n6"});
    }

    void lowerCasing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lower");

        QTest::newRow("ascii") << QStringLiteral("HeLLo") << QStringLiteral("hello");
        QTest::newRow("chinese-unchanged") << QStringLiteral("周末") << QStringLiteral("周末");
        // One capital becomes two code units, so lowered text can be longer than the original.
        QTest::newRow("dotted-capital-i-grows") << QStringLiteral("İ") << QStringLiteral("i\u0307");
        QTest::newRow("final-sigma") << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδος");
        QTest::newRow("sigma-inside-word") << QStringLiteral("ΣΟΣΟ") << QStringLiteral("σοσο");
        QTest::newRow("sigma-before-space") << QStringLiteral("ΟΔΟΣ ΚΑΙ") << QStringLiteral("οδος και");
        QTest::newRow("lone-sigma") << QStringLiteral("Σ") << QStringLiteral("σ");
        QTest::newRow("sigma-before-apostrophe-and-letter") << QStringLiteral("ΑΣ'Α") << QStringLiteral("ασ'α");
        QTest::newRow("full-width-letters") << QStringLiteral("ＡＢ") << QStringLiteral("ａｂ");
    }

    void lowerCasing()
    {
        QFETCH(QString, text);
        QFETCH(QString, lower);
        QCOMPARE(NotePlainText::toLower(text), lower);
    }

    // Every character of the basic plane between an ASCII capital and a Chinese one
    // (so that both ways of lowering meet each), lowered as Qt lowers it; the capital
    // sigma has its own rows above.
    void lowerCasingAgreesWithQtCharacterByCharacter()
    {
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (c == 0x03A3 || QChar::isSurrogate(c))
                continue;
            // The ASCII capital and the Chinese character make each character meet both kinds of
            // neighbour within one string.
            const QString text = QStringLiteral("A") + QChar(char16_t(c)) + QStringLiteral("中");
            if (NotePlainText::toLower(text) != text.toLower())
                QFAIL(qPrintable(QStringLiteral("U+%1 lowered differently").arg(quint32(c), 4, 16, QLatin1Char('0'))));
        }
    }

    void trimming()
    {
        QCOMPARE(NotePlainText::trimmed(QStringLiteral("\u3000\u00A0\uFEFF\t a b \n\u2029")), QStringLiteral("a b"));
        // NEL is no white space to JavaScript, so it stays.
        QCOMPARE(NotePlainText::trimmed(QStringLiteral("\u0085a")), QStringLiteral("\u0085a"));
    }

    void snippet_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("queryLength");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("leading");
        QTest::addColumn<bool>("trailing");

        // The window reaches 24 characters before the hit and 48 after its end. For a hit at 10 of
        // length 3 it runs from 0 to 10 + 3 + 48 = 61, with "..." only after.
        QTest::newRow("near-start") << 200 << 10 << 3 << 0 << 61 << false << true;
        QTest::newRow("near-end") << 120 << 100 << 3 << 76 << 120 << true << false;
        // 150 − 24 = 126 and 150 + 2 + 48 = 200, with "..." on both sides.
        QTest::newRow("middle") << 300 << 150 << 2 << 126 << 200 << true << true;
        QTest::newRow("whole-text") << 50 << 20 << 4 << 0 << 50 << false << false;
        // 24 − 24 = 0, so no leading "..." and the window reaches 24 + 1 + 48 = 73.
        QTest::newRow("exactly-24-before") << 100 << 24 << 1 << 0 << 73 << false << true;
        // A position past the end gives an empty cut, and the result is just the leading "...".
        QTest::newRow("hit-beyond-text") << 10 << 40 << 1 << 10 << 10 << true << false;
    }

    void snippet()
    {
        QFETCH(int, length);
        QFETCH(int, position);
        QFETCH(int, queryLength);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, leading);
        QFETCH(bool, trailing);

        // Letters only, so that trimming keeps the cut exact.
        QString plain;
        for (int i = 0; i < length; ++i)
            plain += QChar(u'a' + i % 26);
        const QString expected = (leading ? QStringLiteral("...") : QString()) + plain.mid(from, to - from) +
                                 (trailing ? QStringLiteral("...") : QString());
        QCOMPARE(NotePlainText::snippetAroundMatch(plain, position, queryLength), expected);
    }

    void snippetTrimsCutEdges()
    {
        // The cut begins at the space at index 1 and ends in "ddd "; both ends are trimmed.
        const QString plain = QStringLiteral("x") + QStringLiteral(" ").repeated(24) + QStringLiteral("hit");
        QCOMPARE(NotePlainText::snippetAroundMatch(plain, 25, 3), QStringLiteral("...hit"));
        // An empty text gives an empty snippet, without "...".
        QCOMPARE(NotePlainText::snippetAroundMatch(QString(), 0, 1), QString());
    }

    // --- Search ---------------------------------------------------------------

    void blankQueryReadsNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   \t\n");
        QTest::newRow("ideographic-and-no-break-spaces") << QStringLiteral("\u3000\u00A0\uFEFF");
    }

    void blankQueryReadsNothing()
    {
        QFETCH(QString, query);
        // The database is closed first so that any opening by the search would show.
        DatabaseHelper::close();
        const int openings = DatabaseHelper::openingCount();
        NoteService service;
        // A blank query must answer without opening the database.
        QVERIFY(service.searchNotes(query).isEmpty());
        QVERIFY(!DatabaseHelper::isOpen());
        QCOMPARE(DatabaseHelper::openingCount(), openings);
    }

    void searchMatchesTitleAndContentIgnoringCase()
    {
        const auto titleOnly = noteWith(QStringLiteral("weekly budget"), QStringLiteral("nothing here"));
        const auto contentOnly =
            noteWith(QStringLiteral("Misc"), QStringLiteral("Remember the Budget review on Friday"));
        const auto neither = noteWith(QStringLiteral("Other"), QStringLiteral("no match"));
        setNoteUpdatedAt(titleOnly.id, t0 + 2);
        setNoteUpdatedAt(contentOnly.id, t0 + 1);
        setNoteUpdatedAt(neither.id, t0 + 3);

        NoteService service;
        // White space and case around the query are ignored.
        const auto results = service.searchNotes(QStringLiteral("  BUDGET "));
        QCOMPARE(results.size(), 2);
        // Most recently updated first.
        QCOMPARE(results.at(0).note.id, titleOnly.id);
        QVERIFY(results.at(0).matchedTitle);
        // A title-only hit shows the title as its snippet.
        QCOMPARE(results.at(0).snippet, QStringLiteral("weekly budget"));
        QCOMPARE(results.at(1).note.id, contentOnly.id);
        QVERIFY(!results.at(1).matchedTitle);
        // A short content is shown whole, without "...".
        QCOMPARE(results.at(1).snippet, QStringLiteral("Remember the Budget review on Friday"));
    }

    void titleAndContentHitGivesContentSnippet()
    {
        // The plain text is "Intro", a space, 40 x, a space, then "travel plans".
        QString content = QStringLiteral("Intro ") + QStringLiteral("x").repeated(40) + QStringLiteral(" travel plans");
        noteWith(QStringLiteral("Travel"), content);
        NoteService service;
        const auto results = service.searchNotes(QStringLiteral("travel"));
        QCOMPARE(results.size(), 1);
        QVERIFY(results.first().matchedTitle);
        // The hit is at 47 in the plain text: the snippet starts at 23.
        const QString plain = NotePlainText::fromMarkdown(content);
        QCOMPARE(plain.indexOf(QStringLiteral("travel")), 47);
        // The window's end, 47 + 6 + 48 = 101, lies past the text's end, so only a leading "..."
        // appears.
        QCOMPARE(results.first().snippet, QStringLiteral("...") + plain.mid(23));
    }

    void searchLooksAtLinkTextOnly()
    {
        // Link text is searchable, but the target is not.
        noteWith(QStringLiteral("a"), QStringLiteral("see [manual page](https://docs.example/guide)"));
        // An image's description and address are both dropped from the plain text.
        noteWith(QStringLiteral("b"), QStringLiteral("![guide picture](pic.png) and text"));
        NoteService service;
        QCOMPARE(service.searchNotes(QStringLiteral("manual")).size(), 1);
        QVERIFY(service.searchNotes(QStringLiteral("guide")).isEmpty());
        QVERIFY(service.searchNotes(QStringLiteral("docs.example")).isEmpty());
        QVERIFY(service.searchNotes(QStringLiteral("pic.png")).isEmpty());
    }

    void searchFindsTwoCharacterChinese()
    {
        const auto note = noteWith(QStringLiteral("日记"), QStringLiteral("# 今天\n- 和朋友去**爬山**，很开心"));
        noteWith(QStringLiteral("购物"), QStringLiteral("买牛奶"));
        NoteService service;
        const auto results = service.searchNotes(QStringLiteral("爬山"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().note.id, note.id);
        QVERIFY(!results.first().matchedTitle);
        // The run before 爬 has letters on both sides and becomes a space. The run after 山 has a
        // letter before it and "，" after it, so it can only close and is dropped.
        QCOMPARE(results.first().snippet, QStringLiteral("今天 和朋友去 爬山，很开心"));
        // The full-width space around a query is trimmed like any other.
        QCOMPARE(service.searchNotes(QStringLiteral("\u3000日记\u3000")).size(), 1);
    }

    // A note of several megabytes goes through buffers of its own on the way into the
    // index; what search answers is the same as for a short one, one character and a
    // single character at the text's very end included.
    void searchAnswersTheSameForAVeryLargeNote()
    {
        QString content = QStringLiteral("开头 [链接](https://example.com) ");
        const QString line = QStringLiteral("今天和朋友去爬山，Some English words.\n");
        // The content grows until its UTF-16 size in bytes reaches 20 MiB.
        while (content.size() * 2 < 20 * 1024 * 1024)
            content += line;
        content += QStringLiteral("Ending 终点Ω");
        const auto note = noteWith(QStringLiteral("大"), content);
        NoteService service;
        const auto end = service.searchNotes(QStringLiteral("终点"));
        QCOMPARE(end.size(), 1);
        QCOMPARE(end.first().note.id, note.id);
        QVERIFY(end.first().snippet.endsWith(QStringLiteral("Ending 终点Ω")));
        // Ω at the text's very end is found through its lower case.
        QCOMPARE(service.searchNotes(QStringLiteral("ω")).size(), 1);
        QCOMPARE(service.searchNotes(QStringLiteral("链接")).first().snippet.left(5), QStringLiteral("开头 链接"));
        // The link's target address stays out of the index.
        QVERIFY(service.searchNotes(QStringLiteral("example")).isEmpty());
        // The stored content comes back unchanged at this size.
        QCOMPARE(NoteDao::getNoteById(note.id)->content, content);
    }

    // The index reads a long text a piece at a time; a piece may begin with U+FEFF
    // (after a character that may be cut after, here 中 just past the first piece),
    // which is a character there like anywhere else. The plain text of a note's
    // content holds none (it is white space there), a title is indexed as written.
    void aPieceOfTheIndexMayStartWithU_FEFF()
    {
        // 70,000 characters put 中 just past the first piece the index reads, so the next piece
        // begins with U+FEFF.
        const QString title = QString(70'000, QLatin1Char('x')) + QStringLiteral("中") + QChar(0xFEFF) +
                              QStringLiteral("甲乙") + QString(40, QLatin1Char('y'));
        // The content is short, so only the title can hold the query.
        noteWith(title, QStringLiteral("正文"));
        const QString query = QStringLiteral("中") + QChar(0xFEFF) + QStringLiteral("甲");
        QCOMPARE(NoteService().searchNotes(query).size(), 1);
        QCOMPARE(NoteService().searchNotes(query), referenceSearch(query));
    }

    void snippetHasNoTaskBoxesOrTablePipes_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("snippet");
        QTest::newRow("ticked-task") << QStringLiteral("- [x] 预算") << QStringLiteral("预算")
                                     << QStringLiteral("预算");
        QTest::newRow("open-task") << QStringLiteral("- [ ] 预算") << QStringLiteral("预算") << QStringLiteral("预算");
        QTest::newRow("table-header") << QStringLiteral("| 项目 | 状态 |\n| --- | --- |") << QStringLiteral("项目")
                                      << QStringLiteral("项目 状态");
        QTest::newRow("emphasis-and-link-target") << QStringLiteral("**项目**见[文档](https://example.com/项目)")
                                                  << QStringLiteral("项目") << QStringLiteral("项目 见文档");
    }

    void snippetHasNoTaskBoxesOrTablePipes()
    {
        QFETCH(QString, content);
        QFETCH(QString, query);
        QFETCH(QString, snippet);
        noteWith(QStringLiteral("n"), content);
        const auto results = NoteService().searchNotes(query);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().snippet, snippet);
        // The box and the pipes are not text: searching for them finds nothing.
        QVERIFY(NoteService().searchNotes(QStringLiteral("[x]")).isEmpty());
        QVERIFY(NoteService().searchNotes(QStringLiteral("|")).isEmpty());
    }

    void searchSkipsDeletedNotes()
    {
        // Empty content, so only the title could match.
        const auto note = noteWith(QStringLiteral("secret"), QString());
        NoteDao::deleteNote(note.id);
        NoteService service;
        QVERIFY(service.searchNotes(QStringLiteral("secret")).isEmpty());
    }

    void searchFoldsGreekAndTurkishCase()
    {
        noteWith(QStringLiteral("ΟΔΟΣ"), QString());
        noteWith(QStringLiteral("x"), QStringLiteral("İstanbul trip"));
        NoteService service;
        QCOMPARE(service.searchNotes(QStringLiteral("οδος")).size(), 1);
        // Upper- and lower-case queries alike find the Greek title.
        QCOMPARE(service.searchNotes(QStringLiteral("ΟΔΟΣ")).size(), 1);
        // "İ" lowers to two code units, so the hit in the lowered text lies one unit
        // after the word in the plain text; the cut follows the lowered position.
        const auto results = service.searchNotes(QStringLiteral("stanbul"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().snippet, QStringLiteral("İstanbul trip"));
    }

    // --- Group tree -----------------------------------------------------------

    void treeOrderWithDepths()
    {
        // Created at t0, before every other group.
        const auto early = NoteDao::createGroup(QStringLiteral("early"), std::nullopt);
        setNow(t0 + 10);
        const auto pinned = NoteDao::createGroup(QStringLiteral("pinned"), std::nullopt);
        setNow(t0 + 20);
        const auto childA = NoteDao::createGroup(QStringLiteral("a"), pinned.id);
        setNow(t0 + 30);
        const auto childB = NoteDao::createGroup(QStringLiteral("b"), pinned.id);
        const auto grandchild = NoteDao::createGroup(QStringLiteral("a1"), childA.id);
        const auto earlyChild = NoteDao::createGroup(QStringLiteral("e1"), early.id);
        const auto gone = NoteDao::createGroup(QStringLiteral("gone"), std::nullopt);
        NoteDao::createGroup(QStringLiteral("under gone"), gone.id);
        // Pinning puts this group ahead of the earlier-created root group.
        NoteDao::pinGroup(pinned.id, true);
        // Deleting removes the group and its child from the tree.
        NoteDao::deleteGroup(gone.id);

        NoteService service;
        const auto tree = service.getAllGroupsWithDepth();
        // Children follow their parent in creation order, each directly followed by its own
        // subtree.
        QCOMPARE(idsOf(tree), (QList<qint64>{pinned.id, childA.id, grandchild.id, childB.id, early.id, earlyChild.id}));
        QCOMPARE(depthsOf(tree), (QList<qint64>{0, 1, 2, 1, 0, 1}));
        QCOMPARE(tree.first().group.name, QStringLiteral("pinned"));
    }

    void moveRefusesCycles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("itself") << QStringLiteral("self");
        QTest::newRow("child") << QStringLiteral("child");
        QTest::newRow("grandchild") << QStringLiteral("grandchild");
    }

    void moveRefusesCycles()
    {
        QFETCH(QString, target);
        const auto parent = NoteDao::createGroup(QStringLiteral("p"), std::nullopt);
        const auto group = NoteDao::createGroup(QStringLiteral("g"), parent.id);
        const auto child = NoteDao::createGroup(QStringLiteral("c"), group.id);
        const auto grandchild = NoteDao::createGroup(QStringLiteral("gc"), child.id);
        // Picks the moved group itself or one of its descendants as the new parent.
        const qint64 targetId = target == QStringLiteral("self")    ? group.id
                                : target == QStringLiteral("child") ? child.id
                                                                    : grandchild.id;
        // The clock moves on, so any write would leave a new updatedAt.
        setNow(t0 + 100);
        NoteService service;
        service.moveGroup(group.id, targetId);
        const auto stored = NoteDao::getGroupsByIds({group.id}).first();
        QCOMPARE(stored.parentGroupId, std::optional<qint64>(parent.id));
        // A refused move leaves updatedAt at its creation time.
        QCOMPARE(stored.updatedAt, t0);
        // The chain parent > group > child > grandchild stays intact.
        QCOMPARE(depthsOf(service.getAllGroupsWithDepth()), (QList<qint64>{0, 1, 2, 3}));
    }

    void moveToRootAndElsewhere()
    {
        const auto a = NoteDao::createGroup(QStringLiteral("a"), std::nullopt);
        const auto b = NoteDao::createGroup(QStringLiteral("b"), std::nullopt);
        const auto g = NoteDao::createGroup(QStringLiteral("g"), a.id);
        NoteService service;
        setNow(t0 + 5);
        service.moveGroup(g.id, b.id);
        QCOMPARE(NoteDao::getGroupsByIds({g.id}).first().parentGroupId, std::optional<qint64>(b.id));
        setNow(t0 + 6);
        service.moveGroup(g.id, std::nullopt);
        const auto stored = NoteDao::getGroupsByIds({g.id}).first();
        QCOMPARE(stored.parentGroupId, std::nullopt);
        // A move stores the clock time as updatedAt.
        QCOMPARE(stored.updatedAt, t0 + 6);
    }

    void moveIntoDeletedGroupIsRefused()
    {
        const auto bin = NoteDao::createGroup(QStringLiteral("bin"), std::nullopt);
        const auto g = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        NoteDao::deleteGroup(bin.id);
        NoteService service;
        service.moveGroup(g.id, bin.id);
        // An id with no group is refused just as a deleted group is.
        service.moveGroup(g.id, 9999);
        QCOMPARE(NoteDao::getGroupsByIds({g.id}).first().parentGroupId, std::nullopt);
        // The deleted group stays out of the tree.
        QCOMPARE(idsOf(service.getAllGroupsWithDepth()), QList<qint64>{g.id});
    }

    void moveRefusesCycleThroughDeletedAncestor()
    {
        // a (active) > b (deleted) > c (active, left there by bent data): moving a
        // under c would close a loop that the active ancestor chain of c cannot see.
        const auto a = NoteDao::createGroup(QStringLiteral("a"), std::nullopt);
        const auto b = NoteDao::createGroup(QStringLiteral("b"), a.id);
        const auto c = NoteDao::createGroup(QStringLiteral("c"), b.id);
        NoteDao::updateGroupFields(b.id,
                                   {{QStringLiteral("is_deleted"), qint64(1)}, {QStringLiteral("deleted_at"), t0}});
        NoteService service;
        service.moveGroup(a.id, c.id);
        QCOMPARE(NoteDao::getGroupsByIds({a.id}).first().parentGroupId, std::nullopt);
    }

    // --- Restore --------------------------------------------------------------

    void restoreNoteTakesFreeTitle()
    {
        const auto group = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        NoteDao::createNote(QStringLiteral("Plan"), group.id);
        // "Plan" and "Plan(恢复)" are both taken in the group, so the restored note must take the
        // next free title.
        NoteDao::createNote(QStringLiteral("Plan(恢复)"), group.id);
        const auto note = NoteDao::createNote(QStringLiteral("Plan"), group.id);
        NoteDao::deleteNote(note.id);

        setNow(t0 + 1000);
        NoteService service;
        service.restoreNote(note.id);
        const auto restored = *NoteDao::getNoteById(note.id);
        QCOMPARE(restored.title, QStringLiteral("Plan(恢复2)"));
        QCOMPARE(restored.groupId, std::optional<qint64>(group.id));
        QVERIFY(!restored.isDeleted);
        QCOMPARE(restored.deletedAt, std::nullopt);
        // Restoring stores the clock time on the note.
        QCOMPARE(restored.updatedAt, t0 + 1000);
        // The containing group's updatedAt moves with it.
        QCOMPARE(NoteDao::getGroupsByIds({group.id}).first().updatedAt, t0 + 1000);
    }

    void restoreNoteOfDeletedGroupGoesToRoot()
    {
        const auto group = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        const auto note = NoteDao::createNote(QStringLiteral("Todo"), group.id);
        NoteDao::createNote(QStringLiteral("Todo"), std::nullopt);
        NoteDao::deleteGroup(group.id);

        NoteService service;
        service.restoreNote(note.id);
        const auto restored = *NoteDao::getNoteById(note.id);
        QCOMPARE(restored.groupId, std::nullopt);
        QCOMPARE(restored.title, QStringLiteral("Todo(恢复)"));
        QVERIFY(!restored.isDeleted);
        // The group itself stays deleted.
        QVERIFY(NoteDao::getGroupsByIds({group.id}).first().isDeleted);
    }

    void restoreNoteLeavesActiveAndMissingNotesAlone()
    {
        const auto note = NoteDao::createNote(QStringLiteral("Plan"), std::nullopt);
        setNow(t0 + 50);
        NoteService service;
        service.restoreNote(note.id);
        // An id with no note is ignored.
        service.restoreNote(4242);
        const auto stored = *NoteDao::getNoteById(note.id);
        QCOMPARE(stored.title, QStringLiteral("Plan"));
        // Restoring an active note writes nothing: the time stays t0 although the clock moved.
        QCOMPARE(stored.updatedAt, t0);
    }

    void restoreGroupWithDeletedParentComesBackAtRoot()
    {
        const auto parent = NoteDao::createGroup(QStringLiteral("parent"), std::nullopt);
        const auto group = NoteDao::createGroup(QStringLiteral("g"), parent.id);
        const auto child = NoteDao::createGroup(QStringLiteral("child"), group.id);
        const auto note = NoteDao::createNote(QStringLiteral("n"), child.id);
        // Deleting the parent also marks everything beneath it deleted, which the checks after the
        // restore rely on.
        NoteDao::deleteGroup(parent.id);

        setNow(t0 + 500);
        NoteService service;
        service.restoreGroup(group.id);
        const auto stored = NoteDao::getGroupsByIds({group.id}).first();
        QCOMPARE(stored.parentGroupId, std::nullopt);
        QVERIFY(!stored.isDeleted);
        QCOMPARE(stored.updatedAt, t0 + 500);
        const auto storedChild = NoteDao::getGroupsByIds({child.id}).first();
        QCOMPARE(storedChild.parentGroupId, std::optional<qint64>(group.id));
        QVERIFY(!storedChild.isDeleted);
        QVERIFY(!NoteDao::getNoteById(note.id)->isDeleted);
        QVERIFY(NoteDao::getGroupsByIds({parent.id}).first().isDeleted);
        // Only the restored group and its child appear, at depths 0 and 1.
        QCOMPARE(depthsOf(service.getAllGroupsWithDepth()), (QList<qint64>{0, 1}));
    }

    void restoreGroupBringsBackEverythingInside()
    {
        const auto group = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        const auto sub = NoteDao::createGroup(QStringLiteral("sub"), group.id);
        const auto early = NoteDao::createNote(QStringLiteral("early"), group.id);
        const auto inSub = NoteDao::createNote(QStringLiteral("in sub"), sub.id);
        const auto stays = NoteDao::createNote(QStringLiteral("elsewhere"), std::nullopt);
        setNow(t0 + 1);
        // "early" is deleted on its own before its group, and "stays" lies outside the group.
        NoteDao::deleteNote(early.id);
        NoteDao::deleteNote(stays.id);
        setNow(t0 + 2);
        NoteDao::deleteGroup(sub.id);
        setNow(t0 + 3);
        NoteDao::deleteGroup(group.id);

        NoteService service;
        service.restoreGroup(group.id);
        QVERIFY(!NoteDao::getNoteById(early.id)->isDeleted);
        QVERIFY(!NoteDao::getNoteById(inSub.id)->isDeleted);
        QVERIFY(!NoteDao::getGroupsByIds({sub.id}).first().isDeleted);
        // A note outside the restored group stays deleted.
        QVERIFY(NoteDao::getNoteById(stays.id)->isDeleted);
        const auto deleted = service.getDeletedNotesAndGroups();
        QVERIFY(deleted.groups.isEmpty());
        // Only "stays" remains in the recycle bin.
        QCOMPARE(deleted.notes.size(), 1);
    }

    void restoreGroupTakesFreeNames()
    {
        const auto parent = NoteDao::createGroup(QStringLiteral("p"), std::nullopt);
        const auto group = NoteDao::createGroup(QStringLiteral("Work"), parent.id);
        NoteDao::createGroup(QStringLiteral("Inner"), group.id);
        NoteDao::deleteGroup(group.id);
        // "Work" and "Work(恢复)" are taken under the same parent while the original is deleted.
        NoteDao::createGroup(QStringLiteral("Work"), parent.id);
        NoteDao::createGroup(QStringLiteral("Work(恢复)"), parent.id);

        NoteService service;
        service.restoreGroup(group.id);
        const auto stored = NoteDao::getGroupsByIds({group.id}).first();
        QCOMPARE(stored.name, QStringLiteral("Work(恢复2)"));
        QCOMPARE(stored.parentGroupId, std::optional<qint64>(parent.id));
        // The child is checked under its own restored parent, where its name is free.
        QCOMPARE(NoteDao::getGroups(group.id).first().name, QStringLiteral("Inner"));
    }

    void restoreActiveGroupKeepsItsName()
    {
        const auto group = NoteDao::createGroup(QStringLiteral("Keep"), std::nullopt);
        const auto sub = NoteDao::createGroup(QStringLiteral("sub"), group.id);
        // Only the subgroup is deleted; restoring its active parent still brings it back.
        NoteDao::deleteGroup(sub.id);
        NoteService service;
        service.restoreGroup(group.id);
        QCOMPARE(NoteDao::getGroupsByIds({group.id}).first().name, QStringLiteral("Keep"));
        QCOMPARE(NoteDao::getGroupsByIds({sub.id}).first().name, QStringLiteral("sub"));
        QVERIFY(!NoteDao::getGroupsByIds({sub.id}).first().isDeleted);
    }

    // A restore is one commit: when its last write fails, nothing of it stays.
    void aFailedNoteRestoreLeavesTheNoteDeleted()
    {
        const auto group = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        const auto note = NoteDao::createNote(QStringLiteral("Plan"), group.id);
        NoteDao::deleteNote(note.id);
        const auto before = *NoteDao::getNoteById(note.id);
        // The trigger aborts any update of a group, and the note restore also writes its group.
        m_db->db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON note_groups "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        setNow(t0 + 1000);
        NoteService service;
        // The DatabaseError reaches the caller.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.restoreNote(note.id));
        QVERIFY(NoteDao::getNoteById(note.id)->isDeleted);
        // The whole record equals the one read before the attempt.
        QCOMPARE(*NoteDao::getNoteById(note.id), before);
    }

    void aFailedGroupRestoreLeavesTheGroupsDeleted()
    {
        const auto group = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        const auto sub = NoteDao::createGroup(QStringLiteral("sub"), group.id);
        const auto note = NoteDao::createNote(QStringLiteral("n"), sub.id);
        NoteDao::deleteGroup(group.id);
        // This trigger aborts updates of notes instead, so the groups' writes have to be undone.
        m_db->db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON note_records "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        setNow(t0 + 1000);
        NoteService service;
        // The DAO logs a warning when its update fails, and the test expects exactly that message.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[NoteDao\\.updateNotesWhere\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.restoreGroup(group.id));
        for (const auto &stored : NoteDao::getGroupsByIds({group.id, sub.id})) {
            QVERIFY(stored.isDeleted);
            // The stored time is still t0, so no group write survived.
            QCOMPARE(stored.updatedAt, t0);
        }
        QVERIFY(NoteDao::getNoteById(note.id)->isDeleted);
    }

    // --- Recycle bin ----------------------------------------------------------

    void deletedNotesAndGroups()
    {
        NoteService service;
        QVERIFY(service.getDeletedNotesAndGroups().isEmpty());

        const auto g1 = NoteDao::createGroup(QStringLiteral("g1"), std::nullopt);
        const auto g2 = NoteDao::createGroup(QStringLiteral("g2"), std::nullopt);
        const auto n1 = NoteDao::createNote(QStringLiteral("n1"), std::nullopt);
        setNow(t0 + 1);
        NoteDao::deleteGroup(g1.id);
        NoteDao::deleteNote(n1.id);
        setNow(t0 + 2);
        NoteDao::deleteGroup(g2.id);

        const auto deleted = service.getDeletedNotesAndGroups();
        QVERIFY(!deleted.isEmpty());
        QCOMPARE(deleted.groups.size(), 2);
        // The group deleted last is listed first.
        QCOMPARE(deleted.groups.first().id, g2.id);
        QCOMPARE(deleted.notes.size(), 1);

        // Afterwards the bin is empty of groups as well as notes.
        service.emptyDeletedNotes();
        QVERIFY(service.getDeletedNotesAndGroups().isEmpty());
    }

    void createAndUpdateThroughTheService()
    {
        NoteService service;
        const auto group = service.createGroup(QStringLiteral("g"), std::nullopt);
        const auto note = service.createNote(QStringLiteral("t"), group.id);
        setNow(t0 + 9);
        // The group stays as it was when content and title are updated.
        service.updateNote(note.id, QStringLiteral("# body"), QStringLiteral("new title"));
        const auto stored = *NoteDao::getNoteById(note.id);
        QCOMPARE(stored.content, QStringLiteral("# body"));
        QCOMPARE(stored.title, QStringLiteral("new title"));
        QCOMPARE(stored.groupId, std::optional<qint64>(group.id));
        // The new content is searchable at once; the heading mark is gone from the snippet.
        QCOMPARE(service.searchNotes(QStringLiteral("BODY")).first().snippet, QStringLiteral("body"));
    }
};

QTEST_GUILESS_MAIN(TestNoteService)
#include "tst_note_service.moc"
