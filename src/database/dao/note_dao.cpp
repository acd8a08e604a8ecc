/*
 * Serves notes and note groups from two tables. Deleting a row only marks it (is_deleted = 1 plus
 * deleted_at), and reads of live data filter on is_deleted = 0; only the permanent deletes and
 * purges remove rows. Groups form a tree through parent_group_id, which is walked upward for
 * ancestors and downward, without recursion, for descendants. Writes that add, change or delete a
 * note or child group also stamp the group's updated_at in the same transaction. Public methods
 * run inside daoGuard on DatabaseHelper::database(), while the helpers that take an AppDatabase
 * work on whichever handle they are given, so a transaction can pass its own.
 */
#include "database/dao/note_dao.h"

#include "core/clock.h"
#include "core/text/note_plain_text.h"
#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"
#include "database/note_search_index.h"
#include "database/recycle_bin.h"

#include <QSet>

#include <algorithm>

namespace tarnu {

namespace {

const QString notesTable = QStringLiteral("note_records");
const QString groupsTable = QStringLiteral("note_groups");
// The two values stored in is_deleted; every live-row filter binds active rather than writing 0
// into the SQL text.
constexpr qint64 active = 0;
constexpr qint64 deleted = 1;

// SQLite caps the number of bound parameters; long id lists go in slices.
constexpr qsizetype idsPerStatement = 500;

// Calls fn("?,?,?", ids) for each slice of the list.
template<typename Fn> void forEachIdSlice(const QList<qint64> &ids, Fn &&fn)
{
    // Example: 1203 ids give three calls, with 500, 500 and 203 ids and as many placeholders; an
    // empty list never calls fn.
    for (qsizetype from = 0; from < ids.size(); from += idsPerStatement) {
        const qsizetype count = std::min(idsPerStatement, ids.size() - from);
        QVariantList args;
        args.reserve(count);
        for (qsizetype i = from; i < from + count; ++i)
            args.append(ids.at(i));
        // count is at least 1 here, so the string starts with one "?" and gains ",?" per extra id:
        // count 3 gives "?,?,?".
        QString placeholders = QStringLiteral("?");
        for (qsizetype i = 1; i < count; ++i)
            placeholders += QStringLiteral(",?");
        fn(placeholders, args);
    }
}

// Keeps the rows in the order the query returned them.
QList<NoteRecord> toNotes(const SqlRows &rows)
{
    QList<NoteRecord> notes;
    notes.reserve(rows.size());
    for (const auto &row : rows)
        notes.append(NoteRecord::fromJson(row));
    return notes;
}

QList<NoteGroup> toGroups(const SqlRows &rows)
{
    QList<NoteGroup> groups;
    groups.reserve(rows.size());
    for (const auto &row : rows)
        groups.append(NoteGroup::fromJson(row));
    return groups;
}

// An empty result covers both a missing id and a note in the recycle bin. It takes the handle as a
// parameter so a transaction can use it.
std::optional<NoteRecord> activeNote(AppDatabase &db, qint64 noteId)
{
    const auto rows = db.query(
        notesTable, {.where = QStringLiteral("id = ? AND is_deleted = ?"), .whereArgs = {noteId, active}, .limit = 1});
    if (rows.isEmpty())
        return std::nullopt;
    return NoteRecord::fromJson(rows.first());
}

// Unlike activeNote, this ignores is_deleted, so it also answers for a note in the recycle bin;
// only group_id is fetched.
std::optional<qint64> noteGroupId(AppDatabase &db, qint64 noteId)
{
    const auto rows = db.query(notesTable, {.columns = {QStringLiteral("group_id")},
                                            .where = QStringLiteral("id = ?"),
                                            .whereArgs = {noteId},
                                            .limit = 1});
    if (rows.isEmpty())
        return std::nullopt;
    return RecordFields::optionalInt(rows.first().value(QStringLiteral("group_id")), "note_records", "group_id");
}

// "(instr(column, ?) > 0 OR …) AND …": every character in one of its spellings;
// appends the spellings to args. "1" for no characters.
QString containsEach(const QString &column, const QList<QStringList> &characters, QVariantList &args)
{
    // "1" is always true in SQL, so a caller can AND it in and the statement stays valid when
    // there is nothing to test.
    if (characters.isEmpty())
        return QStringLiteral("1");
    // Example: column title with [["a","A"],["b"]] gives (instr(title, ?) > 0 OR instr(title, ?) >
    // 0) AND (instr(title, ?) > 0), and appends a, A, b to args in that order, matching the
    // placeholders.
    QStringList terms;
    for (const auto &spellings : characters) {
        QStringList any;
        for (const auto &spelling : spellings) {
            any.append(QStringLiteral("instr(%1, ?) > 0").arg(column));
            args.append(spelling);
        }
        terms.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    return terms.join(QStringLiteral(" AND "));
}

} // namespace

// --- Notes ------------------------------------------------------------------

QList<NoteRecord> NoteDao::getNotes(std::optional<qint64> groupId)
{
    return daoGuard("NoteDao.getNotes", [&] {
        auto &db = DatabaseHelper::database();
        const QString orderBy = QStringLiteral("is_pinned DESC, updated_at DESC");
        // "group_id = ?" bound to NULL would match no row in SQL, so notes without a group need
        // their own IS NULL statement. In both cases pinned notes come first, then the most
        // recently updated.
        if (groupId) {
            return toNotes(db.query(notesTable, {.where = QStringLiteral("group_id = ? AND is_deleted = ?"),
                                                 .whereArgs = {*groupId, active},
                                                 .orderBy = orderBy}));
        }
        return toNotes(db.query(notesTable, {.where = QStringLiteral("group_id IS NULL AND is_deleted = ?"),
                                             .whereArgs = {active},
                                             .orderBy = orderBy}));
    });
}

QList<NoteRecord> NoteDao::getNoteSummaries(std::optional<qint64> groupId)
{
    return daoGuard("NoteDao.getNoteSummaries", [&] {
        auto &db = DatabaseHelper::database();
        // Content, content_format and deleted_at are not fetched, so a list of many notes does not
        // read every body; the records come back without those values from the table.
        const QStringList columns{QStringLiteral("id"),         QStringLiteral("group_id"),
                                  QStringLiteral("title"),      QStringLiteral("created_at"),
                                  QStringLiteral("updated_at"), QStringLiteral("is_pinned"),
                                  QStringLiteral("is_deleted")};
        const QString orderBy = QStringLiteral("is_pinned DESC, updated_at DESC");
        if (groupId) {
            return toNotes(db.query(notesTable, {.columns = columns,
                                                 .where = QStringLiteral("group_id = ? AND is_deleted = ?"),
                                                 .whereArgs = {*groupId, active},
                                                 .orderBy = orderBy}));
        }
        return toNotes(db.query(notesTable, {.columns = columns,
                                             .where = QStringLiteral("group_id IS NULL AND is_deleted = ?"),
                                             .whereArgs = {active},
                                             .orderBy = orderBy}));
    });
}

QList<NoteRecord> NoteDao::getAllActiveNotes()
{
    return daoGuard("NoteDao.getAllActiveNotes", [&] {
        auto &db = DatabaseHelper::database();
        // Spans every group and the ungrouped notes and is ordered by update time alone, without
        // the pinned-first order of the per-group reads.
        return toNotes(db.query(notesTable, {.where = QStringLiteral("is_deleted = ?"),
                                             .whereArgs = {active},
                                             .orderBy = QStringLiteral("updated_at DESC")}));
    });
}

QList<NoteRecord> NoteDao::getActiveNotesContainingEach(const QList<QStringList> &characters)
{
    return daoGuard("NoteDao.getActiveNotesContainingEach", [&] {
        // args opens with active for the first placeholder. After it come all the title spellings,
        // then all the content spellings, which is the order the placeholders take in where.
        QVariantList args{active};
        QString where = QStringLiteral("is_deleted = ?");
        // An empty list leaves only the is_deleted filter, so every active note is returned.
        if (!characters.isEmpty()) {
            // containsEach runs once per column, so a note matches when all the characters are in
            // its title or all are in its content; a set split between the two does not match.
            const QString inTitle = containsEach(QStringLiteral("title"), characters, args);
            const QString inContent = containsEach(QStringLiteral("content"), characters, args);
            where += QStringLiteral(" AND ((%1) OR (%2))").arg(inTitle, inContent);
        }
        return toNotes(DatabaseHelper::database().query(
            notesTable, {.where = where, .whereArgs = args, .orderBy = QStringLiteral("updated_at DESC")}));
    });
}

QList<NoteRecord> NoteDao::getActiveNotesContainingText(const QString &text, const QString &marker,
                                                        const QList<QStringList> &characters)
{
    return daoGuard("NoteDao.getActiveNotesContainingText", [&] {
        // instr is the faster scan; LIKE is needed only to take ASCII letters in either case.
        bool hasLetter = false;
        // SQLite's LIKE ignores case only for ASCII letters. Example: "ab1" takes the LIKE path,
        // while "123" or non-ASCII text takes the exact instr path.
        for (const QChar c : text)
            hasLetter = hasLetter || (c.unicode() < 0x80 && c.isLetter());
        QVariantList args{active};
        QString where;
        if (hasLetter) {
            // Backslash is escaped first so that the backslashes added for % and _ are not
            // doubled. Example: 50%_off becomes the pattern %50\%\_off%, read with ESCAPE '\'.
            QString escaped = text;
            escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            const QString pattern = QLatin1Char('%') + escaped + QLatin1Char('%');
            args << pattern << pattern;
            where = QStringLiteral("is_deleted = ? AND (title LIKE ? ESCAPE '\\' OR content LIKE ? ESCAPE '\\'");
        } else {
            args << text << text;
            where = QStringLiteral("is_deleted = ? AND (instr(title, ?) > 0 OR instr(content, ?) > 0");
        }
        // The optional third alternative matches content that holds the marker and every character
        // group. The marker is appended before containsEach adds its spellings, matching the
        // placeholder order, and the parenthesis opened in where is closed after it in both cases.
        if (!marker.isEmpty()) {
            args.append(marker);
            where += QStringLiteral(" OR (instr(content, ?) > 0 AND %1)")
                         .arg(containsEach(QStringLiteral("content"), characters, args));
        }
        where += QLatin1Char(')');
        return toNotes(DatabaseHelper::database().query(
            notesTable, {.where = where, .whereArgs = args, .orderBy = QStringLiteral("updated_at DESC")}));
    });
}

std::optional<QList<NoteMatch>> NoteDao::getActiveNotesMatching(const QString &loweredQuery)
{
    return daoGuard("NoteDao.getActiveNotesMatching", [&]() -> std::optional<QList<NoteMatch>> {
        auto &db = DatabaseHelper::database();
        // An empty result means there is no note_fts table at all, which the caller gets as
        // nullopt; an empty list instead means the search ran and found nothing.
        if (db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'note_fts'"))
                .isEmpty())
            return std::nullopt;
        // contentQuery is the query reduced to search text by NotePlainText, the form the note_fts
        // index is matched against.
        const QString contentQuery = NotePlainText::searchText(loweredQuery);
        if (contentQuery.isEmpty()) {
            // Marks and white space alone, which no search text holds: only a title can
            // match, as it is (these characters have no case). Rare enough to scan.
            QList<NoteMatch> matches;
            // Each match comes back with a title hit and no snippet. Notes updated at the same
            // time are ordered by id, as in the index path below.
            for (const SqlRow &row : db.rawQuery(
                     QStringLiteral("SELECT id, group_id, title, created_at, updated_at, is_pinned, is_deleted, "
                                    "deleted_at FROM note_records WHERE is_deleted = ? AND instr(title, ?) > 0 "
                                    "ORDER BY updated_at DESC, id"),
                     {active, loweredQuery}))
                matches.append({NoteRecord::fromJson(row), true, std::nullopt});
            return matches;
        }
        // The index knows where each hit is and keeps the plain text: a hit costs
        // neither its markdown reduced nor its text lower-cased and searched again,
        // and only its snippet leaves SQLite. It finds the rows by their search text;
        // a row found by its title alone stays when the title holds the query as
        // typed (checked here: in the statement's WHERE, SQLite would work out both
        // functions twice for every row). CROSS JOIN keeps the query's one pass over
        // the index outermost: without statistics SQLite chose to run the whole query
        // again for every note. Notes of the same time keep the order of the index on
        // updated_at (by id).
        // A query without characters that read as a space is in a title exactly when
        // it is in the title's search text: the index answers for it alone.
        const bool plainWord = std::none_of(loweredQuery.cbegin(), loweredQuery.cend(),
                                            [](QChar c) { return NotePlainText::readsAsSpace(c.unicode()); });
        // Bound as note_title_hit's first argument: NULL for a plain word, and the lowered query
        // when it holds a space-like character.
        const QVariant titleCheck = plainWord ? QVariant() : QVariant(loweredQuery);
        const SqlRows rows = db.rawQuery(
            QStringLiteral("SELECT n.id, n.group_id, n.title, n.created_at, n.updated_at, n.is_pinned, n.is_deleted, "
                           "n.deleted_at, hit.title_hit, hit.snippet FROM "
                           "(SELECT rowid AS id, note_title_hit(note_fts, ?) AS title_hit, "
                           "note_snippet(note_fts, ?) AS snippet FROM note_fts WHERE note_fts MATCH ?) AS hit "
                           "CROSS JOIN note_records AS n ON n.id = hit.id "
                           "WHERE n.is_deleted = ? "
                           "ORDER BY n.updated_at DESC, n.id"),
            {titleCheck, qint64(contentQuery.size()), NoteSearchIndex::matchExpression(contentQuery), active});
        QList<NoteMatch> matches;
        matches.reserve(rows.size());
        for (const SqlRow &row : rows) {
            const QVariant snippet = row.value(QStringLiteral("snippet"));
            const bool titleHit = row.value(QStringLiteral("title_hit")).toLongLong() != 0;
            // A row the index returned with neither a snippet nor a title hit is left out of the
            // matches.
            if (snippet.isNull() && !titleHit)
                continue;
            std::optional<QString> text;
            if (!snippet.isNull()) {
                // The snippet arrives as a blob of UTF-16 code units read in host byte order; 10
                // bytes give 5 QChars, and an odd trailing byte is dropped.
                const QByteArray units = snippet.toByteArray();
                text = QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
            }
            matches.append({NoteRecord::fromJson(row), titleHit, std::move(text)});
        }
        return matches;
    });
}

// Only notes marked deleted, most recently deleted first; this includes notes marked by
// deleteGroup together with their group.
QList<NoteRecord> NoteDao::getDeletedNotes()
{
    return daoGuard("NoteDao.getDeletedNotes", [&] {
        auto &db = DatabaseHelper::database();
        return toNotes(db.query(notesTable, {.where = QStringLiteral("is_deleted = ?"),
                                             .whereArgs = {deleted},
                                             .orderBy = QStringLiteral("deleted_at DESC")}));
    });
}

std::optional<NoteRecord> NoteDao::getNote(qint64 noteId)
{
    // Returns only an active note; getNoteById below also returns one in the recycle bin.
    return daoGuard("NoteDao.getNote", [&] { return activeNote(DatabaseHelper::database(), noteId); });
}

std::optional<NoteRecord> NoteDao::getNoteById(qint64 noteId)
{
    return daoGuard("NoteDao.getNoteById", [&]() -> std::optional<NoteRecord> {
        auto &db = DatabaseHelper::database();
        const auto rows = db.query(notesTable, {.where = QStringLiteral("id = ?"), .whereArgs = {noteId}, .limit = 1});
        if (rows.isEmpty())
            return std::nullopt;
        return NoteRecord::fromJson(rows.first());
    });
}

std::optional<qint64> NoteDao::getNoteGroupId(qint64 noteId)
{
    return daoGuard("NoteDao.getNoteGroupId", [&] { return noteGroupId(DatabaseHelper::database(), noteId); });
}

qint64 NoteDao::getGroupNoteCount(qint64 groupId)
{
    return daoGuard("NoteDao.getGroupNoteCount", [&]() -> qint64 {
        auto &db = DatabaseHelper::database();
        // Counts only active notes whose group_id is this group, not notes in its descendant
        // groups.
        const auto rows = db.rawQuery(
            QStringLiteral("SELECT COUNT(*) as cnt FROM note_records WHERE group_id = ? AND is_deleted = ?"),
            {groupId, active});
        if (rows.isEmpty())
            return 0;
        // Zero when there is no row or when the count cannot be read as an integer.
        return RecordFields::lenientInt(rows.first().value(QStringLiteral("cnt"))).value_or(0);
    });
}

QList<NoteHeadline> NoteDao::getLatestHeadlines(const QList<qint64> &groupIds, int limit)
{
    return daoGuard("NoteDao.getLatestHeadlines", [&] {
        QList<NoteHeadline> headlines;
        // An empty id list returns at once without a query.
        if (groupIds.isEmpty())
            return headlines;
        QStringList marks;
        QVariantList args{active};
        for (const qint64 id : groupIds) {
            marks.append(QStringLiteral("?"));
            args.append(id);
        }
        // args runs: active, each group id in the order given, then limit, matching is_deleted =
        // ?, the IN list and LIMIT ?. Ties on updated_at are ordered by id descending.
        args.append(limit);
        // Without the content: the list shows titles and dates only.
        const SqlRows rows = DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT title, updated_at FROM note_records WHERE is_deleted = ? AND group_id IN (%1) "
                           "ORDER BY updated_at DESC, id DESC LIMIT ?")
                .arg(marks.join(QLatin1Char(','))),
            args);
        headlines.reserve(rows.size());
        for (const SqlRow &row : rows) {
            headlines.append(
                {row.value(QStringLiteral("title")).toString(), row.value(QStringLiteral("updated_at")).toLongLong()});
        }
        return headlines;
    });
}

