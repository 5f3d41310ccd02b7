// One indexer of a file in its own process, for the tests of many openers and
// of killed builders.
//
//   indexer_race ROOT FILE PIECE_SIZE MODE
//
// Waits for a line "go DELAY_MS", sleeps that long, makes a CIndexer of FILE
// and polls it every 10 ms until it is complete (printing "waiting PID" once
// when it sees another process build; "looked" after its first poll), then
// prints "done SOURCE DIGEST".
// MODE "exit" then ends the process at once (as a short-lived tool would);
// "hold" keeps the indexer until stdin closes; "steps" is "hold" with every
// publication step announced ("step N") and held until a line "next" comes;
// "gate" is "exit" with only the first step announced and held so.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "indexer/CIndexer.h"
#include "platform/File.h"
#include "platform/UserScope.h"

namespace {

void Say(const std::string& line) { std::cout << line << std::endl; }

void HoldStep(int step) {
    Say("step " + std::to_string(step));
    std::string line;
    while (std::getline(std::cin, line) && line != "next") {
    }
}

void GateStep(int step) {
    if (step == 1) HoldStep(step);
}

std::uint64_t Digest(NM2VIndexer::CIndexer& indexer) {
    return indexer.WithIndex([](double duration, const auto& seek, const auto& pts, const auto& offsets) {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
        };
        mix(&duration, sizeof duration);
        for (std::uint32_t i = 0; i < seek.Length(); ++i) mix(&seek[i], 8);
        for (std::uint32_t i = 0; i < pts.Length(); ++i) mix(&pts[i], 8);
        for (std::uint32_t i = 0; i < offsets.Length(); ++i) mix(&offsets[i], 8);
        return h;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: indexer_race ROOT FILE PIECE_SIZE exit|hold|steps|gate\n");
        return 2;
    }
    QETPlatform::UserScope::SetRootForTesting(argv[1]);
    const std::string mode = argv[4];
    if (mode == "steps") QETStorage::SetPublishStepHookForTesting(HoldStep);
    if (mode == "gate") QETStorage::SetPublishStepHookForTesting(GateStep);

    std::string line;
    if (!std::getline(std::cin, line) || line.rfind("go", 0) != 0) return 3;
    const int delay = line.size() > 3 ? std::atoi(line.c_str() + 3) : 0;
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));

    NM2VIndexer::CIndexer indexer(QETPlatform::Utf8ToUtf16(argv[2]),
                                  static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    bool toldWaiting = false;
    bool looked = false;
    while (!indexer.PollComplete()) {
        if (!looked) Say("looked");
        looked = true;
        if (indexer.ScanFailure() != QETPlatform::ErrorCode::None) return 4;
        const NM2VIndexer::Sharing sharing = indexer.GetSharing();
        if (!toldWaiting && sharing.state == NM2VIndexer::ShareState::WaitingForBuilder) {
            Say("waiting " + std::to_string(sharing.builderPid));
            toldWaiting = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    char done[96];
    std::snprintf(done, sizeof done, "done %d %016llx", static_cast<int>(indexer.Source()),
                  static_cast<unsigned long long>(Digest(indexer)));
    Say(done);
    if (mode == "exit" || mode == "gate") return 0;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
