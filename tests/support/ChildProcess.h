// A helper program (tests/helpers) run as a child process, its stdin and
// stdout pipes talked to line by line.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qet_test {

// Path of the helper program built from tests/helpers/<name>.cpp.
std::string HelperProgram(const std::string& name);

class ChildProcess {
public:
    // argv[0] is the program's path.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    void Send(const std::string& line);
    // The next line, or nullopt when the child ended or stayed silent for a
    // minute.  The limit only keeps a hang from stalling the suite; no test
    // measures time with it.
    std::optional<std::string> ReadLine();
    // Lines until one starts with prefix (returned), or nullopt.  Lines passed
    // over go to skipped when given.
    std::optional<std::string> ReadUntil(const std::string& prefix, std::vector<std::string>* skipped = nullptr);

    void Kill();  // SIGKILL and reap
    int Wait();   // closes the child's stdin, reaps it; its wait status

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};

}  // namespace qet_test