QHash<qint64, qint64> NoteDao::getGroupNoteCounts(const QList<qint64> &groupIds)
{
    return daoGuard("NoteDao.getGroupNoteCounts", [&] {
        auto &db = DatabaseHelper::database();
        QHash<qint64, qint64> counts;
        // In slices, far below SQLite's limit on bound parameters.
        constexpr qsizetype slice = 500;
        for (qsizetype start = 0; start < groupIds.size(); start += slice) {
            const QList<qint64> ids = groupIds.mid(start, slice);
            QStringList marks;
            QVariantList args;
            for (const qint64 id : ids) {
                marks.append(QStringLiteral("?"));
                args.append(id);
            }
            args.append(active);
            const auto rows = db.rawQuery(QStringLiteral("SELECT group_id, COUNT(*) AS cnt FROM note_records "
                                                         "WHERE group_id IN (%1) AND is_deleted = ? GROUP BY group_id")
                                              .arg(marks.join(QLatin1Char(','))),
                                          args);
            // A group with no active notes produces no row, so it is absent from the map rather
            // than stored as zero.
            for (const auto &row : rows) {
                // A row whose group_id cannot be read as an integer is skipped.
                const auto id = RecordFields::lenientInt(row.value(QStringLiteral("group_id")));
                if (id)
                    counts.insert(*id, RecordFields::lenientInt(row.value(QStringLiteral("cnt"))).value_or(0));
            }
        }
        return counts;
    });
}

