/*
 * Answers the "note" intent: dispatchNote picks a sub-intent from the classifier's params and runs
 * one routine, each returning the answer text. Creating a note or a group first has the model
 * extract a JSON object and then writes through NoteService, while the listings read groups and
 * notes directly. NoteResumeStrategy finishes a pending note from the saved state, throwing
 * FlowInterruptedException again with the same state when the reply cannot be used.
 */
#include "ai/flows/note_flow.h"

#include "ai/flow/flow_exceptions.h"
#include "ai/flow/flow_manager.h"
#include "ai/flow/flow_records.h"
#include "ai/flows/flow_helpers.h"
#include "core/error_reporting.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "domain/note/note_service.h"

#include <QDateTime>

namespace tarnu {

namespace {

QString noteCreatePrompt()
{
    return QStringLiteral("你是笔记助手，请从用户消息中提取标题和内容，并创建笔记。\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"title\": \"<自动生成的标题>\", \"content\": \"<整理后的内容（Markdown格式）>\"}\n");
}

QString groupCreatePrompt()
{
    return QStringLiteral("你是笔记分组创建助手，请从用户消息中提取分组名称。\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"name\": \"<分组名称>\"}\n");
}

OrderedJsonObject identity(const OrderedJsonObject &object)
{
    return object;
}

// Creates the note with its title and group, then stores the content in a second write only when
// there is some, so an empty body leaves just the created note.
void saveNote(NoteService &notes, const QString &title, const QString &content, std::optional<qint64> groupId)
{
    const NoteRecord note = notes.createNote(title, groupId);
    if (!content.isEmpty())
        notes.updateNote(note.id, content);
}

} // namespace

QCoro::Task<QString> dispatchNote(QList<LlmMessage> messages, OrderedJsonObject params)
{
    // A missing subIntent, or any value not matched below, creates a note.
    const QString subIntent = FlowJson::text(params, QStringLiteral("subIntent")).value_or(QStringLiteral("create"));
    if (subIntent == QLatin1String("recent"))
        co_return runRecentNotes();
    if (subIntent == QLatin1String("groups"))
        co_return runNoteGroups();
    if (subIntent == QLatin1String("createGroup")) {
        auto created = runCreateNoteGroup(std::move(messages));
        co_return co_await std::move(created);
    }
    auto created = runNoteCreate(std::move(messages));
    co_return co_await std::move(created);
}

QCoro::Task<QString> runNoteCreate(QList<LlmMessage> messages)
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    QString prompt = noteCreatePrompt();
    auto extraction = FlowManager::callLLM<NoteParams>(std::move(messages), NoteParams::fromJson, std::move(prompt));
    NoteParams params = co_await std::move(extraction);
    // A blank title is no title.
    if (params.title.trimmed().isEmpty())
        params.title = QStringLiteral("未命名笔记");
    NoteService notes;
    saveNote(notes, params.title, params.content, std::nullopt);
    co_return QStringLiteral("已为您创建笔记「%1」，内容已保存。").arg(params.title);
}

QString runRecentNotes()
{
    // Any std::exception from the service or the query becomes a failure answer instead of
    // propagating to the router.
    try {
        // An empty group tree means nothing can be listed, since the query below only looks inside
        // these groups.
        const QList<GroupWithDepth> tree = NoteService().getAllGroupsWithDepth();
        if (tree.isEmpty())
            return QStringLiteral("您还没有创建任何笔记。");
        // One read of the ten latest notes of the tree's groups, without their content.
        QStringList marks;
        // The first bound value fills "is_deleted = ?", so only rows with is_deleted equal to 0
        // are read; the group ids follow in the same order as the placeholders.
        QVariantList args{qint64(0)};
        for (const auto &entry : tree) {
            // One placeholder per group, and the tree is non-empty here, so the IN list is never
            // empty; e.g. three groups give "IN (?,?,?)" with four bound values.
            marks.append(QStringLiteral("?"));
            args.append(entry.group.id);
        }
        // Notes whose group_id is NULL never match IN, so ungrouped notes are not listed; ties on
        // updated_at fall back to the higher id.
        const SqlRows rows = DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT title, updated_at FROM note_records WHERE is_deleted = ? AND group_id IN (%1) "
                           "ORDER BY updated_at DESC, id DESC LIMIT 10")
                .arg(marks.join(QLatin1Char(','))),
            args);
        if (rows.isEmpty())
            return QStringLiteral("您还没有创建任何笔记。");
        QString answer = QStringLiteral("最近笔记（%1 篇）：\n").arg(rows.size());
        for (const SqlRow &row : rows) {
            const QDateTime updated =
                QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("updated_at")).toLongLong(), Qt::LocalTime);
            answer +=
                QStringLiteral("- %1（%2）\n")
                    .arg(row.value(QStringLiteral("title")).toString(), updated.toString(QStringLiteral("yyyy.MM.dd")));
        }
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询笔记失败：") + errorText(error);
    }
}

