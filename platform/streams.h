// The standard streams of the game and its tools, set up first thing in
// main: on Windows they carry the same bytes as on Linux (binary mode, no
// carriage return added before a line end), and a windowed game started from
// a console writes to that console. Elsewhere there is nothing to set up.
#pragma once

void prepareStandardStreams();
