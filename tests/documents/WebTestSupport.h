#pragma once

#include "documents/web/WebPageHost.h"

#include <QGuiApplication>
#include <QTest>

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
