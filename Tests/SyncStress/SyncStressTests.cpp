// Many seeds of the sync simulation, for a stress run by hand; not part of `make test` (nor built by it):
//     ninja -C build/test sync_stress
//     SYNC_STRESS_SEEDS=200 SYNC_STRESS_FIRST=1000 build/test/Tests/sync_stress
// SYNC_STRESS_PART_BYTES=1 pushes every save as an iteration of its own; SYNC_STRESS_INCOMING_OBJECTS=3
// lets one sync take in only about three objects of other devices; SYNC_STRESS_FAULTS=1 adds the faults
// (undone deletions, devices joining at once, stops right after a rename, the folder gone, writes
// failing, a full disk, damaged deliveries). Each seed's result is printed, for the record.
#include "Sync/Simulation/SyncSimulation.h"

#include "Model/AmbrelModel.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(SyncStress, ManySeeds_ConvergeAndLoseNoAcknowledgedEdit)
{
    ASSERT_TRUE(AmbrelModel::currentModel());
    const int seeds = qEnvironmentVariableIsSet("SYNC_STRESS_SEEDS") ? qEnvironmentVariableIntValue("SYNC_STRESS_SEEDS") : 50;
    const int first = qEnvironmentVariableIsSet("SYNC_STRESS_FIRST") ? qEnvironmentVariableIntValue("SYNC_STRESS_FIRST") : 100;
    int failed = 0;
    for (int seed = first; seed < first + seeds; ++seed) {
        SyncSimulationOptions options;
        options.seed = quint32(seed);
        options.devices = 3 + seed % 3;
        options.steps = 150 + (seed % 5) * 50;
        options.partBytes = qEnvironmentVariableIntValue("SYNC_STRESS_PART_BYTES");
        options.incomingObjects = qEnvironmentVariableIntValue("SYNC_STRESS_INCOMING_OBJECTS");
        options.faults = qEnvironmentVariableIntValue("SYNC_STRESS_FAULTS") != 0;
        const SyncSimulationResult result = runSyncSimulation(options);
        if (!result.failures.isEmpty())
            ++failed;
        std::printf("seed %d: %s, %d syncs (%d on a full disk), %d deliveries, %d decisions\n", seed,
                    result.failures.isEmpty() ? "converged" : "FAILED", result.syncs, result.fullDiskSyncs,
                    result.deliveries, result.decisions);
        std::fflush(stdout);
        EXPECT_TRUE(result.failures.isEmpty()) << "seed " << seed << ":\n" << result.failures.join("\n").left(400000).toStdString();
    }
    EXPECT_EQ(failed, 0);
}
