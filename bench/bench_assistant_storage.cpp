// Reads and writes of the assistant's conversation storage against a heavy user's
// database, each beside the same SQL run directly through sqlite3 (the floor). See
// README.md.

#include "ai/conversation/ai_conversation_service.h"
#include "ai/model/llm_message.h"
#include "app/pages/ai_chat/ai_chat_controller.h"
#include "app/pages/ai_chat/chat_answer_blocks.h"
#include "app/pages/ai_chat/chat_markdown.h"
#include "bench_support.h"
#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_helper.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextStream>

#include <random>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

// How many conversations and messages, and the messages of the one long conversation;
// the others share the rest evenly.
struct Conversations
{
    int conversationCount;
    int messageCount;
    int longConversationMessages;

    // Integer division drops the remainder, so the file holds fewer messages than messageCount.
    // For the heavy user, (50,000 − 2,000) / 999 = 48 each, and storedMessages is 2,000 + 999 × 48
    // = 49,952. Under --smoke, (1,000 − 100) / 19 = 47 each, and 993 in all. conversationCount
    // must be above 1, or this divides by zero.
    int perConversation() const { return (messageCount - longConversationMessages) / (conversationCount - 1); }
    // What the file holds once generated.
    int storedMessages() const { return longConversationMessages + (conversationCount - 1) * perConversation(); }
};

// The heavy user: 1,000 conversations, 50,000 messages, one conversation of 2,000;
// under --smoke a small one.
Conversations conversations(bool smoke)
{
    // The smoke sizes keep the same shape (one long conversation, the rest even) at about a
    // fiftieth of the rows.
    return smoke ? Conversations{20, 1'000, 100} : Conversations{1'000, 50'000, 2'000};
}

// One stream to stdout, shared by option parsing, both report tables and the generation note.
QTextStream out(stdout);

// Builds a model reply: a numbered header, then four lines drawn from a fixed mix of Chinese and
// English markdown. The engine is passed by reference so the draws advance across calls instead of
// repeating.
QString answerText(std::mt19937_64 &random, int index)
{
    static const QStringList lines{
        QStringLiteral("好的，已为你记录一笔支出。"),
        QStringLiteral("这个月的餐饮支出比上个月多了 12%，主要来自外卖。"),
        QStringLiteral("- **建议**：每周做一次预算复盘"),
        QStringLiteral("Here is a short summary of your savings plans."),
        QStringLiteral("复利的关键在于时间和持续投入。"),
    };
    // Picks an index from 0 to the last of the five lines, inclusive.
    std::uniform_int_distribution<int> pick(0, int(lines.size()) - 1);
    QString text = QStringLiteral("回答 %1\n").arg(index);
    for (int i = 0; i < 4; ++i)
        text += lines.at(pick(random)) + QLatin1Char('\n');
    return text;
}

// Returns the id of the long conversation.
qint64 generate(AppDatabase &db, const Conversations &sizes)
{
    // A fixed seed makes the message text the same on every generation; only the timestamps depend
    // on the current time.
    std::mt19937_64 random(20260101);
    // Starts one year back. The qint64 cast on the first factor keeps the product (31,536,000,000
    // ms) out of int overflow.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(365) * 24 * 3600 * 1000;
    qint64 longId = 0;
    // All deletes and inserts run in one transaction, so the tens of thousands of inserts commit
    // once.
    db.transaction([&](AppDatabase &tx) {
        // Messages are cleared before conversations, so at no step does a message refer to a
        // removed conversation.
        tx.deleteRows(QStringLiteral("ai_messages"));
        tx.deleteRows(QStringLiteral("ai_conversations"));
        qint64 time = start;
        for (int c = 0; c < sizes.conversationCount; ++c) {
            // Only the middle conversation (index 500 of 1,000, or 10 of 20) gets the long count.
            // Every other conversation gets perConversation().
            const int messages =
                c == sizes.conversationCount / 2 ? sizes.longConversationMessages : sizes.perConversation();
            const qint64 id = tx.insert(QStringLiteral("ai_conversations"),
                                        SqlRow{{QStringLiteral("name"), QStringLiteral("对话 %1").arg(c)},
                                               {QStringLiteral("model"), QStringLiteral("deepseek-v4-flash")},
                                               {QStringLiteral("created_at"), time},
                                               {QStringLiteral("updated_at"), time + messages * 1000}});
            // The long conversation is recognised by its message count, not by its index.
            if (messages == sizes.longConversationMessages)
                longId = id;
            for (int m = 0; m < messages; ++m) {
                // Even positions are user questions and odd ones are model answers, so the
                // conversation alternates starting with the user.
                const bool user = m % 2 == 0;
                const LlmMessage message = user ? LlmMessage::user(QStringLiteral("问题 %1：这个月花了多少钱？").arg(m))
                                                : LlmMessage::model(answerText(random, m));
                tx.insert(QStringLiteral("ai_messages"),
                          SqlRow{{QStringLiteral("conversation_id"), id},
                                 {QStringLiteral("turn_id"), qint64(m / 2 + 1)},
                                 {QStringLiteral("role"), AIConversationService::storedRole(message.role())},
                                 {QStringLiteral("content"), message.text()},
                                 {QStringLiteral("message_json"), QString::fromUtf8(message.toJson())},
                                 {QStringLiteral("created_at"), time + m * 1000}});
            }
            // Each conversation starts an hour after the previous one, so 1,000 conversations span
            // about 42 days of the year.
            time += 3600 * 1000;
        }
    });
    return longId;
}

