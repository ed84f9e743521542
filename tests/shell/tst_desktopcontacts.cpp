// The people pickers of the client sheets and the preferences, and the setup assistant's own
// card and dropped cards, over the desktop's contacts service on the private session bus of
// with-eds.sh; offscreen, with PNG grabs.
#include "PeopleListSupport.h"
#include "ShellTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientAddressBook.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/templates/UserInfoTags.h"
#include "shell/main/AppController.h"
#include "shell/preferences/Preferences.h"
#include "shell/setup/JUVFirstRunController.h"
#include "shell/sheets/AddClientController.h"
#include "shell/sheets/AssociateClientController.h"
#include "shell/sheets/CardPickerSheet.h"
#include "shell/sheets/ContactCardEditor.h"
#include "shell/sheets/PeoplePicker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <libebook/libebook.h>

using namespace Qt::StringLiterals;

namespace {

QString takeError(GError *&error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return text;
}

// Ann as the desktop's contacts application keeps her, in its group "Team".
const QByteArray kAnn = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nORG:Acme;\r\nEMAIL;TYPE=WORK:ann@acme.example\r\n"
                        "TEL;TYPE=WORK,VOICE:+1 555 0100\r\nADR;TYPE=WORK:;;1 Main St;Springfield;IL;62701;USA\r\nCATEGORIES:Team\r\nEND:VCARD\r\n";
const QByteArray kBo = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Bo;;;\r\nFN:Bo Smith\r\nEMAIL;TYPE=HOME:bo@smith.example\r\nEND:VCARD\r\n";

// The desktop's default address book as its contacts application sees it, through libebook;
// emptied when the test ends.
class DesktopBook
{
public:
    DesktopBook()
    {
        GError *error = nullptr;
        m_registry = e_source_registry_new_sync(nullptr, &error);
        QVERIFY2(m_registry, qPrintable(takeError(error)));
        ESource *source = e_source_registry_ref_default_address_book(m_registry);
        QVERIFY(source);
        EClient *client = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &error);
        g_object_unref(source);
        QVERIFY2(client, qPrintable(takeError(error)));
        m_client = E_BOOK_CLIENT(client);
    }
    ~DesktopBook()
    {
        if (m_client) {
            GSList *uids = nullptr;
            if (e_book_client_get_contacts_uids_sync(m_client, "", &uids, nullptr, nullptr) && uids)
                e_book_client_remove_contacts_sync(m_client, uids, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr);
            g_slist_free_full(uids, g_free);
            g_object_unref(m_client);
        }
        if (m_registry)
            g_object_unref(m_registry);
    }

    // Adds the card; the person's identifier in the address book.
    QString put(const QByteArray &card)
    {
        EContact *contact = e_contact_new_from_vcard(card.constData());
        gchar *uid = nullptr;
        GError *error = nullptr;
        const bool added = e_book_client_add_contact_sync(m_client, contact, E_BOOK_OPERATION_FLAG_NONE, &uid, nullptr, &error);
        g_object_unref(contact);
        const QString identifier = QString::fromUtf8(uid) + ContactVCard::kPersonSuffix;
        g_free(uid);
        return added ? identifier : QString();
    }

    // The contact's card as the desktop's applications hand it on; empty when there is none.
    QByteArray card(const QString &identifier) const
    {
        EContact *contact = this->contact(identifier);
        if (!contact)
            return {};
        gchar *text = e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30);
        const QByteArray card(text);
        g_free(text);
        g_object_unref(contact);
        return card;
    }

    QStringList categories(const QString &identifier) const
    {
        QStringList found;
        EContact *contact = this->contact(identifier);
        if (!contact)
            return found;
        GList *names = static_cast<GList *>(e_contact_get(contact, E_CONTACT_CATEGORY_LIST));
        for (GList *name = names; name; name = name->next)
            found.append(QString::fromUtf8(static_cast<const char *>(name->data)));
        g_list_free_full(names, g_free);
        g_object_unref(contact);
        return found;
    }

    // Makes the contact the user's own card, as the desktop's settings do.
    bool setSelf(const QString &identifier)
    {
        EContact *contact = this->contact(identifier);
        if (!contact)
            return false;
        const bool set = e_book_client_set_self(m_client, contact, nullptr);
        g_object_unref(contact);
        return set;
    }