bool NoteDao::hasSameTitle(std::optional<qint64> groupId, const QString &title)
{
    return daoGuard("NoteDao.hasSameTitle", [&] {
        auto &db = DatabaseHelper::database();
        // Only active notes in the same group, or among the ungrouped notes when groupId is empty,
        // count as having the same title.
        const QueryClauses clauses =
            groupId ? QueryClauses{.columns = {QStringLiteral("id")},
                                   .where = QStringLiteral("group_id = ? AND title = ? AND is_deleted = ?"),
                                   .whereArgs = {*groupId, title, active},
                                   .limit = 1}
                    : QueryClauses{.columns = {QStringLiteral("id")},
                                   .where = QStringLiteral("group_id IS NULL AND title = ? AND is_deleted = ?"),
                                   .whereArgs = {title, active},
                                   .limit = 1};
        return !db.query(notesTable, clauses).isEmpty();
    });
}

// --- Groups -----------------------------------------------------------------

QList<NoteGroup> NoteDao::getGroups(std::optional<qint64> parentGroupId)
{
    return daoGuard("NoteDao.getGroups", [&] {
        auto &db = DatabaseHelper::database();
        // Pinned groups first, then by sort_order, then oldest first; the two branches split on
        // the parent as getNotes does on the group.
        const QString orderBy = QStringLiteral("is_pinned DESC, sort_order ASC, created_at ASC");
        if (parentGroupId) {
            return toGroups(db.query(groupsTable, {.where = QStringLiteral("parent_group_id = ? AND is_deleted = ?"),
                                                   .whereArgs = {*parentGroupId, active},
                                                   .orderBy = orderBy}));
        }
        return toGroups(db.query(groupsTable, {.where = QStringLiteral("parent_group_id IS NULL AND is_deleted = ?"),
                                               .whereArgs = {active},
                                               .orderBy = orderBy}));
    });
}

