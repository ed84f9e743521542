/*
 * Checks which rows ClientFilteringArrayController lets through for a search text, over a small
 * model of people. The tests attach the filter to an empty model, fill that model, set one or more
 * search texts and compare the rows still shown. A row announced through setNewObject() stays
 * visible without matching, but only until the next search.
 */
#include "shell/sheets/ClientFilteringArrayController.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

enum Role { FirstName = Qt::UserRole + 1, LastName, Company, Email };

// People as the sheets list them: first name, last name, company, mail address.
void fill(QStandardItemModel &people)
{
    // The role numbers belong to this test and are not handed to the filter; these names are what
    // describes the values to it.
    people.setItemRoleNames({{Qt::DisplayRole, "display"}, {FirstName, "firstName"}, {LastName, "lastName"}, {Company, "clientCompany"}, {Email, "email"}});
    // Ann's mail address contains "smith" on purpose: a search for it must find bo and Smithers
    // Ltd but not her, as addresses are not searched.
    const QList<QStringList> rows{
        {u"Ann"_s, u"Lee"_s, u"Acme"_s, u"ann@smith.example"_s},
        {u"bo"_s, u"smith"_s, QString(), QString()},
        {QString(), QString(), u"Smithers Ltd"_s, QString()},
        {u"Cy"_s, QString(), QString(), QString()},
    };
    for (const QStringList &row : rows) {
        auto *item = new QStandardItem(row.at(0) + u' ' + row.at(1));
        item->setData(row.at(0), FirstName);
        item->setData(row.at(1), LastName);
        item->setData(row.at(2), Company);
        item->setData(row.at(3), Email);
        people.appendRow(item);
    }
}

// First name and company together identify each row: "AnnAcme", "bo", "Smithers Ltd", "Cy". A row
// with neither leaves an empty place between the commas.
QString shownFirstAndCompany(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        names.append(index.data(FirstName).toString() + index.data(Company).toString());
    }
    return names.join(u',');
}

} // namespace

// The search of the people and client lists over first name, last name and company.
class TestClientFilteringArrayController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void newObjectStaysOnce();
};

void TestClientFilteringArrayController::search_data()
{
    // Set one after the other on the same filter; only the rows after the last one are compared.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("shown");

    QTest::newRow("nothing") << QStringList() << u"AnnAcme,bo,Smithers Ltd,Cy"_s;
    QTest::newRow("upper case finds a lower-case last name and a company") << QStringList{u"SMITH"_s} << u"bo,Smithers Ltd"_s;
    QTest::newRow("company") << QStringList{u"acme"_s} << u"AnnAcme"_s;
    QTest::newRow("other values are not searched") << QStringList{u"example"_s} << QString();
    // After "lee" only Ann is left, so Cy is found only if the second search starts from all rows.
    QTest::newRow("a second text searches everything again") << QStringList{u"lee"_s, u"cy"_s} << u"Cy"_s;
    QTest::newRow("cleared") << QStringList{u"zz"_s, QString()} << u"AnnAcme,bo,Smithers Ltd,Cy"_s;
}

void TestClientFilteringArrayController::search()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, shown);
    QStandardItemModel people;
    ClientFilteringArrayController filter;
    // Attached before the model is filled, so the rows added through the filter are checked too.
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setSourceModel(&people);
    fill(people);
    for (const QString &text : texts)
        filter.setSearchString(text);
    QCOMPARE(shownFirstAndCompany(filter), shown);
}

void TestClientFilteringArrayController::newObjectStaysOnce()
{
    QStandardItemModel people;
    ClientFilteringArrayController filter;
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setSourceModel(&people);
    fill(people);
    filter.setSearchString(u"smith"_s);
    auto *made = new QStandardItem;
    people.appendRow(made);
    // The item has a valid index only once it is in the model, so appendRow() has to come first.
    filter.setNewObject(made->index());
    // The comma at the end is the new row: it has no values, yet is shown during a search for
    // "smith".
    QCOMPARE(shownFirstAndCompany(filter), u"bo,Smithers Ltd,"_s);
    // The mark is already used up here, although the row is still visible.
    QVERIFY(!filter.hasNewObject());
    // The next search goes by its values like any other row.
    filter.setSearchString(u"smithe"_s);
    // "smithe" no longer matches bo's "smith", and the empty new row is gone as well.
    QCOMPARE(shownFirstAndCompany(filter), u"Smithers Ltd"_s);
    // Last names are not part of the compared text, so the row, now found by "Smithey", again
    // shows only as the comma at the end.
    made->setData(u"Smithey"_s, LastName);
    filter.setSearchString(u"smith"_s);
    QCOMPARE(shownFirstAndCompany(filter), u"bo,Smithers Ltd,"_s);
}

QTEST_MAIN(TestClientFilteringArrayController)
#include "tst_clientfilteringarraycontroller.moc"
