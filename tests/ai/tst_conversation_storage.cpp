/*
 * Tests how AIConversationService writes chat messages into the ai_messages table and decodes them
 * back, and how TarnuMemory cuts a history window from them. Helpers read and write rows directly
 * through DatabaseHelper. This lets tests plant malformed JSON, NULL turns, scrambled turn ids or
 * roles that disagree with their JSON, which the service would not write itself. ScopedClock pins
 * the time so created_at stamps and list order can be compared exactly. m_setup builds the model
 * connection, which decides the model name a new conversation records and the key that saving
 * strips from model answers.
 */
#include "ai/conversation/ai_conversation_service.h"
#include "ai/model/ai_setup.h"
#include "core/clock.h"
#include "support/echoed_key.h"
#include "support/assistant_fixture.h"
#include "support/log_capture.h"
#include "support/temp_database.h"

#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

// Fixed epoch-millisecond time used for ScopedClock and for the created_at of planted rows.
constexpr qint64 kT = 1767225600000; // 2026-01-01 08:00 Asia/Shanghai

// Returns the raw rows of one conversation in id order, that is insertion order, without any
// decoding by the service.
SqlRows messageRows(qint64 conversationId)
{
    return DatabaseHelper::database().query(QStringLiteral("ai_messages"),
                                            {.where = QStringLiteral("conversation_id = ?"),
                                             .whereArgs = {conversationId},
                                             .orderBy = QStringLiteral("id")});
}

// Writes a row as given. A null QVariant turn stores NULL turn_id, and json may be null, empty or
// malformed. The role column is set independently of the role inside the JSON.
void insertRaw(qint64 conversationId, const QVariant &turn, const QString &role, const QString &content,
               const QVariant &json, qint64 createdAt)
{
    DatabaseHelper::database().insert(QStringLiteral("ai_messages"),
                                      SqlRow{{QStringLiteral("conversation_id"), conversationId},
                                             {QStringLiteral("turn_id"), turn},
                                             {QStringLiteral("role"), role},
                                             {QStringLiteral("content"), content},
                                             {QStringLiteral("message_json"), json},
                                             {QStringLiteral("created_at"), createdAt}});
}

// Builds count user/model pairs with texts q<i> and a<i>, so pairs(25) is 50 messages, q0, a0 …
// q24, a24.
QList<LlmMessage> pairs(int count)
{
    QList<LlmMessage> messages;
    for (int i = 0; i < count; ++i) {
        messages.append(LlmMessage::user(QStringLiteral("q%1").arg(i)));
        messages.append(LlmMessage::model(QStringLiteral("a%1").arg(i)));
    }
    return messages;
}

} // namespace

class TestConversationStorage : public QObject, private AssistantFixture
{
    Q_OBJECT

private slots:
    void init() { startAssistant({}); }
    void cleanup() { stopAssistant(); }

