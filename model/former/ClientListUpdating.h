#pragma once

#include "foundation/contacts/ContactGroup.h"

#include <QString>

#include <optional>

class AddressBook;
class Defaults;

// The one-time migration from the former product: its preferences, data folder,
// address-book group and template folder are taken over on the first start, and a user
// default marks the migration done so that it never runs again. Every failure is logged
// and the migration goes on; a folder already in place is never overwritten or merged.
class ClientListUpdating
{
public:
    static const QString UpdateCompletedKey;
    static const QString OldGroupName;
    static const QString SingleUserBundleIdentifier;
    static const QString ClientBundleIdentifier;
    static const QString ServerBundleIdentifier;

    // bundleIdentifier names the edition, which chooses the former preferences file.
    ClientListUpdating(Defaults &defaults, AddressBook &addressBook, const QString &bundleIdentifier);

    // Preferences, data folder, address-book group and templates, then the done flag.
    void runUpdateCheck();
    // A network client's data lives on the server: preferences and templates only.
    void runUpdateCheckForClientApp();
    bool updateComplete() const;

    // The former preferences file of a bundle identifier; any other identifier names
    // its own file.
    static QString formerPreferencesFileName(const QString &bundleIdentifier);

    bool moveTovakFilesToJuvoDirectory();
    bool moveTovakTemplatesToJuvoTemplates();
    void moveAddressBookGroup();
    std::optional<ContactGroup> JuvoGroupFromAddressBook() const;
    ContactGroup createJuvoGroupInAddressBook();
    void deleteOldTovakGroupFromAddressBook();

    QString oldTovakDirectory() const;
    QString JuvoDirectory() const;
    QString oldTovakTemplatesDirectory() const;
    QString JuvoTemplatesDirectory() const;
    bool oldTovakDirectoryExists() const;
    bool createJuvoDirectory() const;

private:
    void updatePreferences();
    void finish();

    Defaults &m_defaults;
    AddressBook &m_addressBook;
    QString m_bundleIdentifier;
};