QList<NoteGroup> NoteDao::getDeletedNoteGroups()
{
    return daoGuard("NoteDao.getDeletedNoteGroups", [&] {
        auto &db = DatabaseHelper::database();
        return toGroups(db.query(groupsTable, {.where = QStringLiteral("is_deleted = ?"),
                                               .whereArgs = {deleted},
                                               .orderBy = QStringLiteral("deleted_at DESC")}));
    });
}

QList<NoteGroup> NoteDao::getGroupsByIds(const QList<qint64> &groupIds)
{
    // Checked before daoGuard, so an empty list never touches the database.
    if (groupIds.isEmpty())
        return {};
    return daoGuard("NoteDao.getGroupsByIds", [&] {
        auto &db = DatabaseHelper::database();
        QList<NoteGroup> groups;
        // No is_deleted filter, so groups in the recycle bin are returned too. An unknown id
        // simply yields nothing, and results come slice by slice with no ordering within a slice.
        forEachIdSlice(groupIds, [&](const QString &placeholders, const QVariantList &args) {
            groups += toGroups(
                db.query(groupsTable, {.where = QStringLiteral("id IN (%1)").arg(placeholders), .whereArgs = args}));
        });
        return groups;
    });
}

QList<NoteGroup> NoteDao::getGroupAncestors(qint64 groupId)
{
    return daoGuard("NoteDao.getGroupAncestors", [&] {
        auto &db = DatabaseHelper::database();
        QList<NoteGroup> chain;
        QSet<qint64> seen;
        std::optional<qint64> current = groupId;
        // A parent link back into the chain (imported data) ends the walk there.
        while (current && !seen.contains(*current)) {
            seen.insert(*current);
            const auto rows = db.query(
                groupsTable,
                {.where = QStringLiteral("id = ? AND is_deleted = ?"), .whereArgs = {*current, active}, .limit = 1});
            // A missing or deleted group ends the walk, so the chain then starts just below it; a
            // deleted starting group gives an empty list.
            if (rows.isEmpty())
                break;
            const NoteGroup group = NoteGroup::fromJson(rows.first());
            // Prepending makes the list run from the root down to the starting group. Example: C
            // under B under A gives [A, B, C].
            chain.prepend(group);
            current = group.parentGroupId;
        }
        return chain;
    });
}

