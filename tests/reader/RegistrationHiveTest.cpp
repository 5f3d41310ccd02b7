// The registration hive: its text format, its location rules, subtree
// deletion, placeholders, and concurrent writers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QETm2vFile3/RegistryHiveFormat.h"
#include "platform/Registrar.h"
#include "platform/RegistryHive.h"
#include "tests/reader/DispatchTestSupport.h"

namespace {

TEST(RegistrationHive, FormatAndParseRoundTripWithEscapes) {
    qethive::KeyMap keys;
    // Indexing without assigning creates a key that has no values, and such a key must survive the
    // round trip too.
    keys["CLSID"];
    // An empty value name stands for the key's default value, which the text writes as @. The data
    // holds the characters that would break a quoted, line-based format if written raw.
    keys["CLSID\\{A}"][""] = "quote \" backslash \\ newline \n return \r end";
    keys["CLSID\\{A}"]["Name With Spaces"] = "caf\xC3\xA9";
    keys["Z"]["x"] = "";
    const std::string text = qethive::FormatHive(keys);
    qethive::KeyMap back;
    std::string error;
    ASSERT_TRUE(qethive::ParseHive(text, &back, &error)) << error;
    EXPECT_EQ(back, keys);
    // Formatting the parsed map must give the same bytes again, so equal keys have one text form.
    EXPECT_EQ(qethive::FormatHive(back), text);
    EXPECT_EQ(text.find('\r'), std::string::npos);  // one line per item, whatever the data
}

TEST(RegistrationHive, NamesCompareWithoutRegardToCase) {
    qethive::KeyMap keys;
    std::string error;
    // One input mixes CRLF and LF endings, an indented comment and a blank line, all of which the
    // parser must accept.
    ASSERT_TRUE(qethive::ParseHive("[Software\\Vendor]\r\n\"Value\"=\"1\"\n  ; comment\n\n", &keys, &error)) << error;
    ASSERT_NE(qethive::FindValue(keys, "SOFTWARE\\vendor", "VALUE"), nullptr);
    EXPECT_EQ(*qethive::FindValue(keys, "software\\VENDOR", "value"), "1");
    // The key exists but has no default value, so the answer is null and not some other value of
    // the key.
    EXPECT_EQ(qethive::FindValue(keys, "software\\vendor", ""), nullptr);
}

TEST(RegistrationHive, RejectsMalformedText) {
    // Each text breaks one rule. Mind the C++ escaping: the sixth entry reads [Key\\Empty] in the
    // hive, a path with an empty component, and the third holds the unknown escape \q.
    const char* bad[] = {
        "@=\"value before any key\"\n",
        "[Key]\n@=\"unterminated\n",
        "[Key]\n@=\"bad escape \\q\"\n",
        "[Key]\n@=unquoted\n",
        "[Key]\n\"\"=\"empty name\"\n",
        "[Key\\\\Empty]\n",
        "[\\Leading]\n",
        "[Key\n",
        "[Key]\n@=\"a\" trailing\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        qethive::KeyMap keys;
        std::string error;
        EXPECT_FALSE(qethive::ParseHive(text, &keys, &error));
        EXPECT_NE(error.find("line "), std::string::npos);
    }
}

TEST(RegistrationHive, LocationFollowsTheEnvironment) {
    dispatch_test::ScopedHive restore;  // puts QET_REGISTRY_HIVE back afterwards
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    // The values are copied before the first setenv, which may invalidate what getenv returned.
    // Afterwards the two pointers serve only to tell whether a variable was set.
    const std::string savedHome = home ? home : "", savedData = data ? data : "";

    // The steps go down the order of precedence: the explicit variable wins, then an absolute
    // XDG_DATA_HOME, then .local/share under HOME.
    setenv("QET_REGISTRY_HIVE", "/tmp/explicit.txt", 1);
    EXPECT_EQ(qethive::DefaultHivePath(), "/tmp/explicit.txt");
    unsetenv("QET_REGISTRY_HIVE");
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(qethive::DefaultHivePath(), "/srv/data/QETm2vFile3/registry.txt");
    // The XDG rules say that a relative path is to be ignored, so the result falls through to
    // HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(qethive::DefaultHivePath(), "/home/someone/.local/share/QETm2vFile3/registry.txt");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(qethive::DefaultHivePath(), "/home/someone/.local/share/QETm2vFile3/registry.txt");

    // A variable that was unset has to be unset again, not set to an empty string, because later
    // tests share this environment.
    home ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
    data ? setenv("XDG_DATA_HOME", savedData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

TEST(RegistrationHive, DeleteTreeTakesSubkeysButNotNamesSharingAPrefix) {
    QETPlatform::RegistryHive hive;
    const std::string path = qet_test::TempDir() + "/hive.txt";
    ASSERT_EQ(QETPlatform::RegistryHive::OpenForEdit(path, &hive), S_OK);
    hive.SetValue("CLSID\\{A}\\InprocServer32", "", "a");
    // This name begins with the deleted key's whole path, so a plain prefix comparison would take
    // it as well. A subkey only counts as one after a backslash.
    hive.SetValue("CLSID\\{A}B", "", "neighbour");
    // {a} and {A} are one key, so deleting the upper-case spelling must remove this deep entry
    // too.
    hive.SetValue("CLSID\\{a}\\x\\y", "", "deep");
    EXPECT_TRUE(hive.KeyExists("clsid"));  // parents are created
    hive.DeleteTree("CLSID\\{A}");
    EXPECT_FALSE(hive.KeyExists("CLSID\\{A}"));
    EXPECT_FALSE(hive.KeyExists("CLSID\\{A}\\x\\y"));
    EXPECT_TRUE(hive.KeyExists("CLSID\\{A}B"));
    EXPECT_EQ(hive.SubKeys("CLSID"), std::vector<std::string>{"{A}B"});
    EXPECT_FALSE(hive.CreateKey("bad\\\\path"));
}

TEST(RegistrationHive, PlaceholdersExpand) {
    const QETPlatform::Placeholders p = {{"MODULE", "/lib/x.so"}, {"APPID", "{1}"}};
    EXPECT_EQ(QETPlatform::ExpandPlaceholders("%MODULE%", p), "/lib/x.so");
    // Traced: %appid% matches APPID whatever its case and gives {1}, then %% gives a single
    // percent sign, so the result is a{1}b%c.
    EXPECT_EQ(QETPlatform::ExpandPlaceholders("a%appid%b%%c", p), "a{1}b%c");
    // An unknown name and an unclosed percent sign both fail the whole expansion; neither is
    // passed through as literal text.
    EXPECT_EQ(QETPlatform::ExpandPlaceholders("%UNKNOWN%", p), std::nullopt);
    EXPECT_EQ(QETPlatform::ExpandPlaceholders("%MODULE", p), std::nullopt);

    QETPlatform::RegistryHive hive;
    ASSERT_EQ(QETPlatform::RegistryHive::OpenForEdit(qet_test::TempDir() + "/h.txt", &hive), S_OK);
    // The script's only value cannot be expanded, and ApplyScript must report that as an error.
    const std::vector<QETPlatform::ScriptKey> script = {{"Root", QETPlatform::KeyMark::None, {{"", "%NOPE%"}}, {}}};
    EXPECT_EQ(QETPlatform::ApplyScript(hive, script, p), E_INVALIDARG);
}

TEST(RegistrationHive, ConcurrentWritersLoseNothing) {
    const std::string path = qet_test::TempDir() + "/shared.txt";
    constexpr int kWriters = 4, kEach = 25;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                // Every round is a full read, change and write of the shared file. Unless a writer
                // is kept out from another's open to its commit, it would write back an old copy
                // and drop the other's key.
                QETPlatform::RegistryHive hive;
                // Threads only count failures; the main thread checks the total after joining
                // them.
                if (FAILED(QETPlatform::RegistryHive::OpenForEdit(path, &hive))) ++failures;
                std::string key = "W";
                key += std::to_string(w);
                key += '\\';
                key += std::to_string(i);
                hive.SetValue(key, "", "v");
                if (FAILED(hive.Commit())) ++failures;
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    QETPlatform::RegistryHive result;
    ASSERT_EQ(QETPlatform::RegistryHive::OpenForRead(path, &result), S_OK);
    // Each writer leaves 25 subkeys plus the parent W key that SetValue creates for them, so 4 *
    // (25 + 1) = 104 keys.
    EXPECT_EQ(result.Keys().size(), static_cast<std::size_t>(kWriters * (kEach + 1)));
    // No temporary files are left behind.
    int files = 0;
    // The count relies on the temporary directory holding nothing but this test's files.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2);  // the hive and its lock file
}

TEST(RegistrationHive, AReadOnlyViewCannotCommit) {
    QETPlatform::RegistryHive hive;
    // A missing file opens for reading as an empty hive, not as an error.
    ASSERT_EQ(QETPlatform::RegistryHive::OpenForRead(qet_test::TempDir() + "/none.txt", &hive), S_OK);
    EXPECT_TRUE(hive.Keys().empty());
    hive.SetValue("K", "", "v");
    EXPECT_EQ(hive.Commit(), E_UNEXPECTED);
}

}  // namespace
