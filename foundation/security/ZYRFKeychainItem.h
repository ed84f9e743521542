#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// A password item of the user's keychain (the Secret Service). The item
// describes its entry by attributes; the secret is read on demand, changed in
// memory with setSecureData and written with store. Every keychain operation
// waits for the keychain, at most keychainTimeoutMs.
class ZYRFKeychainItem
{
public:
    enum class ItemClass { GenericPassword, InternetPassword };

    static constexpr int keychainTimeoutMs = 30000;

    // Whether a keychain answers on this system.
    static bool keychainImplemented();

    virtual ~ZYRFKeychainItem();

    ItemClass secClass() const { return m_secClass; }
    const QVariantMap &secAttributes() const { return m_secAttributes; }
    // The attribute of that name; an empty QVariant for any other key.
    QVariant valueForKey(const QString &key) const { return m_secAttributes.value(key); }

    // The secret: what setSecureData gave, else what the keychain holds;
    // nothing when the keychain has no such entry or cannot be read.
    std::optional<QByteArray> secureData();
    void setSecureData(const QByteArray &data);
    std::optional<QString> secureDataAsString(); // the UTF-8 text of secureData
    void setSecureDataAsString(const QString &text);

    // Writes the secret under the item's attributes, replacing an entry that
    // the item was read from or stored to under other attributes.
    bool store();
    // Removes the item's entry from the keychain.
    bool deleteItem();

    // Why the last keychain operation failed; empty after a success.
    QString errorString() const { return m_errorString; }

protected:
    ZYRFKeychainItem(ItemClass secClass, const QVariantMap &attributes);
    ZYRFKeychainItem(const ZYRFKeychainItem &) = default;
    ZYRFKeychainItem &operator=(const ZYRFKeychainItem &) = default;

    void setAttribute(const QString &key, const QVariant &value);

    // Where the entry lives: the keychain service and the key within it.
    virtual QString keychainService() const = 0;
    virtual QString keychainKey() const = 0;

private:
    struct EntryReference
    {
        QString service;
        QString key;
        bool operator==(const EntryReference &) const = default;
    };
    EntryReference currentReference() const;
    bool removeEntry(const EntryReference &reference);

    ItemClass m_secClass;
    // The entry this item was last read from or stored to.
    std::optional<EntryReference> m_secRef;
    std::optional<QByteArray> m_secData;
    QVariantMap m_secAttributes;
    QString m_errorString;
};
