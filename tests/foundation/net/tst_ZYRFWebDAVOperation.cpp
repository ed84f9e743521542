/*
 * Tests the WebDAV operation in two layers. The first calls its static functions and the name
 * comparison directly, for parsing listings, turning status codes into errors and ordering names.
 * The second sends requests over loopback, either to a recording server with a fixed answer or to
 * the WebDAV server that initTestCase starts and several tests share. In those tests a Recorder is
 * set as delegate before the first request; its run() starts one request and spins the event loop
 * until a result arrives, after which the test reads the stored outcome.
 */
#include "WebDavServer.h"

#include "foundation/net/ZYRFRemoteFileInfo.h"
#include "foundation/net/ZYRFWebDAVOperation.h"
#include "foundation/net/ZYRFWebDAVOperationListParser.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps the last result of each kind and how many results arrived.
struct Recorder : ZYRFWebDAVOperationDelegate
{
    // An absent result overwrites the previous one, so a failed request does not leave old file
    // information behind.
    void operationInfoDidFinish(ZYRFWebDAVOperation *, const std::optional<ZYRFRemoteFileInfo> &result, const std::optional<Error> &error) override
    {
        info = result;
        finish(error);
    }
    void operationListDidFinishWithFileInfos(ZYRFWebDAVOperation *, const QList<ZYRFRemoteFileInfo> &fileInfos, const std::optional<Error> &error) override
    {
        list = fileInfos;
        finish(error);
    }
    void operationCreateDirectoryDidFinishWithError(ZYRFWebDAVOperation *, const std::optional<Error> &error) override { finish(error); }
    // Stores both addresses, because the new one need not be spelled as the caller gave it: a
    // relative target can be resolved on the way.
    void operationRenameDidFinish(ZYRFWebDAVOperation *, const QUrl &from, const QUrl &to, const std::optional<Error> &error) override
    {
        oldUrl = from;
        newUrl = to;
        finish(error);
    }
    void operationDeleteDidFinishWithError(ZYRFWebDAVOperation *, const std::optional<Error> &error) override { finish(error); }
    void operationPutDidFinishWithError(ZYRFWebDAVOperation *, const std::optional<Error> &error) override { finish(error); }
    void operationGetDidFinishWithData(ZYRFWebDAVOperation *, const QByteArray &received, const std::optional<Error> &error) override
    {
        data = received;
        finish(error);
    }
    bool operationDidReceiveAuthenticationChallenge(ZYRFWebDAVOperation *, ZYRFAuthenticationChallenge &challenge) override
    {
        // The copy is taken before the credentials are filled in, so the list shows the challenges
        // as they arrived.
        challenges.append(challenge);
        // Without a password the recorder declines, which the operation reports as a cancelled
        // authentication.
        if (password.isEmpty())
            return false;
        // The challenge is passed by reference, and the credentials go back to the operation
        // through it.
        challenge.user = QString::fromLatin1(WebDavServer::User);
        challenge.password = password;
        return true;
    }

    // Every result callback stores its own data first and then ends here, so the data is in place
    // once the counter moves.
    void finish(const std::optional<Error> &result)
    {
        error = result;
        ++finished;
    }

    // Starts one request and waits for its result.
    template<typename Start>
    bool run(Start start)
    {
        // The count is taken before the request starts, so a result delivered while start() is
        // still running counts too. Comparing with the old count lets one recorder serve many
        // requests in a row.
        const int before = finished;
        start();
        // Returns false if no result came within 30 seconds. A result that carries an error still
        // returns true, so callers check the error separately.
        return QTest::qWaitFor([&] { return finished > before; }, 30000);
    }

    // Only ever grows, since run() compares it with an earlier value.
    int finished = 0;
    std::optional<Error> error;
    std::optional<ZYRFRemoteFileInfo> info;
    QList<ZYRFRemoteFileInfo> list;
    QByteArray data;
    QUrl oldUrl;
    QUrl newUrl;
    QString password;
    QList<ZYRFAuthenticationChallenge> challenges;
};

