#pragma once

#include "foundation/contacts/ContactCard.h"

#include <QVariantMap>
#include <QWizard>

#include <optional>

class AddressBook;
class CardPickerSheet;
class PeoplePicker;
class QDialog;
class QLabel;
class QDoubleSpinBox;
class QMimeData;
class QTableWidget;

// The setup assistant: a new user picks the card of the own business, sets the default
// rate and the two default tax rates, chooses a logo, lists the people of the address
// book who become clients (the single-user edition only: a network client's clients come
// from its server) and hears once what the document monitor sees. A user who still has
// data of the previous major version goes on to the upgrade page. The shell shows it once,
// after the connection stands; the server program's own first run derives from it.
class JUVFirstRunController : public QWizard
{
    Q_OBJECT

public:
    enum Page { CardPage, RatesPage, ClientsPage, FinishPage, UpgradePage };

    static const QString UpgradeCompleteKey; // "UpgradeToJuvo3Complete"
    static const QString ShownKey; // "SetupAssistantHasBeenDisplayed"
    // The key the shell reads to show the assistant once.
    static const QString ShellShownKey; // "SetupAssistantHasBeenDisplayedV4"
    static const QString AskedAboutMonitorKey; // "AskedIfWantToShowUniversalAccess"
    static const QString VCardMimeType; // "text/vcard"
    static const QString OldVCardMimeType; // "text/x-vcard"

    // A person listed to become a client.
    struct ClientRow
    {
        QString name;
        QString uniqueIdentifier;
        // False for people who are clients already.
        bool canDelete = true;
        bool operator==(const ClientRow &) const = default;
    };

    explicit JUVFirstRunController(QWidget *parent = nullptr);
    ~JUVFirstRunController() override;

    // The one instance, made on first use unless a subclass made it.
    static JUVFirstRunController &sharedFirstRunController();
    static void resetSharedInstance();

    // Before each showing: the values from the presets, the connection check, the user's
    // card and the clients listed, from the first page.
    virtual void prepareForStart();
    // The last page's note: where each setting made here is changed later, by edition.
    static QString finishNote(bool singleUser);

    int nextId() const override;
    bool validateCurrentPage() override;
    void done(int result) override;

    // Whether data of the previous major version waits for its upgrade: projects in the
    // data folder and no upgrade marked done.
    static bool upgradingUser();
    QString continueButtonTitle() const;

    // The values the pages edit: "defaultRate", "tax1", "tax2", and the user's card as
    // "usersABName", "usersABAddress", "usersABPhone", "usersABEmail".
    QVariantMap content() const;
    QList<ClientRow> clientsToAdd() const { return m_clientsToAdd; }

    // Takes the person as the user's own card and shows it.
    void updateUserInfoWithPerson(const ContactCard &person);
    // The card sheet: our people picker over the assistant; its OK takes the last person
    // selected as the user's card.
    void chooseNewABCard();
    void chooseSelectedPerson();
    CardPickerSheet *cardSheet() const { return m_cardSheet; }
    // The clients page's people picker: its selection, or what is dragged from it, is listed.
    PeoplePicker *clientsPicker() const { return m_clientsPicker; }
    // Lists the picker's selected people as dropped cards are; false when nothing was taken.
    bool addPickedPeople();
    // Lists the people of dropped cards: a card of someone listed already is refused, a
    // group's members are each listed once. False when nothing was taken.
    bool acceptDroppedCards(const QMimeData *data);
    // Removes a row of someone added in this run; existing clients stay.
    bool removeClientRow(int row);
    // Stores the logo of the file; false when it is no image.
    bool chooseLogo(const QString &path);

    // The address book's person for a dropped card: the one of the same identifier, else
    // the last whose company, first and last names each equal the card's given ones.
    static std::optional<ContactCard> personMatchingVCardRepresentation(const QByteArray &vCard, const AddressBook &book);

protected:
    // What the finish stores: the rate and taxes as the presets' defaults, the new
    // clients in one request, the default templates, the document monitor when it starts
    // at launch.
    virtual void storeSetup();
    virtual void addClientsToJuvo();
    virtual void loadDefaultTemplates();
    // The upgrade page's end: the template menus and the client list reloaded.
    virtual void upgrade();
    // Asked once: what the document monitor sees.
    virtual void continueSetupIfNecessary();
    // Back to the first page, to be finished anew.
    void startOver();
    void loadupExistingClients();
    // Whether the set-up goes on: not connected, the user may leave to relaunch.
    bool checkConnection();

    QTableWidget *clientsTable() const { return m_clientsTable; }

private:
    QWizardPage *makeCardPage();
    QWizardPage *makeRatesPage();
    QWizardPage *makeClientsPage();
    QWizardPage *makeFinishPage();
    QWizardPage *makeUpgradePage();
    void showClients();
    void showLogo();
    void browseLogo();
    void appendRow(const ContactCard &person, bool canDelete);
    // One person is refused when listed already; of several (a group), each is listed once.
    bool listPeople(const QList<ContactCard> &people);
    bool isListed(const QString &identifier) const;

    QVariantMap m_userInfo;
    QList<ClientRow> m_clientsToAdd;
    bool m_finished = false;
    QLabel *m_cardLabel = nullptr;
    QLabel *m_logoLabel = nullptr;
    QLabel *m_finishNote = nullptr;
    QDoubleSpinBox *m_rate = nullptr;
    QDoubleSpinBox *m_tax1 = nullptr;
    QDoubleSpinBox *m_tax2 = nullptr;
    QTableWidget *m_clientsTable = nullptr;
    PeoplePicker *m_clientsPicker = nullptr;
    CardPickerSheet *m_cardSheet = nullptr;
};