QString runNoteGroups()
{
    try {
        const QList<GroupWithDepth> tree = NoteService().getAllGroupsWithDepth();
        if (tree.isEmpty())
            return QStringLiteral("您还没有创建任何笔记分组。");
        QString answer = QStringLiteral("笔记分组列表（%1 个）：\n").arg(tree.size());
        for (const auto &entry : tree)
            answer += QStringLiteral("- ") + entry.group.name + QLatin1Char('\n');
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询笔记分组失败：") + errorText(error);
    }
}

QCoro::Task<QString> runCreateNoteGroup(QList<LlmMessage> messages)
{
    QString prompt = groupCreatePrompt();
    // An empty object is given as fallback; an object without a usable name ends in the request
    // for a name below.
    std::optional<OrderedJsonObject> fallback = OrderedJsonObject();
    auto extraction =
        FlowManager::callLLM<OrderedJsonObject>(std::move(messages), identity, std::move(prompt), std::move(fallback));
    const OrderedJsonObject extracted = co_await std::move(extraction);
    const QString name = FlowJson::text(extracted, QStringLiteral("name")).value_or(QString()).trimmed();
    if (name.isEmpty())
        co_return QStringLiteral("请告诉我笔记分组的名称，比如\"创建食谱分组\"。");
    try {
        const NoteGroup group = NoteService().createGroup(name, std::nullopt);
        co_return QStringLiteral("已创建笔记分组「%1」").arg(group.name);
    } catch (const std::exception &error) {
        co_return QStringLiteral("创建笔记分组失败：") + errorText(error);
    }
}

QCoro::Task<QString> NoteResumeStrategy::resume(QString userInput, OrderedJsonObject state)
{
    // The stage picks the step; a missing title falls back to the default note title and missing
    // content to an empty body.
    const QString stage = FlowJson::text(state, QStringLiteral("stage")).value_or(QString());
    const QString title = FlowJson::text(state, QStringLiteral("noteTitle")).value_or(QStringLiteral("未命名笔记"));
    const QString content = FlowJson::text(state, QStringLiteral("noteContent")).value_or(QString());
    NoteService notes;
    if (stage == QLatin1String("ask_group")) {
        const QString name = userInput.trimmed();
        // A blank reply throws FlowInterruptedException again with the unchanged state and a few
        // suggested names, so the flow keeps waiting at the same stage.
        if (name.isEmpty())
            throw FlowInterruptedException(QStringLiteral("分组名称不能为空，请重新输入："),
                                           {QStringLiteral("工作笔记"), QStringLiteral("个人日记"),
                                            QStringLiteral("学习笔记"), QStringLiteral("项目记录")},
                                           QStringLiteral("note"), state);
        const NoteGroup group = notes.createGroup(name, std::nullopt);
        saveNote(notes, title, content, group.id);
        co_return QStringLiteral("已创建「%1」分组并保存笔记「%2」").arg(group.name, title);
    }
    if (stage == QLatin1String("choose_group")) {
        const QList<GroupWithDepth> tree = notes.getAllGroupsWithDepth();
        // With no groups there is nothing to choose from, so a default group is created and the
        // note goes into it.
        if (tree.isEmpty()) {
            const NoteGroup group = notes.createGroup(QStringLiteral("默认分组"), std::nullopt);
            saveNote(notes, title, content, group.id);
            co_return QStringLiteral("已自动创建「默认分组」并保存笔记「%1」").arg(title);
        }
        std::optional<NoteGroup> found;
        // A number is a 1-based position in the tree: with three groups "2" picks tree.at(1),
        // while "0" or "4" fall through to matching by name.
        if (const auto number = parseNumberReply(userInput); number && *number >= 1 && *number <= tree.size()) {
            found = tree.at(*number - 1).group;
        } else {
            for (const auto &entry : tree) {
                // Name matching takes the first group, in tree order, whose name equals the reply
                // or contains it.
                if (entry.group.name == userInput || entry.group.name.contains(userInput)) {
                    found = entry.group;
                    break;
                }
            }
        }
        // Nothing matched: the group names are offered as choices and the same state is handed
        // back, so the next reply is tried against the same stage.
        if (!found) {
            QStringList names;
            for (const auto &entry : tree)
                names.append(entry.group.name);
            throw FlowInterruptedException(QStringLiteral("未找到该分组，请重新选择"), names, QStringLiteral("note"),
                                           state);
        }
        saveNote(notes, title, content, found->id);
        co_return QStringLiteral("已保存笔记「%1」到「%2」分组").arg(title, found->name);
    }
    // Any other stage value, a missing one included, ends the flow with an error text.
    co_return QStringLiteral("笔记创建流程异常，请重试");
}

} // namespace tarnu
