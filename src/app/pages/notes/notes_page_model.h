#pragma once

#include "core/models/note_record.h"
#include "domain/note/note_types.h"
#include "infrastructure/async/read_thread.h"
#include "ui/l10n/app_localizations.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tarnu {

// The rows of the browser: the child groups of the current group, then its notes.
class NoteBrowserListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "group" or "note"
        ItemIdRole,
        NameRole,
        PinnedRole,
        SubtitleRole,
        DividerAboveRole,
    };

    struct Row
    {
        bool isGroup = false;
        qint64 id = 0;
        QString name;
        bool pinned = false;
        QString subtitle;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The answer of a search: one row per hit, in the answer's order.
class NoteSearchListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        NoteIdRole = Qt::UserRole + 1,
        TitleRole,
        SnippetRole,
        MatchedTitleRole,
        TimeTextRole,
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the answer as it is; the relative times are made when a row is shown.
    void setResults(QList<NoteSearchResult> results, qint64 now, AppLocalizations texts);
    const QList<NoteSearchResult> &results() const { return m_results; }

signals:
    void countChanged();

private:
    QList<NoteSearchResult> m_results;
    qint64 m_now = 0;
    AppLocalizations m_texts;
};

// The entries of the move picker: the root, then the group tree depth first.
class NoteMoveTargetModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        TargetIdRole = Qt::UserRole + 1, // null for the root
        NameRole,
        DepthRole,
        IsRootRole,
        DividerAboveRole,
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTargets(const QString &rootName, QList<GroupWithDepth> groups);

signals:
    void countChanged();

private:
    QString m_rootName;
    QList<GroupWithDepth> m_groups;
};

// The notes tab: browses the group tree one level at a time, searches all notes as the
// user types, and acts on notes and groups. Reads run on the worker read path; only the
// newest load and the newest search apply. Writes run here and end with a reload.
class NotesPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant currentGroupId READ currentGroupIdValue NOTIFY placeChanged)
    Q_PROPERTY(QVariantList breadcrumb READ breadcrumb NOTIFY placeChanged)
    Q_PROPERTY(bool atRoot READ atRoot NOTIFY placeChanged)
    Q_PROPERTY(NoteBrowserListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(bool searchLoading READ searchLoading NOTIFY searchChanged)
    Q_PROPERTY(bool searchFailed READ searchFailed NOTIFY searchChanged)
    Q_PROPERTY(NoteSearchListModel *searchResults READ searchResults CONSTANT)
    Q_PROPERTY(NoteMoveTargetModel *moveTargets READ moveTargets CONSTANT)

public:
    using SearchFunction = std::function<QList<NoteSearchResult>(const QString &query)>;

    explicit NotesPageModel(QObject *parent = nullptr);
    ~NotesPageModel() override;

    QVariant currentGroupIdValue() const;
    std::optional<qint64> currentGroupId() const { return m_groupId; }
    QVariantList breadcrumb() const;
    bool atRoot() const { return !m_groupId.has_value(); }
    NoteBrowserListModel *rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool empty() const { return !m_loading && !m_failed && m_rows->rowCount() == 0; }
    QString searchQuery() const { return m_searchQuery; }
    bool searching() const { return !m_searchQuery.isEmpty(); }
    bool searchLoading() const { return m_searchLoading; }
    bool searchFailed() const { return m_searchFailed; }
    NoteSearchListModel *searchResults() const { return m_searchResults; }
    NoteMoveTargetModel *moveTargets() const { return m_moveTargets; }

    // Tests: the search that runs on the worker (NoteService::searchNotes by default).
    void setSearchFunction(SearchFunction search);

    // Reads the current group's lists (the indicator shows unless told otherwise).
    Q_INVOKABLE void load(bool showLoading = true);
    Q_INVOKABLE void enterGroup(qint64 groupId);
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goRoot();

    // The dialogs' answers. Each write answers whether it was stored; a refused or failed
    // one shows its reason in `message`.
    Q_INVOKABLE bool createNote(const QString &title);
    Q_INVOKABLE bool createGroup(const QString &name);
    Q_INVOKABLE bool togglePinned(const QString &kind, qint64 id);
    Q_INVOKABLE bool renameGroup(qint64 groupId, const QString &name);
    // Fills moveTargets for the note, or for the group without its own subtree.
    Q_INVOKABLE bool prepareMove(const QString &kind, qint64 id);
    // target: a group id, or null for the root.
    Q_INVOKABLE bool moveTo(const QString &kind, qint64 id, const QVariant &target);
    Q_INVOKABLE bool deleteItem(const QString &kind, qint64 id);
    // The editor's answer: a save reloads (and refreshes the search without its indicator).
    Q_INVOKABLE void editorClosed(bool saved);

    // The search box: every edit by the user, and its close button.
    Q_INVOKABLE void searchChangedByUser(const QString &text);
    Q_INVOKABLE void clearSearch();

    // Relative time from `time` to `now` (ms), in the catalogue's language.
    static QString relativeTime(qint64 time, qint64 now, const AppLocalizations &texts);
    Q_INVOKABLE QString relativeTimeText(qint64 time) const;

    // The rows of the group's place in the tree (names by id), for the menus.
    Q_INVOKABLE QString nameOf(const QString &kind, qint64 id) const;
    Q_INVOKABLE bool isPinned(const QString &kind, qint64 id) const;

signals:
    void placeChanged();
    void stateChanged();
    void searchChanged();
    // A snack bar message.
    void message(const QString &text);

private:
    struct Listing
    {
        std::optional<qint64> groupId;
        QList<NoteGroup> breadcrumb;
        QList<NoteGroup> groups;
        QList<NoteRecord> notes;
        QHash<qint64, qint64> counts;
        bool groupMissing = false;
    };

    static Listing readListing(std::optional<qint64> groupId);
    QCoro::Task<> runLoad(std::optional<qint64> groupId, bool showLoading);
    QCoro::Task<> runSearch(QString query, bool showLoading);
    void startLoad(std::optional<qint64> groupId, bool showLoading);
    void applyListing(Listing listing);
    void setLoadState(bool loading, bool failed);
    bool write(const char *operation, const std::function<void()> &change);
    QString text(const char *key) const;
    // The catalogue in force (the default language's without one).
    static AppLocalizations texts();

    std::optional<qint64> m_groupId;
    QList<NoteGroup> m_breadcrumb;
    QList<NoteGroup> m_groups;
    QList<NoteRecord> m_notes;
    NoteBrowserListModel *m_rows;
    NoteSearchListModel *m_searchResults;
    NoteMoveTargetModel *m_moveTargets;
    bool m_loading = true;
    bool m_failed = false;
    LoadSequence m_loads;
    QString m_searchQuery;
    bool m_searchLoading = false;
    bool m_searchFailed = false;
    // Shared with the search jobs: a job that finds a newer generation when a worker
    // picks it up is dropped before it reads anything.
    std::shared_ptr<std::atomic<quint64>> m_searchGeneration = std::make_shared<std::atomic<quint64>>(0);
    SearchFunction m_search;
};

} // namespace tarnu
