// The tool run against an index cache of the test's own (never the user's):
// a copy of a test stream, the cache directory beside it, and what the cache
// holds.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace qet_tool_test {

class IndexCacheFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qet_test::TempDir();
        cache_ = dir_ + "/cache";
        clip_ = dir_ + "/clip.m2v";
        std::filesystem::copy_file(qet_test::TestStream("mpeg2_pal_open"), clip_);
    }

    // env(1) arguments: the cache on, in cache_, with extra assignments.
    std::string CacheEnv(const std::string& extra = "") const {
        return "-u QETM2V_NO_CACHE QETM2V_CACHE_DIR=" + Quote(cache_) + " " + extra;
    }
    ToolRun Cached(const std::string& args, const std::string& extra = "") const {
        return RunTool(args, "", 120, CacheEnv(extra));
    }
    // info --json of the clip (or file), with the cache.
    nlohmann::json Info(const std::string& args = "", const std::string& file = "") const {
        const ToolRun r = Cached("info --json " + args + " " + Quote(file.empty() ? clip_ : file));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
    }
    // "scanned", "restored (cache)", ...
    static std::string Source(const nlohmann::json& info) {
        if (!info.contains("index_source")) return "no info";
        const std::string source = info.at("index_source");
        return info.contains("index_reason") ? source + " (" + info.at("index_reason").get<std::string>() + ")"
                                             : source;
    }

    // The cache's entry files (not its temporaries), by name.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(cache_, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(".tmp-", 0) != 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The entry holding a settings document (the one that is XML).
    std::string DocumentEntry() const {
        for (const std::string& name : Entries()) {
            const auto bytes = qet_test::ReadFileBytes(cache_ + "/" + name);
            if (std::string(bytes.begin(), bytes.end()).find("\n<") != std::string::npos) return cache_ + "/" + name;
        }
        ADD_FAILURE() << "no settings document in " << cache_;
        return "";
    }

    std::string dir_, cache_, clip_;
};

}  // namespace qet_tool_test
