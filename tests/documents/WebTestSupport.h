/*
 * Helps tests that load pages into Qt WebEngine, with a builder for a one-page MHTML archive and a
 * macro that writes the test program's main. The macro fixes the order of the start: attribute and
 * scheme first, then the application, then the test object, which therefore lives and runs while
 * the application exists.
 */
#pragma once

#include "documents/web/WebPageHost.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QTest>

// A web archive as browsers save one, holding the page.
inline QByteArray webArchiveOf(const QString &page)
{
    // The header names the boundary with four hyphens, and each delimiter line puts two more in
    // front; the last one also ends in two, which closes the archive. An empty line parts headers
    // from content. In quoted-printable text "=" starts an escape, so each one in the page is
    // written as =3D: class="a" becomes class=3D"a".
    return "From: <Saved by Blink>\r\nSnapshot-Content-Location: http://example.invalid/\r\nSubject: Invoice\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----BOUNDARY\"\r\n\r\n"
           "------BOUNDARY\r\nContent-Type: text/html\r\nContent-ID: <frame-1@mhtml.blink>\r\nContent-Transfer-Encoding: quoted-printable\r\n"
           "Content-Location: http://example.invalid/\r\n\r\n"
        + page.toUtf8().replace("=", "=3D") + "\r\n------BOUNDARY--\r\n";
}

// The main of tests that use the page host: Qt WebEngine takes its context attribute and
// our scheme only before the application is made.
#define JUVO_WEB_TEST_MAIN(TestObject)                                                                                                                         \
    int main(int argc, char **argv)                                                                                                                            \
    {                                                                                                                                                          \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                                                            \
        WebPageHost::registerScheme();                                                                                                                         \
        QGuiApplication app(argc, argv);                                                                                                                       \
        TestObject test;                                                                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                                                             \
        return QTest::qExec(&test, argc, argv);                                                                                                                \
    }