    // Saving three messages under turn 7 at a pinned clock gives consecutive stamps kT, kT+1,
    // kT+2. The call returns the id of the last inserted row. The role column says "assistant" for
    // a model message while its JSON keeps "model", and content holds the plain text.
    void savedMessagesAreCompactJsonAtConsecutiveTimes()
    {
        ScopedClock clock(kT);
        const qint64 id = AIConversationService::createConversation(QStringLiteral("新对话"));
        // A new conversation records the model name of the current default connection.
        QCOMPARE(AIConversationService::getConversations().first().model, QStringLiteral("deepseek-chat"));
        const qint64 last = AIConversationService::saveChatMessages(
            id,
            {LlmMessage::user(QStringLiteral("记一笔 \"咖啡\"")), LlmMessage::model(QStringLiteral("好的")),
             LlmMessage::system(QStringLiteral("s"))},
            7);
        const SqlRows rows = messageRows(id);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(last, rows.last().value(QStringLiteral("id")).toLongLong());
        QCOMPARE(rows.at(0).value(QStringLiteral("created_at")).toLongLong(), kT);
        QCOMPARE(rows.at(2).value(QStringLiteral("created_at")).toLongLong(), kT + 2);
        QCOMPARE(rows.at(1).value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
        QCOMPARE(rows.at(2).value(QStringLiteral("role")).toString(), QStringLiteral("system"));
        QCOMPARE(rows.at(0).value(QStringLiteral("turn_id")).toLongLong(), 7);
        // message_json is compact JSON with no spaces. The quotes in the text are escaped once by
        // JSON and again in this C++ literal.
        QCOMPARE(rows.at(0).value(QStringLiteral("message_json")).toString(),
                 QStringLiteral("{\"role\":\"user\",\"content\":[{\"text\":\"记一笔 \\\"咖啡\\\"\"}]}"));
        QCOMPARE(rows.at(1).value(QStringLiteral("message_json")).toString(),
                 QStringLiteral(R"({"role":"model","content":[{"text":"好的"}]})"));
        QCOMPARE(rows.at(0).value(QStringLiteral("content")).toString(), QStringLiteral("记一笔 \"咖啡\""));

        // Without a turn argument turn_id is stored as NULL, and the returned id still grows past
        // the earlier rows.
        const qint64 untitled = AIConversationService::saveChatMessages(id, {LlmMessage::user(QStringLiteral("x"))});
        QVERIFY(untitled > last);
        QVERIFY(messageRows(id).last().value(QStringLiteral("turn_id")).isNull());
    }

    // Each row plants one message with the given JSON and role column and states the decoded role,
    // decoded text and whether a fallback warning is logged. Valid JSON wins: role and text come
    // from it, text joins the parts ("a"+"b" gives "ab"), and toJson reproduces it byte for byte.
    // Otherwise the message is built from the role column and the content column. Every non-user
    // role column, here assistant, tool and system, reads back as "model".
    void storedJsonReadsBack_data()
    {
        QTest::addColumn<QVariant>("json");
        QTest::addColumn<QString>("roleColumn");
        QTest::addColumn<QString>("expectedRole");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<bool>("logsFallback");
        QTest::addColumn<QByteArray>("roundTrip");

        QTest::newRow("stored-form") << QVariant(
                                            QStringLiteral(R"({"role":"model","content":[{"text":"a"},{"text":"b"}]})"))
                                     << QStringLiteral("assistant") << QStringLiteral("model") << QStringLiteral("ab")
                                     << false
                                     << QByteArray(R"({"role":"model","content":[{"text":"a"},{"text":"b"}]})");
        // Metadata on a part and on the message survives the round trip, and 1.0 is written back
        // as 1.0, not 1.
        QTest::newRow("metadata-kept")
            << QVariant(QStringLiteral(
                   R"({"role":"user","content":[{"text":"t","metadata":{"k":1}}],"metadata":{"m":1.0}})"))
            << QStringLiteral("user") << QStringLiteral("user") << QStringLiteral("t") << false
            << QByteArray(R"({"role":"user","content":[{"text":"t","metadata":{"k":1}}],"metadata":{"m":1.0}})");
        // Unparsable text, an array, a missing role and a non-array content each log the failure
        // and fall back to the columns.
        QTest::newRow("not-json") << QVariant(QStringLiteral("\x7boops")) << QStringLiteral("assistant")
                                  << QStringLiteral("model") << QStringLiteral("content column") << true
                                  << QByteArray();
        QTest::newRow("array") << QVariant(QStringLiteral("[1]")) << QStringLiteral("user") << QStringLiteral("user")
                               << QStringLiteral("content column") << true << QByteArray();
        QTest::newRow("no-role") << QVariant(QStringLiteral(R"({"content":[{"text":"x"}]})")) << QStringLiteral("tool")
                                 << QStringLiteral("model") << QStringLiteral("content column") << true << QByteArray();
        QTest::newRow("content-not-array")
            << QVariant(QStringLiteral(R"({"role":"user","content":"x"})")) << QStringLiteral("user")
            << QStringLiteral("user") << QStringLiteral("content column") << true << QByteArray();
        // A NULL or empty message_json falls back to the columns without logging anything.
        QTest::newRow("null") << QVariant() << QStringLiteral("user") << QStringLiteral("user")
                              << QStringLiteral("content column") << false << QByteArray();
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("system") << QStringLiteral("model")
                               << QStringLiteral("content column") << false << QByteArray();
    }
    void storedJsonReadsBack()
    {
        QFETCH(QVariant, json);
        QFETCH(QString, roleColumn);
        QFETCH(QString, expectedRole);
        QFETCH(QString, expectedText);
        QFETCH(bool, logsFallback);
        QFETCH(QByteArray, roundTrip);
        const qint64 id = AIConversationService::createConversation(QStringLiteral("c"));
        insertRaw(id, QVariant(), roleColumn, QStringLiteral("content column"), json, kT);
        // The capture starts after the insert, so it only holds what the read logs.
        LogCapture log;
        const auto messages = AIConversationService::getChatMessages(id);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().role(), expectedRole);
        QCOMPARE(messages.first().text(), expectedText);
        QCOMPARE(log.contains(QStringLiteral("[AIConversationService]   Message.fromJson failed: ")), logsFallback);
        if (logsFallback)
            QVERIFY(log.contains(QStringLiteral(", fallback to content field")));
        if (!roundTrip.isEmpty())
            QCOMPARE(messages.first().toJson(), roundTrip);
    }

