#pragma once

#include <QObject>
#include <QVariant>

#include <memory>

class QSettings;

// The user defaults: values the user or the program stored, over the registration domain
// of values registered at start. A key with neither answers an invalid QVariant, so an
// absent value is told apart from any stored one. Stored values keep their types (they
// are kept in a property list).
class Defaults : public QObject
{
    Q_OBJECT

public:
    // The settings of organisation "ZYR Software", application "Juvo".
    static Defaults &standard();
    // Tests: drops the shared instance; the next standard() reads the settings anew.
    static void resetStandard();

    // Defaults kept in the property-list file at `path`.
    explicit Defaults(const QString &path, QObject *parent = nullptr);
    ~Defaults() override;

    void registerDefaults(const QVariantMap &values);
    QVariant registeredValue(const QString &key) const;

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    bool hasStoredValue(const QString &key) const;

    // Typed readers in the manner of the platform's defaults: numbers and texts such as
    // "YES", "1" or "3.5" convert; anything else reads as false, 0 or empty.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    float floatForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void removeObjectForKey(const QString &key);
    // Writes pending changes; false when the file cannot be written.
    bool synchronize();

    QString filePath() const;

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};
