// Running quernel-cli as a script does, in a fresh folder per test holding a copy of the sample
// drawing.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/common/file_bytes.h"
#include "tests/common/test_folder.h"

namespace quernel::testing {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = freshTestFolder("quernel-cli-");
        sample_ = dir_ / "parts-list.dxf";
        fs::copy_file(fs::path(QUERNEL_SOURCE_DIR) / "examples" / "parts-list.dxf", sample_);
    }
    void TearDown() override { removeTestFolder(dir_); }

    Result run(const std::string& args) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        const std::string cmd = std::string("'") + QUERNEL_CLI + "' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
    // The python3 that has the module, or empty.
    std::string python(const std::string& module) {
        for (const char* p : {"/usr/bin/python3", "python3"}) {
            const std::string cmd = std::string(p) + " -c 'import " + module + "' 2>/dev/null";
            if (std::system(cmd.c_str()) == 0) return p;
        }
        return {};
    }
    // Runs a Python script on a file; its standard output.
    std::string runPython(const std::string& python, const std::string& script,
                          const fs::path& file) {
        spit(dir_ / "read.py", script);
        const fs::path out = dir_ / "python.out";
        const std::string cmd = python + " " + q(dir_ / "read.py") + " " + q(file) + " >" + q(out);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return slurp(out);
    }

    fs::path dir_, sample_;
};

}  // namespace quernel::testing
