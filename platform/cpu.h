// The processor's vector instructions that the hot paths choose at run time
// (mixing, the keyed copy and the fills, voice synthesis).
// TOVALY_PLAIN_CODE=1 in the environment takes them all away, so that the
// plain code runs as on a processor without them; the test run uses it to
// cover that code too.
#pragma once

// Whether AVX2 (and SSE4.1) may be used: the processor has it and the plain
// code is not forced. Each is decided once, on its first call.
bool cpuHasAvx2();
bool cpuHasSse41();
