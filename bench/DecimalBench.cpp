// Summing one million line totals (price × quantity, rounded to 0.01, added up) with Decimal and with
// double, so that one run shows what exact amounts cost. The goal: Decimal within 10× of double.
#include "Platform/Foundation/Decimal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kLines = 1'000'000;

// Four parallel vectors: index i is the same line in each, held once as Decimal and once as
// double.
struct Lines
{
    std::vector<Decimal> prices, quantities;
    std::vector<double> pricesAsDouble, quantitiesAsDouble;
};

const Lines &lines()
{
    // Built on the first call only, so generating the million lines stays outside every timed
    // loop; the fixed seed gives both benchmarks the same lines on every run.
    static const Lines data = [] {
        Lines result;
        std::mt19937_64 random(2026);
        std::uniform_int_distribution<qint64> cents(1, 10'000'000);   // 0.01 … 100,000.00
        std::uniform_int_distribution<qint64> thousandths(1, 500'000); // 0.001 … 500.000
        for (int i = 0; i < kLines; ++i) {
            const qint64 price = cents(random);
            const qint64 quantity = thousandths(random);
            // A significand with its exponent, matching the doubles below: a price of 12345 cents
            // becomes 123.45, a quantity of 2500 thousandths becomes 2.5.
            result.prices.emplace_back(static_cast<__int128>(price), -2);
            result.quantities.emplace_back(static_cast<__int128>(quantity), -3);
            result.pricesAsDouble.push_back(static_cast<double>(price) / 100);
            result.quantitiesAsDouble.push_back(static_cast<double>(quantity) / 1000);
        }
        return result;
    }();
    return data;
}

void DecimalLineTotals(benchmark::State &state)
{
    const Lines &data = lines();
    for (auto _ : state) {
        Decimal sum;
        for (int i = 0; i < kLines; ++i)
            sum += (data.prices[i] * data.quantities[i]).rounded(2);
        // Using the sum keeps the compiler from dropping the loop as dead code.
        benchmark::DoNotOptimize(sum);
    }
    // Items per second counts lines, so the two results compare directly against the 10× goal.
    state.SetItemsProcessed(state.iterations() * kLines);
}

void DoubleLineTotals(benchmark::State &state)
{
    const Lines &data = lines();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kLines; ++i)
            sum += std::round(data.pricesAsDouble[i] * data.quantitiesAsDouble[i] * 100) / 100;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK(DoubleLineTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(DecimalLineTotals)->Unit(benchmark::kMillisecond);
