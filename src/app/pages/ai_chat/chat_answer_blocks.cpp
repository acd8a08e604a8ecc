/*
 * Turns an answer's markdown into a list model of rendered blocks. Each row holds one top-level
 * block from ChatMarkdown::splitBlocks, both as source and as HTML from ChatMarkdown::toRichText.
 * Setting the markdown calls update, which compares the new blocks with the existing rows.
 * Changing a style calls restyle, which re-renders every row. Both do nothing until
 * componentComplete when the object is created from QML, so the first render already uses the
 * final properties.
 */
#include "chat_answer_blocks.h"

#include "chat_markdown.h"

namespace tarnu {

ChatAnswerBlocks::ChatAnswerBlocks(QObject *parent) : QAbstractListModel(parent) {}

int ChatAnswerBlocks::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_blocks.size());
}

QVariant ChatAnswerBlocks::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Block &block = m_blocks.at(index.row());
    switch (role) {
    case HtmlRole:
        return block.html;
    case SourceRole:
    case Qt::DisplayRole:
        return block.source;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatAnswerBlocks::roleNames() const
{
    return {{HtmlRole, "html"}, {SourceRole, "source"}};
}

void ChatAnswerBlocks::setMarkdown(const QString &markdown)
{
    // Assigning the same text again costs no split and no render.
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    update();
    emit markdownChanged();
}

void ChatAnswerBlocks::setPixelSize(int pixelSize)
{
    if (pixelSize == m_pixelSize)
        return;
    m_pixelSize = pixelSize;
    restyle();
    emit styleChanged();
}

void ChatAnswerBlocks::setCodeColor(const QColor &color)
{
    if (color == m_codeColor)
        return;
    m_codeColor = color;
    restyle();
    emit styleChanged();
}

void ChatAnswerBlocks::setPanelColor(const QColor &color)
{
    if (color == m_panelColor)
        return;
    m_panelColor = color;
    restyle();
    emit styleChanged();
}

void ChatAnswerBlocks::componentComplete()
{
    m_complete = true;
    update();
}

QString ChatAnswerBlocks::render(const QString &source) const
{
    // Every reference definition found in the whole answer is appended, so a block whose link
    // points to a definition in another block still resolves it.
    const QString text = m_references.isEmpty() ? source : source + QStringLiteral("\n\n") + m_references;
    return ChatMarkdown::toRichText(text, m_pixelSize, m_codeColor, m_panelColor);
}

void ChatAnswerBlocks::update()
{
    if (!m_complete)
        return;
    const ChatMarkdown::MarkdownBlocks split = ChatMarkdown::splitBlocks(m_markdown);
    // A changed reference list can alter the links of any block, so then every kept row
    // re-renders, not only the ones whose text changed.
    const bool referencesChanged = split.references != m_references;
    m_references = split.references;
    // Rows that exist both before and after are updated in place. For example, 3 old and 4 new
    // blocks compare rows 0–2 and insert row 3.
    const qsizetype kept = qMin(m_blocks.size(), split.blocks.size());
    for (qsizetype i = 0; i < kept; ++i) {
        Block &block = m_blocks[i];
        if (!referencesChanged && block.source == split.blocks.at(i))
            continue;
        block.source = split.blocks.at(i);
        block.html = render(block.source);
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed);
    }
    if (split.blocks.size() > m_blocks.size()) {
        beginInsertRows({}, int(m_blocks.size()), int(split.blocks.size() - 1));
        for (qsizetype i = m_blocks.size(); i < split.blocks.size(); ++i)
            m_blocks.append({split.blocks.at(i), render(split.blocks.at(i))});
        endInsertRows();
        emit countChanged();
    } else if (split.blocks.size() < m_blocks.size()) {
        // When the answer shrinks, for example after it is replaced by a shorter one, the trailing
        // rows are removed.
        beginRemoveRows({}, int(split.blocks.size()), int(m_blocks.size() - 1));
        m_blocks.resize(split.blocks.size());
        endRemoveRows();
        emit countChanged();
    }
}

void ChatAnswerBlocks::restyle()
{
    // Before completion there is nothing to restyle yet; the first update renders with whatever
    // style is set by then.
    if (!m_complete || m_blocks.isEmpty())
        return;
    for (Block &block : m_blocks)
        block.html = render(block.source);
    // A single dataChanged covers all rows, since every row's html changed.
    emit dataChanged(index(0), index(int(m_blocks.size() - 1)));
}

} // namespace tarnu
