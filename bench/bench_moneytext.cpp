#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/ZYRLocalizedNumberFormatter.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int InputCount = 1000000;

// One million typed amounts in the shapes users type.
const QStringList &currencyTexts()
{
    static const QStringList texts = [] {
        const QStringList shapes{u"$%1,%2.%3"_s, u"%1.%2,%3"_s, u"-%1%2.%3"_s, u"%1'%2.%3"_s, u"%1 %2,%3 €"_s, u"%1%2%3"_s};
        QStringList made;
        made.reserve(InputCount);
        for (int i = 0; i < InputCount; ++i) {
            // Input 1234 takes shape 1234 % 6 = 4 with 238, 234 and 34, giving "238 234,34 €". The
            // zero padding keeps groups at three digits and cents at two.
            made.append(shapes[i % shapes.size()].arg(i % 997 + 1).arg(i % 1000, 3, 10, QChar(u'0')).arg(i % 100, 2, 10, QChar(u'0')));
        }
        return made;
    }();
    return texts;
}

// One million field expressions.
const QStringList &expressions()
{
    static const QStringList texts = [] {
        const QStringList shapes{u"%1*%2+%3"_s, u"[%1+%2]*%3"_s, u"$%1+$%2-%3"_s, u"%1.%2/%3"_s, u"%1*-%2+%3"_s};
        QStringList made;
        made.reserve(InputCount);
        // Input 41 takes shape 41 % 5 = 1 and becomes "[42+5]*9".
        for (int i = 0; i < InputCount; ++i)
            made.append(shapes[i % shapes.size()].arg(i % 500 + 1).arg(i % 37 + 1).arg(i % 11 + 1));
        return made;
    }();
    return texts;
}

void run(benchmark::State &state, const QStringList &inputs, auto read)
{
    QLocale::setDefault(QLocale(u"en_US"_s));
    for (auto _ : state) {
        for (const QString &text : inputs)
            benchmark::DoNotOptimize(read(text));
    }
    // Lets the report show strings per second.
    state.SetItemsProcessed(state.iterations() * inputs.size());
}

void BM_CurrencyText_decimalNumberFromCurrencyString(benchmark::State &state)
{
    run(state, currencyTexts(), [](const QString &text) { return decimalNumberFromCurrencyString(text); });
}

void BM_CurrencyText_QLocaleToDouble(benchmark::State &state)
{
    const QLocale locale(u"en_US"_s);
    run(state, currencyTexts(), [&locale](const QString &text) { return locale.toDouble(text); });
}

void BM_Expression_ZYRLocalizedNumberFormatter(benchmark::State &state)
{
    // Set before the formatter is made, since run sets the default locale only afterwards.
    QLocale::setDefault(QLocale(u"en_US"_s));
    const ZYRLocalizedNumberFormatter formatter;
    run(state, expressions(), [&formatter](const QString &text) {
        QVariant value;
        return formatter.getObjectValue(&value, text);
    });
}

void BM_Expression_QLocaleToDouble(benchmark::State &state)
{
    const QLocale locale(u"en_US"_s);
    run(state, expressions(), [&locale](const QString &text) { return locale.toDouble(text); });
}

} // namespace

BENCHMARK(BM_CurrencyText_decimalNumberFromCurrencyString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrencyText_QLocaleToDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expression_ZYRLocalizedNumberFormatter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expression_QLocaleToDouble)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