// Turns each entry into one line of text, so that a row can compare kind, name, both dates and
// address at once, including their order.
QStringList descriptions(const QList<ZYRFRemoteFileInfo> &infos)
{
    QStringList result;
    for (const ZYRFRemoteFileInfo &info : infos)
        result.append(info.description());
    return result;
}

// Binds D to the WebDAV namespace and Z to a foreign one, so the rows can use either prefix in
// their fragments.
QByteArray multistatus(const QByteArray &responses)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" xmlns:Z=\"urn:juvo\">" + responses + "</D:multistatus>";
}

// The href goes in as it is, so callers pass it already percent-escaped.
QByteArray response(const QByteArray &href, const QByteArray &props)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// The status line may bring further headers with it, separated by a line break, as the answer of
// m_elsewhere does. The length is computed from the body, so the two always agree.
QByteArray httpResponse(const QByteArray &statusLine, const QByteArray &body = {})
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Marks a response as a directory. Entries without this property are expected to be plain files.
const QByteArray Collection = "<D:resourcetype><D:collection/></D:resourcetype>";

} // namespace

// Qt Test runs the slots in declaration order, with initTestCase before the first and
// cleanupTestCase after the last. Slots ending in _data supply the rows for their namesakes.
class tst_ZYRFWebDAVOperation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void parse_data();
    void parse();
    void parseRefusesMalformedXml();
    void errorForResponse_data();
    void errorForResponse();
    void displayCompare_data();
    void displayCompare();

    void requestsCarryTheirHeaders_data();
    void requestsCarryTheirHeaders();

    void fileLifecycleOnServer();
    void renameWithoutLocationMovesTheAddress();
    void authentication_data();
    void authentication();
    void redirectToAnotherHostGetsNoCredentials();
    void serverThatNeverAnswersTimesOut();
    void closedPortCannotConnect();

private:
    WebDavServer m_server;
    // Plays the foreign host: whatever the request, it answers 401 and asks for Basic credentials.
    RecordingServer m_elsewhere{httpResponse("401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"juvo\"")};
};

