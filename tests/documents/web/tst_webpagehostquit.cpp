#include "documents/web/WebPageHost.h"
#include "tests/documents/WebTestSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

using namespace Qt::StringLiterals;

namespace {

// The argument that makes the test program the process that quits.
const QString QuitArgument = u"--quit-while-printing"_s;

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {});
}

// Starts `count` archives printing in the background, lets the engine get as far as
// `moment` says, then leaves main without waiting for the rest: the host goes with the
// application while its pages may still be loading or printing.
int quitWhilePrinting(const QString &moment, int count)
{
    QTemporaryDir folder;
    WebPageHost &host = WebPageHost::instance();
    if (moment == u"timed out")
        host.setTimeout(1);
    int reported = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(u"invoice-%1.mhtml"_s.arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(webArchiveOf(u"<p>Archived invoice %1</p>"_s.arg(1042 + i))) < 0)
            return 2;
        file.close();
        host.printArchiveLater(path, a4(), [&reported](const QByteArray &, const QString &) { ++reported; });
    }
    if (moment == u"timed out" || moment == u"printed") {
        if (!QTest::qWaitFor([&] { return reported == count; }, 60000))
            return 3;
        // Timed out, the pages are still at work in the engine, which the host waits for.
        host.setTimeout(60000);
    } else if (moment == u"printing") {
        // Each page asks for its PDF as its load ends; the program quits right after.
        QEventLoop loop;
        int loaded = 0;
        for (QWebEnginePage *page : host.findChildren<QWebEnginePage *>()) {
            QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&] {
                if (++loaded == count)
                    loop.quit();
            });
        }
        QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
        if (loop.exec() != 0)
            return 3;
    } else if (moment == u"print timed out") {
        // The page of a document whose print timed out is still printing in the engine.
        QString rows;
        for (int i = 0; i < 1200; ++i)
            rows += u"<tr><td>Event %1</td><td>1:00</td></tr>"_s.arg(i);
        const QUrl url = host.mount((u"<html><body><table>"_s + rows + u"</table></body></html>"_s).toUtf8(), {});
        QString error;
        if (!host.load(url, &error))
            return 4;
        // A print's limit grows with its sheets: both are cut, or a quick machine prints in time.
        host.setTimeout(1);
        host.setTimeoutPerSheet(1);
        if (!host.printToPdf(a4(), &error).isEmpty() || !error.startsWith(u"Timed out"_s))
            return 4;
        host.setTimeout(60000);
        host.setTimeoutPerSheet(1000);
    } else if (moment == u"meanwhile") {
        // Another document printed while waiting keeps the engine turning, so that the
        // archives' pages are well under way when the program quits.
        host.setTimeout(60000);
        const QUrl url = host.mount("<html><body><p>Statement</p></body></html>", {});
        QString error;
        if (!host.load(url, &error) || host.printToPdf(a4(), &error).isEmpty())
            return 4;
        host.unmount(url);
    }
    return 0;
}

} // namespace

// A program that quits while web archives print in the background ends cleanly, at any
// point of their printing: the engine's profile outlives every page it holds.
class TestWebPageHostQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quitsCleanly_data();
    void quitsCleanly();
};

void TestWebPageHostQuit::quitsCleanly_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("count");
    QTest::newRow("at once") << u"at once"_s << 1;
    QTest::newRow("several at once") << u"at once"_s << 3;
    QTest::newRow("while printing") << u"printing"_s << 1;
    QTest::newRow("several while printing") << u"printing"_s << 3;
    QTest::newRow("while another document prints") << u"meanwhile"_s << 2;
    QTest::newRow("after the print timed out") << u"timed out"_s << 2;
    QTest::newRow("after the print") << u"printed"_s << 1;
    QTest::newRow("while a document whose print timed out still prints") << u"print timed out"_s << 1;
}

void TestWebPageHostQuit::quitsCleanly()
{
    QFETCH(QString, moment);
    QFETCH(int, count);
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(), {QuitArgument, moment, QString::number(count)});
    QVERIFY(program.waitForFinished(180000));
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("WebEnginePage still not deleted"), errors.constData());
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments.at(1) == QuitArgument)
        return quitWhilePrinting(arguments.at(2), arguments.at(3).toInt());
    TestWebPageHostQuit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webpagehostquit.moc"
