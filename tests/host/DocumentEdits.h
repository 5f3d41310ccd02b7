// Settings documents of the tool's own index command, edited into what an
// older build would have written.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace qet_tool_test {

// The path of a document qetm2v index wrote for stream, without the elements
// named (as a build before them wrote it), in a fresh directory.
inline std::string DocumentWithout(const std::string& stream, std::initializer_list<std::string> elements) {
    const std::string dir = qet_test::TempDir();
    EXPECT_EQ(RunTool("index -o " + Quote(dir + "/doc.xml") + " " + Quote(stream)).exitCode, 0);
    std::string document = qet_test::ReadFileText(dir + "/doc.xml");
    for (const std::string& element : elements) {
        const std::string close = "</" + element + ">";
        const std::size_t from = document.find("<" + element + ">");
        const std::size_t to = document.find(close);
        EXPECT_NE(from, std::string::npos) << element;
        if (from != std::string::npos && to != std::string::npos) document.erase(from, to + close.size() - from);
    }
    qet_test::WriteFileText(dir + "/older.xml", document);
    return dir + "/older.xml";
}

}  // namespace qet_tool_test
