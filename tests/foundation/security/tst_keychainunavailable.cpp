#include "foundation/security/ZYRFKeychainGenericPassword.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Runs with a session bus address that leads nowhere: every keychain
// operation must fail and say so.
class TestKeychainUnavailable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operationsFail();
};

void TestKeychainUnavailable::operationsFail()
{
    QVERIFY(!ZYRFKeychainItem::keychainImplemented());

    ZYRFKeychainGenericPassword item(u"JuvoSecurity"_s);
    item.setAccount(u"ann"_s);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Couldn't store keychain item"_s));
    item.setSecureDataAsString(u"pw"_s);
    QVERIFY(!item.store());
    QVERIFY(!item.errorString().isEmpty());

    ZYRFKeychainGenericPassword reader(u"JuvoSecurity"_s);
    reader.setAccount(u"ann"_s);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Couldn't read keychain item"_s));
    QCOMPARE(reader.secureData(), std::nullopt);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Couldn't delete keychain item"_s));
    QVERIFY(!reader.deleteItem());
}

QTEST_GUILESS_MAIN(TestKeychainUnavailable)
#include "tst_keychainunavailable.moc"
