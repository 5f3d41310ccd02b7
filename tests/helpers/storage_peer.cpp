// A peer process for the shared-storage tests: opens storages of one media file
// inside a given scope root and runs the commands it reads from stdin, one
// reply line per command on stdout.
//
//   storage_peer ROOT PATH
//   status | table ID COUNT | set I V | get I | claim | peek | write S P
//   lock | unlock | progress P | abandon | close | sweep
//   mutex NAME | mlock | mtrylock | munlock | inc N | churn N ID COUNT EXPECTED | quit
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/File.h"
#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"
#include "platform/UserScope.h"
#include "storage/IndexStorages.h"

using namespace QETStorage;

namespace {

// std::endl flushes each reply, so a parent on the other end of a pipe can wait for the answer
// before it sends the next command.
void Reply(const std::string& line) { std::cout << line << std::endl; }

std::string RecordLine(const StatusRecord& r) {
    std::ostringstream out;
    out << "status " << r.status << " progress " << r.progress << " duration " << r.duration;
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: storage_peer ROOT PATH\n");
        return 2;
    }
    QETPlatform::UserScope::SetRootForTesting(argv[1]);
    const std::u16string path = QETPlatform::Utf8ToUtf16(argv[2]);

    // The storages and the mutex outlive single commands: what one line opens, later lines use,
    // until "close", a reopening or the end of the process.
    std::unique_ptr<CStatusStorage> status;
    std::unique_ptr<CShareMemArray<std::int64_t>> table;
    QETPlatform::NamedMutex mutex;
    // Counts the "lock" commands that succeeded and were not yet undone, so that "unlock", "close"
    // and the exit path release exactly what this process took.
    int statusLocks = 0;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "status") {
            // The new storage is constructed before the assignment destroys the previous one, so
            // during a second "status" both are open for a moment. The same holds for "table".
            status = std::make_unique<CStatusStorage>(path);
            Reply("state " + std::to_string(status->OpenState()));
        } else if (cmd == "table") {
            std::uint32_t id = 0;
            std::int64_t count = 0;
            in >> id >> count;
            table = std::make_unique<CShareMemArray<std::int64_t>>(path, count, id);
            Reply("state " + std::to_string(table->OpenState()));
        } else if (cmd == "set") {
            // Operands start at 0, so a missing one counts as 0: "set 5" writes 0 to element 5.
            std::int64_t i = 0, v = 0;
            in >> i >> v;
            // Without an open table the null test ends the expression early and the reply is
            // "fail". The status commands guard their pointer in the same way.
            Reply(table && table->SetAt(i, v) ? "ok" : "fail");
        } else if (cmd == "get") {
            std::int64_t i = 0, v = 0;
            in >> i;
            Reply(table && table->GetAt(i, &v) ? "value " + std::to_string(v) : "fail");
        } else if (cmd == "claim" || cmd == "peek") {
            // The flag goes in as the request and comes out as the result: true for "claim", false
            // for "peek". The reply prints its value after the call, so "claim 0" answers a claim
            // that was not granted.
            bool claim = cmd == "claim";
            StatusRecord record;
            CStatusStorage::ResetRecord(record);
            if (!status || !status->CheckAndClaim(&claim, &record))
                Reply("fail");
            else
                Reply("claim " + std::to_string(claim ? 1 : 0) + " " + RecordLine(record));
        } else if (cmd == "write") {
            StatusRecord record;
            // Only status and progress are read from the command; the duration written is whatever
            // ResetRecord set, not the one stored before.
            CStatusStorage::ResetRecord(record);
            in >> record.status >> record.progress;
            Reply(status && status->WriteRecordLocked(record) ? "ok" : "fail");
        } else if (cmd == "lock") {
            const bool ok = status && status->LockMutex();
            // A bool adds 1 or 0, so a failed lock leaves the count alone.
            statusLocks += ok;
            Reply(ok ? "locked" : "fail");
        } else if (cmd == "unlock") {
            // Calls UnlockMutex only for a lock counted here; a surplus "unlock" does nothing but
            // still gets the reply "unlocked".
            if (status && statusLocks > 0) {
                status->UnlockMutex();
                --statusLocks;
            }
            Reply("unlocked");
        } else if (cmd == "progress") {
            double p = 0;
            in >> p;
            Reply(status && status->SetProgress(p) ? "ok" : "fail");
        } else if (cmd == "abandon") {
            Reply(status && status->MarkAbandoned() ? "ok" : "fail");
        } else if (cmd == "close") {
            // Locks are given back while the storage still exists, since after the reset there is
            // no object left to unlock through. The count ends at 0, ready for the next "status".
            while (status && statusLocks > 0) {
                status->UnlockMutex();
                --statusLocks;
            }
            status.reset();
            table.reset();
            Reply("closed");
        } else if (cmd == "sweep") {
            QETPlatform::SharedMemory::SweepOrphans();
            Reply("swept");
        } else if (cmd == "mutex") {
            std::string name;
            in >> name;
            // Assigning a new object replaces the mutex held so far; the peer works with one named
            // mutex at a time.
            mutex = QETPlatform::NamedMutex(name);
            Reply(mutex.Valid() ? "valid" : "invalid");
        } else if (cmd == "mlock" || cmd == "mtrylock") {
            // Starts false so that the reply reads "clean" unless the lock call reports an
            // abandoned mutex. The flag matters only when the mutex was obtained; otherwise the
            // reply is "busy".
            bool abandoned = false;
            const bool owned = cmd == "mlock" ? mutex.Lock(&abandoned) : mutex.TryLock(&abandoned);
            Reply(owned ? std::string("owned ") + (abandoned ? "abandoned" : "clean") : "busy");
        } else if (cmd == "munlock") {
            mutex.Unlock();
            Reply("unlocked");
        } else if (cmd == "inc") {
            // Increments element 0 of the table n times, each under the mutex.
            int n = 0;
            in >> n;
            // Needs both "table" and "mutex" first; if either is absent the loop does not run and
            // the reply is "fail".
            bool ok = table && mutex.Valid();
            for (int k = 0; ok && k < n; ++k) {
                // Leaves without Unlock, because the mutex was not obtained in this round.
                if (!mutex.Lock()) {
                    ok = false;
                    break;
                }
                std::int64_t v = 0;
                // The read and the write must lie under one lock, or two peers could read the same
                // value and lose an increment. With it, two peers running "inc 1000" from 0 end at
                // 2000. A failure here still passes the Unlock below before the loop condition
                // stops the run.
                ok = table->GetAt(0, &v) && table->SetAt(0, v + 1);
                mutex.Unlock();
            }
            Reply(ok ? "ok" : "fail");
        } else if (cmd == "churn") {
            // Opens and closes the table n times; each opening must attach
            // and see element 0 equal to expected.
            int n = 0;
            std::uint32_t id = 0;
            std::int64_t count = 0, expected = 0;
            in >> n >> id >> count >> expected;
            int bad = 0;
            for (int k = 0; k < n; ++k) {
                // Local to the loop body, so each round opens the array and closes it again before
                // the next. The table opened by "table" is a separate object and stays as it is.
                CShareMemArray<std::int64_t> t(path, count, id);
                std::int64_t v = -1;
                // A round counts as bad once, whichever check fails first: the state is not 1, the
                // read fails or the value differs. "bad 0" therefore means that all n rounds
                // passed.
                if (t.OpenState() != 1 || !t.GetAt(0, &v) || v != expected) ++bad;
            }
            Reply("bad " + std::to_string(bad));
        } else if (cmd == "quit") {
            Reply("bye");
            break;
        } else {
            Reply("unknown");
        }
    }
    // Reached both by "quit" and when stdin closes, so a peer whose parent just closes the pipe
    // also releases its locks. A killed peer does not get here.
    while (status && statusLocks > 0) {
        status->UnlockMutex();
        --statusLocks;
    }
    return 0;
}
