/*
 * Tests the markdown splitting and the per-block rendering behind chat answers.
 * ChatMarkdown::splitBlocks turns text into blocks plus a string of link definitions, checked
 * against a table of small cases. A long generated answer checks that rendering the blocks one by
 * one, each followed by the definitions, shows the same text as rendering the whole answer.
 * ChatAnswerBlocks, a list model, is fed growing prefixes as an answer would stream and must only
 * touch rows near its end, finally matching a fresh render; further tests cover a style change and
 * the table format.
 */
#include "app/pages/ai_chat/chat_answer_blocks.h"
#include "app/pages/ai_chat/chat_markdown.h"

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using namespace tarnu;

namespace {

// Compares visible text only, so differences in the generated markup do not matter.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QString render(const QString &markdown)
{
    // Fixed size and colours, so two renders of equal markdown give equal output.
    return ChatMarkdown::toRichText(markdown, 15, Qt::blue, Qt::lightGray);
}

// A long answer with every kind of block the model writes.
QString longAnswer()
{
    // Repeats sections until the text reaches 20 KiB (20480 characters). Each section holds a
    // heading, inline styles, a reference link, a two-line paragraph, a loose list, a fence with a
    // blank line, a quote with a lazy continuation and a table. The one link definition is
    // appended at the end, so every earlier link depends on it.
    QString answer;
    for (int section = 1; answer.size() < 20 * 1024; ++section)
        answer += QStringLiteral("## 第 %1 节\n\n记下 **35 元** 的午饭，`code` 与 [链接][docs]。\n第二行。\n\n"
                                 "- 一\n- 二\n\n  二的第二段\n\n```\nlet x = 1;\n\nlet y = 2;\n```\n\n"
                                 "> 引用\n继续\n\n| 项目 | 金额 |\n| --- | ---: |\n| 午饭 | 35 |\n\n")
                      .arg(section);
    return answer + QStringLiteral("[docs]: https://example.com/docs\n");
}

} // namespace

