// Reading delimited text grows linearly with the file, whatever its shape: many short records, one
// quoted field that spans the whole file (doubled quotes and line ends inside), and text full of stray
// quotes. Each shape at 1, 4 and 16 MiB, fed in the pieces `readFile` reads; the fitted complexity
// should be O(N) with the same bytes per second at every size.
#include "Interchange/CSV/CSVParser.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray filled(qsizetype size, const QByteArray &unit)
{
    QByteArray bytes;
    bytes.reserve(size + unit.size());
    while (bytes.size() < size)
        bytes += unit;
    return bytes;
}

QByteArray shortRecords(qsizetype size)
{
    return filled(size, "4711,\"Company, Inc.\",Street 1,K\xC3\xB6ln,\"said \"\"x\"\"\"\n");
}

QByteArray oneQuotedField(qsizetype size)
{
    return "a,\"" + filled(size, "text, \"\"quoted\"\"\nnext line ") + "\",b\n";
}

QByteArray strayQuotes(qsizetype size)
{
    return filled(size, "5\" nail,12\" board,x\"y\"z\n");
}

void parse(benchmark::State &state, QByteArray (*make)(qsizetype))
{
    const QByteArray bytes = make(qsizetype(state.range(0)) << 20);
    for (auto _ : state) {
        CSVParser parser("UTF-8");
        for (qsizetype at = 0; at < bytes.size(); at += CSVParser::kReadChunkBytes)
            parser.feed(QByteArrayView(bytes).sliced(at, std::min(CSVParser::kReadChunkBytes, bytes.size() - at)));
        parser.finish();
        benchmark::DoNotOptimize(parser.rows().size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.SetComplexityN(bytes.size());
}

void BM_CSVShortRecords(benchmark::State &state) { parse(state, shortRecords); }
void BM_CSVOneQuotedField(benchmark::State &state) { parse(state, oneQuotedField); }
void BM_CSVStrayQuotes(benchmark::State &state) { parse(state, strayQuotes); }

} // namespace

BENCHMARK(BM_CSVShortRecords)->RangeMultiplier(4)->Range(1, 16)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CSVOneQuotedField)->RangeMultiplier(4)->Range(1, 16)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CSVStrayQuotes)->RangeMultiplier(4)->Range(1, 16)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