    // Message c is stored after b, yet it reads back next to a because both share turn 2. Messages
    // are grouped by turn, not kept in insert order. The NULL-turn row reads back with turnId 0.
    void messagesGroupByTurn()
    {
        const qint64 id = AIConversationService::createConversation(QStringLiteral("c"));
        insertRaw(id, 2, QStringLiteral("user"), QStringLiteral("a"), {}, kT);
        insertRaw(id, 1, QStringLiteral("user"), QStringLiteral("b"), {}, kT + 1);
        insertRaw(id, 2, QStringLiteral("assistant"), QStringLiteral("c"), {}, kT + 2);
        insertRaw(id, QVariant(), QStringLiteral("assistant"), QStringLiteral("d"), {}, kT + 3);
        const auto messages = AIConversationService::getChatMessagesWithTurns(id);
        QStringList order;
        for (const auto &entry : messages)
            order.append(QStringLiteral("%1:%2").arg(entry.turnId).arg(entry.message.text()));
        QCOMPARE(order, (QStringList{QStringLiteral("2:a"), QStringLiteral("2:c"), QStringLiteral("1:b"),
                                     QStringLiteral("0:d")}));
    }

    // The next turn is one past the highest turn stored for this conversation: 4 gives 5. The
    // NULL-turn save adds nothing, and turn 40 in another conversation is not counted. An empty
    // conversation starts at 1.
    void nextTurnId()
    {
        const qint64 id = AIConversationService::createConversation(QStringLiteral("c"));
        QCOMPARE(AIConversationService::getNextTurnId(id), 1);
        for (int turn = 1; turn <= 4; ++turn)
            AIConversationService::saveChatMessages(id, {LlmMessage::user(QStringLiteral("q"))}, turn);
        AIConversationService::saveChatMessages(id, {LlmMessage::user(QStringLiteral("q"))});
        const qint64 other = AIConversationService::createConversation(QStringLiteral("d"));
        AIConversationService::saveChatMessages(other, {LlmMessage::user(QStringLiteral("q"))}, 40);
        QCOMPARE(AIConversationService::getNextTurnId(id), 5);
    }

    // Worked numbers for a window of 20. 50 messages start at index 8, keeping 42. Lists of 40 and
    // 42 are kept whole, and 44 start at 2. Every cut in these rows lands on a user message.
    void historyWindow_data()
    {
        QTest::addColumn<QList<LlmMessage>>("messages");
        QTest::addColumn<int>("start");
        QTest::newRow("25-pairs") << pairs(25) << 8;
        QTest::newRow("20-pairs") << pairs(20) << 0;
        QTest::newRow("21-pairs") << pairs(21) << 0;
        QTest::newRow("22-pairs") << pairs(22) << 2;
        // After the insert the list is q0, a0, q1, again, a1 …, 45 messages in all; the cut at 3
        // falls on "again", the later of the two user messages.
        QList<LlmMessage> adjacent = pairs(22);
        // Two user messages together at the cut: the window starts at the later one.
        adjacent.insert(3, LlmMessage::user(QStringLiteral("again")));
        QTest::newRow("adjacent-users") << adjacent << 3;
        QTest::newRow("empty") << QList<LlmMessage>() << 0;
    }
    void historyWindow()
    {
        QFETCH(QList<LlmMessage>, messages);
        QFETCH(int, start);
        // Comparing against mid(start) requires the window to be an unchanged suffix of the input.
        const auto window = TarnuMemory::window(messages, 20);
        QCOMPARE(window, messages.mid(start));
    }

    // Saved through the service, 25 pairs load back as 42 messages starting at q4, the same cut as
    // the 25-pair window row.
    void historyLoadsThroughStorage()
    {
        const qint64 id = AIConversationService::createConversation(QStringLiteral("c"));
        ScopedClock clock(kT);
        AIConversationService::saveChatMessages(id, pairs(25));
        const auto history = TarnuMemory(20).loadHistory(id);
        QCOMPARE(history.size(), 42);
        QCOMPARE(history.first().text(), QStringLiteral("q4"));
    }