void tst_ZYRFWebDAVOperation::initTestCase()
{
    // The redirect leads to another loopback address, which is another host.
    QVERIFY(m_elsewhere.listenOn(u"127.0.0.2"_s));
    // The foreign server must be listening already, because its address, port included, is handed
    // over here as the redirect target. The returned text is empty on success and otherwise says
    // what went wrong.
    const QString problem = m_server.start(m_elsewhere.url(u"/elsewhere"_s));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_ZYRFWebDAVOperation::cleanupTestCase()
{
    m_server.stop();
}

void tst_ZYRFWebDAVOperation::parse_data()
{
    QTest::addColumn<QString>("requestUrl");
    QTest::addColumn<bool>("includeSelf");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected");

    // Describes the directory itself, a file and a subdirectory. The directory's own entry is the
    // one that must disappear when includeSelf is false, leaving two.
    const QByteArray listing = multistatus(response("/dir/", Collection) + response("/dir/a.txt", {}) + response("/dir/sub/", Collection));
    QTest::newRow("members of a collection") << u"http://h/dir/"_s << false << listing
                                             << QStringList{u"d:N n:\"a.txt\" c:(null) m:(null) url:http://h/dir/a.txt"_s,
                                                            u"d:Y n:\"sub\" c:(null) m:(null) url:http://h/dir/sub/"_s};
    // The request address lacks the final slash while the server's entry has it. Both still have
    // to count as the same directory, or it would show up among its own members.
    QTest::newRow("collection asked without its slash")
        << u"http://h/dir"_s << false << listing
        << QStringList{u"d:N n:\"a.txt\" c:(null) m:(null) url:http://h/dir/a.txt"_s, u"d:Y n:\"sub\" c:(null) m:(null) url:http://h/dir/sub/"_s};
    // With includeSelf the directory's own entry stays. Its name comes from the last path segment,
    // without the slash.
    QTest::newRow("self kept") << u"http://h/dir/"_s << true << multistatus(response("/dir/", Collection))
                               << QStringList{u"d:Y n:\"dir\" c:(null) m:(null) url:http://h/dir/"_s};
    // The name is unescaped for display while the address keeps its %20.
    QTest::newRow("escaped blank") << u"http://h/dir/"_s << false << multistatus(response("/dir/a%20b.txt", {}))
                                   << QStringList{u"d:N n:\"a b.txt\" c:(null) m:(null) url:http://h/dir/a%20b.txt"_s};
    // Servers may send a full address instead of a path. The name is decoded as UTF-8, so %C3%A9
    // becomes é.
    QTest::newRow("absolute href") << u"http://h/dir/"_s << false << multistatus(response("http://h/dir/%C3%A9t%C3%A9.txt", {}))
                                   << QStringList{u"d:N n:\"été.txt\" c:(null) m:(null) url:http://h/dir/%C3%A9t%C3%A9.txt"_s};
    // Both modification dates are present and the standard property wins: the result shows 1994,
    // not 2010. The two standard properties also use different date formats.
    QTest::newRow("dates") << u"http://h/dir/"_s << false
                           << multistatus(response("/dir/a.txt",
                                                   "<D:creationdate>2009-03-01T14:05:00Z</D:creationdate>"
                                                   "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>"
                                                   "<Z:modificationdate>2010-01-01T00:00:00Z</Z:modificationdate>"))
                           << QStringList{u"d:N n:\"a.txt\" c:2009-03-01 14:05:00 +0000 m:1994-11-06 08:49:37 +0000 "
                                          "url:http://h/dir/a.txt"_s};
    // The foreign property is used only when the standard one is missing. Its offset is applied:
    // 10:00 at -0500 becomes 15:00 UTC.
    QTest::newRow("own modification key without the standard one")
        << u"http://h/dir/"_s << false << multistatus(response("/dir/a.txt", "<Z:modificationdate>2010-01-01T10:00:00-0500</Z:modificationdate>"))
        << QStringList{u"d:N n:\"a.txt\" c:(null) m:2010-01-01 15:00:00 +0000 url:http://h/dir/a.txt"_s};
    // Dates that cannot be read are left empty, and the entry itself is kept without an error.
    QTest::newRow("unreadable dates") << u"http://h/dir/"_s << false
                                      << multistatus(response("/dir/a.txt",
                                                              "<D:creationdate>yesterday</D:creationdate>"
                                                              "<D:getlastmodified>soon</D:getlastmodified>"))
                                      << QStringList{u"d:N n:\"a.txt\" c:(null) m:(null) url:http://h/dir/a.txt"_s};
    // An element that is called href but belongs to another namespace must not replace the entry's
    // address, so the parser cannot go by local names alone.
    QTest::newRow("href of another namespace ignored") << u"http://h/dir/"_s << false
                                                       << multistatus("<D:response><D:href>/dir/a.txt</D:href><D:propstat><D:prop><Z:href>/elsewhere</Z:href>"
                                                                      "</D:prop></D:propstat></D:response>")
                                                       << QStringList{u"d:N n:\"a.txt\" c:(null) m:(null) url:http://h/dir/a.txt"_s};
}

void tst_ZYRFWebDAVOperation::parse()
{
    QFETCH(QString, requestUrl);
    QFETCH(bool, includeSelf);
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);

    std::optional<Error> error;
    // The request address decides which entry is the directory itself and also supplies the host
    // for hrefs that are only paths.
    const QList<ZYRFRemoteFileInfo> infos = ZYRFWebDAVOperation::processPropFindXML(xml, QUrl(requestUrl), includeSelf, &error);
    QVERIFY(!error);
    QCOMPARE(descriptions(infos), expected);
}

void tst_ZYRFWebDAVOperation::parseRefusesMalformedXml()
{
    std::optional<Error> error;
    // The warning has to be announced before the call that logs it; if it never comes, the test
    // fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The server's answer is not readable XML"_s));
    // Cutting 5 characters leaves the closing tag as "</D:multist", and the new element after it
    // makes the document malformed beyond doubt.
    const QList<ZYRFRemoteFileInfo> infos = ZYRFWebDAVOperation::processPropFindXML(multistatus(response("/dir/", Collection)).chopped(5) + "<D:response>",
                                                                                    QUrl(u"http://h/dir/"_s), false, &error);
    QVERIFY(infos.isEmpty());
    QVERIFY(error);
    QCOMPARE(error->domain(), Error::Domain::Xml);
}

