// This process's resident memory as the kernel counts it (/proc/self/status), for benchmarks that record
// peak memory beside their times. Linux only.
#pragma once

// The resident high-water mark ("VmHWM") and the resident size now ("VmRSS"), in MiB; 0 when unreadable.
double peakMemoryMiB();
double residentMemoryMiB();
// The resident memory of the process's own (anonymous) pages ("RssAnon"), without mapped files, in MiB.
double anonymousMemoryMiB();

// Gives freed memory back to the system and resets the high-water mark, so that what follows measures
// its own peak.
void resetPeakMemory();
