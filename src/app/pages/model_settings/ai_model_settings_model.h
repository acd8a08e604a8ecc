#pragma once

#include "ai/model/model_config.h"

#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The model settings screen: one row per configuration (built in first, custom ones
// after), which one is in use, and switching, keys, adding and deleting. Keys never
// leave this class except into AISetup; rows only say whether one is set.
class AIModelSettingsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The id of the configuration in use ("" when none).
    Q_PROPERTY(QString currentId READ currentId NOTIFY currentIdChanged)
    // The add dialog's starting base URL and the example hints.
    Q_PROPERTY(QString defaultBaseUrl READ defaultBaseUrl CONSTANT)

public:
    enum Role {
        ConfigIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        SubtitleRole,
        HasKeyRole,
        InUseRole,
        BuiltinRole,
    };
    Q_ENUM(Role)

    static inline const QString defaultEndpoint = QStringLiteral("https://api.openai.com/v1");
    // The refusals and failures the screen shows, in the catalogue's language.
    static QString identifierError();
    static QString baseUrlError();
    static QString keySaveFailed();
    static QString switchFailed();
    static QString addFailed();
    static QString deleteFailed();

    // Loads at once.
    explicit AIModelSettingsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    QString currentId() const;
    QString defaultBaseUrl() const { return defaultEndpoint; }

    Q_INVOKABLE void load();
    // The key dialog's title and whether switching to the row first needs a key.
    Q_INVOKABLE QString keyDialogTitle(const QString &id) const;
    Q_INVOKABLE bool needsKey(const QString &id) const;
    // Stores the trimmed key (nothing for a blank one, answering false).
    Q_INVOKABLE bool saveKey(const QString &id, const QString &apiKey);
    // The same, then switches to the configuration once the key is stored.
    Q_INVOKABLE bool saveKeyAndSwitch(const QString &id, const QString &apiKey);
    // Makes the configuration the one in use (nothing when it already is).
    Q_INVOKABLE void switchTo(const QString &id);
    // Deletes a custom configuration (the screen asked first); built-in ones stay.
    Q_INVOKABLE void deleteCustom(const QString &id);
    // The add dialog's checks: {identifier, baseUrl} error texts ("" when fine) and
    // `complete` (the first four fields are filled) and `ok`.
    Q_INVOKABLE QVariantMap checkCustom(const QString &identifier, const QString &name, const QString &baseUrl,
                                        const QString &modelId) const;
    // Adds (or replaces) custom_<identifier>; answers whether it was stored.
    Q_INVOKABLE bool addCustom(const QString &identifier, const QString &name, const QString &baseUrl,
                               const QString &modelId, const QString &apiKey);

    static bool isValidIdentifier(const QString &identifier);

signals:
    void loadingChanged();
    void countChanged();
    void currentIdChanged();
    // A change failed: the snack bar's text.
    void failed(const QString &message);

private:
    int rowOf(const QString &id) const;
    bool storeKey(const QString &id, const QString &apiKey, bool thenSwitch);
    void report(const QString &message);

    QList<ModelConfig> m_configs;
    bool m_loading = true;
    bool m_loadFailed = false;
};

} // namespace tarnu
