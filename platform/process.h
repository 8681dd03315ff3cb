// What the process needs before anything else runs: standard input, output
// and error open (on /dev/null where they were closed, so that no file the
// game opens takes their numbers), and a closed pipe reported as a failed
// write (EPIPE) rather than a signal that ends the game without a word.
#pragma once

void prepareProcess();
