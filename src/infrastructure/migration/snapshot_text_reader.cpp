/*
 * Reads a snapshot's JSON text token by token with OrderedJsonReader. readRow turns one row object
 * into matching column and value lists, readDocument walks the top-level members and hands each
 * known table's rows token to a callback, and throwDocumentFault turns the document checks into
 * the first failing message. readRow reuses the previous row's column names while members come in
 * the same order. readDocument starts on a reader at the beginning of the text, and
 * throwDocumentFault runs after it returns.
 */
#include "infrastructure/migration/snapshot_text_reader.h"

#include "infrastructure/migration/snapshot_messages.h"

namespace tarnu::snapshot {

std::optional<QString> readRow(OrderedJsonReader &reader, const QString &table, const QStringList &previous,
                               QStringList &columns, QVariantList &values, const QSet<QString> *keptTexts,
                               const QSet<QString> *knownColumns)
{
    // A member name outside knownColumns is the sender's text, so the message then names no
    // column.
    const auto invalidValue = [&](const QString &column) {
        const bool known = knownColumns && knownColumns->contains(column);
        return SnapshotMessages::current().invalidValueText(table, known ? std::optional(column) : std::nullopt);
    };
    // Not null: it stands for a text, and a text column takes it.
    static const QString unbuilt = QStringLiteral("");
    std::optional<QString> error;
    qsizetype position = 0;
    // Stays true while every key matches previous at the same place; columns is only filled once a
    // key departs, from previous's first `position` names.
    bool asBefore = true;
    while (reader.next() == Token::Key) {
        // After the first fault each remaining member's value is skipped, so the reader still ends
        // at the row's closing token.
        if (error) {
            reader.skipRestOf(reader.next());
            continue;
        }
        // E.g. previous ["id","name"], row {"id":1,"note":"x"}: "id" matches, at "note" columns
        // becomes ["id"] and asBefore turns false.
        const bool same = asBefore && position < previous.size() && reader.keyIs(QStringView(previous.at(position)));
        QString column;
        if (same) {
            column = previous.at(position);
        } else {
            if (asBefore) {
                columns = previous.first(position);
                asBefore = false;
            }
            column = reader.text();
        }
        ++position;
        const Token value = reader.next();
        QVariant stored;
        switch (value) {
        case Token::Null:
            break;
        case Token::Bool:
            // Booleans are stored as the integers 0 or 1.
            stored = qint64(reader.boolean() ? 1 : 0);
            break;
        case Token::Integer:
            stored = reader.integer();
            break;
        case Token::Double:
            stored = reader.number();
            break;
        case Token::String: {
            if (!reader.textIsWellFormed()) {
                error = invalidValue(column);
                break;
            }
            // Texts of columns outside keptTexts were checked by textIsWellFormed but not decoded;
            // the shared empty text stands for them.
            if (keptTexts && !keptTexts->contains(column))
                stored = unbuilt;
            else
                stored = reader.takeText();
            break;
        }
        // Objects and arrays cannot be stored in a column; skipRestOf moves past their nested
        // tokens.
        default:
            error = invalidValue(column);
            reader.skipRestOf(value);
            break;
        }
        if (error)
            continue;
        if (same) {
            // Named as the previous row's member at this place, so not repeated.
            values.append(std::move(stored));
        } else if (const qsizetype at = columns.indexOf(column); at >= 0) {
            // A repeated member keeps its first place and takes its last value.
            values[at] = std::move(stored);
        } else {
            columns.append(std::move(column));
            values.append(std::move(stored));
        }
    }
    // Every key matched previous: the whole list is shared when the counts agree, else its leading
    // part, e.g. 2 of 3 names.
    if (asBefore)
        columns = position == previous.size() ? previous : previous.first(position);
    return error;
}

DocumentChecks readDocument(OrderedJsonReader &reader, const std::function<void()> &onTablesMember,
                            const std::function<void(const QString &table, Token rows)> &onTable)
{
    const QStringList &known = DataSnapshotService::tables();
    DocumentChecks checks;
    const Token first = reader.next();
    // A non-object top-level value is skipped to its end so trailing text goes to reader.fail
    // before the payload is refused.
    if (first != Token::BeginObject) {
        reader.skipRestOf(first);
        if (reader.next() != Token::End)
            reader.fail("trailing text");
        throw SnapshotFormatError(QStringLiteral("Invalid snapshot payload"));
    }
    // Members in any order; a repeated one counts with its last value.
    while (reader.next() == Token::Key) {
        if (reader.keyIs(QLatin1StringView("type"))) {
            const Token value = reader.next();
            // Set on each occurrence, so a repeated "type" counts by its last value.
            checks.typeOk = value == Token::String && reader.text() == DataSnapshotService::snapshotType;
            reader.skipRestOf(value);
        } else if (reader.keyIs(QLatin1StringView("version"))) {
            const Token value = reader.next();
            // A version written as a double such as 1.0 also passes, since number() is compared
            // numerically.
            checks.versionOk = (value == Token::Integer || value == Token::Double) &&
                               reader.number() == DataSnapshotService::snapshotVersion;
            reader.skipRestOf(value);
        } else if (reader.keyIs(QLatin1StringView("tables"))) {
            const Token value = reader.next();
            // Lets the caller drop tables gathered from an earlier "tables" member, as
            // walkSnapshot clears its entries.
            onTablesMember();
            checks.tablesOk = value == Token::BeginObject;
            if (!checks.tablesOk) {
                reader.skipRestOf(value);
                continue;
            }
            while (reader.next() == Token::Key) {
                const QString table = reader.text();
                if (!known.contains(table)) {
                    // Tables this version doesn't know cost nothing to pass over.
                    reader.skipValue();
                    continue;
                }
                // The callback receives the value's first token and must read the value to its end
                // before the next key.
                onTable(table, reader.next());
            }
        } else {
            reader.skipValue();
        }
    }
    if (reader.next() != Token::End)
        reader.fail("trailing text");
    return checks;
}

// Checked in this order, so a wrong type is reported before a wrong version or missing tables.
void throwDocumentFault(const DocumentChecks &checks)
{
    if (!checks.typeOk)
        throw SnapshotFormatError(QStringLiteral("Unsupported snapshot type"));
    if (!checks.versionOk)
        throw SnapshotFormatError(QStringLiteral("Unsupported snapshot version"));
    if (!checks.tablesOk)
        throw SnapshotFormatError(QStringLiteral("Snapshot tables missing"));
}

} // namespace tarnu::snapshot
