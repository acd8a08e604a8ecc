/*
 * Drives the chat page as one shared object: it owns the bubble model, the conversation list and
 * the LLM history sent with each request. Sending saves the user message, then startRun launches a
 * flow whose events come back through onRunEvent; chunks grow the last bubble and are announced in
 * batches by a single-shot timer, and Finished stores the answer. A flow question is held in
 * m_pendingInterrupt, and the next sent text goes out as its reply. m_viewGeneration and
 * m_loadTicket let runs and loads that outlived a conversation switch drop their results.
 */
#include "ai_chat_controller.h"

#include "ai/agent/ai_agent_service.h"
#include "ai/conversation/ai_conversation_service.h"
#include "ai/model/ai_setup.h"
#include "app/pages/ai_chat/chat_markdown.h"
#include "app/shell/active_tab_notifier.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "domain/note/note_service.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/async/read_thread.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/l10n/text_catalogue.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QUrl>

namespace tarnu {

namespace {

// A QPointer, so it reads null once the controller is destroyed; the static is made on first use.
QPointer<AIChatController> &processController()
{
    static QPointer<AIChatController> controller;
    return controller;
}

QString catalogueText(const char *key)
{
    // Without a catalogue the text is empty.
    if (TextCatalogue *catalogue = TextCatalogue::instance())
        return catalogue->catalogue().s(QString::fromLatin1(key));
    return {};
}

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::nowMs());
}

} // namespace

AIChatController::AIChatController(QObject *parent)
    : QObject(parent)
    , m_messages(new ChatMessageListModel(this))
    , m_list(new AIConversationListNotifier(this))
{
    // Switching conversations changes both the list state and the title shown.
    connect(m_list, &AIConversationListNotifier::activeChanged, this, [this] {
        emit conversationsStateChanged();
        emit titleChanged();
    });
    connect(m_list, &AIConversationListNotifier::isLoadingChanged, this, &AIChatController::conversationsStateChanged);
    // The title can fall back to the model's name, so a config change has to refresh it.
    connect(AISetup::instance(), &AISetup::currentConfigChanged, this, &AIChatController::titleChanged);
    connect(&ActiveTabNotifier::instance(), &ActiveTabNotifier::valueChanged, this,
            &AIChatController::onActiveTabChanged);
    if (TextCatalogue *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &AIChatController::titleChanged);
    // Single-shot: the first chunk starts it and flushChunks stops it, so streamed text is
    // announced at most once per interval.
    m_chunkTimer.setSingleShot(true);
    m_chunkTimer.setInterval(chunkIntervalMs);
    connect(&m_chunkTimer, &QTimer::timeout, this, &AIChatController::flushChunks);
}

AIChatController::~AIChatController()
{
    // The run's callback is detached from its flow before this object goes away.
    if (m_run && m_run->flow)
        m_run->flow->stopListening();
    // Cleared only when it still points here, so another instance set later stays registered.
    if (processController() == this)
        processController() = nullptr;
}

AIChatController *AIChatController::instance()
{
    return processController();
}

void AIChatController::setInstance(AIChatController *controller)
{
    processController() = controller;
}

