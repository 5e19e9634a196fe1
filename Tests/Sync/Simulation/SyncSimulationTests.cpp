#include "Sync/Simulation/SyncSimulation.h"

#include "Model/AmbrelModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A few fixed seeds keep this quick; the stress target (sync_stress) runs many. Each seed is a test of its
// own (instantiated as Seeds), so that CTest runs them side by side.
class SyncSimulationTest : public ::testing::TestWithParam<SyncSimulationOptions>
{
protected:
    SyncSimulationResult runConverging()
    {
        EXPECT_TRUE(AmbrelModel::currentModel());
        const SyncSimulationOptions &options = GetParam();
        const SyncSimulationResult result = runSyncSimulation(options);
        EXPECT_TRUE(result.failures.isEmpty()) << "seed " << options.seed << ":\n"
                                               << result.failures.join("\n").left(400000).toStdString();
        EXPECT_GT(result.syncs, 10) << options.seed;
        return result;
    }
};

std::string seedName(const ::testing::TestParamInfo<SyncSimulationOptions> &info)
{
    return "seed" + std::to_string(info.param.seed);
}

class SyncSimulation : public SyncSimulationTest
{ };

TEST_P(SyncSimulation, ConvergeAndLoseNoAcknowledgedEdit)
{
    EXPECT_GT(runConverging().deliveries, 10) << GetParam().seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulation,
                         ::testing::Values(SyncSimulationOptions { 1, 3, 80 }, SyncSimulationOptions { 2, 4, 70 },
                                           SyncSimulationOptions { 3, 5, 60 }),
                         seedName);

// Every save its own iteration (parts of one record): pushes of many iterations, some failing or killed
// half-way, converge all the same; so do syncs that take in only a few objects of other devices each.
class SyncSimulationPushesInOneIterationPerSave : public SyncSimulationTest
{ };

TEST_P(SyncSimulationPushesInOneIterationPerSave, ConvergeAndLoseNoAcknowledgedEdit)
{
    runConverging();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulationPushesInOneIterationPerSave,
                         ::testing::Values(SyncSimulationOptions { 11, 3, 80, 1 }, SyncSimulationOptions { 12, 4, 70, 1 },
                                           SyncSimulationOptions { 13, 3, 80, 1, 3 }),
                         seedName);

// With faults: deletions undone, two devices joining at the same moment (one short id taken twice),
// devices stopped right after a change file is in place, the package folder gone for a while, sync
// files that cannot be written, the disk full for a sync, files delivered damaged before their real
// content. The copies converge all the same and lose nothing the rules do not excuse.
class SyncSimulationUnderFaults : public SyncSimulationTest
{ };

TEST_P(SyncSimulationUnderFaults, ConvergeAndLoseNoAcknowledgedEdit)
{
    runConverging();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulationUnderFaults,
                         ::testing::Values(SyncSimulationOptions { 21, 3, 90, 0, 0, true },
                                           SyncSimulationOptions { 22, 4, 80, 0, 0, true },
                                           SyncSimulationOptions { 23, 5, 70, 1, 0, true }),
                         seedName);

} // namespace
