/*
 * Leads a new or upgrading user through a wizard: business card, rates and logo, clients, and a
 * closing page, with an upgrade page for those who have earlier project files. prepareForStart
 * fills the pages from the stored settings and must run before the wizard is shown; nextId picks
 * the route by edition and upgrade state. Rates, clients and templates are stored in one go when
 * the closing page is left, guarded by m_finished, whereas card and logo are stored as soon as
 * they are chosen. The client rows live in m_clientsToAdd, and the table is redrawn from that list
 * after each change.
 */
#include "shell/setup/JUVFirstRunController.h"

#include "foundation/contacts/ContactVCard.h"
#include "foundation/contacts/VCard.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/projects/Project.h"
#include "model/templates/UserInfoTags.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/ShellLogging.h"
#include "shell/preferences/Preferences.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/ShellPane.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/sheets/CardPickerSheet.h"
#include "shell/sheets/PeoplePicker.h"
#include "transfer/InterfaceHooks.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Set when the upgrade page is accepted, after which upgradingUser() is false. Leaving that page
// otherwise, or choosing to relaunch without a connection, clears it.
const QString JUVFirstRunController::UpgradeCompleteKey = u"UpgradeToJuvo3Complete"_s;
const QString JUVFirstRunController::ShownKey = u"SetupAssistantHasBeenDisplayed"_s;
const QString JUVFirstRunController::ShellShownKey = u"SetupAssistantHasBeenDisplayedV4"_s;
// Set once the user has read about the document monitor, so that the alert comes a single time.
const QString JUVFirstRunController::AskedAboutMonitorKey = u"AskedIfWantToShowUniversalAccess"_s;
// Both types are accepted in a drag; where data carries both, this one is read.
const QString JUVFirstRunController::VCardMimeType = u"text/vcard"_s;
const QString JUVFirstRunController::OldVCardMimeType = u"text/x-vcard"_s;

