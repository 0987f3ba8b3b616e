#pragma once
// What the script fault tests share: an interpreter that keeps its messages,
// and a fixture that runs in a folder of its own with the console captured
// (output kept, no input lines).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "quaverna/platform/console.h"
#include "quaverna/script/slang.h"

#include "../support/files.h"

class CapturingSlang : public quaverna::Slang {
public:
    void error_report(const char* message) override { messages += message; }
    std::string messages;
};

class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        quaverna::set_console_sink([this](std::string_view s) { output += s; });
        quaverna::set_console_input([](std::string& line) {
            line.clear();
            return false;
        });
    }
    void TearDown() override {
        quaverna::set_console_sink(nullptr);
        quaverna::set_console_input(nullptr);
        std::filesystem::current_path(home);
    }
    static void write(const std::filesystem::path& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Runs the file; returns the messages raised (empty for a normal end).
    std::string run(const std::string& name) {
        CapturingSlang slang;
        slang.run_file(name);
        return slang.messages;
    }
    qvtest::ScratchDir scratch{"qv-scripts-"};
    std::filesystem::path dir = scratch.path(), home;
    std::string output;
};
