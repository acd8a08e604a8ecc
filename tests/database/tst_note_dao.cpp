/*
 * Tests NoteDao against a fresh temporary database for each case, with time controlled by the
 * test: init installs a ScopedClock whose function returns m_now, and tick() moves m_now forward.
 * Every test then compares the stamps the DAO writes with m_now exactly. Helpers read raw columns,
 * count rows and query the note_fts full-text table directly, so checks see what was stored rather
 * than what the DAO chooses to return. insertGroup writes group rows without the DAO, which lets
 * tests build states the DAO would not produce itself, such as deleted groups, parent cycles and
 * very long chains. The cases cover creation stamps, ordering, title checks, updates and their
 * index entries, pinning and moving, soft and permanent deletion cascades, recycle-bin retention
 * and error reporting.
 */
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "database/recycle_bin.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarnu;

class TestNoteDao : public QObject
{
    Q_OBJECT

private:
    // Owns the per-test database; init creates it and cleanup destroys it, so no rows leak from
    // one case into the next.
    std::unique_ptr<test::TempDatabase> m_temp;
    // Created before the database in init and released after it in cleanup, so the clock is in
    // place for the whole life of the database.
    std::unique_ptr<ScopedClock> m_clock;
    // Starting time in milliseconds; init resets it so every case begins from the same instant
    // regardless of how far earlier cases ticked.
    qint64 m_now = 1'700'000'000'000;

    AppDatabase &db() { return m_temp->db(); }
    // The 1000 ms default makes every stamp after a tick differ from earlier ones, so a test can
    // tell whether a row was re-stamped or left alone.
    void tick(qint64 ms = 1000) { m_now += ms; }

    // Table and column names are pasted into the SQL with arg, so only fixed literals may be
    // passed; the id is bound. A missing row yields an invalid QVariant, which toLongLong turns
    // into 0.
    QVariant column(const QString &table, qint64 id, const QString &name)
    {
        const auto rows = db().rawQuery(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(name, table), {id});
        return rows.isEmpty() ? QVariant() : rows.first().value(name);
    }
    qint64 groupUpdatedAt(qint64 id) { return column(QStringLiteral("note_groups"), id, "updated_at").toLongLong(); }
    // Compares with 1 because is_deleted is stored as an integer flag.
    bool groupDeleted(qint64 id) { return column(QStringLiteral("note_groups"), id, "is_deleted").toLongLong() == 1; }
    QVariant groupDeletedAt(qint64 id) { return column(QStringLiteral("note_groups"), id, "deleted_at"); }
    QVariant noteDeletedAt(qint64 id) { return column(QStringLiteral("note_records"), id, "deleted_at"); }
    // Reads the first column of the first row, so the query must return at least one row; COUNT(*)
    // always does.
    qint64 count(const QString &sql, const QVariantList &args = {})
    {
        return db().rawQuery(sql, args).first().values().first().toLongLong();
    }
    // Rows that the full-text index finds for a word.
    QList<qint64> ftsMatches(const QString &word)
    {
        // Ordering by rowid makes list comparisons stable; the tests compare these rowids with
        // note ids, so each index row carries its note's id.
        QList<qint64> ids;
        for (const auto &row :
             db().rawQuery(QStringLiteral("SELECT rowid FROM note_fts WHERE note_fts MATCH ? ORDER BY rowid"), {word}))
            ids.append(row.value(QStringLiteral("rowid")).toLongLong());
        return ids;
    }
    // Writes the row directly: no parent check, no stamping of the parent and no sort order, with
    // created_at and updated_at both set to m_now. isDeleted and deletedAt are independent, so
    // tests can create rows the DAO never would.
    qint64 insertGroup(const QString &name, const QVariant &parent, qint64 isDeleted = 0,
                       const QVariant &deletedAt = {})
    {
        return db().insert(QStringLiteral("note_groups"), {{QStringLiteral("name"), name},
                                                           {QStringLiteral("parent_group_id"), parent},
                                                           {QStringLiteral("created_at"), m_now},
                                                           {QStringLiteral("updated_at"), m_now},
                                                           {QStringLiteral("is_deleted"), isDeleted},
                                                           {QStringLiteral("deleted_at"), deletedAt}});
    }
    // Keeps the DAO's order, so comparing the result with a literal list also checks ordering.
    static QList<qint64> ids(const QList<NoteGroup> &groups)
    {
        QList<qint64> result;
        for (const auto &group : groups)
            result.append(group.id);
        return result;
    }
    static QList<qint64> ids(const QList<NoteRecord> &notes)
    {
        QList<qint64> result;
        for (const auto &note : notes)
            result.append(note.id);
        return result;
    }

private slots:
    void init()
    {
        m_now = 1'700'000'000'000;
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
        m_temp = std::make_unique<test::TempDatabase>();
    }
    void cleanup()
    {
        m_temp.reset();
        m_clock.reset();
    }