void tst_ZYRFWebDAVOperation::errorForResponse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("200") << 200 << 0 << QString();
    QTest::newRow("207") << 207 << 0 << QString();
    // The highest status that still counts as success; the next row, 301, is the first error.
    QTest::newRow("300") << 300 << 0 << QString();
    QTest::newRow("301") << 301 << int(Error::UrlUnknown) << u"moved permanently"_s;
    QTest::newRow("403") << 403 << int(Error::UrlUnknown) << u"forbidden"_s;
    // Of the failing rows, only 404 gets a code of its own. The others share one code and differ
    // in their text.
    QTest::newRow("404") << 404 << int(Error::UrlFileDoesNotExist) << u"not found"_s;
    QTest::newRow("405") << 405 << int(Error::UrlUnknown) << u"method not allowed"_s;
    QTest::newRow("599") << 599 << int(Error::UrlUnknown) << u"server error"_s;
}

void tst_ZYRFWebDAVOperation::errorForResponse()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(QString, text);

    const QUrl url(u"http://h/dir/a%20b.txt"_s);
    const std::optional<Error> error = ZYRFWebDAVOperation::errorForResponse(status, url);
    // A code of 0 in the table means that no error object may be returned at all.
    QCOMPARE(bool(error), code != 0);
    if (!error)
        return;
    QCOMPARE(error->domain(), Error::Domain::Url);
    QCOMPARE(error->code(), code);
    QCOMPARE(error->localizedDescription(), text);
    // The address is stored in its escaped form, with %20 instead of a blank.
    QCOMPARE(error->userInfo().value(Error::FailingUrlStringKey).toString(), u"http://h/dir/a%20b.txt"_s);
}

void tst_ZYRFWebDAVOperation::displayCompare_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order");

    // Digits are compared as numbers: 2 comes before 10, although the character 2 sorts after 1.
    QTest::newRow("digit runs by value") << u"file2"_s << u"file10"_s << -1;
    QTest::newRow("upper case first") << u"b"_s << u"B"_s << 1;
    // Equal values must not make different names equal, so "1" sorts after "01" instead of giving
    // 0.
    QTest::newRow("leading zeros still apart") << u"1"_s << u"01"_s << 1;
    QTest::newRow("prefix first") << u"a"_s << u"a1"_s << -1;
    QTest::newRow("same") << u"a 2.txt"_s << u"a 2.txt"_s << 0;
}

void tst_ZYRFWebDAVOperation::displayCompare()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);

    ZYRFRemoteFileInfo a;
    a.setName(left);
    ZYRFRemoteFileInfo b;
    b.setName(right);
    QCOMPARE(a.displayCompare(b), order);
    // Swapping the operands must flip the sign; sorting with the comparison depends on that.
    QCOMPARE(b.displayCompare(a), -order);
}

void tst_ZYRFWebDAVOperation::requestsCarryTheirHeaders_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<QByteArray>("body");

    // The expected body is spelled out byte for byte, and the expected length is taken from it.
    const QByteArray propfind = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";
    const QByteArray length = "content-length: " + QByteArray::number(propfind.size());
    // Info and list send the same request apart from the depth: 0 asks for the resource alone, 1
    // also for its direct members.
    QTest::newRow("info") << u"info"_s << "PROPFIND /dir/a.txt HTTP/1.1"_ba << QByteArrayList{"depth: 0", "content-type: application/xml", length} << propfind;
    QTest::newRow("list") << u"list"_s << "PROPFIND /dir/a.txt HTTP/1.1"_ba << QByteArrayList{"depth: 1", "content-type: application/xml", length} << propfind;
    // Even without data, the length must be stated explicitly as 0.
    QTest::newRow("empty put") << u"put"_s << "PUT /dir/a.txt HTTP/1.1"_ba << QByteArrayList{"content-length: 0", "content-type: application/octet-stream"}
                               << QByteArray();
    // The relative name is resolved against /dir/a.txt, giving /dir/b.txt as a full address. PORT
    // is replaced in the test, because the port is not known when the rows are built.
    QTest::newRow("relative rename") << u"rename"_s << "MOVE /dir/a.txt HTTP/1.1"_ba << QByteArrayList{"destination: http://127.0.0.1:PORT/dir/b.txt"}
                                     << QByteArray();
}