    // Every row must load the same history as windowing all decoded messages. Rows vary length,
    // scramble turn ids, and place a role mismatch well inside, near and before the cut; -1 plants
    // none.
    void historyFromStorageEqualsTheWindowOfAllMessages_data()
    {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<bool>("scrambleTurns");
        QTest::addColumn<int>("mismatchAt"); // a row whose stored JSON role differs from its column
        QTest::newRow("short") << 5 << false << -1;
        QTest::newRow("long") << 30 << false << -1;
        QTest::newRow("turns-out-of-order") << 30 << true << -1;
        QTest::newRow("role-mismatch-inside") << 30 << false << 50;
        QTest::newRow("role-mismatch-at-cut") << 30 << false << 16;
        QTest::newRow("role-mismatch-before") << 30 << false << 3;
    }
    void historyFromStorageEqualsTheWindowOfAllMessages()
    {
        QFETCH(int, pairs);
        QFETCH(bool, scrambleTurns);
        QFETCH(int, mismatchAt);
        const qint64 id = AIConversationService::createConversation(QStringLiteral("c"));
        for (int i = 0; i < pairs * 2; ++i) {
            const bool user = i % 2 == 0;
            // Scrambled turns jump and repeat: i = 0, 1, 2, 3 give turns 0, 7, 3, 10. Otherwise
            // each user/model pair shares turn i/2+1.
            const qint64 turn = scrambleTurns ? (i * 7) % 11 : i / 2 + 1;
            const QString role = user ? QStringLiteral("user") : QStringLiteral("assistant");
            QString json = user ? QStringLiteral("{\"role\":\"user\",\"content\":[{\"text\":\"q%1\"}]}").arg(i)
                                : QStringLiteral("{\"role\":\"model\",\"content\":[{\"text\":\"a%1\"}]}").arg(i);
            // The JSON role is flipped while the role column stays, so the decoded role disagrees
            // with the column, and loadHistory must still match the full decoded list.
            if (i == mismatchAt)
                json = QStringLiteral("{\"role\":\"%1\",\"content\":[{\"text\":\"x\"}]}")
                           .arg(user ? QStringLiteral("model") : QStringLiteral("user"));
            insertRaw(id, turn, role, QStringLiteral("c"), json, kT + i);
        }
        // Ties the storage path of loadHistory to getChatMessages plus window, so any shortcut
        // loadHistory takes in the database must give the same list.
        QCOMPARE(TarnuMemory(20).loadHistory(id), TarnuMemory::window(AIConversationService::getChatMessages(id), 20));
    }

    // Deleting removes the conversation and its rows. A later save to the same id re-creates the
    // conversation under the default name, not its old one, and stores the late message.
    void savingIntoADeletedConversationBringsItBack()
    {
        ScopedClock clock(kT);
        const qint64 id = AIConversationService::createConversation(QStringLiteral("我的对话"));
        AIConversationService::saveChatMessages(id, {LlmMessage::user(QStringLiteral("q"))}, 1);
        AIConversationService::deleteConversation(id);
        QVERIFY(messageRows(id).isEmpty());
        QVERIFY(AIConversationService::getConversations().isEmpty());

        AIConversationService::saveChatMessages(id, {LlmMessage::model(QStringLiteral("late answer"))}, 1);
        const auto conversations = AIConversationService::getConversations();
        QCOMPARE(conversations.size(), 1);
        QCOMPARE(conversations.first().id, id);
        QCOMPARE(conversations.first().name, QStringLiteral("新对话"));
        QCOMPARE(AIConversationService::getChatMessages(id).first().text(), QStringLiteral("late answer"));

        // An empty save only stamps (or re-creates) the conversation.
        QCOMPARE(AIConversationService::saveChatMessages(9999, {}), 0);
        QCOMPARE(AIConversationService::getConversations().size(), 2);
    }

    // Conversations are listed by latest activity. a was created first but saved last, so it moves
    // ahead of b, and renaming b then brings b to the front.
    void conversationsListNewestFirst()
    {
        qint64 now = kT;
        ScopedClock clock([&now] { return now; });
        const qint64 a = AIConversationService::createConversation(QStringLiteral("a"));
        now += 10;
        const qint64 b = AIConversationService::createConversation(QStringLiteral("b"));
        now += 10;
        AIConversationService::saveChatMessages(a, {LlmMessage::user(QStringLiteral("q"))});
        auto list = AIConversationService::getConversations();
        QCOMPARE(list.at(0).id, a);
        QCOMPARE(list.at(1).id, b);
        now += 10;
        AIConversationService::renameConversation(b, QStringLiteral("renamed"));
        list = AIConversationService::getConversations();
        QCOMPARE(list.at(0).name, QStringLiteral("renamed"));
    }