    // The group is made at t0 and the note at t0+1000; creating the note moves the group's
    // updated_at to t0+1000, and creating a child group at t0+2000 stamps the parent again.
    void createNoteStampsItsGroup()
    {
        const NoteGroup group = NoteDao::createGroup(QStringLiteral("工作"), std::nullopt);
        QCOMPARE(group.sortIndex, 0);
        QCOMPARE(group.createdAt, m_now);
        tick();
        const NoteRecord note = NoteDao::createNote(QStringLiteral("周报"), group.id);
        QVERIFY(note.id > 0);
        QCOMPARE(note.groupId, std::optional<qint64>(group.id));
        QCOMPARE(note.content, QString());
        QCOMPARE(note.contentFormat, QStringLiteral("markdown"));
        QCOMPARE(note.createdAt, m_now);
        QCOMPARE(note.updatedAt, m_now);
        QVERIFY(!note.isPinned && !note.isDeleted && !note.deletedAt);
        QCOMPARE(NoteDao::getNoteById(note.id), std::optional<NoteRecord>(note));
        QCOMPARE(groupUpdatedAt(group.id), m_now);

        tick();
        const NoteGroup child = NoteDao::createGroup(QStringLiteral("子"), group.id);
        QCOMPARE(child.parentGroupId, std::optional<qint64>(group.id));
        QCOMPARE(groupUpdatedAt(group.id), m_now);
        QCOMPARE(NoteDao::getGroupNoteCount(group.id), 1);
        QCOMPARE(NoteDao::getNoteGroupId(note.id), std::optional<qint64>(group.id));
        // An id with no row gives nullopt rather than a null group.
        QCOMPARE(NoteDao::getNoteGroupId(9999), std::nullopt);
    }

    // Stamps: a=t0, b=t0+1000, c=t0+2000 in g, d=t0+3000, e=t0+4000. e is the newest root note, so
    // the first result of getNotes(nullopt) is e, which gets binned.
    void notesByGroupAndOrder()
    {
        const qint64 g = NoteDao::createGroup(QStringLiteral("g"), std::nullopt).id;
        const qint64 rootOld = NoteDao::createNote(QStringLiteral("a"), std::nullopt).id;
        tick();
        const qint64 rootNew = NoteDao::createNote(QStringLiteral("b"), std::nullopt).id;
        tick();
        const qint64 inGroup = NoteDao::createNote(QStringLiteral("c"), g).id;
        tick();
        const qint64 rootPinned = NoteDao::createNote(QStringLiteral("d"), std::nullopt).id;
        tick();
        NoteDao::createNote(QStringLiteral("e"), std::nullopt);
        NoteDao::deleteNote(NoteDao::getNotes(std::nullopt).first().id); // the newest: e
        // Pinning is the first key, whatever the times.
        NoteDao::updateNoteFields(rootPinned, {{QStringLiteral("updated_at"), m_now - 100000}});
        // Pinning does not change updated_at (see pinMoveAndRename), so d stays at t0-96000, the
        // oldest time of all.
        NoteDao::pinNote(rootPinned, true);

        // Root notes list the pinned d first even though it is the oldest, then b and a newest
        // first; binned e and grouped c are excluded.
        QCOMPARE(ids(NoteDao::getNotes(std::nullopt)), (QList<qint64>{rootPinned, rootNew, rootOld}));
        QCOMPARE(ids(NoteDao::getNotes(g)), QList<qint64>{inGroup});
        // Across all groups pinning plays no part: c (t0+2000), b, a, then d (t0-96000), ordered
        // by updated_at descending.
        QCOMPARE(ids(NoteDao::getAllActiveNotes()), (QList<qint64>{inGroup, rootNew, rootOld, rootPinned}));
        QCOMPARE(NoteDao::getDeletedNotes().size(), 1);
        // getNote hides soft-deleted notes, while getNoteById still returns them.
        QVERIFY(!NoteDao::getNote(NoteDao::getDeletedNotes().first().id));
        QVERIFY(NoteDao::getNoteById(NoteDao::getDeletedNotes().first().id));
    }

