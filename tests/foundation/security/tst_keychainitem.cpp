#include "foundation/security/ZYRFKeychainGenericPassword.h"
#include "foundation/security/ZYRFKeychainInternetPassword.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"JuvoSecurity"_s;

ZYRFKeychainGenericPassword genericItem(const QString &kind, const QString &account)
{
    ZYRFKeychainGenericPassword item(kService);
    item.setKind(kind);
    item.setAccount(account);
    return item;
}

} // namespace

// Runs against a private keyring daemon (see with-keyring.sh).
class TestKeychainItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keychainImplemented();
    void storeAndReadBack_data();
    void storeAndReadBack();
    void missingItem();
    void storeReplacesSecret();
    void kindsAndAccountsAreApart();
    void changedAccountMovesTheEntry();
    void deleteItem();
    void internetPassword();
    void attributes();
};

void TestKeychainItem::keychainImplemented()
{
    QVERIFY(ZYRFKeychainItem::keychainImplemented());
}

void TestKeychainItem::storeAndReadBack_data()
{
    QTest::addColumn<QByteArray>("secret");

    QTest::newRow("text") << "s3cret"_ba;
    QTest::newRow("binary with zero bytes") << QByteArray("\x00\x01\xff\x00z", 5);
    QTest::newRow("empty") << QByteArray("");
}

void TestKeychainItem::storeAndReadBack()
{
    QFETCH(QByteArray, secret);

    const QString account = QString::fromLatin1(QTest::currentDataTag());
    ZYRFKeychainGenericPassword item = genericItem(u"JuvoServerPassword"_s, account);
    item.setSecureData(secret);
    QVERIFY2(item.store(), qPrintable(item.errorString()));

    ZYRFKeychainGenericPassword reader = genericItem(u"JuvoServerPassword"_s, account);
    QCOMPARE(reader.secureData(), std::optional<QByteArray>(secret));
}

void TestKeychainItem::missingItem()
{
    ZYRFKeychainGenericPassword item = genericItem(u"JuvoClientPassword"_s, u"nobody"_s);
    QCOMPARE(item.secureData(), std::nullopt);
    QCOMPARE(item.secureDataAsString(), std::nullopt);
    QVERIFY(!item.store()); // nothing to store
    QVERIFY(!item.errorString().isEmpty());
}

void TestKeychainItem::storeReplacesSecret()
{
    ZYRFKeychainGenericPassword item = genericItem(u"JuvoClientPassword"_s, u"ann"_s);
    item.setSecureDataAsString(u"first"_s);
    QVERIFY(item.store());

    ZYRFKeychainGenericPassword changer = genericItem(u"JuvoClientPassword"_s, u"ann"_s);
    QCOMPARE(changer.secureDataAsString(), u"first"_s);
    changer.setSecureDataAsString(u"zweites Passwort \u00E4\u00DF"_s);
    QVERIFY(changer.store());

    ZYRFKeychainGenericPassword reader = genericItem(u"JuvoClientPassword"_s, u"ann"_s);
    QCOMPARE(reader.secureDataAsString(), u"zweites Passwort \u00E4\u00DF"_s);
}

void TestKeychainItem::kindsAndAccountsAreApart()
{
    const struct
    {
        QString kind;
        QString account;
        QString secret;
    } entries[] = {
        {u"JuvoServerPassword"_s, u"lee"_s, u"server"_s},
        {u"JuvoClientPassword"_s, u"lee"_s, u"client"_s},
        {u"JuvoClientPassword"_s, u"lee/x"_s, u"slash"_s},
        {u"JuvoClientPassword/lee"_s, u"x"_s, u"kind with slash"_s},
    };
    for (const auto &entry : entries) {
        ZYRFKeychainGenericPassword item = genericItem(entry.kind, entry.account);
        item.setSecureDataAsString(entry.secret);
        QVERIFY(item.store());
    }
    for (const auto &entry : entries) {
        ZYRFKeychainGenericPassword item = genericItem(entry.kind, entry.account);
        QCOMPARE(item.secureDataAsString(), entry.secret);
    }
    ZYRFKeychainGenericPassword otherService(u"OtherService"_s);
    otherService.setKind(u"JuvoServerPassword"_s);
    otherService.setAccount(u"lee"_s);
    QCOMPARE(otherService.secureData(), std::nullopt);
}

