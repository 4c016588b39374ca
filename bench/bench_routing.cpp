// ValidateRTN over a million nine-character routing numbers (about one in ten passes the check digit),
// against the same check digit arithmetic on plain ASCII bytes: the anchor shows what QString and the
// routine's guards cost on top of the sum itself. Prints both times per million and their ratio.
#include "register/routingnumber.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <string>
#include <vector>

using namespace vellora;

namespace {

constexpr int kValues = 1000000;

const QStringList& values()
{
    static const QStringList list = [] {
        QRandomGenerator random(20260131);
        QStringList l;
        l.reserve(kValues);
        for (int i = 0; i < kValues; ++i) {
            QString s(9, u'0');
            for (int k = 0; k < 9; ++k)
                s[k] = QChar(u'0' + random.bounded(10));
            l.append(s);
        }
        return l;
    }();
    return list;
}

const std::vector<QByteArray>& asciiValues()
{
    static const std::vector<QByteArray> bytes = [] {
        std::vector<QByteArray> v;
        v.reserve(kValues);
        for (const QString& s : values())
            v.push_back(s.toLatin1());
        return v;
    }();
    return bytes;
}

bool plainCheckDigit(const QByteArray& s)
{
    static constexpr int kWeights[9] = {3, 7, 1, 3, 7, 1, 3, 7, 1};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (s[i] - '0') * kWeights[i];
    return sum % 10 == 0;
}

void BM_ValidateRTN(benchmark::State& state)
{
    const QStringList& list = values();
    for (auto _ : state) {
        int valid = 0;
        for (const QString& s : list)
            valid += ValidateRTN(s) ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ValidateRTN)->Unit(benchmark::kMillisecond);

void BM_AnchorPlainCheckDigit(benchmark::State& state)
{
    const std::vector<QByteArray>& list = asciiValues();
    for (auto _ : state) {
        int valid = 0;
        for (const QByteArray& s : list)
            valid += plainCheckDigit(s) ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_AnchorPlainCheckDigit)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration (one million values) for the closing ratio: on a busy
// machine it moves less than the wall time.
class RecordingReporter final : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> millis;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            millis[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    values();
    asciiValues();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.millis["BM_ValidateRTN"];
    const double anchor = reporter.millis["BM_AnchorPlainCheckDigit"];
    if (ours > 0 && anchor > 0) {
        std::printf("ValidateRTN: %.2f ms CPU per million values\n", ours);
        std::printf("anchor, the check digit sum over ASCII bytes: %.2f ms CPU per million values\n", anchor);
        std::printf("ratio: %.2fx\n", ours / anchor);
    }
    benchmark::Shutdown();
    return 0;
}