// A writable connection for the floor of the write.
class DirectWrite
{
public:
    // Opens an existing file read-write without creating it. The handle is closed even on failure,
    // because sqlite3_open_v2 can hand one back when it fails; then the constructor throws.
    explicit DirectWrite(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString() + " directly");
        }
        // SQLite leaves foreign key enforcement off per connection, so it is switched on here for
        // the direct insert.
        sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    ~DirectWrite() { sqlite3_close(m_db); }
    // The class owns the raw handle, so copies are forbidden; a copy would close it twice.
    DirectWrite(const DirectWrite &) = delete;
    DirectWrite &operator=(const DirectWrite &) = delete;

    // Writes one user message into a conversation in a single immediate transaction. In order: a
    // lookup of the conversation, a bump of its updated_at, the insert, then the commit.
    void saveOne(qint64 conversationId, const QByteArray &json, qint64 time)
    {
        // BEGIN IMMEDIATE takes the write lock up front rather than at the first write.
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt *stmt = nullptr;
        // The lookup is stepped but its row is never read; it runs only for its cost.
        sqlite3_prepare_v2(m_db, "SELECT id FROM ai_conversations WHERE id = ? LIMIT 1", -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, conversationId);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(m_db, "UPDATE ai_conversations SET updated_at = ? WHERE id = ?", -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, time);
        sqlite3_bind_int64(stmt, 2, conversationId);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(
            m_db,
            "INSERT INTO ai_messages (conversation_id, turn_id, role, content, message_json, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, conversationId);
        // The turn is always 1, matching the turn passed to saveChatMessages in the timed case.
        sqlite3_bind_int64(stmt, 2, 1);
        // The text literals live for the whole program, so SQLITE_STATIC is enough. The JSON
        // belongs to the caller, so SQLITE_TRANSIENT has SQLite copy it.
        sqlite3_bind_text(stmt, 3, "user", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, "记一笔", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 6, time);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        exec("COMMIT");
    }

private:
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3 *m_db = nullptr;
};