class TestChatAnswerBlocks : public QObject
{
    Q_OBJECT

private slots:
    void splitting_data()
    {
        // Each row gives the input, the expected blocks and the expected definitions string, which
        // is empty when there are none.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("references");
        // Several blank lines still make only one break, and the trailing spaces of "three" are
        // dropped.
        QTest::newRow("paragraphs") << "one\ntwo\n\n\nthree  \n" << QStringList{"one\ntwo", "three"} << "";
        QTest::newRow("fence with blank lines") << "```\na\n\nb\n```\nafter"
                                                << QStringList{"```\na\n\nb\n```", "after"} << "";
        // An unclosed fence keeps everything up to the end in one block, blank lines included.
        QTest::newRow("unclosed fence while streaming") << "text\n\n```py\nx = 1\n\ny"
                                                        << QStringList{"text", "```py\nx = 1\n\ny"} << "";
        QTest::newRow("loose list stays one block") << "- a\n\n- b\n\n  more of b\n\nend"
                                                    << QStringList{"- a\n\n- b\n\n  more of b", "end"} << "";
        QTest::newRow("table") << "| a | b |\n|---|---|\n| 1 | 2 |\n\nx"
                               << QStringList{"| a | b |\n|---|---|\n| 1 | 2 |", "x"} << "";
        // A table never opens a block of its own after the first: alone, a document
        // would show an empty line above it.
        QTest::newRow("table after text") << "x\n\n| a |\n|---|\n| 1 |\n\ny"
                                          << QStringList{"x\n\n| a |\n|---|\n| 1 |", "y"} << "";
        QTest::newRow("setext heading") << "Title\n=====\nbody" << QStringList{"Title\n=====", "body"} << "";
        // The definition stays in the block where it appears and is also returned separately, so
        // the quote block can resolve [r].
        QTest::newRow("references") << "see [a][r]\n\n[r]: https://x.org\n\n> [b][r]"
                                    << QStringList{"see [a][r]\n\n[r]: https://x.org", "> [b][r]"}
                                    << "[r]: https://x.org";
        QTest::newRow("crlf") << "a\r\n\r\nb\r\n" << QStringList{"a", "b"} << "";
        // Lines that hold only whitespace give no blocks.
        QTest::newRow("empty") << "\n \n" << QStringList{} << "";
    }
    void splitting()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, blocks);
        QFETCH(QString, references);
        const ChatMarkdown::MarkdownBlocks split = ChatMarkdown::splitBlocks(markdown);
        QCOMPARE(split.blocks, blocks);
        QCOMPARE(split.references, references);
    }

    // Rendered one by one, the blocks show the same text as the whole answer rendered at
    // once, references included.
    void blocksReadAsTheWhole()
    {
        const QString answer = longAnswer();
        const ChatMarkdown::MarkdownBlocks split = ChatMarkdown::splitBlocks(answer);
        // More than 100 blocks shows the long answer really split.
        QVERIFY(split.blocks.size() > 100);
        QStringList shown;
        for (const QString &block : split.blocks)
            shown << plainText(render(block + QStringLiteral("\n\n") + split.references));
        QCOMPARE(shown.join(QLatin1Char('\n')), plainText(render(answer)));
        QVERIFY(!shown.join(QString()).contains(QLatin1String("[docs]")));
    }

    // While an answer streams, the blocks before the growing one are never rendered again.
    void streamingChangesOnlyTheTail()
    {
        ChatAnswerBlocks blocks;
        // Reports any inconsistency in the model's signals as a test failure during all the
        // updates below.
        QAbstractItemModelTester tester(&blocks, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QString answer = longAnswer();
        // References arriving at the end re-render everything once; keep them out here.
        answer.truncate(answer.lastIndexOf(QLatin1String("[docs]:")));
        QSignalSpy changed(&blocks, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&blocks, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&blocks, &QAbstractItemModel::rowsRemoved);
        // Grows the text by 37 characters per step; the bound adds 37 so the last step covers all
        // of it. Example: size 100 gives ends 37, 74 and 111, and left(111) returns all 100.
        for (qsizetype end = 37; end < answer.size() + 37; end += 37) {
            const int rowsBefore = blocks.rowCount();
            changed.clear();
            blocks.setMarkdown(answer.left(end));
            for (const QList<QVariant> &signal : std::as_const(changed)) {
                const int first = signal.at(0).toModelIndex().row();
                // A change may start at the last existing row or the one before it, never earlier.
                QVERIFY2(first >= rowsBefore - 2, qPrintable(QStringLiteral("row %1 of %2 re-rendered at %3")
                                                                 .arg(first)
                                                                 .arg(rowsBefore)
                                                                 .arg(end)));
            }
        }
        QVERIFY(inserted.size() > 100);
        // Rows only go at the end (a paragraph that turns out to be a table's head
        // joins the block before it).
        QVERIFY(removed.size() < inserted.size() / 4);
        // The streamed result is what rendering the final text afresh gives.
        ChatAnswerBlocks fresh;
        fresh.setMarkdown(answer);
        QCOMPARE(blocks.rowCount(), fresh.rowCount());
        for (int row = 0; row < fresh.rowCount(); ++row)
            QCOMPARE(blocks.index(row).data(ChatAnswerBlocks::HtmlRole),
                     fresh.index(row).data(ChatAnswerBlocks::HtmlRole));
    }

    void styleChangesRenderEveryBlock()
    {
        ChatAnswerBlocks blocks;
        blocks.setMarkdown(QStringLiteral("`a`\n\n`b`"));
        QSignalSpy changed(&blocks, &QAbstractItemModel::dataChanged);
        const QString before = blocks.index(1).data(ChatAnswerBlocks::HtmlRole).toString();
        // Expects one dataChanged signal whose bottom-right row is 1, the last block, and the new
        // colour appearing as hex in that block's HTML.
        blocks.setCodeColor(QColor(0x12, 0x34, 0x56));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QVERIFY(before != blocks.index(1).data(ChatAnswerBlocks::HtmlRole).toString());
        QVERIFY(blocks.index(1).data(ChatAnswerBlocks::HtmlRole).toString().contains(QLatin1String("#123456")));
    }

    // A table reads as one grid with single borders and a bold header row.
    void tablesAreOneGridWithABoldHeader()
    {
        QTextDocument document;
        document.setHtml(render(QStringLiteral("| 项目 | 状态 |\n| --- | --- |\n| 午饭 | 已付 |")));
        QTextTable *table = nullptr;
        for (QTextFrame *frame : document.rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable *>(frame);
        QVERIFY(table);
        // Collapsed borders with zero spacing give single lines between cells; the padding must be
        // at least 4.
        QVERIFY(table->format().borderCollapse());
        QCOMPARE(table->format().cellSpacing(), 0.0);
        QVERIFY(table->format().cellPadding() >= 4);
        for (int column = 0; column < 2; ++column) {
            const QTextTableCell header = table->cellAt(0, column);
            QTextCursor cursor = header.firstCursorPosition();
            // charFormat reports the character before the cursor, so the cursor steps one
            // character into the cell first.
            cursor.movePosition(QTextCursor::NextCharacter);
            QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
            QTextCursor body = table->cellAt(1, column).firstCursorPosition();
            body.movePosition(QTextCursor::NextCharacter);
            QVERIFY(body.charFormat().fontWeight() < int(QFont::Bold));
        }
    }
};

// A QGuiApplication is created because QTextDocument layout and fonts need one.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestChatAnswerBlocks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chat_answer_blocks.moc"
