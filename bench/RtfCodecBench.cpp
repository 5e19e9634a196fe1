// Reading and writing rich text of 128 to 32,768 paragraphs, each with a bold and a plain run: the time
// per paragraph must stay flat as the text grows (a pasted document of many pages is read at once).
#include "Platform/Text/RtfCodec.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray document(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < paragraphs; ++i)
        rtf += "\\pard\\qc {\\b Paragraph " + QByteArray::number(i) + "} in plain text\\par\n";
    return rtf + "}";
}

void read(benchmark::State &state)
{
    const QByteArray rtf = document(int(state.range(0)));
    for (auto _ : state) {
        AttributedString text;
        benchmark::DoNotOptimize(RtfCodec::read(rtf, &text, nullptr));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void write(benchmark::State &state)
{
    AttributedString text;
    RtfCodec::read(document(int(state.range(0))), &text, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(RtfCodec::write(text));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(read)->RangeMultiplier(4)->Range(128, 32768)->Complexity();
BENCHMARK(write)->RangeMultiplier(4)->Range(128, 32768)->Complexity();
