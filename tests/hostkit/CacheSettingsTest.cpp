// Where the environment puts the index cache and how large it lets it grow.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hostkit/CacheSettings.h"

namespace {

// Each test starts with the listed variables unset and sets what it needs, so the results do not
// depend on the environment of whoever runs them. TearDown puts the old values back.
class CacheSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // nullopt keeps "not set" apart from "set to an empty string".
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

    // A further variable that a test sets must be added here, or it would leak into later tests.
    static constexpr const char* kNames[] = {"QETM2V_NO_CACHE", "QETM2V_CACHE_DIR", "XDG_CACHE_HOME", "HOME",
                                             "QETM2V_CACHE_MAX_MB"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(CacheSettingsTest, DirectoryByPrecedence) {
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(QETHostKit::CacheSettingsFromEnvironment().directory, "/home/u/.cache/qetm2v");
    ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    // A relative XDG_CACHE_HOME is passed over, and the directory under HOME stays in force.
    EXPECT_EQ(QETHostKit::CacheSettingsFromEnvironment().directory, "/home/u/.cache/qetm2v");
    ::setenv("XDG_CACHE_HOME", "/var/cache/u", 1);
    EXPECT_EQ(QETHostKit::CacheSettingsFromEnvironment().directory, "/var/cache/u/qetm2v");
    ::setenv("QETM2V_CACHE_DIR", "/tmp/mine", 1);
    const QETHostKit::CacheSettings chosen = QETHostKit::CacheSettingsFromEnvironment();
    // The tool's own variable beats the other two and is taken as it stands, whereas "/qetm2v" is
    // appended to XDG_CACHE_HOME.
    EXPECT_EQ(chosen.directory, "/tmp/mine");
    EXPECT_TRUE(chosen.wanted);
    EXPECT_EQ(chosen.problem, "");
    EXPECT_EQ(chosen.maxBytes, std::uint64_t(256) << 20);
}

TEST_F(CacheSettingsTest, NoDirectoryIsAProblem) {
    const QETHostKit::CacheSettings none = QETHostKit::CacheSettingsFromEnvironment();
    EXPECT_EQ(none.directory, "");
    EXPECT_NE(none.problem, "");
}

TEST_F(CacheSettingsTest, OptOut) {
    ::setenv("QETM2V_CACHE_DIR", "/tmp/mine", 1);
    ::setenv("QETM2V_NO_CACHE", "1", 1);
    EXPECT_FALSE(QETHostKit::CacheSettingsFromEnvironment().wanted);
    ::setenv("QETM2V_NO_CACHE", "0", 1);
    // The value counts, not mere presence: "0" leaves the cache on.
    EXPECT_TRUE(QETHostKit::CacheSettingsFromEnvironment().wanted);
}

// The directory is set first because its absence is a problem in itself and would hide whether the
// bound was the cause.
TEST_F(CacheSettingsTest, Bound) {
    ::setenv("QETM2V_CACHE_DIR", "/tmp/mine", 1);
    ::setenv("QETM2V_CACHE_MAX_MB", "3", 1);
    EXPECT_EQ(QETHostKit::CacheSettingsFromEnvironment().maxBytes, std::uint64_t(3) << 20);
    // A negative number, trailing text, no digits at all, and a number above the 64-bit maximum of
    // about 1.8e19: each must be reported as a problem.
    for (const char* bad : {"-1", "3x", "lots", "99999999999999999999"}) {
        ::setenv("QETM2V_CACHE_MAX_MB", bad, 1);
        EXPECT_NE(QETHostKit::CacheSettingsFromEnvironment().problem, "") << bad;
    }
}

}  // namespace
