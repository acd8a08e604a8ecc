/*
 * Backs the notes tab with three flat list models that QML views read by role name: the browser
 * rows (child groups, then notes), the search hits and the move-target picker. NotesPageModel
 * reads the current group's listing on the read thread inside a coroutine and applies only the
 * newest one, using tickets from m_loads. Searches follow the same pattern but use a shared atomic
 * generation counter, so a stale job is skipped both before it reads and when its answer returns.
 * Writes run synchronously through write(), which logs a failure, emits message and reloads. Loads
 * are started by activating tab index 3, by a language change and by a zero-delay timer at
 * construction.
 */
#include "app/pages/notes/notes_page_model.h"

#include "app/shell/active_tab_notifier.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "domain/note/note_service.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"

#include <QDebug>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <exception>
#include <utility>

namespace tarnu {

namespace {

constexpr int notesTab = 3;
const QString groupKind = QStringLiteral("group");
const QString noteKind = QStringLiteral("note");

} // namespace

// --- NoteBrowserListModel ----------------------------------------------------

int NoteBrowserListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child level, which this flat list does not have, so it reports no
    // rows there.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NoteBrowserListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects rows out of range, so the at() below never reads past the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return row.isGroup ? groupKind : noteKind;
    case ItemIdRole:
        return row.id;
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case PinnedRole:
        return row.pinned;
    case SubtitleRole:
        return row.subtitle;
    case DividerAboveRole:
        // Every row except the first gets a divider above it.
        return index.row() > 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> NoteBrowserListModel::roleNames() const
{
    return {{KindRole, "kind"},     {ItemIdRole, "itemId"},     {NameRole, "name"},
            {PinnedRole, "pinned"}, {SubtitleRole, "subtitle"}, {DividerAboveRole, "dividerAbove"}};
}

void NoteBrowserListModel::setRows(QList<Row> rows)
{
    // The size is compared before the move, so countChanged is emitted only when the count really
    // differs; the reset itself already refreshes the rows.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

// --- NoteSearchListModel -----------------------------------------------------

int NoteSearchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant NoteSearchListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NoteSearchResult &result = m_results.at(index.row());
    switch (role) {
    case NoteIdRole:
        return result.note.id;
    case Qt::DisplayRole:
    case TitleRole:
        return result.note.title;
    case SnippetRole:
        return result.snippet;
    case MatchedTitleRole:
        return result.matchedTitle;
    case TimeTextRole:
        // The time text is built when a row is read, from the now captured in setResults, so every
        // row of one answer is measured against the same moment.
        return NotesPageModel::relativeTime(result.note.updatedAt, m_now, m_texts);
    default:
        return {};
    }
}

QHash<int, QByteArray> NoteSearchListModel::roleNames() const
{
    return {{NoteIdRole, "noteId"},
            {TitleRole, "title"},
            {SnippetRole, "snippet"},
            {MatchedTitleRole, "matchedTitle"},
            {TimeTextRole, "timeText"}};
}

void NoteSearchListModel::setResults(QList<NoteSearchResult> results, qint64 now, AppLocalizations texts)
{
    const bool countChanges = results.size() != m_results.size();
    beginResetModel();
    // The old list is moved out rather than destroyed in place, so it survives until after
    // endResetModel and can be released below.
    QList<NoteSearchResult> previous = std::exchange(m_results, std::move(results));
    m_now = now;
    m_texts = std::move(texts);
    endResetModel();
    if (countChanges)
        emit countChanged();
    // Freeing thousands of whole notes took a keystroke milliseconds of the UI
    // thread; nothing refers to them any more, so a pool thread lets them go.
    if (previous.size() > 64)
        QThreadPool::globalInstance()->start([dropped = std::move(previous)]() mutable { dropped.clear(); });
}

// --- NoteMoveTargetModel -----------------------------------------------------

int NoteMoveTargetModel::rowCount(const QModelIndex &parent) const
{
    // Row 0 is always the root entry, so the groups are offset by one.
    return parent.isValid() ? 0 : int(m_groups.size()) + 1;
}

QVariant NoteMoveTargetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    if (row == 0) {
        switch (role) {
        case TargetIdRole:
            // A null target id stands for the root; moveTo turns a null target into no parent.
            return QVariant::fromValue(nullptr);
        case Qt::DisplayRole:
        case NameRole:
            return m_rootName;
        case DepthRole:
            return 0;
        case IsRootRole:
            return true;
        case DividerAboveRole:
            return false;
        default:
            return {};
        }
    }
    // The offset of one is undone here: row 1 maps to the first group.
    const GroupWithDepth &entry = m_groups.at(row - 1);
    switch (role) {
    case TargetIdRole:
        return entry.group.id;
    case Qt::DisplayRole:
    case NameRole:
        return entry.group.name;
    case DepthRole:
        return entry.depth;
    case IsRootRole:
        return false;
    case DividerAboveRole:
        // Below the root, and between neighbours of different depth.
        return row == 1 || m_groups.at(row - 2).depth != entry.depth;
    default:
        return {};
    }
}