int benchMain(int argc, char *argv[])
{
    // The chat screen's markdown is laid out with fonts: run offscreen.
    QGuiApplication app(argc, argv);
    // Bad arguments give no options and exit code 2 before anything is opened.
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_assistant_storage", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    // The allocator is set before the database is opened and before any timed work.
    applyAllocatorSettings(options->defaultMalloc);
    out << "Allocator: " << allocatorDescription(options->defaultMalloc) << "\n";
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const Conversations sizes = conversations(options->smoke);
    // Regenerates when asked, or when the file's counts differ from what generate() would write.
    // The check compares against storedMessages (49,952), not the nominal 50,000. Switching
    // between --smoke and a full run trips it.
    if (options->regenerate || count(db, QStringLiteral("ai_messages")) != sizes.storedMessages() ||
        count(db, QStringLiteral("ai_conversations")) != sizes.conversationCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db, sizes);
        out << "Generated " << sizes.conversationCount << " conversations and "
            << count(db, QStringLiteral("ai_messages")) << " messages in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    // The long conversation is found by asking which conversation has the most messages. This
    // works whether or not generate() ran in this process.
    const qint64 longId =
        db.rawQuery(QStringLiteral("SELECT conversation_id FROM ai_messages GROUP BY conversation_id ORDER BY COUNT(*) "
                                   "DESC LIMIT 1"))
            .first()
            .values()
            .first()
            .toLongLong();
    // Writes go to a conversation of their own, so the reads stay the same.
    const qint64 scratch = AIConversationService::createConversation(QStringLiteral("bench"));

    // The direct reads and writes use connections of their own to the same file as the app's
    // database.
    DirectSql direct(DatabaseHelper::databasePath());
    DirectWrite directWrite(DatabaseHelper::databasePath());
    // The floor's JSON is serialised once, outside the timing. The app path builds and serialises
    // its message on every save.
    const QByteArray userJson = LlmMessage::user(QStringLiteral("记一笔")).toJson();
    // One statement serves as the floor of both the decoded messages and the history window.
    const QString messagesSql =
        QStringLiteral("SELECT * FROM ai_messages WHERE conversation_id = ? ORDER BY created_at ASC, id ASC");
    // Every result is folded into a volatile so the compiler cannot discard the work being timed.
    volatile double sink = 0;
    // Each direct save stamps a strictly later time, starting from now.
    qint64 writeTime = QDateTime::currentMSecsSinceEpoch();

    // Each case is a label, the app's lambda and the direct sqlite3 lambda, compared by
    // reportComparisons over the same iterations.
    const QList<Comparison> cases{
        {QStringLiteral("conversation list (1,000)"),
         [&] { sink = sink + double(AIConversationService::getConversations().size()); },
         [&] { sink = sink + direct.run(QStringLiteral("SELECT * FROM ai_conversations ORDER BY updated_at DESC")); }},
        {QStringLiteral("messages of 2,000, decoded"),
         [&] { sink = sink + double(AIConversationService::getChatMessages(longId).size()); },
         [&] { sink = sink + direct.run(messagesSql, QList<qint64>{longId}); }},
        {QStringLiteral("history window before an answer"),
         [&] { sink = sink + double(TarnuMemory(20).loadHistory(longId).size()); },
         [&] { sink = sink + direct.run(messagesSql, QList<qint64>{longId}); }},
        {QStringLiteral("next turn id"), [&] { sink = sink + double(AIConversationService::getNextTurnId(longId)); },
         [&] {
             // The floor of the next turn id is only the MAX aggregate; the app's call has to work
             // out its result from that.
             sink = sink + direct.run(QStringLiteral("SELECT MAX(turn_id) as max_turn FROM ai_messages WHERE "
                                                     "conversation_id = ?"),
                                      QList<qint64>{longId});
         }},
        {QStringLiteral("saving one message"),
         [&] {
             // Both writers append to the scratch conversation, so the long conversation read by
             // the other cases keeps its 2,000 messages.
             sink = sink + double(AIConversationService::saveChatMessages(
                               scratch, {LlmMessage::user(QStringLiteral("记一笔"))}, 1));
         },
         [&] { directWrite.saveOne(scratch, userJson, ++writeTime); }},
    };

    const bool allPass = reportComparisons(
        out, iterations, cases,
        {40, "  through the assistant's code  directly in sqlite3       median ratio  verdict", "  ", "     "});

    // The chat screen's share of the UI thread: what each step costs after its read.
    // Target: under a frame (16 ms) each.
    const auto loaded = AIConversationService::getChatMessagesWithTurns(longId);
    ChatMessageListModel bubbles;
    AIConversationListNotifier list;
    QString answer;
    // Grows the answer to at least 20,480 QChars (UTF-16 units, not bytes). Each section is
    // numbered with the current length, so no two sections are identical.
    while (answer.size() < 20 * 1024)
        answer +=
            QStringLiteral("## 第 %1 节\n\n记下 **35 元** 的午饭，`code` 与 [链接](https://example.com)，"
                           "![图](http://127.0.0.1:1/a.png)。\n\n- 一\n- 二\n\n```\nlet x = 1;\n```\n\n> 引用\n\n")
                .arg(answer.size());
    // The bubble lays out each changed block twice: at its natural width (to size the
    // bubble) and wrapped at the bubble's width.
    const auto layOut = [&](const QString &html) {
        // The natural width is read first, then the document is wrapped at 600 and its height
        // read. Both values go into sink so neither layout is skipped.
        QTextDocument document;
        document.setHtml(html);
        sink = sink + document.idealWidth();
        document.setTextWidth(600);
        sink = sink + document.documentLayout()->documentSize().height();
    };
    ChatAnswerBlocks streamed;
    // Changed and newly inserted blocks of the streamed answer are laid out as they change. This
    // is the work one streaming update costs the bubble.
    QObject::connect(&streamed, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            layOut(streamed.index(row).data(ChatAnswerBlocks::HtmlRole).toString());
    });
    QObject::connect(&streamed, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int from, int to) {
        for (int row = from; row <= to; ++row)
            layOut(streamed.index(row).data(ChatAnswerBlocks::HtmlRole).toString());
    });
    // Toggled on each streaming step, so the answer alternates between its full length and 40
    // characters shorter.
    bool longer = false;
    const QList<std::pair<QString, std::function<void()>>> screenSteps{
        {QStringLiteral("open into bubbles (2,000 messages, one reset)"),
         [&] {
             // Rebuilds every bubble from the already-loaded messages with a single reset, so only
             // the UI-side work is timed, not the read.
             bubbles.reset(AIChatController::bubblesFrom(loaded, QDateTime::currentDateTime()));
             sink = sink + bubbles.rowCount();
         }},
        {QStringLiteral("conversation list refresh (1,000)"),
         [&] {
             list.refreshConversations();
             sink = sink + list.rowCount();
         }},
        {QStringLiteral("20 KB markdown answer: sanitise and render"),
         [&] { sink = sink + ChatMarkdown::toRichText(answer, 15, Qt::blue, Qt::lightGray).size(); }},
        {QStringLiteral("20 KB markdown answer: sanitise, render, lay out"),
         [&] {
             // The whole answer goes into one document, for comparison with the per-block
             // rendering below.
             QTextDocument document;
             document.setHtml(ChatMarkdown::toRichText(answer, 15, Qt::blue, Qt::lightGray));
             document.setTextWidth(600);
             sink = sink + document.documentLayout()->documentSize().height();
         }},
        {QStringLiteral("20 KB answer in blocks: render, lay out all"),
         [&] {
             // A fresh model each run means every block is inserted and laid out. The connection
             // dies with the model.
             ChatAnswerBlocks blocks;
             QObject::connect(&blocks, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int from, int to) {
                 for (int row = from; row <= to; ++row)
                     layOut(blocks.index(row).data(ChatAnswerBlocks::HtmlRole).toString());
             });
             blocks.setMarkdown(answer);
         }},
        {QStringLiteral("20 KB answer streaming: one update"),
         [&] {
             // A chunk of 40 characters arrives (or, every other time, goes, so the
             // benchmark can repeat): the growing block is rendered and laid out.
             longer = !longer;
             // Each call changes only the tail. The last block is re-rendered and laid out through
             // the dataChanged or rowsInserted handlers above.
             streamed.setMarkdown(longer ? answer : answer.left(answer.size() - 40));
         }},
    };
    out << "\n  chat screen step (UI thread)                       min / median / p95 ms   target < 16 ms\n";
    bool screenPass = true;
    for (const auto &[name, work] : screenSteps) {
        // Times the step over the same number of iterations as the storage comparisons.
        const Timing timing = measure(iterations, work);
        // A whole 20 KB answer is rendered and laid out once, when it is first shown;
        // while it streams each update must stay well under a frame (8 ms).
        const bool once = name.startsWith(QLatin1String("20 KB")) && !name.contains(QLatin1String("streaming"));
        // Streaming steps must stay under 8 ms, and the other steps under a frame of 16 ms.
        const double target = name.contains(QLatin1String("streaming")) ? 8.0 : 16.0;
        // The three whole-answer steps are reported but always pass, since they run once per
        // answer.
        const bool pass = once || timing.medianMs < target;
        screenPass = screenPass && pass;
        out << "  " << name.leftJustified(50) << timingText(timing) << "   "
            << (once   ? "once per answer"
                : pass ? "ok"
                       : "SLOW")
            << "\n";
    }
    out.flush();
    DatabaseHelper::close();
    // Both the storage verdicts and the screen targets feed the exit code.
    return exitCode(options->smoke, allPass && screenPass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_assistant_storage", benchMain, argc, argv);
}
