#pragma once

// The refusals of an import that the user reads (on the receiving screen, and the peer
// in its answer), in the user's language. The app installs the catalogue's texts at
// start and whenever the language changes; until then (tests, tools) they read in
// English. Imports run on a worker, so the texts are copied under a lock.

#include <QString>

#include <optional>

namespace tarnu {

struct SnapshotMessages
{
    // "{table}" and "{column}" stand for the table and column names.
    QString invalidColumn = QStringLiteral("Invalid row in table {table} (column {column})");
    // A value of a form no column takes (an object, an array, a broken text).
    QString invalidValue = QStringLiteral("Invalid value in table {table} (column {column})");
    // The same in a member the table has no column for: its name is the sender's
    // text, never repeated.
    QString invalidValueUnknownColumn = QStringLiteral("Invalid value in table {table} (an unknown column)");
    // "{table}" the table whose rows refer, "{parent}" the table they refer to.
    QString brokenReference = QStringLiteral("Rows of table {table} refer to rows the snapshot does not hold "
                                             "(table {parent})");
    // Any other failure of the database while importing; the detail goes to the log.
    QString importFailed = QStringLiteral("The data could not be imported; nothing was changed");

    static void install(const SnapshotMessages &messages);
    static SnapshotMessages current();

    // The texts with their names filled in. A name is inserted last, so what it brings
    // in is never read as another placeholder. Only names of the app's own tables and
    // columns go in: a refusal goes back to the peer and onto the screen, and must not
    // carry what the sender wrote.
    QString invalidColumnText(const QString &table, const QString &column) const;
    // `column` none: a member the table has no column for.
    QString invalidValueText(const QString &table, const std::optional<QString> &column) const;
    QString brokenReferenceText(const QString &table, const QString &parent) const;
};

} // namespace tarnu