void TestKeychainItem::changedAccountMovesTheEntry()
{
    ZYRFKeychainGenericPassword item = genericItem(u"JuvoServerPassword"_s, u"old-name"_s);
    item.setSecureDataAsString(u"pw"_s);
    QVERIFY(item.store());

    ZYRFKeychainGenericPassword renamed = genericItem(u"JuvoServerPassword"_s, u"old-name"_s);
    QCOMPARE(renamed.secureDataAsString(), u"pw"_s);
    renamed.setAccount(u"new-name"_s);
    QVERIFY(renamed.store());

    QCOMPARE(genericItem(u"JuvoServerPassword"_s, u"new-name"_s).secureDataAsString(), u"pw"_s);
    QCOMPARE(genericItem(u"JuvoServerPassword"_s, u"old-name"_s).secureData(), std::nullopt);
}

void TestKeychainItem::deleteItem()
{
    ZYRFKeychainGenericPassword item = genericItem(u"JuvoClientPassword"_s, u"gone"_s);
    item.setSecureDataAsString(u"pw"_s);
    QVERIFY(item.store());
    QVERIFY(item.deleteItem());
    QCOMPARE(item.secureData(), std::nullopt);
    QCOMPARE(genericItem(u"JuvoClientPassword"_s, u"gone"_s).secureData(), std::nullopt);
}

void TestKeychainItem::internetPassword()
{
    ZYRFKeychainInternetPassword item(QUrl(u"https://ann:ignored@dav.example.com:8443/remote.php/files?x=1#top"_s));
    item.setSecureDataAsString(u"dav-secret"_s);
    QVERIFY(item.store());

    ZYRFKeychainInternetPassword same(QUrl(u"HTTPS://ann@DAV.example.com:8443/remote.php/files"_s));
    QCOMPARE(same.secureDataAsString(), u"dav-secret"_s);

    const QString others[] = {
        u"https://bob@dav.example.com:8443/remote.php/files"_s,
        u"https://ann@dav.example.com/remote.php/files"_s,
        u"http://ann@dav.example.com:8443/remote.php/files"_s,
        u"https://ann@dav.example.com:8443/other"_s,
    };
    for (const QString &other : others)
        QCOMPARE(ZYRFKeychainInternetPassword(QUrl(other)).secureData(), std::nullopt);
}

void TestKeychainItem::attributes()
{
    ZYRFKeychainInternetPassword item(QUrl(u"https://ann:pw@dav.example.com:8443/files"_s));
    QCOMPARE(item.secClass(), ZYRFKeychainItem::ItemClass::InternetPassword);
    QCOMPARE(item.protocol(), u"https"_s);
    QCOMPARE(item.server(), u"dav.example.com"_s);
    QCOMPARE(item.port(), 8443);
    QCOMPARE(item.path(), u"/files"_s);
    QCOMPARE(item.account(), u"ann"_s);
    QVERIFY(!item.valueForKey(u"password"_s).isValid());
    QVERIFY(!item.valueForKey(u"anythingElse"_s).isValid());

    ZYRFKeychainGenericPassword generic(kService);
    QCOMPARE(generic.secClass(), ZYRFKeychainItem::ItemClass::GenericPassword);
    QCOMPARE(generic.valueForKey(ZYRFKeychainGenericPassword::kServiceAttribute), QVariant(kService));
}

QTEST_GUILESS_MAIN(TestKeychainItem)
#include "tst_keychainitem.moc"