bool NoteDao::activeGroupExists(AppDatabase &db, std::optional<qint64> groupId)
{
    // No group id counts as no existing group.
    if (!groupId)
        return false;
    return !db.query(groupsTable, {.columns = {QStringLiteral("id")},
                                   .where = QStringLiteral("id = ? AND is_deleted = ?"),
                                   .whereArgs = {*groupId, active},
                                   .limit = 1})
                .isEmpty();
}

bool NoteDao::activeGroupNameExists(AppDatabase &db, const QString &name, std::optional<qint64> parentGroupId)
{
    const QueryClauses clauses =
        parentGroupId ? QueryClauses{.columns = {QStringLiteral("id")},
                                     .where = QStringLiteral("parent_group_id = ? AND name = ? AND is_deleted = ?"),
                                     .whereArgs = {*parentGroupId, name, active},
                                     .limit = 1}
                      : QueryClauses{.columns = {QStringLiteral("id")},
                                     .where = QStringLiteral("parent_group_id IS NULL AND name = ? AND is_deleted = ?"),
                                     .whereArgs = {name, active},
                                     .limit = 1};
    // Only a live sibling of the same name counts. Top-level groups are compared with other
    // top-level groups through the IS NULL form.
    return !db.query(groupsTable, clauses).isEmpty();
}

