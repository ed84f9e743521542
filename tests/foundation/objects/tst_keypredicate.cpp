/*
 * Checks predicates that are parsed from a format text and evaluated against the properties of a
 * key-value object. Placeholders written as %@ are filled from an argument list, and fromFormat()
 * answers with an empty optional and an error message when the text cannot be parsed. Parsed
 * predicates can be combined, printed back as text and used to filter a list of pointers. The
 * expected results rest on the default member values of Row, so changing one of those can change
 * the outcome of many rows.
 */
#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyPredicate.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class Row : public KeyValueObject
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString activityType MEMBER activityType)
    Q_PROPERTY(int status MEMBER status)
    Q_PROPERTY(bool overdue MEMBER overdue)
    Q_PROPERTY(double earnings MEMBER earnings)
    Q_PROPERTY(uint taxable MEMBER taxable)
    Q_PROPERTY(QVariant amount MEMBER amount)

public:
    QString activityType = u"activityTypeInvoice"_s;
    int status = 0;
    bool overdue = true;
    double earnings = -20.5;
    uint taxable = 1;
    // Held as a Decimal inside a QVariant, so the predicate has to compare by the type of the
    // value and not by that of the property. 100.00 must satisfy >=100 and fail <99.99.
    QVariant amount = QVariant::fromValue(Decimal::fromString(u"100.00"));
};

} // namespace

class TestKeyPredicate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluatesFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("matches");

        const QVariantList invoice{u"activityTypeInvoice"_s};
        QTest::newRow("text argument") << u"activityType==%@"_s << invoice << true;
        // Only the case of the letters differs, and that is enough to make the texts unequal.
        QTest::newRow("text is exact") << u"activityType==%@"_s << QVariantList{u"activitytypeinvoice"_s} << false;
        QTest::newRow("and") << u"activityType==%@ && status==0"_s << invoice << true;
        QTest::newRow("and fails") << u"activityType==%@ && status==1"_s << invoice << false;
        QTest::newRow("or") << u"status==1 || overdue==YES"_s << QVariantList() << true;
        // Read as (status==1 && overdue==YES) || taxable==1. The first part is false as status is
        // 0, and the second is true. Were || to bind tighter, status==1 would make the whole
        // false.
        QTest::newRow("and binds tighter") << u"status==1 && overdue==YES || taxable==1"_s << QVariantList() << true;
        // The words work like the symbols, and a single = compares like ==. Here status == 1 is
        // false, but earnings of -20.5 and taxable of 1 satisfy the AND part.
        QTest::newRow("words") << u"status == 1 OR earnings < 0 AND taxable = 1"_s << QVariantList() << true;
        QTest::newRow("double against integer") << u"earnings > -21"_s << QVariantList() << true;
        QTest::newRow("unsigned") << u"taxable!=1"_s << QVariantList() << false;
        QTest::newRow("decimal") << u"amount>=100"_s << QVariantList() << true;
        QTest::newRow("decimal below") << u"amount<99.99"_s << QVariantList() << false;
        QTest::newRow("number argument") << u"status!=%@"_s << QVariantList{3} << true;
        QTest::newRow("quoted") << u"activityType == \"activityTypeInvoice\""_s << QVariantList() << true;
        QTest::newRow("boolean as number") << u"overdue==1"_s << QVariantList() << true;
        // A missing key has no value, and no value is not the same as 0. So == is false here and
        // != in the next row is true.
        QTest::newRow("unknown key equals nothing") << u"missing==0"_s << QVariantList() << false;
        QTest::newRow("unknown key differs") << u"missing!=0"_s << QVariantList() << true;
        // Ordering a text against a number gives false instead of converting the text.
        QTest::newRow("text never orders with number") << u"activityType>0"_s << QVariantList() << false;
    }

    void evaluatesFormats()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, matches);
        QString error;
        const std::optional<KeyPredicate> predicate = KeyPredicate::fromFormat(format, arguments, &error);
        // Ends the test with the parser's message if there is no predicate, so the access through
        // -> below is not reached with an empty optional.
        QVERIFY2(predicate, qPrintable(error));
        QCOMPARE(predicate->evaluate(Row()), matches);
    }

    void rejectsMalformedFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("no operator") << u"status"_s;
        QTest::newRow("no value") << u"status=="_s;
        // The placeholder has no argument to take, since the test passes an empty list.
        QTest::newRow("missing argument") << u"status==%@"_s;
        QTest::newRow("open text") << u"activityType==\"abc"_s;
        QTest::newRow("dangling and") << u"status==1 &&"_s;
        // The comparison in front is complete, but the whole text has to be used up, so the stray
        // bracket makes it fail.
        QTest::newRow("trailing text") << u"status==1 )"_s;
        QTest::newRow("empty") << QString();
    }

    void rejectsMalformedFormats()
    {
        QFETCH(QString, format);
        QString error;
        QVERIFY(!KeyPredicate::fromFormat(format, {}, &error));
        QVERIFY(!error.isEmpty());
    }

    void combinesAndFiltersAndPrints()
    {
        const KeyPredicate invoices = KeyPredicate::withFormat(u"activityType==%@"_s, {u"activityTypeInvoice"_s});
        const KeyPredicate open = KeyPredicate::withFormat(u"status==0"_s);
        const KeyPredicate both = KeyPredicate::conjunction({invoices, open});
        // Printing gives one uniform spelling, whatever the source looked like: blanks around
        // operators, words for && and ||, and arguments written as quoted text. A conjunction
        // inside a disjunction gets brackets.
        QCOMPARE(both.predicateFormat(), u"activityType == \"activityTypeInvoice\" AND status == 0"_s);
        QCOMPARE(KeyPredicate::disjunction({both, KeyPredicate::withFormat(u"overdue==YES"_s)}).predicateFormat(),
                 u"(activityType == \"activityTypeInvoice\" AND status == 0) OR overdue == YES"_s);

        Row first, second, third;
        second.status = 1;
        // The null pointer must be skipped and not evaluated. The second row fails status==0, and
        // the remaining pointers keep their order.
        QList<Row *> rows{&first, &second, nullptr, &third};
        QCOMPARE(both.filtered(rows), (QList<Row *>{&first, &third}));
    }
};

QTEST_GUILESS_MAIN(TestKeyPredicate)
#include "tst_keypredicate.moc"
