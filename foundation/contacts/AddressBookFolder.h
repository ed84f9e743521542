#pragma once

#include "foundation/contacts/AddressBookStore.h"
#include "foundation/io/FileIdentity.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QTimer>

// The address book as a folder of vCard files, one card a file named by its UID
// ("<uid>.vcf"), the layout contact tools on Linux share; the user's own card is the
// identifier in the file ".me". Each card is written atomically; the folder and its files
// are watched, and what changed is read in once a burst of events has settled.
class AddressBookFolder : public AddressBookStore
{
public:
    // Makes the folder when it is missing.
    explicit AddressBookFolder(const QString &directory);

    QString directory() const override;
    void setCustomProperties(const QStringList &names) override;
    void setChangeHandler(ChangeHandler handler) override;
    QList<Record> load() override;
    QString readMe() const override;
    std::optional<Record> read(const QString &identifier) const override;
    QString newGroupIdentifier(const QString &name) const override;
    std::optional<Record> write(const Record &record, QString *error) override;
    bool remove(const QString &identifier, QString *error) override;
    bool writeMe(const QString &identifier, QString *error) override;
    void didSave() override;

private:
    std::optional<Record> readFile(const QString &path) const;
    void checkForExternalChanges();
    void watchFiles();
    QString newFilePath(const QString &identifier) const;
    QString mePath() const;

    QString m_directory;
    QStringList m_customProperties;
    ChangeHandler m_changeHandler;
    QHash<QString, QString> m_pathOfRecord; // identifier to file
    QHash<QString, QString> m_recordOfPath; // file to identifier
    QHash<QString, FileStamp> m_fileStates; // file to its state when last read or written
    mutable QString m_me; // the user's own card as last read or written
    QFileSystemWatcher m_watcher;
    QTimer m_settle; // lets a burst of file events settle before the folder is read
};