void NoteDao::collectDescendantGroupIds(AppDatabase &db, qint64 groupId, QList<qint64> &ids, bool includeDeleted)
{
    // Depth first, parents before children, without recursion: an imported tree can
    // be deeper than the stack. A group already collected (or the start itself) is
    // not entered again, which ends a walk round a parent cycle.
    QSet<qint64> seen(ids.cbegin(), ids.cend());
    // seen is seeded from ids, so ids already in the list are neither walked nor appended again.
    seen.insert(groupId);
    const QString where = includeDeleted ? QStringLiteral("parent_group_id = ?")
                                         : QStringLiteral("parent_group_id = ? AND is_deleted = ?");
    auto childrenOf = [&](qint64 parentId) {
        // With includeDeleted, groups in the recycle bin and their subtrees are walked too;
        // otherwise a deleted group and everything below it is skipped.
        const QVariantList args = includeDeleted ? QVariantList{parentId} : QVariantList{parentId, active};
        const auto rows = db.query(groupsTable, {.columns = {QStringLiteral("id")}, .where = where, .whereArgs = args});
        QList<qint64> children;
        children.reserve(rows.size());
        for (const auto &row : rows)
            children.append(RecordFields::requireInt(row.value(QStringLiteral("id")), "note_groups", "id"));
        return children;
    };

    struct Level
    {
        QList<qint64> children;
        qsizetype next = 0;
    };
    // Each Level holds one group's children and the index of the next child to visit. Example: ids
    // [1] with 1 → {2, 3} and 2 → {4} ends as [1, 2, 4, 3].
    QList<Level> stack{{childrenOf(groupId)}};
    while (!stack.isEmpty()) {
        Level &level = stack.last();
        if (level.next == level.children.size()) {
            stack.removeLast();
            continue;
        }
        // next advances before a new level is pushed, so when the child's subtree is finished this
        // level resumes at the following sibling.
        const qint64 child = level.children.at(level.next++);
        if (seen.contains(child))
            continue;
        seen.insert(child);
        ids.append(child);
        stack.append({childrenOf(child)}); // invalidates `level`
    }
}

void NoteDao::collectDescendantGroupIdsInTxn(AppDatabase &db, qint64 groupId, QList<qint64> &ids, bool includeDeleted)
{
    // Forwards to collectDescendantGroupIds on the handle it is given.
    collectDescendantGroupIds(db, groupId, ids, includeDeleted);
}

std::optional<qint64> NoteDao::getParentGroupIdInTxn(AppDatabase &db, qint64 groupId)
{
    // Ignores is_deleted, so a group in the recycle bin still reports its parent; an empty result
    // means either no such row or no parent.
    const auto rows = db.query(groupsTable, {.columns = {QStringLiteral("parent_group_id")},
                                             .where = QStringLiteral("id = ?"),
                                             .whereArgs = {groupId},
                                             .limit = 1});
    if (rows.isEmpty())
        return std::nullopt;
    return RecordFields::optionalInt(rows.first().value(QStringLiteral("parent_group_id")), "note_groups",
                                     "parent_group_id");
}

void NoteDao::updateGroupTime(AppDatabase &db, qint64 groupId, qint64 time)
{
    // Only a live group is stamped; a missing or deleted group id updates no row.
    db.update(groupsTable, {{QStringLiteral("updated_at"), time}}, QStringLiteral("id = ? AND is_deleted = ?"),
              {groupId, active});
}

// --- Writes -----------------------------------------------------------------

NoteRecord NoteDao::createNote(const QString &title, std::optional<qint64> groupId)
{
    return daoGuard("NoteDao.createNote", [&] {
        // now is read once, so the note's created_at and updated_at and its group's updated_at are
        // equal.
        const qint64 now = Clock::nowMs();
        // The note and its group's stamp stand or fall together.
        return DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            NoteRecord note;
            note.groupId = groupId;
            note.title = title;
            note.createdAt = now;
            note.updatedAt = now;
            // The id comes from the insert. The note starts with empty markdown content, and the
            // returned record has only the fields set here.
            note.id = tx.insert(notesTable, {{QStringLiteral("group_id"), RecordFields::toVariant(groupId)},
                                             {QStringLiteral("title"), title},
                                             {QStringLiteral("content"), QStringLiteral("")},
                                             {QStringLiteral("content_format"), NoteRecord::markdown},
                                             {QStringLiteral("created_at"), now},
                                             {QStringLiteral("updated_at"), now},
                                             {QStringLiteral("is_deleted"), active},
                                             {QStringLiteral("deleted_at"), QVariant()}});
            if (groupId)
                updateGroupTime(tx, *groupId, now);
            return note;
        });
    });
}

