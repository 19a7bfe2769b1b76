// What checking a file costs on the large data set: the page checks the engine
// offers (after the first, the file's pages come from the system's cache, as at
// a start soon after the last) and the comparison of its schema with ours.
#include "BigData.h"
#include "Sandbox.h"
#include "store/DbConnection.h"
#include "store/Schema.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace {

struct BigFile
{
    Sandbox env{false};
    DbConnection db;

    BigFile()
    {
        QFile::remove(env.dbPath());
        MakeBigDatabase(env.dbPath(), QDateTime::currentDateTime());
        db.open(env.dbPath());
        db.verify();
    }
};

void BM_PageCheck(benchmark::State& state, const char* pragma)
{
    BigFile big;
    state.counters["MB"] = static_cast<double>(QFile(big.env.dbPath()).size()) / (1 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(big.db.scalar(QString::fromLatin1(pragma)));
    }
}
BENCHMARK_CAPTURE(BM_PageCheck, quick_check, "PRAGMA quick_check")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageCheck, integrity_check, "PRAGMA integrity_check")->Unit(benchmark::kMillisecond);

void BM_SchemaRefusal(benchmark::State& state)
{
    BigFile big;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Schema::Refusal(big.db.handle()));
    }
}
BENCHMARK(BM_SchemaRefusal)->Unit(benchmark::kMicrosecond);

} // namespace
