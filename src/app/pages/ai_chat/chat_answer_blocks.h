#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// An answer's markdown as a list of rendered top-level blocks. While an answer streams
// only the block that grows (and any new one) changes, so a long answer costs the
// rendering and layout of its last block per update, not of the whole text.
class ChatAnswerBlocks : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY styleChanged)
    Q_PROPERTY(QColor codeColor READ codeColor WRITE setCodeColor NOTIFY styleChanged)
    Q_PROPERTY(QColor panelColor READ panelColor WRITE setPanelColor NOTIFY styleChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { HtmlRole = Qt::UserRole + 1, SourceRole };
    Q_ENUM(Role)

    explicit ChatAnswerBlocks(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    int pixelSize() const { return m_pixelSize; }
    void setPixelSize(int pixelSize);
    QColor codeColor() const { return m_codeColor; }
    void setCodeColor(const QColor &color);
    QColor panelColor() const { return m_panelColor; }
    void setPanelColor(const QColor &color);

    // Created from QML, it renders once all its properties are set.
    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void markdownChanged();
    void styleChanged();
    void countChanged();

private:
    struct Block
    {
        QString source;
        QString html;
    };
    QString render(const QString &source) const;
    void update();
    void restyle();

    QString m_markdown;
    QString m_references;
    int m_pixelSize = 15;
    QColor m_codeColor = Qt::blue;
    QColor m_panelColor = Qt::lightGray;
    QList<Block> m_blocks;
    bool m_complete = true;
};

} // namespace tarnu
