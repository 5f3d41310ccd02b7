// Writing whole pictures (or coded frames) to a file or standard output on a
// thread of its own, so that the reader goes on decoding while the bytes of
// the pictures before go out.  Each picture goes out in as few writes as
// the system takes: a head (a YUV4MPEG2 FRAME line, say) and its planes,
// straight from the picture, a plane at once when its rows follow each other
// without padding, else row by row, so that the one writer copies nothing.
#pragma once

#include <sys/uio.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QETm2vFile3.h"
#include "tools/DecodedPicture.h"

namespace qetm2v {

// A keep for PictureOutput::Write: the object's reference, released once
// its bytes are out.
std::shared_ptr<const void> Holding(ComPtr<IUnknown> object);

class PictureOutput {
public:
    PictureOutput() = default;
    ~PictureOutput();
    PictureOutput(const PictureOutput&) = delete;
    PictureOutput& operator=(const PictureOutput&) = delete;

    // path "-" is standard output; anything else is created or truncated.
    // False, with the system's reason, when it cannot be opened.
    bool Open(const std::string& path, std::string* error);

    // Queues head, then each plane's rows (width bytes every stride bytes),
    // in order; keep holds the planes' bytes until they are written.  Waits
    // while a few pictures are still queued.  False once a write has failed.
    bool Write(std::string head, const PlaneView* planes, int count, std::shared_ptr<const void> keep);

    // Writes what is queued and ends the thread.  False when a write failed
    // (*error says why) or nothing was opened.
    bool Finish(std::string* error);

private:
    struct Job {
        std::string head;
        std::vector<PlaneView> planes;
        std::shared_ptr<const void> keep;
    };

    void Run();
    // The job's bytes written; false with errno set when it failed.
    bool WriteJob(const Job& job);
    bool WriteAll();  // iov_'s pieces

    int fd_ = -1;
    bool ownsFd_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool closing_ = false;
    bool failed_ = false;
    int failure_ = 0;         // errno of the failed write
    std::vector<iovec> iov_;  // the job being written
    std::thread thread_;
};

}  // namespace qetm2v