QHash<int, QByteArray> NoteMoveTargetModel::roleNames() const
{
    return {{TargetIdRole, "targetId"},
            {NameRole, "name"},
            {DepthRole, "depth"},
            {IsRootRole, "isRoot"},
            {DividerAboveRole, "dividerAbove"}};
}

void NoteMoveTargetModel::setTargets(const QString &rootName, QList<GroupWithDepth> groups)
{
    // rowCount is groups plus one, so comparing the group lists gives the same answer as comparing
    // the counts.
    const bool countChanges = groups.size() != m_groups.size();
    beginResetModel();
    m_rootName = rootName;
    m_groups = std::move(groups);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

// --- NotesPageModel ----------------------------------------------------------

NotesPageModel::NotesPageModel(QObject *parent)
    : QObject(parent)
    , m_rows(new NoteBrowserListModel(this))
    , m_searchResults(new NoteSearchListModel(this))
    , m_moveTargets(new NoteMoveTargetModel(this))
{
    // Every activation of the notes tab reloads the current group with the indicator.
    connect(&ActiveTabNotifier::instance(), &ActiveTabNotifier::valueChanged, this, [this](int index) {
        if (index == notesTab)
            load(true);
    });
    if (auto *catalogue = TextCatalogue::instance()) {
        // The subtitles and relative times are texts of the language.
        connect(catalogue, &TextCatalogue::changed, this, [this] { load(false); });
    }
    // The first load runs from the event loop, so the screen shows its indicator first.
    QTimer::singleShot(0, this, [this] { load(true); });
}

NotesPageModel::~NotesPageModel()
{
    // Answers still on their way find a newer ticket and are dropped.
    m_loads.invalidate();
    // Queued search jobs hold their own share of the counter, so it outlives this object, and the
    // bump makes them return before reading.
    ++*m_searchGeneration;
}

QString NotesPageModel::text(const char *key) const
{
    // The key doubles as its own fallback text, and it is returned as is when no catalogue exists.
    const QString name = QString::fromLatin1(key);
    if (auto *catalogue = TextCatalogue::instance())
        return catalogue->catalogue().s(name, name);
    return name;
}

AppLocalizations NotesPageModel::texts()
{
    return TextCatalogue::current();
}

QVariant NotesPageModel::currentGroupIdValue() const
{
    // At the root QML sees null rather than a number.
    return m_groupId ? QVariant(*m_groupId) : QVariant::fromValue(nullptr);
}

QVariantList NotesPageModel::breadcrumb() const
{
    QVariantList chain;
    for (const NoteGroup &group : m_breadcrumb)
        chain.append(QVariantMap{{QStringLiteral("id"), group.id}, {QStringLiteral("name"), group.name}});
    return chain;
}

void NotesPageModel::setSearchFunction(SearchFunction search)
{
    m_search = std::move(search);
}

QString NotesPageModel::relativeTime(qint64 time, qint64 now, const AppLocalizations &texts)
{
    // Integer division cuts toward zero: a time in the future is "just now".
    const qint64 elapsed = now - time;
    // Example: 5,400,000 ms elapsed gives minutes 90 and hours 1, so the hours text is used with
    // count 1.
    const qint64 minutes = elapsed / 60000;
    const qint64 hours = elapsed / 3600000;
    const qint64 days = elapsed / 86400000;
    const auto ago = [&texts](const QString &key, qint64 count) {
        return AppLocalizations::fillPlaceholders(texts.s(key), {{QStringLiteral("{count}"), QString::number(count)}});
    };
    if (minutes < 1)
        return texts.noteJustNow();
    if (minutes < 60)
        return ago(QStringLiteral("noteMinutesAgo"), minutes);
    if (hours < 24)
        return ago(QStringLiteral("noteHoursAgo"), hours);
    if (days < 30)
        return ago(QStringLiteral("noteDaysAgo"), days);
    // Years are checked before months, so 365 days or more never show as 12 or more months. From
    // 30 to 364 days the count is days / 30; for example, 200 days gives 6.
    if (days >= 365)
        return ago(QStringLiteral("noteYearsAgo"), days / 365);
    return ago(QStringLiteral("noteMonthsAgo"), days / 30);
}

QString NotesPageModel::relativeTimeText(qint64 time) const
{
    return relativeTime(time, Clock::nowMs(), texts());
}

NotesPageModel::Listing NotesPageModel::readListing(std::optional<qint64> groupId)
{
    Listing listing;
    listing.groupId = groupId;
    if (groupId) {
        listing.breadcrumb = NoteService().getGroupAncestors(*groupId);
        // The ancestor chain must end with the group itself; if it is empty or ends elsewhere, the
        // group is treated as missing.
        if (listing.breadcrumb.isEmpty() || listing.breadcrumb.last().id != *groupId) {
            // The group went away meanwhile: the root is shown instead.
            listing.groupMissing = true;
            listing.groupId.reset();
            listing.breadcrumb.clear();
        }
    }
    // The group and note queries use listing.groupId, which is already reset when the group is
    // missing, so they read the root.
    listing.groups = NoteService().getGroups(listing.groupId);
    listing.notes = NoteService().getNoteSummaries(listing.groupId);
    QList<qint64> ids;
    ids.reserve(listing.groups.size());
    for (const NoteGroup &group : listing.groups)
        ids.append(group.id);
    // The counts are keyed by group id; applyListing reads a missing id as 0.
    listing.counts = NoteService().getGroupNoteCounts(ids);
    return listing;
}

void NotesPageModel::load(bool showLoading)
{
    startLoad(m_groupId, showLoading);
}

void NotesPageModel::startLoad(std::optional<qint64> groupId, bool showLoading)
{
    fireAndForget(runLoad(groupId, showLoading), "[NotesPage] load");
}

QCoro::Task<> NotesPageModel::runLoad(std::optional<qint64> groupId, bool showLoading)
{
    // The ticket is taken before the first suspension, so any load started later holds a newer
    // one.
    const quint64 ticket = m_loads.start();
    if (showLoading)
        setLoadState(true, false);
    // The QPointer detects destruction during the co_await, and it is checked before any member is
    // touched.
    QPointer<NotesPageModel> self(this);
    try {
        auto task = onReadThread([groupId] { return readListing(groupId); });
        Listing listing = co_await std::move(task);
        // A slower, older load that finishes after a newer one is dropped. For example, after a
        // quick enterGroup followed by goBack, the parent stays on screen.
        if (!self || !m_loads.isNewest(ticket))
            co_return;
        applyListing(std::move(listing));
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        qCWarning(lcApp).noquote() << "[NotesPage] load failed:" << reason;
        // A failed load only marks the failed state if it is still the newest; the previous rows
        // stay in place.
        if (self && m_loads.isNewest(ticket))
            setLoadState(false, true);
    }
}

void NotesPageModel::applyListing(Listing listing)
{
    // This is computed before the members are overwritten, so placeChanged fires only when the
    // group or its chain differs.
    const bool placeChanges = listing.groupId != m_groupId || listing.breadcrumb != m_breadcrumb;
    m_groupId = listing.groupId;
    m_breadcrumb = std::move(listing.breadcrumb);
    m_groups = std::move(listing.groups);
    m_notes = std::move(listing.notes);
    const qint64 now = Clock::nowMs();
    const AppLocalizations shownTexts = texts();
    // This may be null; the fallback subtitle then joins the bare count and the time, for example
    // "3 · " followed by the time text.
    const AppLocalizations *catalogue = TextCatalogue::instance() ? &TextCatalogue::instance()->catalogue() : nullptr;
    QList<NoteBrowserListModel::Row> rows;
    rows.reserve(m_groups.size() + m_notes.size());
    for (const NoteGroup &group : m_groups) {
        const qint64 count = listing.counts.value(group.id, 0);
        const QString time = relativeTime(group.updatedAt, now, shownTexts);
        const QString subtitle =
            catalogue ? catalogue->noteGroupCount(count) + QStringLiteral(" · ") + catalogue->noteGroupUpdated(time)
                      : QString::number(count) + QStringLiteral(" · ") + time;
        rows.append({true, group.id, group.name, group.isPinned, subtitle});
    }
    for (const NoteRecord &note : m_notes)
        rows.append({false, note.id, note.title, note.isPinned, QString()});
    m_rows->setRows(std::move(rows));
    if (placeChanges)
        emit placeChanged();
    // These are set directly and stateChanged is always emitted, unlike setLoadState, so a
    // refreshed empty flag reaches QML after the new rows.
    m_loading = false;
    m_failed = false;
    emit stateChanged();
}

void NotesPageModel::setLoadState(bool loading, bool failed)
{
    // Emits only when either flag really changes.
    if (loading == m_loading && failed == m_failed)
        return;
    m_loading = loading;
    m_failed = failed;
    emit stateChanged();
}

void NotesPageModel::enterGroup(qint64 groupId)
{
    startLoad(groupId, true);
}

void NotesPageModel::goBack()
{
    if (!m_groupId)
        return;
    // The last breadcrumb entry is the current group, and its parent is the target; an empty chain
    // leads to the root.
    const std::optional<qint64> parent = m_breadcrumb.isEmpty() ? std::nullopt : m_breadcrumb.last().parentGroupId;
    startLoad(parent, true);
}

void NotesPageModel::goRoot()
{
    startLoad(std::nullopt, true);
}

bool NotesPageModel::write(const char *operation, const std::function<void()> &change)
{
    try {
        change();
        return true;
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        qCWarning(lcApp).noquote() << "[NotesPage]" << operation << "failed:" << reason;
        emit message(text("actionFailed"));
        load(false);
        return false;
    }
}

bool NotesPageModel::createNote(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool taken = false;
    // The group is captured at call time, so the check and the create use the group that was on
    // screen.
    const std::optional<qint64> group = m_groupId;
    if (!write("createNote", [&] {
            // The title check and the create share one write, so a taken title creates nothing and
            // leads to noteSameTitleError below.
            taken = NoteService().hasSameTitle(group, trimmed);
            if (!taken)
                NoteService().createNote(trimmed, group);
        }))
        return false;
    if (taken) {
        emit message(text("noteSameTitleError"));
        return false;
    }
    load();
    return true;
}

bool NotesPageModel::createGroup(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    const std::optional<qint64> group = m_groupId;
    if (!write("createGroup", [&] { NoteService().createGroup(trimmed, group); }))
        return false;
    load();
    return true;
}

bool NotesPageModel::isPinned(const QString &kind, qint64 id) const
{
    // Any kind other than "group" is looked up among the notes.
    if (kind == groupKind) {
        for (const NoteGroup &group : m_groups)
            if (group.id == id)
                return group.isPinned;
        return false;
    }
    for (const NoteRecord &note : m_notes)
        if (note.id == id)
            return note.isPinned;
    return false;
}

QString NotesPageModel::nameOf(const QString &kind, qint64 id) const
{
    if (kind == groupKind) {
        for (const NoteGroup &group : m_groups)
            if (group.id == id)
                return group.name;
        return {};
    }
    for (const NoteRecord &note : m_notes)
        if (note.id == id)
            return note.title;
    return {};
}

bool NotesPageModel::togglePinned(const QString &kind, qint64 id)
{
    // The current state comes from the last applied listing; an id not shown there reads as
    // unpinned, so the toggle pins it.
    const bool pinned = !isPinned(kind, id);
    if (!write("pin", [&] {
            if (kind == groupKind)
                NoteService().pinGroup(id, pinned);
            else
                NoteService().pinNote(id, pinned);
        }))
        return false;
    load();
    return true;
}

bool NotesPageModel::renameGroup(qint64 groupId, const QString &name)
{
    const QString trimmed = name.trimmed();
    // A blank name, or one equal to the current name after trimming, is refused without a message.
    if (trimmed.isEmpty() || trimmed == nameOf(groupKind, groupId).trimmed())
        return false;
    if (!write("rename", [&] { NoteService().renameGroup(groupId, trimmed); }))
        return false;
    load(false);
    return true;
}

bool NotesPageModel::prepareMove(const QString &kind, qint64 id)
{
    QList<GroupWithDepth> tree;
    // A failed read leaves moveTargets as it was and answers false.
    if (!write("moveTargets", [&] { tree = NoteService().getAllGroupsWithDepth(); }))
        return false;
    if (kind == groupKind) {
        // The group and its subtree: the entries after it that lie deeper.
        for (qsizetype i = 0; i < tree.size(); ++i) {
            if (tree.at(i).group.id != id)
                continue;
            qsizetype end = i + 1;
            // Example with depths A0, B1, C2, D1, E0 when moving B: end stops at D, so B and C are
            // removed and A, D and E remain.
            while (end < tree.size() && tree.at(end).depth > tree.at(i).depth)
                ++end;
            tree.remove(i, end - i);
            break;
        }
    }
    m_moveTargets->setTargets(text("noteRootDirectory"), std::move(tree));
    return true;
}

bool NotesPageModel::moveTo(const QString &kind, qint64 id, const QVariant &target)
{
    // Null or invalid means the root; anything else is read as a group id.
    const std::optional<qint64> parent =
        target.isNull() || !target.isValid() ? std::nullopt : std::optional<qint64>(target.toLongLong());
    if (!write("move", [&] {
            if (kind == groupKind)
                NoteService().moveGroup(id, parent);
            else
                NoteService().moveNote(id, parent);
        }))
        return false;
    load();
    return true;
}

bool NotesPageModel::deleteItem(const QString &kind, qint64 id)
{
    if (!write("delete", [&] {
            if (kind == groupKind)
                NoteService().deleteGroup(id);
            else
                NoteService().deleteNote(id);
        }))
        return false;
    // Only deletion announces a change through NoteEvents before the reload.
    NoteEvents::notifyChanged();
    load();
    return true;
}

void NotesPageModel::editorClosed(bool saved)
{
    if (!saved)
        return;
    if (searching()) {
        // The old results stay on screen while the search runs again.
        fireAndForget(runSearch(m_searchQuery, false), "[NotesPage] search");
        // The browser behind the search is refreshed as well, also without the indicator.
        load(false);
        return;
    }
    load();
}

void NotesPageModel::searchChangedByUser(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The query is compared after trimming, so edits that only add or remove surrounding spaces
    // start nothing.
    if (trimmed == m_searchQuery)
        return;
    // This bump invalidates a running search at once, including when the box is being cleared;
    // runSearch bumps again to take its own ticket.
    ++*m_searchGeneration;
    m_searchQuery = trimmed;
    m_searchFailed = false;
    // An empty query clears the results straight away without a worker job.
    if (trimmed.isEmpty()) {
        m_searchLoading = false;
        m_searchResults->setResults({}, Clock::nowMs(), texts());
        emit searchChanged();
        return;
    }
    m_searchLoading = true;
    emit searchChanged();
    fireAndForget(runSearch(trimmed, true), "[NotesPage] search");
}

void NotesPageModel::clearSearch()
{
    ++*m_searchGeneration;
    m_searchQuery.clear();
    m_searchLoading = false;
    m_searchFailed = false;
    m_searchResults->setResults({}, Clock::nowMs(), texts());
    emit searchChanged();
}

QCoro::Task<> NotesPageModel::runSearch(QString query, bool showLoading)
{
    // The counter is shared with the worker jobs, and the pre-increment gives this search the
    // newest value as its ticket.
    const quint64 ticket = ++*m_searchGeneration;
    if (showLoading && !m_searchLoading) {
        m_searchLoading = true;
        emit searchChanged();
    }
    QPointer<NotesPageModel> self(this);
    // The search function is copied so that the worker never reaches into this object.
    const SearchFunction search = m_search;
    try {
        // Named, not temporaries of the co_await expression: g++ 12 destroys such
        // temporaries twice when they own memory (the query, the search function).
        auto work = [search, query, generation = m_searchGeneration, ticket] {
            // Queued behind a slower search and already superseded: not worth reading.
            if (generation->load() != ticket)
                return QList<NoteSearchResult>();
            // An installed search function replaces NoteService::searchNotes.
            if (search)
                return search(query);
            NoteService service;
            return service.searchNotes(query);
        };
        auto task = onReadThread(std::move(work));
        QList<NoteSearchResult> results = co_await std::move(task);
        // Only the newest search applies, and a superseded one leaves the shown results and flags
        // untouched.
        if (!self || *m_searchGeneration != ticket)
            co_return;
        m_searchResults->setResults(std::move(results), Clock::nowMs(), texts());
        m_searchLoading = false;
        m_searchFailed = false;
        emit searchChanged();
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        qCWarning(lcApp).noquote() << "[NotesPage] search failed:" << reason;
        // A failure counts only for the newest search; the previous results stay in the model.
        if (self && *m_searchGeneration == ticket) {
            m_searchLoading = false;
            m_searchFailed = true;
            emit searchChanged();
        }
    }
}

} // namespace tarnu
