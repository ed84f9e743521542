#include "documents/web/WebPageHost.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QTest>

#include <unistd.h>

// The page host as the programs start it, without the sandbox switch the other web tests
// are given: as root the engine's sandbox cannot start, and a document must still print.
class TestWebEngineSandbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printsAsAnyUser();
};

void TestWebEngineSandbox::printsAsAnyUser()
{
    WebPageHost &host = WebPageHost::instance();
    const QUrl url = host.mount("<html><body><p>Invoice 1001</p></body></html>", {});
    QString error;
    QVERIFY2(host.load(url, &error), qPrintable(error));
    const QByteArray pdf = host.printToPdf(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}), &error);
    host.unmount(url);
    QVERIFY2(pdf.startsWith("%PDF"), qPrintable(error));
    // Everyone but root keeps the sandbox.
    QCOMPARE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), geteuid() == 0);
}

int main(int argc, char **argv)
{
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QGuiApplication app(argc, argv);
    TestWebEngineSandbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webenginesandbox.moc"
