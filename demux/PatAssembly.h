// The program association table of a transport stream, joined from its
// sections: the programs of one version once each of its sections was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "demux/PsiSections.h"

namespace QETDemux {

class CPatAssembly {
public:
    // One PAT section, its CRC checked.  True when it completes the table:
    // every section of its version read (a table of one section, repeated,
    // completes again with each repetition).
    bool Section(const std::uint8_t* s, std::size_t n);
    // The programs of the last complete table in section order, the network
    // PID left out; empty before one.
    const std::vector<PatProgram>& Programs() const noexcept { return programs_; }
    void Clear() noexcept;

private:
    std::vector<std::vector<PatProgram>> bySection_;
    std::vector<bool> seen_;
    std::uint8_t version_ = 0;
    std::vector<PatProgram> programs_;
};

}  // namespace QETDemux
