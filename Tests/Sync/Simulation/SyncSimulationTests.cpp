#include "Sync/Simulation/SyncSimulation.h"

#include "Model/AmbrelModel.h"

#include <gtest/gtest.h>

// A few fixed seeds keep this quick; the stress target (sync_stress) runs many.
TEST(SyncSimulation, FixedSeeds_ConvergeAndLoseNoAcknowledgedEdit)
{
    ASSERT_TRUE(AmbrelModel::currentModel());
    const SyncSimulationOptions runs[] = { { 1, 3, 80 }, { 2, 4, 70 }, { 3, 5, 60 } };
    for (const SyncSimulationOptions &options : runs) {
        const SyncSimulationResult result = runSyncSimulation(options);
        EXPECT_TRUE(result.failures.isEmpty()) << "seed " << options.seed << ":\n"
                                               << result.failures.join("\n").left(400000).toStdString();
        EXPECT_GT(result.syncs, 10) << options.seed;
        EXPECT_GT(result.deliveries, 10) << options.seed;
    }
}

// Every save its own iteration (parts of one record): pushes of many iterations, some failing or killed
// half-way, converge all the same; so do syncs that take in only a few objects of other devices each.
TEST(SyncSimulation, PushesInOneIterationPerSave_ConvergeAndLoseNoAcknowledgedEdit)
{
    ASSERT_TRUE(AmbrelModel::currentModel());
    const SyncSimulationOptions runs[] = { { 11, 3, 80, 1 }, { 12, 4, 70, 1 }, { 13, 3, 80, 1, 3 } };
    for (const SyncSimulationOptions &options : runs) {
        const SyncSimulationResult result = runSyncSimulation(options);
        EXPECT_TRUE(result.failures.isEmpty()) << "seed " << options.seed << ":\n"
                                               << result.failures.join("\n").left(400000).toStdString();
        EXPECT_GT(result.syncs, 10) << options.seed;
    }
}

// With faults: deletions undone, two devices joining at the same moment (one short id taken twice),
// devices stopped right after a change file is in place, the package folder gone for a while, sync
// files that cannot be written, the disk full for a sync, files delivered damaged before their real
// content. The copies converge
// all the same and lose nothing the rules do not excuse.
TEST(SyncSimulation, UnderFaults_ConvergeAndLoseNoAcknowledgedEdit)
{
    ASSERT_TRUE(AmbrelModel::currentModel());
    const SyncSimulationOptions runs[] = { { 21, 3, 90, 0, 0, true }, { 22, 4, 80, 0, 0, true }, { 23, 5, 70, 1, 0, true } };
    for (const SyncSimulationOptions &options : runs) {
        const SyncSimulationResult result = runSyncSimulation(options);
        EXPECT_TRUE(result.failures.isEmpty()) << "seed " << options.seed << ":\n"
                                               << result.failures.join("\n").left(400000).toStdString();
        EXPECT_GT(result.syncs, 10) << options.seed;
    }
}