NoteGroup NoteDao::createGroup(const QString &name, std::optional<qint64> parentGroupId)
{
    return daoGuard("NoteDao.createGroup", [&] {
        const qint64 now = Clock::nowMs();
        return DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            NoteGroup group;
            group.name = name;
            group.parentGroupId = parentGroupId;
            group.createdAt = now;
            group.updatedAt = now;
            // New groups start at sort_order 0, so their order among equals is decided by
            // getGroups' later keys, pinned and creation time.
            group.id =
                tx.insert(groupsTable, {{QStringLiteral("name"), name},
                                        {QStringLiteral("parent_group_id"), RecordFields::toVariant(parentGroupId)},
                                        {QStringLiteral("sort_order"), qint64(0)},
                                        {QStringLiteral("created_at"), now},
                                        {QStringLiteral("updated_at"), now},
                                        {QStringLiteral("is_deleted"), active},
                                        {QStringLiteral("deleted_at"), QVariant()}});
            // Stamps the parent in the same transaction as the insert.
            if (parentGroupId)
                updateGroupTime(tx, *parentGroupId, now);
            return group;
        });
    });
}

bool NoteDao::updateNote(qint64 noteId, const QString &content, const std::optional<QString> &title,
                         const std::optional<QString> &contentFormat)
{
    // Set only inside the transaction; it stays false when no active note has this id.
    bool written = false;
    daoGuard("NoteDao.updateNote", [&] {
        const qint64 now = Clock::nowMs();
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            SqlRow values{{QStringLiteral("updated_at"), now}};
            if (title)
                values.insert(QStringLiteral("title"), *title);
            values.insert(QStringLiteral("content"), content);
            if (contentFormat)
                values.insert(QStringLiteral("content_format"), NoteRecord::markdown);
            // True only when an active note was changed; a note in the recycle bin is left as it
            // is.
            written = tx.update(notesTable, values, QStringLiteral("id = ? AND is_deleted = ?"), {noteId, active}) > 0;
            // Read back inside the same transaction to find the note's group, so the group is
            // stamped only when the note is active.
            const auto note = activeNote(tx, noteId);
            if (note && note->groupId)
                updateGroupTime(tx, *note->groupId, now);
        });
    });
    return written;
}

void NoteDao::updateNoteFields(qint64 noteId, const SqlRow &fields)
{
    // Writes the given columns as they are, whatever is_deleted holds, and sets no updated_at
    // unless fields carries one.
    daoGuard("NoteDao.updateNoteFields",
             [&] { DatabaseHelper::database().update(notesTable, fields, QStringLiteral("id = ?"), {noteId}); });
}

void NoteDao::updateGroupFields(qint64 groupId, const SqlRow &fields)
{
    daoGuard("NoteDao.updateGroupFields",
             [&] { DatabaseHelper::database().update(groupsTable, fields, QStringLiteral("id = ?"), {groupId}); });
}

void NoteDao::updateNotesWhere(const SqlRow &fields, const QString &where, const QVariantList &whereArgs)
{
    // The where text and its arguments pass straight to the update, so they must match placeholder
    // for placeholder.
    daoGuard("NoteDao.updateNotesWhere",
             [&] { DatabaseHelper::database().update(notesTable, fields, where, whereArgs); });
}

void NoteDao::moveNote(qint64 noteId, std::optional<qint64> targetGroupId)
{
    daoGuard("NoteDao.moveNote", [&] {
        // Stamps only the note, not its old or new group, and only when the note is active.
        DatabaseHelper::database().update(notesTable,
                                          {{QStringLiteral("group_id"), RecordFields::toVariant(targetGroupId)},
                                           {QStringLiteral("updated_at"), Clock::nowMs()}},
                                          QStringLiteral("id = ? AND is_deleted = ?"), {noteId, active});
    });
}

void NoteDao::moveGroup(qint64 groupId, std::optional<qint64> newParentGroupId)
{
    daoGuard("NoteDao.moveGroup", [&] {
        // Only this group's row changes; its notes and descendant groups move with it through
        // their links to it.
        DatabaseHelper::database().update(
            groupsTable,
            {{QStringLiteral("parent_group_id"), RecordFields::toVariant(newParentGroupId)},
             {QStringLiteral("updated_at"), Clock::nowMs()}},
            QStringLiteral("id = ? AND is_deleted = ?"), {groupId, active});
    });
}

void NoteDao::pinNote(qint64 noteId, bool pinned)
{
    daoGuard("NoteDao.pinNote", [&] {
        // Stored as 1 or 0. updated_at is not touched, so pinning does not move the note in the
        // date order.
        DatabaseHelper::database().update(notesTable, {{QStringLiteral("is_pinned"), qint64(pinned ? 1 : 0)}},
                                          QStringLiteral("id = ? AND is_deleted = ?"), {noteId, active});
    });
}