    // Title matching is exact and case-sensitive, is scoped to one group, treats root as its own
    // scope and ignores binned notes.
    void sameTitle()
    {
        const qint64 g = NoteDao::createGroup(QStringLiteral("g"), std::nullopt).id;
        NoteDao::createNote(QStringLiteral("Plan"), g);
        const qint64 rootNote = NoteDao::createNote(QStringLiteral("Root"), std::nullopt).id;
        QVERIFY(NoteDao::hasSameTitle(g, QStringLiteral("Plan")));
        QVERIFY(!NoteDao::hasSameTitle(g, QStringLiteral("plan")));
        QVERIFY(!NoteDao::hasSameTitle(std::nullopt, QStringLiteral("Plan")));
        QVERIFY(NoteDao::hasSameTitle(std::nullopt, QStringLiteral("Root")));
        NoteDao::deleteNote(rootNote);
        QVERIFY(!NoteDao::hasSameTitle(std::nullopt, QStringLiteral("Root")));
    }

    void updateNoteKeepsIndexAndGroupCurrent()
    {
        const qint64 g = NoteDao::createGroup(QStringLiteral("g"), std::nullopt).id;
        const qint64 id = NoteDao::createNote(QStringLiteral("alpha"), g).id;
        QCOMPARE(ftsMatches(QStringLiteral("alpha")), QList<qint64>{id});
        tick();
        // Sets the format behind the DAO's back so the next step can show that a content-only
        // update keeps it.
        db().execute(QStringLiteral("UPDATE note_records SET content_format = 'html'"));
        QVERIFY(NoteDao::updateNote(id, QStringLiteral("bravo charlie")));
        auto note = *NoteDao::getNote(id);
        QCOMPARE(note.title, QStringLiteral("alpha"));
        QCOMPARE(note.content, QStringLiteral("bravo charlie"));
        QCOMPARE(note.updatedAt, m_now);
        QCOMPARE(groupUpdatedAt(g), m_now);
        QCOMPARE(column(QStringLiteral("note_records"), id, "content_format").toString(), QStringLiteral("html"));
        QCOMPARE(ftsMatches(QStringLiteral("bravo")), QList<qint64>{id});

        tick();
        // Passing a title rewrites the title and the index entry, and afterwards content_format
        // reads markdown even though "anything" was given.
        NoteDao::updateNote(id, QStringLiteral("delta"), QStringLiteral("echo"), QStringLiteral("anything"));
        QCOMPARE(NoteDao::getNote(id)->title, QStringLiteral("echo"));
        QCOMPARE(column(QStringLiteral("note_records"), id, "content_format").toString(), QStringLiteral("markdown"));
        // Neither the old content nor the old title can still be found, so the update replaces the
        // index row rather than adding to it.
        QVERIFY(ftsMatches(QStringLiteral("bravo")).isEmpty());
        QVERIFY(ftsMatches(QStringLiteral("alpha")).isEmpty());
        QCOMPARE(ftsMatches(QStringLiteral("echo")), QList<qint64>{id});

        // A soft-deleted note is left alone, and its group is not stamped.
        NoteDao::deleteNote(id);
        const qint64 stamped = groupUpdatedAt(g);
        tick();
        // updateNote returns false both for a binned note and for an id with no row, and writes
        // nothing.
        QVERIFY(!NoteDao::updateNote(id, QStringLiteral("foxtrot")));
        QVERIFY(!NoteDao::updateNote(id + 1000, QStringLiteral("foxtrot")));
        QCOMPARE(NoteDao::getNoteById(id)->content, QStringLiteral("delta"));
        QCOMPARE(groupUpdatedAt(g), stamped);
    }

