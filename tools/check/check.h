// tovaly-check: finds what is wrong with a data directory before anyone plays
// it, by the game's own readers and rules. Each check reads the files the
// game names through the data directory (setDataDirectory) and adds what it
// finds; main prints them.
#pragma once

#include <string>
#include <vector>

struct Finding {
    std::string file;  // the file's path (or the data directory and the game's name)
    int line = 0;      // 1 and up in a text file; 0 where a line means nothing
    std::string problem;
    bool warning = false;  // shown, but the data still passes
};

class Findings {
public:
    void fault(const std::string& file, int line, const std::string& problem) {
        list_.push_back({file, line, problem, false});
    }
    void fault(const std::string& file, const std::string& problem) { fault(file, 0, problem); }
    void warn(const std::string& file, int line, const std::string& problem) {
        list_.push_back({file, line, problem, true});
    }
    const std::vector<Finding>& list() const { return list_; }
    int faults() const;
    int warnings() const;

private:
    std::vector<Finding> list_;
};

// The path a missing file would have: the data directory and the game's name.
std::string missingPath(const std::string& name);

// The regular file a game file name leads to, found as the game finds it;
// "" after a fault when nothing matches ("missing (USE)") or what stands
// there is no file (kind names the file to put in its place: "wave file").
// Entries passed over for names differing only in case are warned about.
std::string findDataFileChecked(Findings& findings, const std::string& name, const std::string& use,
                                const std::string& kind);
// A warning on path for each entry passed over for it by case.
void warnCaseTwins(Findings& findings, const std::string& path,
                   const std::vector<std::string>& twins);

// Every picture the game loads: found, 8-bit with 256 colours, of the size
// its use needs, and every source rectangle its sprites and tracks use inside
// it. Returns how many pictures the game names.
int checkPictures(Findings& findings);
// The eight effect sounds: found, in the fixed wave layout, a data size that
// fits, a format the device plays at a usual rate.
int checkSounds(Findings& findings);
// The three songs: found, taken by the game's loader, whole, with a step
// interval, lengths and loop that play as music.
int checkSongs(Findings& findings);
// data.txt: every label found where its message is, once; every message
// ends, fits the box line by line, uses known codes and printable bytes.
// Returns how many of the game's messages were found.
int checkScript(Findings& findings);
