/*
 * Reads fields of /proc/self/status, given in kB, as MiB; resetting trims the heap and writes 5 to
 * clear_refs.
 */
#include "ProcessMemory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace {

double statusMiB(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Only a line that starts with the key and a colon matches; stod skips the spaces and
        // stops at " kB".
        if (line.rfind(key + ':', 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return 0;
}

} // namespace

double peakMemoryMiB()
{
    return statusMiB("VmHWM");
}

double residentMemoryMiB()
{
    return statusMiB("VmRSS");
}

double anonymousMemoryMiB()
{
    return statusMiB("RssAnon");
}

void resetPeakMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