    // Pinning a note or a group leaves both updated_at values at creation time. Moving a note
    // stamps only the note, while renaming a group stamps that group.
    void pinMoveAndRename()
    {
        const qint64 a = NoteDao::createGroup(QStringLiteral("a"), std::nullopt).id;
        const qint64 b = NoteDao::createGroup(QStringLiteral("b"), std::nullopt).id;
        const qint64 note = NoteDao::createNote(QStringLiteral("n"), a).id;
        const qint64 created = m_now;
        tick();
        NoteDao::pinNote(note, true);
        NoteDao::pinGroup(a, true);
        QVERIFY(NoteDao::getNote(note)->isPinned);
        QCOMPARE(NoteDao::getNote(note)->updatedAt, created);
        QCOMPARE(groupUpdatedAt(a), created);
        // Both groups were created at t0 and a is now pinned; a is listed first.
        QCOMPARE(ids(NoteDao::getGroups(std::nullopt)), (QList<qint64>{a, b}));

        tick();
        NoteDao::moveNote(note, b);
        QCOMPARE(NoteDao::getNote(note)->groupId, std::optional<qint64>(b));
        QCOMPARE(NoteDao::getNote(note)->updatedAt, m_now);
        QCOMPARE(groupUpdatedAt(b), created); // a move stamps no group
        NoteDao::moveNote(note, std::nullopt);
        QCOMPARE(NoteDao::getNote(note)->groupId, std::nullopt);

        // After the move, b is listed only under its new parent a.
        NoteDao::moveGroup(b, a);
        QCOMPARE(ids(NoteDao::getGroups(a)), QList<qint64>{b});
        NoteDao::renameGroup(b, QStringLiteral("新名"));
        QCOMPARE(NoteDao::getGroupsByIds({b}).first().name, QStringLiteral("新名"));
        QCOMPARE(groupUpdatedAt(b), m_now);
    }

    // Shows that a lower sort_order comes first and that among equal orders the older group comes
    // first. Deleted groups appear only in the bin list. Name checks are exact, ignore deleted
    // groups and look only under the given parent.
    void groupOrderAndExistence()
    {
        const qint64 first = insertGroup(QStringLiteral("first"), {});
        tick();
        const qint64 second = insertGroup(QStringLiteral("second"), {});
        tick();
        const qint64 sorted = insertGroup(QStringLiteral("sorted"), {});
        // sort_order is set by raw SQL because insertGroup does not write it.
        db().execute(QStringLiteral("UPDATE note_groups SET sort_order = -1 WHERE id = %1").arg(sorted));
        const qint64 gone = insertGroup(QStringLiteral("gone"), {}, 1, m_now);
        QCOMPARE(ids(NoteDao::getGroups(std::nullopt)), (QList<qint64>{sorted, first, second}));
        QCOMPARE(ids(NoteDao::getDeletedNoteGroups()), QList<qint64>{gone});

        QVERIFY(NoteDao::activeGroupExists(db(), first));
        QVERIFY(!NoteDao::activeGroupExists(db(), gone));
        // An absent id (root) does not count as an existing group.
        QVERIFY(!NoteDao::activeGroupExists(db(), std::nullopt));
        QVERIFY(NoteDao::activeGroupNameExists(db(), QStringLiteral("first"), std::nullopt));
        QVERIFY(!NoteDao::activeGroupNameExists(db(), QStringLiteral("First"), std::nullopt));
        QVERIFY(!NoteDao::activeGroupNameExists(db(), QStringLiteral("gone"), std::nullopt));
        QVERIFY(!NoteDao::activeGroupNameExists(db(), QStringLiteral("first"), second));
    }