void NoteDao::pinGroup(qint64 groupId, bool pinned)
{
    daoGuard("NoteDao.pinGroup", [&] {
        DatabaseHelper::database().update(groupsTable, {{QStringLiteral("is_pinned"), qint64(pinned ? 1 : 0)}},
                                          QStringLiteral("id = ? AND is_deleted = ?"), {groupId, active});
    });
}

void NoteDao::renameGroup(qint64 groupId, const QString &name)
{
    daoGuard("NoteDao.renameGroup", [&] {
        // Stamps the group only when it is live; whether a sibling already has the name is checked
        // by activeGroupNameExists, not here.
        DatabaseHelper::database().update(
            groupsTable, {{QStringLiteral("name"), name}, {QStringLiteral("updated_at"), Clock::nowMs()}},
            QStringLiteral("id = ? AND is_deleted = ?"), {groupId, active});
    });
}

// --- Deletes ----------------------------------------------------------------

void NoteDao::deleteNote(qint64 noteId)
{
    daoGuard("NoteDao.deleteNote", [&] {
        const qint64 now = Clock::nowMs();
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            // The group is read before the note is marked. The stamp goes through updateGroupTime,
            // so a deleted group is not stamped.
            const auto groupId = noteGroupId(tx, noteId);
            tx.update(notesTable, {{QStringLiteral("is_deleted"), deleted}, {QStringLiteral("deleted_at"), now}},
                      QStringLiteral("id = ?"), {noteId});
            if (groupId)
                updateGroupTime(tx, *groupId, now);
        });
    });
}

void NoteDao::deleteGroup(qint64 groupId)
{
    daoGuard("NoteDao.deleteGroup", [&] {
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            // Read first so that the parent can be stamped once the subtree is marked.
            const auto parentId = getParentGroupIdInTxn(tx, groupId);
            QList<qint64> ids{groupId};
            // ids starts with the group itself; descendants already in the recycle bin are not
            // collected, so they keep their earlier deleted_at.
            collectDescendantGroupIdsInTxn(tx, groupId, ids, false);
            const qint64 now = Clock::nowMs();
            // Notes and groups get the same deleted_at, taken once inside the transaction.
            const SqlRow marks{{QStringLiteral("is_deleted"), deleted}, {QStringLiteral("deleted_at"), now}};
            forEachIdSlice(ids, [&](const QString &placeholders, const QVariantList &args) {
                tx.update(notesTable, marks, QStringLiteral("group_id IN (%1)").arg(placeholders), args);
            });
            forEachIdSlice(ids, [&](const QString &placeholders, const QVariantList &args) {
                tx.update(groupsTable, marks, QStringLiteral("id IN (%1)").arg(placeholders), args);
            });
            if (parentId)
                updateGroupTime(tx, *parentId, now);
        });
    });
}

void NoteDao::permanentlyDeleteNote(qint64 noteId)
{
    daoGuard("NoteDao.permanentlyDeleteNote",
             [&] { DatabaseHelper::database().deleteRows(notesTable, QStringLiteral("id = ?"), {noteId}); });
}

void NoteDao::permanentlyDeleteGroup(qint64 groupId)
{
    daoGuard("NoteDao.permanentlyDeleteGroup", [&] {
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            QList<qint64> ids{groupId};
            // includeDeleted is true here, so groups already in the recycle bin under this one are
            // removed as well.
            collectDescendantGroupIdsInTxn(tx, groupId, ids, true);
            // Notes first, so that the group_id foreign key (ON DELETE SET NULL) never
            // fires on them.
            forEachIdSlice(ids, [&](const QString &placeholders, const QVariantList &args) {
                // Removes every note in the collected groups, whatever its is_deleted value.
                tx.deleteRows(notesTable, QStringLiteral("group_id IN (%1)").arg(placeholders), args);
            });
            forEachIdSlice(ids, [&](const QString &placeholders, const QVariantList &args) {
                tx.deleteRows(groupsTable, QStringLiteral("id IN (%1)").arg(placeholders), args);
            });
        });
    });
}

void NoteDao::emptyDeletedNotes()
{
    daoGuard("NoteDao.emptyDeletedNotes", [&] {
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            // Notes go before groups, in one transaction, so either both kinds are cleared or
            // neither is.
            tx.deleteRows(notesTable, QStringLiteral("is_deleted = ?"), {deleted});
            tx.deleteRows(groupsTable, QStringLiteral("is_deleted = ?"), {deleted});
        });
    });
}

void NoteDao::purgeExpiredDeletedNotes()
{
    daoGuard("NoteDao.purgeExpiredDeletedNotes", [&] {
        // The cutoff is computed once from the current time and applied to both tables. RecycleBin
        // supplies the WHERE text and its arguments, so both deletes use the same rule.
        const qint64 cutoff = RecycleBin::cutoff(Clock::nowMs());
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            tx.deleteRows(notesTable, RecycleBin::expiredCondition(), RecycleBin::expiredArgs(cutoff));
            tx.deleteRows(groupsTable, RecycleBin::expiredCondition(), RecycleBin::expiredArgs(cutoff));
        });
    });
}

} // namespace tarnu
