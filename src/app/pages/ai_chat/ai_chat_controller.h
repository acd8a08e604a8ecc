#pragma once

#include "ai/agent/flow_run.h"
#include "ai/conversation/ai_conversation_service.h"
#include "ai/model/llm_message.h"
#include "ai_conversation_list_notifier.h"
#include "chat_message_list_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

// The state behind the chat screen, one for the process (in QML the singleton
// `AIChat`): the bubbles, the conversation as the model sees it, whether an answer is
// running, a flow's question waiting for its reply, and the conversation list.
// Each message becomes an exchange stored under its own turn; the agent's run streams
// the answer into the last bubble and is stored when it ends.
class AIChatController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AIChat)
    QML_SINGLETON
    Q_PROPERTY(tarnu::ChatMessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(tarnu::AIConversationListNotifier *conversations READ conversations CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoadingConversations READ isLoadingConversations NOTIFY conversationsStateChanged)
    Q_PROPERTY(qint64 currentConversationId READ currentConversationId NOTIFY conversationsStateChanged)
    Q_PROPERTY(QString currentConversationName READ currentConversationName NOTIFY conversationsStateChanged)
    // The chat's title: the conversation's name, else the model's, else "aiModelName".
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The drawer's header: the model's name, else "aiDisclaimer".
    Q_PROPERTY(QString modelName READ modelName NOTIFY titleChanged)
    Q_PROPERTY(bool hasPendingQuestion READ hasPendingQuestion NOTIFY isLoadingChanged)
    // The input field's text; it outlives the screen.
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)

public:
    static inline const QString networkErrorText = QStringLiteral("网络连接失败，请稍后重试");
    static inline const QString noteTitle = QStringLiteral("AI 对话笔记");
    static inline const QString noteSavedText = QStringLiteral("已保存到笔记");
    static inline const QString keySaveFailed = QStringLiteral("API Key 保存失败，请稍后重试");
    static inline const QString renameFailed = QStringLiteral("重命名失败，请稍后重试");
    static inline const QString deleteFailed = QStringLiteral("删除对话失败，请稍后重试");
    static constexpr int noticeMs = 1000;
    // Streamed chunks are announced at most this often.
    static constexpr int chunkIntervalMs = 16;

    // No default: QML must reach the process-wide controller through create().
    explicit AIChatController(QObject *parent);
    ~AIChatController() override;

    static AIChatController *instance();
    static void setInstance(AIChatController *controller);
    static AIChatController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    ChatMessageListModel *messages() const { return m_messages; }
    AIConversationListNotifier *conversations() const { return m_list; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingConversations() const { return m_list->isLoading(); }
    qint64 currentConversationId() const { return m_list->activeIdValue(); }
    QString currentConversationName() const { return m_list->activeConversationName(); }
    QString title() const;
    QString modelName() const;
    bool hasPendingQuestion() const { return m_pendingInterrupt.has_value(); }
    const QList<LlmMessage> &history() const { return m_history; }
    std::optional<qint64> currentTurnId() const { return m_currentTurnId; }
    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);

    Q_INVOKABLE void initConversations();
    // A new exchange, or the reply to a waiting question. Answers whether it went out.
    Q_INVOKABLE bool sendMessage(const QString &text);
    Q_INVOKABLE void stopMessage();
    Q_INVOKABLE void regenerateAt(int index);
    Q_INVOKABLE void selectNextAnswer(int index);
    Q_INVOKABLE void convertToNoteAt(int index);
    Q_INVOKABLE void copyMessage(const QString &text);
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void switchConversation(qint64 id);
    // The screen asked first.
    Q_INVOKABLE void deleteConversation(qint64 id);
    // Stores a new name unless it equals the current one (both trimmed).
    Q_INVOKABLE bool renameConversation(qint64 id, const QString &name);
    void updateConversationAfterRename(const AIConversation &conversation, const QString &newName);
    Q_INVOKABLE void scrollToLatest();
    Q_INVOKABLE void openDrawer();

    // The key check before anything reaches the model service.
    Q_INVOKABLE bool hasApiKey() const;
    // Stores the key of the selected configuration, then sends or regenerates.
    Q_INVOKABLE void sendWithKey(const QString &apiKey, const QString &text);
    Q_INVOKABLE void regenerateWithKey(const QString &apiKey, int index);

    // An answer as rich text that shows without fetching anything (see ChatMarkdown).
    Q_INVOKABLE static QString renderMarkdown(const QString &markdown, int pixelSize, const QColor &codeColor,
                                              const QColor &panelColor);
    // Opens a link of an answer when its scheme is http or https; answers whether.
    Q_INVOKABLE static bool openLink(const QString &link);

    // The bubbles of a loaded conversation: each user message with the last answer of
    // its exchange, one minute apart, the last one minute before loadTime.
    static QList<ChatMessage> bubblesFrom(const QList<AIConversationService::MessageWithTurn> &loaded,
                                          const QDateTime &loadTime);

    // Reloads the list when the assistant tab becomes visible.
    void onActiveTabChanged(int tab);

signals:
    void isLoadingChanged();
    void conversationsStateChanged();
    void titleChanged();
    void inputTextChanged();
    void focusInputRequested();
    void scrollToLatestRequested();
    void drawerRequested();
    // A bubble finished loading into view (tests).
    void conversationLoaded();
    // Every way a run ends (tests).
    void runEnded();

private:
    enum class RunKind { Exchange, Reply, Regeneration };
    struct Run
    {
        RunKind kind = RunKind::Exchange;
        std::shared_ptr<FlowRun> flow;
        qint64 conversationId = 0;
        int bubbleIndex = 0;
        std::optional<qint64> turnId;
        quint64 generation = 0;
        bool finished = false;
        // Stopped by the user: only a late question may still show.
        bool stopped = false;
    };

    void handleInterruptResponse(const QString &text);
    bool startRun(RunKind kind, const std::function<std::shared_ptr<FlowRun>()> &start, qint64 conversationId,
                  int bubbleIndex, std::optional<qint64> turnId);
    void onRunEvent(const std::shared_ptr<Run> &run, const FlowRunEvent &event);
    void onRunFinished(const std::shared_ptr<Run> &run, const QList<LlmMessage> &finalMessages);
    void endRun(const std::shared_ptr<Run> &run);
    void failStorage(int bubbleIndex, const QString &where, const std::exception &error);
    void leaveConversation();
    void loadConversationMessages(qint64 id);
    void syncHistoryFromMessages();
    void setLoading(bool loading);
    void flushChunks();
    void showNotice(const QString &text);
    void saveKeyThen(const QString &apiKey, std::function<void()> then);

    ChatMessageListModel *m_messages;
    AIConversationListNotifier *m_list;
    QList<LlmMessage> m_history;
    bool m_isLoading = false;
    std::optional<qint64> m_currentTurnId;
    std::optional<FlowInterruptResult> m_pendingInterrupt;
    std::shared_ptr<Run> m_run;
    // Advanced whenever the chat leaves what it shows; late steps check it.
    quint64 m_viewGeneration = 0;
    quint64 m_loadTicket = 0;
    QString m_inputText;
    QTimer m_chunkTimer;
    int m_dirtyBubble = -1;
};

} // namespace tarnu