void tst_ZYRFWebDAVOperation::requestsCarryTheirHeaders()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArrayList, headers);
    QFETCH(QByteArray, body);

    // One fixed answer serves all four operations. The test needs it only to let each request
    // finish; what it checks is the request.
    RecordingServer server(httpResponse("207 Multi-Status", multistatus(response("/dir/a.txt", {}))));
    QVERIFY(server.listenOn(u"127.0.0.1"_s));
    Recorder recorder;
    // The server's address contains its port, so it has to be listening by now.
    ZYRFWebDAVOperation webdav(server.url(u"/dir/a.txt"_s));
    webdav.setDelegate(&recorder);
    const bool finished = recorder.run([&] {
        if (operation == u"info")
            webdav.info();
        else if (operation == u"list")
            webdav.list();
        else if (operation == u"put")
            webdav.put({});
        else
            webdav.rename(QUrl(u"b.txt"_s));
    });
    QVERIFY(finished);
    // Exactly one request may arrive, so the operation must not probe the server or repeat itself.
    QCOMPARE(server.requests.size(), 1);

    const QByteArray request = server.requests.first();
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    QByteArrayList lines = request.left(headEnd).split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    QCOMPARE(lines.first(), requestLine);
    for (const QByteArray &expected : std::as_const(headers)) {
        const QByteArray header = QByteArray(expected).replace("PORT", QByteArray::number(server.serverPort()));
        // Header names are case-insensitive in HTTP, so whole lines are compared in lower case.
        // Their order does not matter.
        const bool found = std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &line) { return line.toLower() == header.toLower(); });
        QVERIFY2(found, header.constData());
    }
    // The body begins after the 4 bytes of the blank line that ends the headers.
    QCOMPARE(request.mid(headEnd + 4), body);
}

// The steps build on one another and share one operation object, whose address is moved along
// between them. A step that fails leaves the later ones without the file or directory they expect.
void tst_ZYRFWebDAVOperation::fileLifecycleOnServer()
{
    Recorder recorder;
    ZYRFWebDAVOperation webdav(m_server.url(u"/work/"_s));
    webdav.setDelegate(&recorder);

    QVERIFY(recorder.run([&] { webdav.createDirectory(); }));
    QVERIFY(!recorder.error);

    // The blank in the name makes sure that escaping works in each of the requests that follow.
    webdav.setUrl(m_server.url(u"/work/a b.txt"_s));
    QVERIFY(recorder.run([&] { webdav.put("first file"); }));
    QVERIFY(!recorder.error);

    QVERIFY(recorder.run([&] { webdav.info(); }));
    QVERIFY(!recorder.error);
    QVERIFY(recorder.info);
    QCOMPARE(recorder.info->name(), u"a b.txt"_s);
    QVERIFY(!recorder.info->directory());
    // HTTP dates carry whole seconds, while the file system may store fractions. The milliseconds
    // are taken off, so 12:00:01.250 is compared as 12:00:01.
    const QDateTime written = QFileInfo(m_server.documentRoot() + u"/work/a b.txt"_s).lastModified().toUTC();
    QCOMPARE(recorder.info->modificationDate(), written.addMSecs(-written.time().msec()));

    // A collection that exists already cannot be made again.
    webdav.setUrl(m_server.url(u"/work/"_s));
    QVERIFY(recorder.run([&] { webdav.createDirectory(); }));
    QVERIFY(recorder.error);
    QCOMPARE(recorder.error->code(), Error::UrlUnknown);
    // This is the text for status 405, as errorForResponse() gives it.
    QCOMPARE(recorder.error->localizedDescription(), u"method not allowed"_s);

    QVERIFY(recorder.run([&] { webdav.list(); }));
    QVERIFY(!recorder.error);
    // Only the file is listed, since the directory's own entry is left out.
    QCOMPARE(recorder.list.size(), 1);
    QCOMPARE(recorder.list.first().url(), m_server.url(u"/work/a b.txt"_s));

    webdav.setUrl(m_server.url(u"/work/a b.txt"_s));
    // The target is relative, so it is resolved against the current address and stays in /work/.
    QVERIFY(recorder.run([&] { webdav.rename(QUrl(u"c.txt"_s)); }));
    QVERIFY(!recorder.error);
    QCOMPARE(recorder.oldUrl, m_server.url(u"/work/a b.txt"_s));
    // After a successful rename the operation points to the new address. The following get and
    // delete rely on that and set no address themselves.
    QCOMPARE(webdav.url(), m_server.url(u"/work/c.txt"_s));

    QVERIFY(recorder.run([&] { webdav.get(); }));
    QVERIFY(!recorder.error);
    QCOMPARE(recorder.data, "first file");

    QVERIFY(recorder.run([&] { webdav.deleteResource(); }));
    QVERIFY(!recorder.error);
    // Looks at the server's disk directly, so the deletion is not judged by the answer alone.
    QVERIFY(!QFile::exists(m_server.documentRoot() + u"/work/c.txt"_s));

    // The address still names the deleted file. The recorder's file information, filled by the
    // earlier info request, must be empty again.
    QVERIFY(recorder.run([&] { webdav.info(); }));
    QVERIFY(recorder.error);
    QCOMPARE(recorder.error->code(), Error::UrlFileDoesNotExist);
    QVERIFY(!recorder.info);
}