    void groupsByIds()
    {
        QVERIFY(NoteDao::getGroupsByIds({}).isEmpty());
        // More ids than one statement may bind.
        QList<qint64> all;
        // Half the 1200 groups are deleted, and all of them are still expected back, so lookup by
        // id ignores the deleted flag. The unknown id 999999 is dropped silently.
        db().transaction([&](AppDatabase &) {
            for (int i = 0; i < 1200; ++i)
                all.append(insertGroup(QStringLiteral("g%1").arg(i), {}, i % 2, i % 2 ? QVariant(m_now) : QVariant()));
        });
        auto found = ids(NoteDao::getGroupsByIds(all + QList<qint64>{999999}));
        // Sorted first because the result order is not part of the contract; all is ascending
        // since ids were handed out in insertion order.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, all);
    }

    // Ancestors are listed root first and include the group itself. A deleted ancestor cuts the
    // chain there, a deleted start yields nothing, and so does an unknown id.
    void ancestors()
    {
        const qint64 root = insertGroup(QStringLiteral("root"), {});
        const qint64 mid = insertGroup(QStringLiteral("mid"), root);
        const qint64 leaf = insertGroup(QStringLiteral("leaf"), mid);
        QCOMPARE(ids(NoteDao::getGroupAncestors(root)), QList<qint64>{root});
        QCOMPARE(ids(NoteDao::getGroupAncestors(leaf)), (QList<qint64>{root, mid, leaf}));
        NoteDao::updateGroupFields(root, {{QStringLiteral("is_deleted"), 1}, {QStringLiteral("deleted_at"), m_now}});
        QCOMPARE(ids(NoteDao::getGroupAncestors(leaf)), (QList<qint64>{mid, leaf}));
        QVERIFY(NoteDao::getGroupAncestors(root).isEmpty());
        QVERIFY(NoteDao::getGroupAncestors(424242).isEmpty());
    }

    // Imported rows can link groups in a circle; every walk must still end.
    void parentCycleEndsEveryWalk()
    {
        const qint64 a = insertGroup(QStringLiteral("a"), {});
        const qint64 b = insertGroup(QStringLiteral("b"), a);
        const qint64 c = insertGroup(QStringLiteral("c"), b);
        // Sets a's parent to c, closing the circle a→c→b→a; self points at itself.
        NoteDao::updateGroupFields(a, {{QStringLiteral("parent_group_id"), c}});
        const qint64 self = insertGroup(QStringLiteral("self"), {});
        NoteDao::updateGroupFields(self, {{QStringLiteral("parent_group_id"), self}});
        const qint64 note = NoteDao::createNote(QStringLiteral("n"), b).id;

        // Walking up from c visits b, then a, then c again and stops at the repeat, listing the
        // path top first.
        QCOMPARE(ids(NoteDao::getGroupAncestors(c)), (QList<qint64>{a, b, c}));
        QCOMPARE(ids(NoteDao::getGroupAncestors(self)), QList<qint64>{self});

        // The list is seeded with a: collection appends to what the caller passes and skips ids
        // already present, so a is not added a second time.
        QList<qint64> collected{a};
        NoteDao::collectDescendantGroupIds(db(), a, collected, true);
        QCOMPARE(collected, (QList<qint64>{a, b, c}));
        QList<qint64> selfOnly{self};
        NoteDao::collectDescendantGroupIds(db(), self, selfOnly, false);
        QCOMPARE(selfOnly, QList<qint64>{self});

        // Deleting b spreads around the circle to a and c and bins the note in b.
        NoteDao::deleteGroup(b);
        QVERIFY(groupDeleted(a) && groupDeleted(b) && groupDeleted(c));
        QVERIFY(NoteDao::getNoteById(note)->isDeleted);
        NoteDao::permanentlyDeleteGroup(c);
        // Removing c wipes out the whole circle and its note, leaving only the self-looped group.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM note_groups")), 1);
        QVERIFY(!NoteDao::getNoteById(note));
    }

