// Tests of what a headless run writes: the smallest start-up data in one
// folder, the run's outputs in another.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fixture.h"

inline size_t lineCount(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

class GameOutputs : public ::testing::Test {
protected:
    void SetUp() override { writeStartUpData(data); }
    // The game's command line for 120 frames of the data, then more.
    std::vector<std::string> game(std::vector<std::string> more) const {
        std::vector<std::string> args = {TOVALY_EXE,  "--headless", "--data",
                                         data.path(), "--frames",   "120"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    TempDir data;
    TempDir out;
};
