// The speed paths' counts over a whole fuzzing session, for fuzz/run to
// show which paths and fallbacks its inputs reached. Counts exist only in a
// build with NATJOIN_PATH_COUNTS defined; elsewhere every total is zero.
#pragma once

// Starts the count of one run: what was counted before is not kept.
void StartPathCount();
// Adds what was counted since StartPathCount to the session's totals.
void KeepPathCount();
// When the environment names a file in NATJOIN_FUZZ_PATH_COUNTS, has the
// totals written there at exit, a line "NAME TAKEN FALLBACK" per speed path.
void WritePathTotalsAtExit();