    void descendantsDepthFirst()
    {
        // r ─┬─ a ─┬─ a1
        //    │     └─ a2 (deleted) ── a2x
        //    └─ b ─── b1
        const qint64 r = insertGroup(QStringLiteral("r"), {});
        const qint64 a = insertGroup(QStringLiteral("a"), r);
        const qint64 a1 = insertGroup(QStringLiteral("a1"), a);
        const qint64 a2 = insertGroup(QStringLiteral("a2"), a, 1, m_now);
        const qint64 a2x = insertGroup(QStringLiteral("a2x"), a2);
        const qint64 b = insertGroup(QStringLiteral("b"), r);
        const qint64 b1 = insertGroup(QStringLiteral("b1"), b);

        // Only descendants are collected, not r itself, in depth-first preorder. With
        // includeDeleted false, a2 is skipped together with its whole subtree, so the active a2x
        // is left out as well.
        QList<qint64> activeOnly;
        NoteDao::collectDescendantGroupIds(db(), r, activeOnly, false);
        QCOMPARE(activeOnly, (QList<qint64>{a, a1, b, b1}));
        QList<qint64> everything;
        NoteDao::collectDescendantGroupIds(db(), r, everything, true);
        QCOMPARE(everything, (QList<qint64>{a, a1, a2, a2x, b, b1}));
    }

    // A long chain of nested groups, as an import may bring.
    void deepChain()
    {
        // 3000 nested groups are created in one transaction, each the parent of the next.
        QList<qint64> chain;
        db().transaction([&](AppDatabase &) {
            QVariant parent;
            for (int i = 0; i < 3000; ++i) {
                chain.append(insertGroup(QStringLiteral("d%1").arg(i), parent));
                parent = chain.last();
            }
        });
        QList<qint64> collected;
        NoteDao::collectDescendantGroupIds(db(), chain.first(), collected, false);
        // Every group below the first comes back in chain order, and the ancestor walk from the
        // last covers all 3000.
        QCOMPARE(collected, chain.mid(1));
        QCOMPARE(NoteDao::getGroupAncestors(chain.last()).size(), chain.size());
        // Deleting the top group must reach all 3000 levels.
        NoteDao::deleteGroup(chain.first());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM note_groups WHERE is_deleted = 0")), 0);
    }

    void deleteGroupLeavesEarlierDeletionsOfSubgroups()
    {
        // Groups and notes are created at t0. At t0+1000 a note in g is binned and oldChild is
        // deleted, which also bins grandchild and noteInOld; g is deleted at t0+6000.
        const qint64 parent = insertGroup(QStringLiteral("parent"), {});
        const qint64 g = NoteDao::createGroup(QStringLiteral("g"), parent).id;
        const qint64 child = NoteDao::createGroup(QStringLiteral("child"), g).id;
        const qint64 oldChild = NoteDao::createGroup(QStringLiteral("old"), g).id;
        const qint64 grandchild = NoteDao::createGroup(QStringLiteral("under-old"), oldChild).id;
        const qint64 noteInG = NoteDao::createNote(QStringLiteral("in g"), g).id;
        const qint64 binnedInG = NoteDao::createNote(QStringLiteral("binned in g"), g).id;
        const qint64 noteInChild = NoteDao::createNote(QStringLiteral("in child"), child).id;
        const qint64 noteInOld = NoteDao::createNote(QStringLiteral("in old"), oldChild).id;
        const qint64 elsewhere = NoteDao::createNote(QStringLiteral("elsewhere"), parent).id;

        tick();
        NoteDao::deleteNote(binnedInG);
        NoteDao::deleteGroup(oldChild);
        const qint64 earlier = m_now;
        QCOMPARE(groupDeletedAt(oldChild).toLongLong(), earlier);

        tick(5000);
        NoteDao::deleteGroup(g);
        // The second deletion stamps g, its active child and every note under them with t0+6000.
        // Groups and notes already deleted by the earlier call keep t0+1000, except notes binned
        // on their own.
        QCOMPARE(groupDeletedAt(g).toLongLong(), m_now);
        QCOMPARE(groupDeletedAt(child).toLongLong(), m_now);
        QCOMPARE(groupDeletedAt(oldChild).toLongLong(), earlier);
        QCOMPARE(groupDeletedAt(grandchild).toLongLong(), earlier);
        QCOMPARE(noteDeletedAt(noteInG).toLongLong(), m_now);
        QCOMPARE(noteDeletedAt(binnedInG).toLongLong(), m_now); // re-marked with the group
        QCOMPARE(noteDeletedAt(noteInChild).toLongLong(), m_now);
        QCOMPARE(noteDeletedAt(noteInOld).toLongLong(), earlier);
        QVERIFY(NoteDao::getNote(elsewhere));
        // Deleting g stamps its parent's updated_at.
        QCOMPARE(groupUpdatedAt(parent), m_now);
        // The groups' own update times stay.
        QVERIFY(groupUpdatedAt(g) < m_now);
    }

