/*
 * Asks the question about an unknown service through TrustServiceWindowQuestion and checks both
 * the answer it gives and the text it puts on screen. trustNewService blocks while its dialog runs
 * modally, so each row arms a timer with whenDialogRuns before the call. The timer fires inside
 * the modal loop, collects the label texts, grabs a picture and makes the row's gesture, which
 * closes the dialog and lets the call return.
 */
#include "../../controls/Gallery.h"

#include "network/widgets/TrustServiceDialog.h"
#include "network/widgets/TrustServiceWindowQuestion.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString Fingerprint = u"3F:A0:19:C2:7B:44:0E:D1:88:5A:6C:F3:02:9B:E7:41:"
                            u"D6:20:7F:AB:13:C8:95:4E:0A:BB:61:2D:F9:37:C0:5E"_s;

// Acts on the dialog once it runs modally.
void whenDialogRuns(std::function<void(TrustServiceDialog &)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    // Both captures are copies, because this function has returned long before the first tick.
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *dialog = qobject_cast<TrustServiceDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before act runs: if act turned the event loop, a further tick would act on the
        // same dialog again.
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

} // namespace

// The question of a first connection, as the client's windows ask it.
class TestTrustServiceDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
};

void TestTrustServiceDialog::answers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("dark");

    QTest::newRow("browsed, trusted") << u"JuvoServer0"_s << u"trust"_s << true << false;
    QTest::newRow("fixed address, refused") << QString() << u"refuse"_s << false << false;
    // The default button is the refusal: a hurried Return connects to nothing.
    QTest::newRow("return key") << u"JuvoServer0"_s << u"return"_s << false << true;
    QTest::newRow("escape key") << QString() << u"escape"_s << false << true;
}

void TestTrustServiceDialog::answers()
{
    QFETCH(QString, name);
    QFETCH(QString, gesture);
    QFETCH(bool, trusted);
    QFETCH(bool, dark);

    QApplication::setPalette(dark ? Gallery::darkPalette() : Gallery::lightPalette());
    const NetTrustQuestion::Service service{u"192.168.1.20"_s, 5345, name, Fingerprint};
    QString shown;
    // Makes a picture name from the row's tag: "browsed, trusted" becomes
    // trustservice-browsed-trusted.
    const QString grabName = u"trustservice-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',');
    whenDialogRuns([&shown, gesture, grabName](TrustServiceDialog &dialog) {
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        for (const QLabel *label : labels)
            shown += label->text() + u'\n';
        Gallery::grab(dialog, grabName);
        // The remaining gestures, trust and refuse, are the object names of the buttons to click.
        if (gesture == u"return"_s)
            QTest::keyClick(&dialog, Qt::Key_Return);
        else if (gesture == u"escape"_s)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.findChild<QPushButton *>(gesture)->click();
    });
    const TrustServiceWindowQuestion question;
    QCOMPARE(question.trustNewService(service), trusted);
    // The whole fingerprint, in two lines, and where the service is.
    QVERIFY2(shown.remove(u'\n').contains(Fingerprint), qPrintable(shown));
    QVERIFY(shown.contains(u"192.168.1.20"_s));
    QVERIFY(shown.contains(u"5345"_s));
    QCOMPARE(shown.contains(u"JuvoServer0"_s), !name.isEmpty());
}

QTEST_MAIN(TestTrustServiceDialog)
#include "tst_trustservicedialog.moc"