namespace {

// The first assistant constructed, by whomever; its destructor clears the pointer.
JUVFirstRunController *s_sharedAssistant = nullptr;

// Used when the stored rates hold no default rate. A stored rate of 0 is kept as 0.
constexpr double FirstRunDefaultRate = 50;

// The list of people to become clients, which takes dropped cards.
class ClientsDropTable : public QTableWidget
{
public:
    explicit ClientsDropTable(JUVFirstRunController &controller)
        : QTableWidget(0, 2)
        , m_controller(controller)
    {
        setAcceptDrops(true);
        // An item view receives its drops through the viewport, so that must accept them as well
        // as the table.
        viewport()->setAcceptDrops(true);
        // Dropped people are appended at the end wherever the pointer is, so a marked position
        // would mislead.
        setDropIndicatorShown(false);
    }

protected:
    static bool carriesCards(const QMimeData *data)
    {
        return data && (data->hasFormat(JUVFirstRunController::VCardMimeType) || data->hasFormat(JUVFirstRunController::OldVCardMimeType));
    }
    // During the drag the format alone decides. Whether the cards match anyone in the address book
    // is found out at the drop, which may still be ignored.
    void dragEnterEvent(QDragEnterEvent *event) override { carriesCards(event->mimeData()) ? event->acceptProposedAction() : event->ignore(); }
    void dragMoveEvent(QDragMoveEvent *event) override { carriesCards(event->mimeData()) ? event->acceptProposedAction() : event->ignore(); }
    void dropEvent(QDropEvent *event) override
    {
        if (m_controller.acceptDroppedCards(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    JUVFirstRunController &m_controller;
};

// Empty when the data has neither type; parsing then yields no people and the drop is refused.
QByteArray cardData(const QMimeData *data)
{
    if (!data)
        return {};
    if (data->hasFormat(JUVFirstRunController::VCardMimeType))
        return data->data(JUVFirstRunController::VCardMimeType);
    return data->data(JUVFirstRunController::OldVCardMimeType);
}

// The people of the address book that vCard data names, in card order; group cards are
// passed over.
QList<ContactCard> peopleOfCards(const QByteArray &data, const AddressBook &book)
{
    QList<ContactCard> people;
    const std::optional<QList<VCard>> cards = VCard::parse(data);
    if (!cards)
        return people;
    for (const VCard &card : *cards) {
        if (ContactVCard::isGroup(card))
            continue;
        // Each card is written out again by itself, since the match works on the bytes of a single
        // card. Cards without a match in the book are left out.
        if (const std::optional<ContactCard> person = JUVFirstRunController::personMatchingVCardRepresentation(card.toByteArray(), book))
            people.append(*person);
    }
    return people;
}

} // namespace

JUVFirstRunController::JUVFirstRunController(QWidget *parent)
    : QWizard(parent)
{
    // A second assistant made while one exists does not take its place.
    if (!s_sharedAssistant)
        s_sharedAssistant = this;
    setObjectName(u"FirstRun"_s);
    setWindowTitle(tr("Juvo Setup Assistant"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setPage(CardPage, makeCardPage());
    setPage(RatesPage, makeRatesPage());
    setPage(ClientsPage, makeClientsPage());
    setPage(FinishPage, makeFinishPage());
    setPage(UpgradePage, makeUpgradePage());
    m_cardSheet = new CardPickerSheet(this);
    connect(m_cardSheet, &QDialog::accepted, this, &JUVFirstRunController::chooseSelectedPerson);
    setStartId(CardPage);
    // QWizard shows Next while nextId() gives another page and Finish when it gives -1. The title
    // therefore goes to Next when the upgrade page follows the closing page, and to Finish when it
    // does not.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == FinishPage)
            setButtonText(upgradingUser() ? QWizard::NextButton : QWizard::FinishButton, continueButtonTitle());
    });
}

JUVFirstRunController::~JUVFirstRunController()
{
    if (s_sharedAssistant == this)
        s_sharedAssistant = nullptr;
}

// The constructor registers the new object, so its pointer is not needed here. It has no parent
// and lives until resetSharedInstance() or another delete.
JUVFirstRunController &JUVFirstRunController::sharedFirstRunController()
{
    if (!s_sharedAssistant)
        new JUVFirstRunController;
    return *s_sharedAssistant;
}

// Deleting null does nothing, and the destructor clears the pointer, so the next
// sharedFirstRunController() call makes a fresh assistant.
void JUVFirstRunController::resetSharedInstance()
{
    delete s_sharedAssistant;
}

QWizardPage *JUVFirstRunController::makeCardPage()
{
    auto *page = new QWizardPage;
    page->setTitle(tr("Welcome to Juvo"));
    page->setSubTitle(tr("Juvo puts your business's details on your invoices. Choose the address book card that describes your business."));
    auto *layout = new QVBoxLayout(page);
    m_cardLabel = new QLabel;
    m_cardLabel->setObjectName(u"usersABCard"_s);
    m_cardLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_cardLabel);
    auto *choose = new QPushButton(tr("Choose Card..."));
    choose->setObjectName(u"chooseNewABCard"_s);
    connect(choose, &QPushButton::clicked, this, &JUVFirstRunController::chooseNewABCard);
    layout->addWidget(choose, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWizardPage *JUVFirstRunController::makeRatesPage()
{
    auto *page = new QWizardPage;
    page->setTitle(tr("Rates, Taxes and Logo"));
    page->setSubTitle(tr("New job events start with these rates. Your logo appears on your invoices."));
    auto *form = new QFormLayout(page);
    // Both kinds of box share this setup, with a range wide enough for a rate; the tax boxes are
    // narrowed to 0 to 100 afterwards.
    const auto spinBox = [](const QString &name, const QString &suffix) {
        auto *box = new QDoubleSpinBox;
        box->setObjectName(name);
        box->setRange(0, 1e9);
        box->setDecimals(2);
        box->setSuffix(suffix);
        return box;
    };
    m_rate = spinBox(u"defaultRate"_s, tr(" an hour"));
    m_tax1 = spinBox(u"tax1"_s, u" %"_s);
    m_tax2 = spinBox(u"tax2"_s, u" %"_s);
    m_tax1->setRange(0, 100);
    m_tax2->setRange(0, 100);
    form->addRow(tr("Default rate:"), m_rate);
    form->addRow(tr("Tax 1:"), m_tax1);
    form->addRow(tr("Tax 2:"), m_tax2);
    m_logoLabel = new QLabel;
    m_logoLabel->setObjectName(u"companyLogo"_s);
    // The size is fixed because showLogo() scales the image to the label; a label that grew with
    // its pixmap would change the measure.
    m_logoLabel->setFixedSize(Preferences::LogoBox, Preferences::LogoBox);
    m_logoLabel->setAlignment(Qt::AlignCenter);
    m_logoLabel->setFrameShape(QFrame::StyledPanel);
    auto *browse = new QPushButton(tr("Choose Logo..."));
    browse->setObjectName(u"browse"_s);
    connect(browse, &QPushButton::clicked, this, &JUVFirstRunController::browseLogo);
    form->addRow(tr("Logo:"), m_logoLabel);
    form->addRow(QString(), browse);
    return page;
}

QWizardPage *JUVFirstRunController::makeClientsPage()
{
    auto *page = new QWizardPage;
    page->setTitle(tr("Clients"));
    page->setSubTitle(tr("Add people or groups of your address book to the list, or drag them into it, to make them clients. Your existing "
                         "clients are listed already."));
    auto *layout = new QHBoxLayout(page);
    auto *picking = new QVBoxLayout;
    // The picker gets its address book in prepareForStart(), not here.
    m_clientsPicker = new PeoplePicker(page);
    m_clientsPicker->setObjectName(u"peoplePicker"_s);
    connect(m_clientsPicker, &PeoplePicker::activated, this, &JUVFirstRunController::addPickedPeople);
    picking->addWidget(m_clientsPicker);
    auto *add = new QPushButton(tr("Add to List"), page);
    add->setObjectName(u"addPickedPeople"_s);
    add->setEnabled(false);
    connect(add, &QPushButton::clicked, this, &JUVFirstRunController::addPickedPeople);
    // Follows the selection, so the button is enabled exactly while at least one person is
    // selected.
    connect(m_clientsPicker, &PeoplePicker::selectionChanged, add, [this, add] { add->setEnabled(!m_clientsPicker->selectedPersonIdentifiers().isEmpty()); });
    picking->addWidget(add, 0, Qt::AlignRight);
    layout->addLayout(picking);
    m_clientsTable = new ClientsDropTable(*this);
    m_clientsTable->setObjectName(u"currentClientsTableView"_s);
    m_clientsTable->setHorizontalHeaderLabels({tr("Name"), QString()});
    m_clientsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_clientsTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_clientsTable->verticalHeader()->hide();
    // The table mirrors m_clientsToAdd, and a text edited in a cell would not reach that list.
    m_clientsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_clientsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_clientsTable);
    return page;
}

QWizardPage *JUVFirstRunController::makeFinishPage()
{
    auto *page = new QWizardPage;
    page->setTitle(tr("Ready"));
    page->setSubTitle(tr("Juvo is set up."));
    // In the page, where it wraps to any length; the subtitle's band is cut at two lines.
    auto *layout = new QVBoxLayout(page);
    // A first text only; prepareForStart() sets it again for the edition then in force.
    m_finishNote = new QLabel(finishNote(ApplicationHooks::current().singleUserVersion()));
    m_finishNote->setObjectName(u"finishNote"_s);
    m_finishNote->setWordWrap(true);
    layout->addWidget(m_finishNote);
    layout->addStretch();
    return page;
}

// The network client gets the card and the rates sentence; the single-user edition also hears of
// the logo and of where clients are added and deleted.
QString JUVFirstRunController::finishNote(bool singleUser)
{
    // Each setting by the control that changes it later: the rates and taxes have none but
    // this assistant's, and the network client's preferences have no Invoices pane.
    const QString card = tr("Your card can be changed later in the Clients pane of the preferences");
    const QString rates = tr("New job events start at the rate and taxes set here; each job event's own are changed in its row or inspector.");
    if (!singleUser)
        return tr("%1. %2").arg(card, rates);
    return tr("%1, and your logo in their Invoices pane. %2 Clients are added and deleted in the main window's client list.").arg(card, rates);
}

QWizardPage *JUVFirstRunController::makeUpgradePage()
{
    auto *page = new QWizardPage;
    page->setTitle(tr("Upgrade"));
    page->setSubTitle(tr("Juvo found data of an earlier version. Your clients, projects and templates are carried forward to this version."));
    page->setFinalPage(true);
    return page;
}

// The flag is cleared first, so that the new run stores its setup when its closing page is left.
void JUVFirstRunController::startOver()
{
    m_finished = false;
    restart();
}

// Call before each showing. Rates, logo, closing note and page position are reset in any case;
// card, picker and client list follow only if checkConnection() lets the setup go on.
void JUVFirstRunController::prepareForStart()
{
    const QVariantMap rates = CustomJobEvents::defaultRateInfo();
    // Asks for the key rather than the value, so that a rate deliberately stored as 0 is not
    // replaced by 50. Missing taxes become 0 by the conversion.
    m_rate->setValue(rates.contains(CustomJobEvents::DefaultRateKey) ? rates.value(CustomJobEvents::DefaultRateKey).toDouble() : FirstRunDefaultRate);
    m_tax1->setValue(rates.value(CustomJobEvents::DefaultTaxRate1Key).toDouble());
    m_tax2->setValue(rates.value(CustomJobEvents::DefaultTaxRate2Key).toDouble());
    showLogo();
    // The edition is known once the program set its hooks, after the pages were made.
    m_finishNote->setText(finishNote(ApplicationHooks::current().singleUserVersion()));
    startOver();
    if (!checkConnection())
        return;
    const AddressBook &book = ClientAddressBook::book();
    const QString stored = Defaults::standard().stringForKey(UserInfoTags::UsersABUniqueIDKey);
    // The book's own "me" card stands in when no card was ever chosen. A stored identifier that
    // the book no longer knows gives no card, not the "me" card.
    const std::optional<ContactCard> card = stored.isEmpty() ? book.me() : book.personForUniqueId(stored);
    if (card)
        updateUserInfoWithPerson(*card);
    m_clientsPicker->setAddressBook(&ClientAddressBook::book());
    loadupExistingClients();
}

// True when the setup may go on, connected or not. A false answer does not end the program; it
// makes prepareForStart() stop there.
bool JUVFirstRunController::checkConnection()
{
    if (NetClientController::sharedInstance().isConnected())
        return true;
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, tr("Not Connected to Server"),
        tr("Juvo Client could not connect to Juvo Server.  In order to upgrade to version 4, Juvo Client needs to be connected to Juvo Server."),
        {tr("I'll Quit and Relaunch"), tr("Continue Without Upgrading Templates")}, 1);
    // 0 is the index of the button for relaunching; the other choice continues without a
    // connection.
    if (answer != 0)
        return true;
    // Shown again at the next launch, with the template upgrade.
    Defaults &defaults = Defaults::standard();
    defaults.setValue(UpgradeCompleteKey, false);
    defaults.setValue(ShownKey, false);
    defaults.setValue(ShellShownKey, false);
    return false;
}

// A single user with earlier project files sees card, rates, clients, closing and upgrade page; a
// network client without them sees card, rates and closing page. QWizard may ask this repeatedly,
// also to choose its buttons, so it must change nothing.
int JUVFirstRunController::nextId() const
{
    switch (currentId()) {
    case CardPage:
        return RatesPage;
    case RatesPage:
        // A network client's clients come from its server.
        return ApplicationHooks::current().singleUserVersion() ? ClientsPage : FinishPage;
    case ClientsPage:
        return FinishPage;
    case FinishPage:
        return upgradingUser() ? UpgradePage : -1;
    default:
        return -1;
    }
}

// QWizard calls this for Next as well as Finish, which makes it the one place where leaving the
// closing page is noticed on both routes.
bool JUVFirstRunController::validateCurrentPage()
{
    if (currentId() == FinishPage && !m_finished) {
        // Set before storing, so the setup is stored once in each run: going back from the upgrade
        // page and forward again does not send the clients a second time.
        m_finished = true;
        storeSetup();
        continueSetupIfNecessary();
    }
    return QWizard::validateCurrentPage();
}

// Accepting the upgrade page completes the upgrade; closing it keeps the upgrade pending for the
// next run. Closing an earlier page still loads the default templates. Accepting the closing page
// needs nothing more here, since validateCurrentPage() has stored the setup.
void JUVFirstRunController::done(int result)
{
    if (result == QDialog::Accepted && currentId() == UpgradePage)
        upgrade();
    else if (result != QDialog::Accepted && currentId() == UpgradePage)
        Defaults::standard().setValue(UpgradeCompleteKey, false);
    // The assistant is not shown again: one who skipped it still needs templates to bill with.
    else if (result != QDialog::Accepted && !m_finished)
        loadDefaultTemplates();
    QWizard::done(result);
}

// Reads the settings and the project folder at each call, so the answer turns false as soon as
// upgrade() sets the key. One "*.juvo" file is enough to count as earlier data.
bool JUVFirstRunController::upgradingUser()
{
    if (Defaults::standard().boolForKey(UpgradeCompleteKey))
        return false;
    return !QDir(Project::projectSavePath()).entryList({u"*.juvo"_s}, QDir::Files).isEmpty();
}

QString JUVFirstRunController::continueButtonTitle() const
{
    // Matches nextId(): another page follows the closing one exactly when this user is upgrading.
    return upgradingUser() ? tr("Continue...") : tr("Done");
}

// The card's details together with the rates as the boxes show them now, stored or not.
QVariantMap JUVFirstRunController::content() const
{
    QVariantMap values = m_userInfo;
    values.insert(u"defaultRate"_s, m_rate->value());
    values.insert(u"tax1"_s, m_tax1->value());
    values.insert(u"tax2"_s, m_tax2->value());
    return values;
}

void JUVFirstRunController::updateUserInfoWithPerson(const ContactCard &person)
{
    m_userInfo.insert(u"usersABName"_s, person.zyrmFormattedCompanyFirstLastName());
    const std::optional<ContactCard::Address> address = person.primaryAddress();
    m_userInfo.insert(u"usersABAddress"_s, address ? ContactCard::formattedAddress(*address) : QString());
    if (!person.primaryPhone().isEmpty())
        m_userInfo.insert(u"usersABPhone"_s, person.primaryPhone());
    if (!person.primaryEmail().isEmpty())
        m_userInfo.insert(u"usersABEmail"_s, person.primaryEmail());
    // Stored at once, not with the rest of the setup, so the choice of card outlasts a cancelled
    // assistant.
    Defaults::standard().setValue(UserInfoTags::UsersABUniqueIDKey, person.uniqueId);
    QStringList lines;
    for (const QString &key : {u"usersABName"_s, u"usersABAddress"_s, u"usersABPhone"_s, u"usersABEmail"_s})
        lines.append(m_userInfo.value(key).toString());
    // Leaves no blank lines: a card with just a name and an e-mail address shows two lines, not
    // four.
    lines.removeAll(QString());
    m_cardLabel->setText(lines.join(u'\n'));
}

// Returns without a result; the choice arrives through the sheet's accepted signal in
// chooseSelectedPerson(), which the constructor connected.
void JUVFirstRunController::chooseNewABCard()
{
    m_cardSheet->openWithCard(ClientAddressBook::book(), Defaults::standard().stringForKey(UserInfoTags::UsersABUniqueIDKey));
}

void JUVFirstRunController::chooseSelectedPerson()
{
    const QString chosen = m_cardSheet->chosenPerson();
    // With nothing chosen, or a person the book no longer has, the card shown before stays.
    if (const std::optional<ContactCard> person = chosen.isEmpty() ? std::nullopt : ClientAddressBook::book().personForUniqueId(chosen))
        updateUserInfoWithPerson(*person);
}

// Starts the list over with the members of the clients group, dropping people added earlier but
// not yet stored. Their rows are marked as not deletable, which also tells addClientsToJuvo() that
// they are no new clients.
void JUVFirstRunController::loadupExistingClients()
{
    m_clientsToAdd.clear();
    if (const std::optional<ContactGroup> group = ClientAddressBook::clientsGroup()) {
        for (const ContactCard &member : ClientAddressBook::book().members(group->uniqueId))
            m_clientsToAdd.append({member.zyrmFormattedCompanyFirstLastName(), member.uniqueId, false});
    }
    // Sorted here only; people added later go to the end. The comparison is by character code, so
    // "Zoo" comes before "apple", and equal names keep the group's order.
    std::stable_sort(m_clientsToAdd.begin(), m_clientsToAdd.end(), [](const ClientRow &a, const ClientRow &b) { return a.name < b.name; });
    showClients();
}

bool JUVFirstRunController::isListed(const QString &identifier) const
{
    return std::any_of(m_clientsToAdd.cbegin(), m_clientsToAdd.cend(), [&identifier](const ClientRow &row) { return row.uniqueIdentifier == identifier; });
}

// The caller checks for duplicates with isListed() first; this appends without looking and leaves
// the table to showClients().
void JUVFirstRunController::appendRow(const ContactCard &person, bool canDelete)
{
    m_clientsToAdd.append({person.zyrmFormattedCompanyFirstLastName(), person.uniqueId, canDelete});
}

// False when the cards name nobody in the address book, or a single person listed already; the
// table then ignores the drop.
bool JUVFirstRunController::acceptDroppedCards(const QMimeData *data)
{
    return listPeople(peopleOfCards(cardData(data), ClientAddressBook::book()));
}

bool JUVFirstRunController::addPickedPeople()
{
    QList<ContactCard> people;
    for (const QString &identifier : m_clientsPicker->selectedPersonIdentifiers()) {
        // An identifier the book cannot resolve is passed over, and the other picked people are
        // still added.
        if (std::optional<ContactCard> person = ClientAddressBook::book().personForUniqueId(identifier))
            people.append(*person);
    }
    return listPeople(people);
}

// Shared end of drops and picks. For several people, those listed already are skipped and the
// answer is true even if that leaves none to add.
bool JUVFirstRunController::listPeople(const QList<ContactCard> &people)
{
    if (people.isEmpty())
        return false;
    if (people.size() == 1) {
        // A single card listed already is refused.
        if (isListed(people.first().uniqueId))
            return false;
        appendRow(people.first(), true);
    } else {
        for (const ContactCard &person : people) {
            // Asked again after each append, so somebody who occurs twice among the people gets
            // one row.
            if (!isListed(person.uniqueId))
                appendRow(person, true);
        }
    }
    showClients();
    return true;
}

// Refuses a row outside the list and the rows of existing clients, which the assistant does not
// delete.
bool JUVFirstRunController::removeClientRow(int row)
{
    if (row < 0 || row >= m_clientsToAdd.size() || !m_clientsToAdd.at(row).canDelete)
        return false;
    m_clientsToAdd.removeAt(row);
    showClients();
    return true;
}

// Redraws the whole table from m_clientsToAdd, so any change to that list must be followed by this
// call. The table owns the items and cell widgets it is given and discards those they replace.
void JUVFirstRunController::showClients()
{
    m_clientsTable->setRowCount(int(m_clientsToAdd.size()));
    for (int row = 0; row < m_clientsToAdd.size(); ++row) {
        const ClientRow &client = m_clientsToAdd.at(row);
        m_clientsTable->setItem(row, 0, new QTableWidgetItem(client.name));
        if (!client.canDelete) {
            // After a removal the rows move up, and an existing client's row may hold the button
            // of whoever stood there before.
            m_clientsTable->removeCellWidget(row, 1);
            continue;
        }
        auto *remove = new QToolButton;
        remove->setObjectName(u"delete"_s);
        remove->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        remove->setAutoRaise(true);
        remove->setToolTip(tr("Remove %1 from the list").arg(client.name));
        // A copy, because the reference points into a list that changes. The button finds its row
        // by identifier when clicked, since a row number may have shifted by then.
        const QString identifier = client.uniqueIdentifier;
        connect(remove, &QToolButton::clicked, this, [this, identifier] {
            for (int at = 0; at < m_clientsToAdd.size(); ++at) {
                if (m_clientsToAdd.at(at).uniqueIdentifier == identifier) {
                    // The list has just lost an entry, so the loop must not run on.
                    removeClientRow(at);
                    return;
                }
            }
        });
        m_clientsTable->setCellWidget(row, 1, remove);
    }
}

// Looks for the person by the card's identifier first and falls back on names when it has none or
// the book does not know it. A card without any name is given up, since it would match everybody.
std::optional<ContactCard> JUVFirstRunController::personMatchingVCardRepresentation(const QByteArray &vCard, const AddressBook &book)
{
    const std::optional<ContactCard> card = book.personFromVCard(vCard);
    if (!card)
        return std::nullopt;
    if (!card->uniqueId.isEmpty()) {
        if (std::optional<ContactCard> same = book.personForUniqueId(card->uniqueId))
            return same;
    }
    // Only the names the card has narrow the search.
    if (card->organization.isEmpty() && card->firstName.isEmpty() && card->lastName.isEmpty())
        return std::nullopt;
    std::optional<ContactCard> match;
    for (const ContactCard &person : book.people()) {
        // An empty field on the card matches anything: a card with only an organization fits all
        // people of that organization. Of several matches, the last in the book's order is
        // returned.
        if ((card->organization.isEmpty() || person.organization == card->organization) && (card->firstName.isEmpty() || person.firstName == card->firstName)
            && (card->lastName.isEmpty() || person.lastName == card->lastName))
            match = person;
    }
    return match;
}

bool JUVFirstRunController::chooseLogo(const QString &path)
{
    const bool stored = Preferences::storeLogo(path);
    // Shown again after a failure as well, so the label reflects the stored logo and not the file
    // that was picked.
    showLogo();
    return stored;
}

void JUVFirstRunController::browseLogo()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose Logo"), QString(), tr("Images (*.png *.gif *.jpg *.jpeg *.tif *.tiff *.pdf)"));
    // The path is empty when the user cancels the dialog; the logo then stays.
    if (!path.isEmpty())
        chooseLogo(path);
}

void JUVFirstRunController::showLogo()
{
    const QImage logo = UserInfoTags::companyLogo();
    // Without a logo the label is emptied. Otherwise the image is fitted to the square, smaller
    // ones being enlarged: one twice as wide as high takes the full width and half the height.
    m_logoLabel->setPixmap(logo.isNull() ? QPixmap() : QPixmap::fromImage(logo.scaled(m_logoLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void JUVFirstRunController::continueSetupIfNecessary()
{
    Defaults &defaults = Defaults::standard();
    // A program without the monitor has nothing to tell of it; it is told once it has.
    if (defaults.boolForKey(AskedAboutMonitorKey) || !SubsystemEntries::shared().available(SubsystemEntries::Entry::StartAppMonitor))
        return;
    // Window titles need no permission on this desktop: the user only hears what the
    // monitor sees.
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Informational, tr("Document Monitor"),
        tr("The Document Monitor of Juvo notes which application and which document window is in front, by the window's title, and for how "
           "long, so that you can turn that time into job events. It reads nothing inside your documents and needs no further permission. "
           "Start it from its window, which the toolbar item \"Doc. Monitor\" opens. Under Wayland it sees only programs that run on "
           "XWayland: while another program is in front, no time is counted."));
    // Not reached while the monitor is unavailable, so the notice is still due when a program that
    // has one runs the assistant.
    defaults.setValue(AskedAboutMonitorKey, true);
}

// Runs once for each run of the assistant, from validateCurrentPage(). Rates are saved first, then
// the assistant is marked as shown, and after that clients and templates go to the service; if it
// takes no clients, the settings are kept all the same.
void JUVFirstRunController::storeSetup()
{
    // Starts from the stored values, so that entries the assistant does not edit survive the save.
    QVariantMap rates = CustomJobEvents::defaultRateInfo();
    rates.insert(CustomJobEvents::DefaultRateKey, m_rate->value());
    rates.insert(CustomJobEvents::UseDefaultRateKey, true);
    rates.insert(CustomJobEvents::DefaultTaxRate1Key, m_tax1->value());
    rates.insert(CustomJobEvents::DefaultTaxRate2Key, m_tax2->value());
    rates.insert(CustomJobEvents::UseDefaultTaxRatesKey, true);
    CustomJobEvents::setDefaultRateInfo(rates);
    CustomJobEvents::saveCustomJobEvents();
    Defaults::standard().setValue(ShownKey, true);
    addClientsToJuvo();
    loadDefaultTemplates();
    if (Defaults::standard().boolForKey(u"startDocMonitorOnLaunch"_s))
        SubsystemEntries::shared().run(SubsystemEntries::Entry::StartAppMonitor);
}

void JUVFirstRunController::addClientsToJuvo()
{
    QStringList identifiers;
    const AddressBook &book = ClientAddressBook::book();
    for (const ClientRow &row : std::as_const(m_clientsToAdd)) {
        // Skips the existing clients. On a network client, which never sees the clients page, the
        // list sent is therefore empty.
        if (!row.canDelete)
            continue;
        const std::optional<ContactCard> person = book.personForUniqueId(row.uniqueIdentifier);
        const QString client = person ? person->customFields.value(ClientAddressBook::ClientIdProperty) : QString();
        // A person counts as a client only if the identifier noted on the card still has a client
        // behind it. One whose client is gone is sent again, as is one no longer found in the
        // book.
        if (client.isEmpty() || !InterfaceHooks::current().clientSpecForId(client))
            identifiers.append(row.uniqueIdentifier);
    }
    // Sent when empty too: the client list is asked again either way.
    if (!NetClientController::sharedInstance().gateway().addABPeopleWithIds(identifiers))
        qCWarning(lcShell) << "the new clients were not added";
    // Refreshed after the request, so the new clients can show; the pane keeps its selection.
    if (ShellPane *clients = PaneRegistry::shared().pane(PaneRegistry::Role::ClientList))
        clients->refreshClientsMaintainSelection();
}

void JUVFirstRunController::loadDefaultTemplates()
{
    SubsystemEntries::shared().run(SubsystemEntries::Entry::LoadDefaultTemplates);
}

void JUVFirstRunController::upgrade()
{
    // Set before the refreshes; from here on upgradingUser() is false and the upgrade page is not
    // offered again.
    Defaults::standard().setValue(UpgradeCompleteKey, true);
    SubsystemEntries::shared().run(SubsystemEntries::Entry::RefreshTemplates);
    if (ShellPane *clients = PaneRegistry::shared().pane(PaneRegistry::Role::ClientList))
        clients->refreshClientsMaintainSelection();
}