    // Only the default names listed here are replaced by the first message text; "New chat"
    // differs in case and stays. Text over 30 UTF-16 units is cut to 30 and "..." is added. For
    // example, 31 characters become the first 30 plus "...".
    void autoRename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString thirtyOne = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十壹");
        QTest::newRow("new-chat-31") << QStringLiteral("New Chat") << thirtyOne
                                     << thirtyOne.left(30) + QStringLiteral("...");
        QTest::newRow("simplified-short")
            << QStringLiteral("新对话") << QStringLiteral("记账") << QStringLiteral("记账");
        QTest::newRow("traditional") << QStringLiteral("新對話") << QStringLiteral("你好") << QStringLiteral("你好");
        QTest::newRow("user-named") << QStringLiteral("我的") << QStringLiteral("你好") << QStringLiteral("我的");
        QTest::newRow("other-case") << QStringLiteral("New chat") << QStringLiteral("你好")
                                    << QStringLiteral("New chat");
        // An emoji across the 30th unit is not split in two.
        const QString emoji = QString(29, QLatin1Char('a')) + QStringLiteral("😀b");
        QTest::newRow("surrogate-pair") << QStringLiteral("新对话") << emoji
                                        << QString(29, QLatin1Char('a')) + QStringLiteral("...");
    }
    void autoRename()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const qint64 id = AIConversationService::createConversation(name);
        AIConversationService::autoRenameIfDefault(id, text);
        QCOMPARE(AIConversationService::getConversations().first().name, expected);
        // Renaming an id that does not exist must not throw; nothing else is checked.
        AIConversationService::autoRenameIfDefault(id + 100, text); // missing: nothing
    }

    // Stored answers pass the key scrubber whatever put them together; the user's own
    // messages are kept as written.
    void storedAnswersHoldNoKey_data()
    {
        QTest::addColumn<QString>("variant");
        for (const QString &variant : {QStringLiteral("exact"), QStringLiteral("lower"), QStringLiteral("upper"),
                                       QStringLiteral("zw-2"), QStringLiteral("zw-all")})
            QTest::newRow(qPrintable(variant)) << variant;
    }
    // The connection is built with a known key, and every row echoes it in a different form into
    // both a user message and a model answer. The user's content keeps the echo as written. The
    // model's content reads "key: ***", and its message_json holds the key in neither the part
    // text nor the message metadata.
    void storedAnswersHoldNoKey()
    {
        QFETCH(QString, variant);
        const QString key = QStringLiteral("sk-store-77aa00");
        ModelConfig config = AISetup::builtInPresets().at(0);
        config.apiKey = key;
        m_setup->buildConnection(config);
        const qint64 id = AIConversationService::createConversation(QStringLiteral("c"));
        const QString echo = QStringLiteral("key: ") + echoedKey(variant, key);
        const LlmMessage answer(QStringLiteral("model"), {OrderedJsonObject{{QStringLiteral("text"), echo}}},
                                OrderedJsonObject{{QStringLiteral("source"), echo}});
        AIConversationService::saveChatMessages(id, {LlmMessage::user(echo), answer}, 1);
        const SqlRows rows = messageRows(id);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().value(QStringLiteral("content")).toString(), echo);
        QCOMPARE(rows.last().value(QStringLiteral("content")).toString(), QStringLiteral("key: ***"));
        QVERIFY(!holdsKey(rows.last().value(QStringLiteral("message_json")).toString(), key));
        // Reading back gives the masked answer in both the part text and the "source" metadata.
        QCOMPARE(AIConversationService::getChatMessages(id).last(),
                 LlmMessage(QStringLiteral("model"),
                            {OrderedJsonObject{{QStringLiteral("text"), QStringLiteral("key: ***")}}},
                            OrderedJsonObject{{QStringLiteral("source"), QStringLiteral("key: ***")}}));
    }

    // After building a connection from preset 2, a new conversation records that preset's model
    // name instead of the default one.
    void conversationModelFollowsTheCurrentConfiguration()
    {
        ModelConfig config = AISetup::builtInPresets().at(2);
        m_setup->buildConnection(config);
        const qint64 id = AIConversationService::createConversation(QStringLiteral("c"));
        QCOMPARE(AIConversationService::getConversations().first().id, id);
        QCOMPARE(AIConversationService::getConversations().first().model, QStringLiteral("glm-5.2"));
    }
};

QTEST_GUILESS_MAIN(TestConversationStorage)
#include "tst_conversation_storage.moc"