    // The first delete stamps both the note's deleted_at and its group. A second delete moves
    // deleted_at forward again, while the note's updated_at keeps its creation time.
    void deleteNoteTwiceRefreshesTime()
    {
        const qint64 g = NoteDao::createGroup(QStringLiteral("g"), std::nullopt).id;
        const qint64 id = NoteDao::createNote(QStringLiteral("n"), g).id;
        const qint64 updated = m_now;
        tick();
        NoteDao::deleteNote(id);
        QCOMPARE(noteDeletedAt(id).toLongLong(), m_now);
        QCOMPARE(groupUpdatedAt(g), m_now);
        tick();
        NoteDao::deleteNote(id);
        QCOMPARE(noteDeletedAt(id).toLongLong(), m_now);
        QCOMPARE(NoteDao::getNoteById(id)->updatedAt, updated);
    }

    void permanentDeletes()
    {
        const qint64 g = NoteDao::createGroup(QStringLiteral("g"), std::nullopt).id;
        const qint64 active = NoteDao::createGroup(QStringLiteral("active"), g).id;
        const qint64 binned = NoteDao::createGroup(QStringLiteral("binned"), g).id;
        NoteDao::createNote(QStringLiteral("zulu"), active);
        NoteDao::createNote(QStringLiteral("yankee"), binned);
        NoteDao::deleteGroup(binned);
        tick();
        const qint64 keep = NoteDao::createNote(QStringLiteral("xray"), std::nullopt).id;
        tick();
        const qint64 single = NoteDao::createNote(QStringLiteral("whiskey"), std::nullopt).id;

        // Removes g together with its active and its already-deleted subgroups, all their notes
        // and their index entries. Only the two root notes remain, newest first.
        NoteDao::permanentlyDeleteGroup(g);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM note_groups")), 0);
        QCOMPARE(ids(NoteDao::getAllActiveNotes()), (QList<qint64>{single, keep}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM note_records")), 2);
        QVERIFY(ftsMatches(QStringLiteral("zulu")).isEmpty());
        QVERIFY(ftsMatches(QStringLiteral("yankee")).isEmpty());

        // Removing one note clears its index entry and leaves the other note's entry in place.
        NoteDao::permanentlyDeleteNote(single);
        QVERIFY(!NoteDao::getNoteById(single));
        QVERIFY(ftsMatches(QStringLiteral("whiskey")).isEmpty());
        QCOMPARE(ftsMatches(QStringLiteral("xray")), QList<qint64>{keep});
    }

    // Possible only with imported rows: an active note inside a deleted group.
    void emptyBinKeepsActiveNotesOfDeletedGroups()
    {
        // createNote accepts a deleted group as the target, which is how this case sets up an
        // active note inside a binned group.
        const qint64 g = insertGroup(QStringLiteral("g"), {}, 1, m_now);
        const qint64 orphan = NoteDao::createNote(QStringLiteral("orphan"), g).id;
        const qint64 binned = NoteDao::createNote(QStringLiteral("binned"), std::nullopt).id;
        NoteDao::deleteNote(binned);
        // Emptying the bin removes binned notes and binned groups, and moves active notes of those
        // groups to the root instead of deleting them.
        NoteDao::emptyDeletedNotes();
        QVERIFY(!NoteDao::getNoteById(binned));
        const auto kept = NoteDao::getNote(orphan);
        QVERIFY(kept);
        QCOMPARE(kept->groupId, std::nullopt);
        QVERIFY(NoteDao::getDeletedNoteGroups().isEmpty());
    }

    // Purging removes only rows deleted strictly before the cutoff. A row at the cutoff exactly
    // stays, a binned note with no deleted_at stays, and an active note inside a purged group is
    // moved to the root.
    void purgeAfterRetention()
    {
        const qint64 cutoff = RecycleBin::cutoff(m_now);
        const qint64 expiredNote = NoteDao::createNote(QStringLiteral("old"), std::nullopt).id;
        const qint64 boundaryNote = NoteDao::createNote(QStringLiteral("boundary"), std::nullopt).id;
        const qint64 timelessNote = NoteDao::createNote(QStringLiteral("timeless"), std::nullopt).id;
        const qint64 activeNote = NoteDao::createNote(QStringLiteral("active"), std::nullopt).id;
        NoteDao::updateNoteFields(expiredNote,
                                  {{QStringLiteral("is_deleted"), 1}, {QStringLiteral("deleted_at"), cutoff - 1}});
        NoteDao::updateNoteFields(boundaryNote,
                                  {{QStringLiteral("is_deleted"), 1}, {QStringLiteral("deleted_at"), cutoff}});
        NoteDao::updateNoteFields(timelessNote,
                                  {{QStringLiteral("is_deleted"), 1}, {QStringLiteral("deleted_at"), QVariant()}});
        const qint64 expiredGroup = insertGroup(QStringLiteral("old"), {}, 1, cutoff - 1);
        const qint64 keptGroup = insertGroup(QStringLiteral("recent"), {}, 1, cutoff);
        const qint64 survivor = NoteDao::createNote(QStringLiteral("survivor"), expiredGroup).id;

        NoteDao::purgeExpiredDeletedNotes();
        QVERIFY(!NoteDao::getNoteById(expiredNote));
        QVERIFY(NoteDao::getNoteById(boundaryNote));
        QVERIFY(NoteDao::getNoteById(timelessNote));
        QVERIFY(NoteDao::getNote(activeNote));
        QCOMPARE(ids(NoteDao::getDeletedNoteGroups()), QList<qint64>{keptGroup});
        QCOMPARE(NoteDao::getNote(survivor)->groupId, std::nullopt);
    }

    void unreadableRowFailsTheReadAndIsLogged()
    {
        // The text 'x' in created_at cannot be read as a timestamp, so reading this row must fail.
        db().execute(QStringLiteral("INSERT INTO note_records (title, created_at, updated_at) VALUES ('bad', 'x', 1)"));
        // ignoreMessage makes the expected warning a requirement: the case fails unless a warning
        // naming the method and the created_at column is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[NoteDao\\.getAllActiveNotes\\] Failed: .*created_at")));
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, NoteDao::getAllActiveNotes());
    }

    void fieldUpdates()
    {
        const qint64 a = NoteDao::createNote(QStringLiteral("a"), std::nullopt).id;
        const qint64 b = NoteDao::createNote(QStringLiteral("b"), std::nullopt).id;
        NoteDao::deleteNote(a);
        NoteDao::deleteNote(b);
        // The first map holds the assignments; the ? placeholders in the condition are bound from
        // the list in order, so both binned notes are restored here.
        NoteDao::updateNotesWhere({{QStringLiteral("is_deleted"), 0}, {QStringLiteral("deleted_at"), QVariant()}},
                                  QStringLiteral("id IN (?,?) AND is_deleted = ?"), {a, b, 1});
        QCOMPARE(NoteDao::getAllActiveNotes().size(), 2);
        NoteDao::updateNoteFields(a, {{QStringLiteral("title"), QStringLiteral("renamed")}});
        QCOMPARE(NoteDao::getNote(a)->title, QStringLiteral("renamed"));
        // A title change through updateNoteFields also reaches the full-text index.
        QCOMPARE(ftsMatches(QStringLiteral("renamed")), QList<qint64>{a});
    }
};

// Runs the cases without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestNoteDao)
#include "tst_note_dao.moc"
