// The amount line of a million varied amounts (cents to hundreds of billions), against the anchor of only
// formatting the same amounts as money text. Prints both times and their ratio.
#include "common/scriptedprompter.h"
#include "common/usformat.h"
#include "printing/amountwords.h"

#include <algorithm>
#include <cstdio>
#include <QElapsedTimer>
#include <vector>

using namespace vellora;

namespace {

constexpr int kValues = 1000000;

std::vector<double> amounts()
{
    std::vector<double> values;
    values.reserve(kValues);
    quint64 state = 20260131;
    double scale = 1.0;
    for (int i = 0; i < kValues; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Twelve magnitudes in turn, so every group count and the zero groups all come up.
        scale = (i % 12 == 0) ? 1.0 : scale * 10.0;
        values.push_back(static_cast<double>((state >> 11) % static_cast<quint64>(scale * 100.0)) / 100.0);
    }
    return values;
}

template <typename F> double medianMs(F work)
{
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main()
{
    const std::vector<double> values = amounts();
    const QString dollars = QStringLiteral("Dollars ");
    const QString cents = QStringLiteral("Cents");
    ScriptedPrompter asker;
    qsizetype wordsLength = 0;
    qsizetype moneyLength = 0;
    const double words = medianMs([&] {
        wordsLength = 0;
        for (double v : values)
            wordsLength += udf_strNum2Words(asker, v, dollars, cents).size();
    });
    const double money = medianMs([&] {
        moneyLength = 0;
        for (double v : values)
            moneyLength += us::standard(v).size();
    });
    std::printf("udf_strNum2Words over %d amounts: %.1f ms (median of 5), %.0f ns each, %lld characters\n", kValues,
                words, words * 1e6 / kValues, static_cast<long long>(wordsLength));
    std::printf("anchor, us::standard over the same amounts: %.1f ms (median of 5), %lld characters\n", money,
                static_cast<long long>(moneyLength));
    std::printf("ratio: %.2fx\n", words / money);
    return 0;
}