void tst_ZYRFWebDAVOperation::renameWithoutLocationMovesTheAddress()
{
    // Both files exist beforehand, so the rename has to overwrite its target.
    m_server.addFile(u"/moves/old.txt"_s, "old");
    m_server.addFile(u"/moves/taken.txt"_s, "taken");
    Recorder recorder;
    ZYRFWebDAVOperation webdav(m_server.url(u"/moves/old.txt"_s));
    webdav.setDelegate(&recorder);
    // Replacing a resource answers 204 without a Location header.
    QVERIFY(recorder.run([&] { webdav.rename(m_server.url(u"/moves/taken.txt"_s)); }));
    QVERIFY(!recorder.error);
    QCOMPARE(webdav.statusCode(), 204);
    // With no address in the answer, the requested target is what the delegate and the operation
    // must report.
    QCOMPARE(recorder.newUrl, m_server.url(u"/moves/taken.txt"_s));
    QCOMPARE(webdav.url(), m_server.url(u"/moves/taken.txt"_s));

    QVERIFY(recorder.run([&] { webdav.get(); }));
    // The content proves that the old file really took the place of the other one.
    QCOMPARE(recorder.data, "old");
}

void tst_ZYRFWebDAVOperation::authentication_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");

    const QString right = QString::fromLatin1(WebDavServer::Password);
    QTest::newRow("basic") << u"/basic/"_s << right << 0;
    QTest::newRow("digest") << u"/digest/"_s << right << 0;
    // Refused credentials end with the server's last answer.
    QTest::newRow("basic, wrong password") << u"/basic/"_s << u"wrong"_s << int(Error::UrlUnknown);
    QTest::newRow("digest, wrong password") << u"/digest/"_s << u"wrong"_s << int(Error::UrlUnknown);
    // Having no password makes the recorder turn down the challenge, which must give another error
    // than refused credentials do.
    QTest::newRow("declined") << u"/basic/"_s << QString() << int(Error::UrlUserCancelledAuthentication);
}