private:
    EContact *contact(const QString &identifier) const
    {
        EContact *found = nullptr;
        if (!m_client || !e_book_client_get_contact_sync(m_client, ContactVCard::uid(identifier).toUtf8().constData(), &found, nullptr, nullptr))
            return nullptr;
        return found;
    }

    ESourceRegistry *m_registry = nullptr;
    EBookClient *m_client = nullptr;
};

} // namespace

class TestDesktopContacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void clientSheetsOfferTheDesktopsPeople();
    void preferencesChooseTheUsersCardAmongThem();
    void setupAssistantMakesClientsOfDroppedCards();

private:
    std::optional<ClientFixture> m_data;
    std::optional<DesktopBook> m_desktop;
    QString m_ann;
    QString m_bo;
};

void TestDesktopContacts::initTestCase()
{
    // Cards are written and removed: never in the user's own book.
    if (qEnvironmentVariable("JUVO_PRIVATE_EDS") != u"1"_s)
        QFAIL("run through tests/foundation/with-eds.sh, which gives the service a private home");
}

void TestDesktopContacts::init()
{
    m_data.emplace();
    m_desktop.emplace();
    m_ann = m_desktop->put(kAnn);
    m_bo = m_desktop->put(kBo);
    QVERIFY(!m_ann.isEmpty() && !m_bo.isEmpty());
    Defaults::standard().setValue(AddressBook::kStoreDefaultsKey, AddressBook::kDesktopStore);
    AddressBook::resetSharedAddressBook();
}

void TestDesktopContacts::cleanup()
{
    JUVFirstRunController::resetSharedInstance();
    CustomJobEvents::reset();
    resetProgramState();
    Defaults::standard().removeObjectForKey(AddressBook::kStoreDefaultsKey);
    Defaults::standard().removeObjectForKey(UserInfoTags::UsersABUniqueIDKey);
    m_data.reset();
    m_desktop.reset();
}

void TestDesktopContacts::clientSheetsOfferTheDesktopsPeople()
{
    AddressBook &book = ClientAddressBook::book();
    QWidget window;
    window.resize(480, 420);
    window.show();

    // The desktop's groups, then its people.
    AddClientController sheet(&window);
    sheet.runAsSheet(&book, {}, false);
    QCOMPARE(shownNames(*sheet.peopleView()), (QStringList{u"Team"_s, u"Ann Lee"_s, u"Bo Smith"_s}));
    QTest::keyClicks(sheet.searchField(), u"acme"_s);
    QCOMPARE(shownNames(*sheet.peopleView()), QStringList{u"Ann Lee"_s});
    sheet.peopleView()->selectAll();
    QCOMPARE(sheet.selectedPersonIdentifiers(), QStringList{m_ann});
    grabLightAndDark(sheet, u"desktop-addclient"_s);
    sheet.searchField()->clear();
    selectNames(*sheet.peopleView(), {u"Team"_s});
    QCOMPARE(sheet.selectedPersonIdentifiers(), QStringList{m_ann});

    AssociateClientController link(&window);
    link.openWindow(book, u"Acme"_s);
    selectNames(*link.peopleView(), {u"Bo Smith"_s});
    grabLightAndDark(link, u"desktop-associate"_s);
    QSignalSpy linked(&link, &AssociateClientController::associate);
    link.ok();
    QCOMPARE(linked.size(), 1);
    QCOMPARE(linked.first().first().toString(), m_bo);

    // The chosen person's card as the desktop keeps it; an edit is stored there, and the
    // person stays in the desktop's group.
    ContactCardEditor editor(book, *book.personForUniqueId(m_ann), true, &window);
    const QList<std::pair<QString, QString>> fields{
        {u"firstName"_s, u"Ann"_s},     {u"lastName"_s, u"Lee"_s},     {u"organization"_s, u"Acme"_s}, {u"email"_s, u"ann@acme.example"_s},
        {u"phone"_s, u"+1 555 0100"_s}, {u"street"_s, u"1 Main St"_s}, {u"city"_s, u"Springfield"_s},  {u"state"_s, u"IL"_s},
        {u"zip"_s, u"62701"_s},         {u"country"_s, u"USA"_s}};
    for (const auto &[key, value] : fields)
        QCOMPARE(editor.field(key)->text(), value);
    grabLightAndDark(editor, u"desktop-card"_s);
    editor.field(u"phone"_s)->selectAll();
    QTest::keyClicks(editor.field(u"phone"_s), u"+1 555 0199"_s);
    QVERIFY(editor.save());
    QVERIFY(m_desktop->card(m_ann).contains("+1 555 0199"));
    QCOMPARE(m_desktop->categories(m_ann), QStringList{u"Team"_s});
}