// The QML singleton factory hands back the existing controller or makes one parented to the
// application; C++ ownership keeps the engine from deleting it.
AIChatController *AIChatController::create(QQmlEngine *, QJSEngine *)
{
    auto *controller = instance();
    if (!controller) {
        controller = new AIChatController(QCoreApplication::instance());
        setInstance(controller);
    }
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

QString AIChatController::title() const
{
    // Order of choice: conversation name, then model display name, then catalogue text.
    if (!m_list->activeConversationName().isEmpty())
        return m_list->activeConversationName();
    if (const auto &config = AISetup::instance()->currentConfig())
        return config->displayName;
    return catalogueText("aiModelName");
}

QString AIChatController::modelName() const
{
    if (const auto &config = AISetup::instance()->currentConfig())
        return config->displayName;
    return catalogueText("aiDisclaimer");
}

void AIChatController::setInputText(const QString &text)
{
    // Unchanged text emits nothing, so a QML binding that writes back cannot loop.
    if (m_inputText == text)
        return;
    m_inputText = text;
    emit inputTextChanged();
}

void AIChatController::setLoading(bool loading)
{
    // The model gets the flag on every call; the signal fires only on a real change.
    m_messages->setLoading(loading);
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void AIChatController::onActiveTabChanged(int tab)
{
    // Only tab 2 loads the conversation list, and it does so on each visit to it.
    if (tab == 2)
        initConversations();
}

void AIChatController::initConversations()
{
    try {
        m_list->initConversations();
    } catch (const std::exception &error) {
        // The list keeps what it had; the next visit to the tab tries again.
        qDebug().noquote() << QStringLiteral("[AIChatController] initConversations 失败: ") + errorText(error);
    }
}

bool AIChatController::sendMessage(const QString &rawText)
{
    const QString text = rawText.trimmed();
    // Refused while a run loads or a turn is still open, returning false so the caller keeps the
    // text.
    if (text.isEmpty() || m_isLoading || m_currentTurnId)
        return false;
    // With a flow question waiting, the text is the reply, not a new exchange.
    if (m_pendingInterrupt) {
        handleInterruptResponse(text);
        return true;
    }

    qint64 conversationId = 0;
    qint64 turnId = 0;
    try {
        const auto active = m_list->activeConversationId();
        // No active conversation, or a negative id, makes a new one in storage and adds it to the
        // list before its turn id is fetched.
        if (!active || *active < 0) {
            const QString name = catalogueText("aiNewChat");
            const qint64 id = AIConversationService::createConversation(name);
            const auto &config = AISetup::instance()->currentConfig();
            AIConversation conversation;
            conversation.id = id;
            conversation.name = name;
            conversation.model = config ? config->modelId : AIConversationDao::defaultModel;
            conversation.createdAt = now();
            conversation.updatedAtMs = Clock::nowMs();
            m_list->insertTempConversation(conversation);
        }
        conversationId = m_list->activeIdValue();
        turnId = AIConversationService::getNextTurnId(conversationId);
    } catch (const std::exception &error) {
        // Nothing shown yet: the chat stays as it was, the text stays in the field.
        qDebug().noquote() << QStringLiteral("[AIChatController] sendMessage 失败: ") + errorText(error);
        return false;
    }

    // The turn is open from here on, so a second send is refused until it is cleared.
    m_currentTurnId = turnId;
    const LlmMessage userMessage = LlmMessage::user(text);
    m_messages->append(ChatMessage(text, true, std::nullopt, std::nullopt, 0, turnId));
    m_history.append(userMessage);
    // The empty answer bubble is where the run's chunks are written; its index goes to the run.
    m_messages->append(ChatMessage(QString(), false, std::nullopt, std::nullopt, 0, turnId));
    const int bubble = m_messages->size() - 1;
    setLoading(true);
    setInputText(QString());
    emit focusInputRequested();
    scrollToLatest();

    try {
        m_list->autoRenameAndRefresh(conversationId, text);
        AIConversationService::saveChatMessages(conversationId, {userMessage}, turnId);
    } catch (const std::exception &error) {
        // The bubbles are already shown, so this returns true and the answer bubble shows the
        // error.
        failStorage(bubble, QStringLiteral("sendMessage"), error);
        return true;
    }

    startRun(
        RunKind::Exchange, [conversationId] { return AIAgentService::instance()->chatWithFlow(conversationId); },
        conversationId, bubble, turnId);
    return true;
}

void AIChatController::failStorage(int bubbleIndex, const QString &where, const std::exception &error)
{
    qDebug().noquote() << QStringLiteral("[AIChatController] %1 存储失败: %2").arg(where, errorText(error));
    m_currentTurnId.reset();
    if (bubbleIndex >= 0 && bubbleIndex < m_messages->size())
        m_messages->replace(bubbleIndex, m_messages->at(bubbleIndex).updateSelectedAnswer(networkErrorText));
    setLoading(false);
    emit runEnded();
}

void AIChatController::handleInterruptResponse(const QString &text)
{
    // Copied before reset so it can be restored if storage fails.
    const FlowInterruptResult interrupt = *m_pendingInterrupt;
    m_pendingInterrupt.reset();
    const LlmMessage userMessage = LlmMessage::user(text);
    m_messages->append(ChatMessage(text, true));
    m_history.append(userMessage);
    // These bubbles get their turn id only once storage gives one, a few lines below.
    m_messages->append(ChatMessage(QString(), false));
    const int bubble = m_messages->size() - 1;
    setLoading(true);
    setInputText(QString());
    emit focusInputRequested();

    const qint64 conversationId = m_list->activeIdValue();
    qint64 turnId = 0;
    try {
        turnId = AIConversationService::getNextTurnId(conversationId);
        m_currentTurnId = turnId;
        AIConversationService::saveChatMessages(conversationId, {userMessage}, turnId);
    } catch (const std::exception &error) {
        // The question waits again, so the reply can be sent once more.
        m_pendingInterrupt = interrupt;
        failStorage(bubble, QStringLiteral("_handleInterruptResponse"), error);
        return;
    }
    // The bubbles carry the turn of their exchange.
    m_messages->replace(bubble - 1, ChatMessage(text, true, m_messages->at(bubble - 1).time(), std::nullopt, 0, turnId),
                        false);
    m_messages->replace(bubble, ChatMessage(QString(), false, m_messages->at(bubble).time(), std::nullopt, 0, turnId),
                        false);
    // A copy, so later changes to m_history do not reach the run.
    const QList<LlmMessage> history = m_history;
    startRun(
        RunKind::Reply,
        [history, interrupt, text] { return AIAgentService::instance()->resumeFlow(history, interrupt, text); },
        conversationId, bubble, turnId);
}

bool AIChatController::startRun(RunKind kind, const std::function<std::shared_ptr<FlowRun>()> &start,
                                qint64 conversationId, int bubbleIndex, std::optional<qint64> turnId)
{
    auto run = std::make_shared<Run>();
    run->kind = kind;
    run->conversationId = conversationId;
    run->bubbleIndex = bubbleIndex;
    run->turnId = turnId;
    // The run remembers the view it was started for; onRunEvent drops it once the view changed.
    run->generation = m_viewGeneration;
    try {
        run->flow = start();
    } catch (const std::exception &error) {
        const QString where =
            kind == RunKind::Regeneration ? QStringLiteral("regenerateAt") : QStringLiteral("_sendMessageWithFlow");
        qDebug().noquote() << QStringLiteral("[AIChatController] %1 异常: %2").arg(where, errorText(error));
        // A regeneration sets no turn of its own, so it leaves m_currentTurnId alone.
        if (kind != RunKind::Regeneration)
            m_currentTurnId.reset();
        setLoading(false);
        emit runEnded();
        return false;
    }
    m_run = run;
    QPointer<AIChatController> self(this);
    // The callback holds only weak references: it does nothing once the controller is destroyed or
    // no shared_ptr holds this Run any more.
    std::weak_ptr<Run> weak = run;
    run->flow->listen([self, weak](const FlowRunEvent &event) {
        const auto current = weak.lock();
        if (self && current)
            self->onRunEvent(current, event);
    });
    return true;
}

void AIChatController::onRunEvent(const std::shared_ptr<Run> &run, const FlowRunEvent &event)
{
    using Kind = FlowRunEvent::Kind;
    // After stopMessage the run is only closed out; its text and failures are not shown.
    if (run->stopped && !run->finished) {
        // A question the stopped run still raises waits for a reply, unless another run
        // started or the chat left the conversation since.
        if (event.kind == Kind::Interrupted) {
            run->finished = true;
            // Shown only if no other run replaced it, nothing loads, the view is the same and the
            // bubble still exists.
            if (m_run == run && !m_isLoading && run->generation == m_viewGeneration &&
                run->bubbleIndex < m_messages->size()) {
                m_messages->replace(run->bubbleIndex,
                                    m_messages->at(run->bubbleIndex).updateSelectedAnswer(event.interrupt.message));
                m_pendingInterrupt = event.interrupt;
                emit isLoadingChanged();
            }
        } else if (event.isTerminal()) {
            run->finished = true;
        }
        return;
    }
    // Events of a closed run, of an earlier view or for a bubble that was truncated away are
    // dropped.
    if (run->finished || run->generation != m_viewGeneration || run->bubbleIndex >= m_messages->size())
        return;

    const bool regeneration = run->kind == RunKind::Regeneration;
    switch (event.kind) {
    case Kind::Chunk: {
        const ChatMessage &bubble = m_messages->at(run->bubbleIndex);
        // The text grows on every chunk, but notification is deferred to flushChunks.
        m_messages->replace(run->bubbleIndex, bubble.updateSelectedAnswer(bubble.displayText() + event.text), false);
        // Only one bubble is tracked as dirty, so one of a different run is announced first.
        if (m_dirtyBubble >= 0 && m_dirtyBubble != run->bubbleIndex)
            flushChunks();
        m_dirtyBubble = run->bubbleIndex;
        if (!m_chunkTimer.isActive())
            m_chunkTimer.start();
        return;
    }
    case Kind::Failed:
        run->finished = true;
        flushChunks();
        qDebug().noquote() << QStringLiteral("[AIChatController] 回答失败: ") + event.text;
        if (!regeneration)
            m_currentTurnId.reset();
        // The bubble keeps what streamed and shows the network error text instead.
        m_messages->replace(run->bubbleIndex, m_messages->at(run->bubbleIndex).updateSelectedAnswer(networkErrorText));
        setLoading(false);
        endRun(run);
        return;
    case Kind::Interrupted: {
        run->finished = true;
        flushChunks();
        const QString question = event.interrupt.message;
        // The question takes the answer bubble's place and becomes a model message in history and
        // storage.
        m_messages->replace(run->bubbleIndex, m_messages->at(run->bubbleIndex).updateSelectedAnswer(question));
        if (!regeneration) {
            m_history.append(LlmMessage::model(question));
            if (run->turnId) {
                try {
                    AIConversationService::saveChatMessages(run->conversationId, {LlmMessage::model(question)},
                                                            run->turnId);
                } catch (const std::exception &error) {
                    qDebug().noquote() << QStringLiteral("[AIChatController] 保存追问失败: ") + errorText(error);
                }
            }
            m_currentTurnId.reset();
        }
        m_pendingInterrupt = event.interrupt;
        setLoading(false);
        // Emitted even when setLoading found no change.
        emit isLoadingChanged();
        endRun(run);
        return;
    }
    case Kind::Finished:
        run->finished = true;
        flushChunks();
        onRunFinished(run, event.finalMessages);
        return;
    }
}

void AIChatController::onRunFinished(const std::shared_ptr<Run> &run, const QList<LlmMessage> &finalMessages)
{
    const bool regeneration = run->kind == RunKind::Regeneration;
    // Read before anything else, as the streamed text in the bubble is what a regeneration stores.
    const QString answer = m_messages->at(run->bubbleIndex).displayText();
    if (!regeneration)
        m_currentTurnId.reset();
    setLoading(false);
    // A regeneration keeps the history it rebuilt; a normal exchange takes the flow's full list.
    if (!regeneration)
        m_history = finalMessages;

    try {
        m_list->refreshConversations();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[AIChatController] 刷新对话列表失败: ") + errorText(error);
    }

    QList<LlmMessage> toStore;
    if (regeneration) {
        if (!answer.isEmpty())
            toStore.append(LlmMessage::model(answer));
    } else {
        // What the run added after the newest user message (the answer), never a
        // user message and never an earlier answer again.
        qsizetype start = finalMessages.size();
        while (start > 0 && finalMessages.at(start - 1).role() != QLatin1String("user"))
            --start;
        for (qsizetype i = start; i < finalMessages.size(); ++i) {
            if (finalMessages.at(i).role() != QLatin1String("user"))
                toStore.append(finalMessages.at(i));
        }
    }
    if (!toStore.isEmpty()) {
        try {
            AIConversationService::saveChatMessages(run->conversationId, toStore, run->turnId);
            // Refreshed again so the list reflects the saved answer.
            m_list->refreshConversations();
        } catch (const std::exception &error) {
            qDebug().noquote() << QStringLiteral("[AIChatController] 保存回答失败: ") + errorText(error);
        }
    }
    endRun(run);
    scrollToLatest();
}

void AIChatController::endRun(const std::shared_ptr<Run> &run)
{
    if (run->flow)
        run->flow->stopListening();
    emit runEnded();
}

// Stops any pending batch and announces the dirty bubble at once; -1 means nothing is waiting.
void AIChatController::flushChunks()
{
    m_chunkTimer.stop();
    if (m_dirtyBubble >= 0) {
        m_messages->notifyChanged(m_dirtyBubble);
        m_dirtyBubble = -1;
    }
}

void AIChatController::stopMessage()
{
    if (m_run && !m_run->finished && !m_run->stopped) {
        flushChunks();
        // Marked stopped before cancelling, so events the cancel still produces take the stopped
        // path in onRunEvent.
        m_run->stopped = true;
        AIAgentService::instance()->cancelCurrentChat();
    }
    // Nothing running and no open turn: nothing to reset or announce.
    if (!m_isLoading && !m_currentTurnId)
        return;
    m_currentTurnId.reset();
    setLoading(false);
    emit runEnded();
}

void AIChatController::leaveConversation()
{
    // Bumped first, so runs and loads started for the old view find a different generation and
    // drop their results.
    ++m_viewGeneration;
    flushChunks();
    if (m_run && !m_run->finished) {
        // Marked finished so even a pending question of this run is ignored.
        m_run->finished = true;
        if (m_run->flow)
            m_run->flow->stopListening();
        AIAgentService::instance()->cancelCurrentChat();
    }
    m_run.reset();
    m_currentTurnId.reset();
    m_pendingInterrupt.reset();
    setLoading(false);
}

void AIChatController::regenerateAt(int index)
{
    // Only an existing non-user bubble can be regenerated, and not while loading.
    if (m_isLoading || !m_list->activeConversationId() || index < 0 || index >= m_messages->size() ||
        m_messages->at(index).isUser())
        return;
    setLoading(true);
    // Later bubbles go, and history is rebuilt from what remains.
    m_messages->truncateAfter(index);
    syncHistoryFromMessages();
    // The old answer of this bubble is dropped, so the request ends with the user message before
    // it.
    if (!m_history.isEmpty() && m_history.last().role() == QLatin1String("model"))
        m_history.removeLast();
    // A new empty answer variant is added, so earlier answers stay selectable; the turn id is
    // kept, so the new answer is saved to the same turn.
    const ChatMessage bubble = m_messages->at(index).withNewAnswer(ChatAnswerVariant(QString()));
    m_messages->replace(index, bubble);
    const QList<LlmMessage> history = m_history;
    startRun(
        RunKind::Regeneration, [history] { return AIAgentService::instance()->chatWithFlowFromMessages(history); },
        m_list->activeIdValue(), index, bubble.turnId());
}

void AIChatController::syncHistoryFromMessages()
{
    m_history.clear();
    for (const ChatMessage &message : m_messages->messages()) {
        if (message.isUser())
            m_history.append(LlmMessage::user(message.text()));
        else if (!message.displayText().isEmpty())
            m_history.append(LlmMessage::model(message.displayText()));
    }
}

void AIChatController::selectNextAnswer(int index)
{
    if (m_isLoading || index < 0 || index >= m_messages->size())
        return;
    const ChatMessage &bubble = m_messages->at(index);
    if (bubble.answers().isEmpty())
        return;
    // Cycles through the answers: with 3, index 2 goes back to 0.
    m_messages->replace(index, bubble.selectAnswer((bubble.selectedAnswerIndex() + 1) % int(bubble.answers().size())));
}

void AIChatController::convertToNoteAt(int index)
{
    if (index < 0 || index >= m_messages->size())
        return;
    const QString text = m_messages->at(index).displayText();
    if (text.isEmpty())
        return;
    try {
        NoteService notes;
        // Made first, then filled with the text under the same title.
        const NoteRecord note = notes.createNote(noteTitle, std::nullopt);
        notes.updateNote(note.id, text, noteTitle);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("convertToNoteAt error: ") + errorText(error);
        return;
    }
    showNotice(noteSavedText);
}

void AIChatController::copyMessage(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    showNotice(catalogueText("aiCopied"));
}

void AIChatController::showNotice(const QString &text)
{
    if (SnackBarController *snackBar = SnackBarController::instance())
        snackBar->show(text, noticeMs);
}

void AIChatController::newChat()
{
    leaveConversation();
    // -1 stands for no active conversation; the conversation itself is made on the first send.
    m_list->setActiveConversation(-1);
    m_messages->reset({});
    m_history.clear();
    emit focusInputRequested();
}

void AIChatController::switchConversation(qint64 id)
{
    leaveConversation();
    m_list->setActiveConversation(id);
    loadConversationMessages(id);
}

void AIChatController::loadConversationMessages(qint64 id)
{
    // Each load takes a new ticket, so only the latest one may apply its result.
    const quint64 ticket = ++m_loadTicket;
    const quint64 generation = m_viewGeneration;
    QPointer<AIChatController> self(this);
    // Values go in as parameters, not captures: the coroutine frame keeps its parameters, while a
    // capture would live in a lambda object gone after this function returns.
    auto task = [](QPointer<AIChatController> controller, qint64 conversationId, quint64 loadTicket,
                   quint64 viewGeneration) -> QCoro::Task<> {
        QList<AIConversationService::MessageWithTurn> loaded;
        try {
            loaded = co_await onReadThread(
                [conversationId] { return AIConversationService::getChatMessagesWithTurns(conversationId); });
        } catch (const std::exception &error) {
            qDebug().noquote() << QStringLiteral("[AIChatController] 加载对话消息失败: ") + errorText(error);
            co_return;
        }
        // A later load, or a chat that moved on, owns the view now.
        if (!controller || controller->m_loadTicket != loadTicket || controller->m_viewGeneration != viewGeneration)
            co_return;
        controller->m_currentTurnId.reset();
        // A loaded conversation has no open turn and nothing loading.
        controller->setLoading(false);
        controller->m_history.clear();
        controller->m_history.reserve(loaded.size());
        for (const auto &entry : std::as_const(loaded))
            controller->m_history.append(entry.message);
        QList<ChatMessage> bubbles = bubblesFrom(loaded, now());
        controller->m_messages->reset(std::move(bubbles));
        emit controller->conversationLoaded();
    };
    fireAndForget(task(self, id, ticket, generation), "conversation load");
}

QList<ChatMessage> AIChatController::bubblesFrom(const QList<AIConversationService::MessageWithTurn> &loaded,
                                                 const QDateTime &loadTime)
{
    // Each user message with the last model message of its exchange.
    QList<const AIConversationService::MessageWithTurn *> picked;
    picked.reserve(loaded.size());
    const AIConversationService::MessageWithTurn *answer = nullptr;
    for (const auto &entry : loaded) {
        const QString &role = entry.message.role();
        if (role == QLatin1String("user")) {
            if (answer)
                picked.append(answer);
            answer = nullptr;
            picked.append(&entry);
        } else if (role == QLatin1String("model") && !picked.isEmpty()) {
            answer = &entry;
        }
    }
    if (answer)
        picked.append(answer);
    const qsizetype n = picked.size();
    QList<ChatMessage> bubbles;
    bubbles.reserve(n);
    for (qsizetype j = 0; j < n; ++j) {
        const auto *entry = picked.at(j);
        const QString text = entry->message.text();
        if (text.isEmpty())
            continue;
        const bool isUser = entry->message.role() == QLatin1String("user");
        // A turn id of 0 or less is treated as none.
        const std::optional<qint64> turn = entry->turnId > 0 ? std::optional(entry->turnId) : std::nullopt;
        // Bubble j of n gets a time (n - j) minutes before the load: with 4 bubbles, 4 minutes to
        // 1 minute before. Skipped empty texts still use up their minute.
        bubbles.append(ChatMessage(text, isUser, loadTime.addSecs(-60 * (n - j)), std::nullopt, 0, turn));
    }
    return bubbles;
}

void AIChatController::deleteConversation(qint64 id)
{
    // An unknown id is ignored.
    const auto conversation = m_list->find(id);
    if (!conversation)
        return;
    const auto activeBefore = m_list->activeConversationId();
    const bool wasActive = activeBefore && *activeBefore == id;
    try {
        m_list->deleteConversation(*conversation);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[AIChatController] 删除对话失败: ") + errorText(error);
        showNotice(deleteFailed);
        return;
    }
    const auto activeAfter = m_list->activeConversationId();
    // No conversation left active: the chat empties.
    if (!activeAfter) {
        leaveConversation();
        m_messages->reset({});
        m_history.clear();
    } else if (wasActive) {
        leaveConversation();
        loadConversationMessages(*activeAfter);
    }
}

bool AIChatController::renameConversation(qint64 id, const QString &name)
{
    const auto conversation = m_list->find(id);
    const QString trimmed = name.trimmed();
    // A missing conversation, an empty name or a name equal after trimming does nothing and
    // returns false.
    if (!conversation || trimmed.isEmpty() || trimmed == conversation->name.trimmed())
        return false;
    try {
        AIConversationService::renameConversation(id, trimmed);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[AIChatController] 重命名对话失败: ") + errorText(error);
        showNotice(renameFailed);
        return false;
    }
    updateConversationAfterRename(*conversation, trimmed);
    return true;
}

void AIChatController::updateConversationAfterRename(const AIConversation &conversation, const QString &newName)
{
    m_list->updateConversationAfterRename(conversation, newName);
}

void AIChatController::scrollToLatest()
{
    emit scrollToLatestRequested();
}

void AIChatController::openDrawer()
{
    emit drawerRequested();
}

bool AIChatController::hasApiKey() const
{
    return AISetup::instance()->hasApiKey();
}

void AIChatController::saveKeyThen(const QString &apiKey, std::function<void()> then)
{
    const QString key = apiKey.trimmed();
    // An empty key is dropped, and the follow-up never runs.
    if (key.isEmpty())
        return;
    const auto &config = AISetup::instance()->currentConfig();
    if (!config) {
        // Nothing to store it with; the message still goes out (and fails visibly).
        then();
        return;
    }
    QPointer<AIChatController> self(this);
    auto task = [](QPointer<AIChatController> controller, QString id, QString value,
                   std::function<void()> next) -> QCoro::Task<> {
        QString failure;
        try {
            co_await AISetup::instance()->updateApiKey(std::move(id), std::move(value));
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        // The controller may have been destroyed during the save.
        if (!controller)
            co_return;
        if (!failure.isEmpty()) {
            // Never the key itself.
            qDebug().noquote() << QStringLiteral("[AIChatController] 保存 API Key 失败: ") + failure;
            controller->showNotice(keySaveFailed);
            co_return;
        }
        next();
    };
    fireAndForget(task(self, config->id, key, std::move(then)), "chat key");
}

void AIChatController::sendWithKey(const QString &apiKey, const QString &text)
{
    QPointer<AIChatController> self(this);
    // The text is copied into the callback, which runs only after the key is saved.
    saveKeyThen(apiKey, [self, text] {
        if (self)
            self->sendMessage(text);
    });
}

void AIChatController::regenerateWithKey(const QString &apiKey, int index)
{
    QPointer<AIChatController> self(this);
    saveKeyThen(apiKey, [self, index] {
        if (self)
            self->regenerateAt(index);
    });
}

QString AIChatController::renderMarkdown(const QString &markdown, int pixelSize, const QColor &codeColor,
                                         const QColor &panelColor)
{
    return ChatMarkdown::toRichText(markdown, pixelSize, codeColor, panelColor);
}

bool AIChatController::openLink(const QString &link)
{
    // Only links ChatMarkdown accepts are opened, parsed strictly; the result says whether opening
    // succeeded.
    if (!ChatMarkdown::isOpenableLink(link))
        return false;
    return QDesktopServices::openUrl(QUrl(link.trimmed(), QUrl::StrictMode));
}

} // namespace tarnu