void tst_ZYRFWebDAVOperation::authentication()
{
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(int, code);

    Recorder recorder;
    recorder.password = password;
    ZYRFWebDAVOperation webdav(m_server.url(path));
    webdav.setDelegate(&recorder);
    QVERIFY(recorder.run([&] { webdav.info(); }));
    // Maps a missing error to 0, so successful and failing rows share one comparison.
    QCOMPARE(recorder.error ? recorder.error->code() : 0, code);
    QVERIFY(!recorder.challenges.isEmpty());
    // Wrong credentials may be asked for again, but only up to the operation's limit. Without one,
    // the recorder would give the same wrong answer for ever.
    QVERIFY(recorder.challenges.size() <= ZYRFWebDAVOperation::MaximumAuthenticationFailures);
    QCOMPARE(recorder.challenges.first().realm, QString::fromLatin1(WebDavServer::Realm));
    QCOMPARE(recorder.challenges.first().url, m_server.url(path));
    // The protected path is a directory, so a successful login must also deliver its information.
    if (code == 0)
        QVERIFY(recorder.info && recorder.info->directory());
}

void tst_ZYRFWebDAVOperation::redirectToAnotherHostGetsNoCredentials()
{
    Recorder recorder;
    recorder.password = QString::fromLatin1(WebDavServer::Password);
    ZYRFWebDAVOperation webdav(m_server.url(u"/basic/"_s));
    webdav.setDelegate(&recorder);
    // This first request logs in, so the operation has already used credentials for the original
    // host when the redirect follows.
    QVERIFY(recorder.run([&] { webdav.info(); }));
    QVERIFY(!recorder.error);

    // The server sends the request on to another host, which asks for credentials too.
    m_elsewhere.requests.clear();
    webdav.setUrl(m_server.url(u"/redirect/file.txt"_s));
    QVERIFY(recorder.run([&] { webdav.get(); }));
    QVERIFY(recorder.error);
    QCOMPARE(recorder.error->code(), Error::UrlUserCancelledAuthentication);
    // The one challenge is from the login above. The foreign host's demand must end the request
    // without reaching the delegate, which would have answered it with the password.
    QCOMPARE(recorder.challenges.size(), 1);
    // Shows that the redirect was followed; with no request recorded, the loop below would pass
    // without checking anything.
    QVERIFY(!m_elsewhere.requests.isEmpty());
    // No request to the foreign host may carry the header, whatever its capitalisation.
    for (const QByteArray &request : std::as_const(m_elsewhere.requests))
        QVERIFY2(!request.toLower().contains("authorization:"), request.constData());
}

void tst_ZYRFWebDAVOperation::serverThatNeverAnswersTimesOut()
{
    // Made without an answer, this server records the request and stays silent.
    RecordingServer silent;
    QVERIFY(silent.listenOn(u"127.0.0.1"_s));
    Recorder recorder;
    ZYRFWebDAVOperation webdav(silent.url(u"/dir/"_s));
    webdav.setDelegate(&recorder);
    // Far shorter than the 30 seconds run() allows, so the operation's own timeout must produce
    // the result.
    webdav.setTimeout(300);
    QVERIFY(recorder.run([&] { webdav.list(); }));
    QVERIFY(recorder.error);
    QCOMPARE(recorder.error->domain(), Error::Domain::Url);
    QCOMPARE(recorder.error->code(), Error::UrlTimedOut);
    QVERIFY(recorder.list.isEmpty());
    // The request did arrive, so the time ran out waiting for the answer and not while connecting.
    QCOMPARE(silent.requests.size(), 1);
}

void tst_ZYRFWebDAVOperation::closedPortCannotConnect()
{
    quint16 port = 0;
    {
        RecordingServer closed;
        QVERIFY(closed.listenOn(u"127.0.0.1"_s));
        // The port is read while the server is still listening. Leaving the block destroys the
        // server, so nothing listens there when the operation connects.
        port = closed.serverPort();
    }
    Recorder recorder;
    ZYRFWebDAVOperation webdav(QUrl(u"http://127.0.0.1:%1/dir/"_s.arg(port)));
    webdav.setDelegate(&recorder);
    QVERIFY(recorder.run([&] { webdav.get(); }));
    QVERIFY(recorder.error);
    // A refused connection has its own code, apart from the timeout tested above.
    QCOMPARE(recorder.error->code(), Error::UrlCannotConnectToHost);
}

QTEST_GUILESS_MAIN(tst_ZYRFWebDAVOperation)
#include "tst_ZYRFWebDAVOperation.moc"
