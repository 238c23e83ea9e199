#pragma once

#include "Cowork/Tools/WorkspaceTools.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace corvanta::cowork::testing {

namespace fs = std::filesystem;
using nlohmann::json;

// A real temporary workspace folder with helpers to fill it and to run tool calls in it.
class WorkspaceTest : public ::testing::Test {
protected:
    corvanta::testing::TempDir temp;
    fs::path ws = temp.path() / "ws";

    void SetUp() override { fs::create_directories(ws); }

    fs::path file(const std::string& relative, const std::string& contents = "x") const {
        return temp.write("ws/" + relative, contents);
    }
    fs::path folder(const std::string& relative) const {
        fs::create_directories(ws / relative);
        return ws / relative;
    }
    std::string read(const std::string& relative) const { return corvanta::testing::TempDir::read(ws / relative); }
    bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(ws / relative)); }
    // The permission bits of the item itself (a link's own), 0 where nothing is there.
    mode_t mode(const std::string& relative) const {
        struct stat info {};
        return ::lstat((ws / relative).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    ToolResult run(const std::string& action, const json& arguments = json::object()) const {
        return dispatchTool(action, arguments, ws, true);
    }
    std::string text(const std::string& action, const json& arguments = json::object()) const {
        return run(action, arguments).text;
    }
    std::vector<std::string> relativeTouched(const ToolResult& result) const {
        std::vector<std::string> names;
        for (const fs::path& path : result.touchedFiles) names.push_back(path.lexically_relative(ws).string());
        return names;
    }
};

}  // namespace corvanta::cowork::testing