void TestDesktopContacts::preferencesChooseTheUsersCardAmongThem()
{
    Preferences preferences;
    preferences.loadPrefs();
    preferences.showPane(Preferences::Clients);
    preferences.show();
    preferences.findChild<QPushButton *>(u"chooseNewABCard"_s)->click();
    CardPickerSheet &sheet = *preferences.cardSheet();
    QListView &view = *sheet.picker()->peopleView();
    QCOMPARE(shownNames(view), (QStringList{u"Team"_s, u"Ann Lee"_s, u"Bo Smith"_s}));
    QTest::keyClicks(sheet.picker()->searchField(), u"acme"_s);
    QCOMPARE(shownNames(view), QStringList{u"Ann Lee"_s});
    selectNames(view, {u"Ann Lee"_s});
    sheet.chooseButton()->click();
    QVERIFY(!sheet.isVisible());
    QCOMPARE(Defaults::standard().stringForKey(UserInfoTags::UsersABUniqueIDKey), m_ann);
    const QString details = preferences.findChild<QLabel *>(u"usersABDetails"_s)->text();
    for (const QString &line : {u"Ann Lee"_s, u"1 Main St"_s, u"ann@acme.example"_s, u"+1 555 0100"_s})
        QVERIFY2(details.contains(line), qPrintable(details));
    grabLightAndDark(preferences, u"desktop-preferences-card"_s);
}

void TestDesktopContacts::setupAssistantMakesClientsOfDroppedCards()
{
    Defaults &defaults = Defaults::standard();
    for (const QString &key : {JUVFirstRunController::AskedAboutMonitorKey, JUVFirstRunController::UpgradeCompleteKey, JUVFirstRunController::ShownKey,
                               JUVFirstRunController::ShellShownKey, CustomJobEvents::DefaultRateInfoDefault})
        defaults.removeObjectForKey(key);
    CustomJobEvents::reset();
    // The user's own card is the desktop's.
    QVERIFY(m_desktop->setSelf(m_ann));
    AppController controller({});
    AnsweringAlerts alerts;
    ScopedHook<UserInterfaceServices> recording(alerts);
    controller.start();
    QTRY_VERIFY(NetClientController::sharedInstance().isConnected());
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    QCOMPARE(assistant.content().value(u"usersABName"_s).toString(), u"Ann Lee"_s);
    QVERIFY(assistant.content().value(u"usersABAddress"_s).toString().contains(u"1 Main St"_s));
    assistant.resize(620, 460);
    assistant.show();
    QVERIFY(QTest::qWaitForWindowExposed(&assistant));
    while (assistant.currentId() != JUVFirstRunController::ClientsPage)
        assistant.next();

    // Bo dragged out of the desktop's contacts application: its card as libebook hands it on.
    auto *table = assistant.findChild<QTableWidget *>(u"currentClientsTableView"_s);
    QMimeData dragged;
    dragged.setData(JUVFirstRunController::OldVCardMimeType, m_desktop->card(m_bo));
    const QPointF at = table->viewport()->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), u"Bo Smith"_s);
    grabLightAndDark(assistant, u"desktop-firstrun-clients"_s);

    while (assistant.currentId() != JUVFirstRunController::FinishPage)
        assistant.next();
    assistant.button(QWizard::FinishButton)->click();

    // Bo is a client now, and the desktop's book holds it: in the clients' group, with the
    // client's identifier on the card.
    QTRY_VERIFY(m_desktop->categories(m_bo).contains(ClientAddressBook::GroupName));
    const QString client = ClientAddressBook::book().personForUniqueId(m_bo)->customFields.value(ClientAddressBook::ClientIdProperty);
    QVERIFY(!client.isEmpty());
    // Unfolded: libebook folds long lines.
    QTRY_VERIFY(m_desktop->card(m_bo).replace("\r\n ", "").contains(client.toUtf8()));
    QVERIFY(!m_desktop->categories(m_ann).contains(ClientAddressBook::GroupName));
}

QTEST_MAIN(TestDesktopContacts)
#include "tst_desktopcontacts.moc"
