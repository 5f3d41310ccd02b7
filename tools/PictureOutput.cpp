/*
 * Passes pictures from the calling thread to one writer thread through a short queue. Open starts
 * the thread, Write queues a job and waits while the queue is full, Run takes jobs out in order
 * and writes them, and Finish lets the queue drain before it joins and closes. While the thread
 * runs, mutex_ guards the queue and the closing and failure fields; iov_ is used by the writer
 * alone. The first failed write ends the thread and drops what is still queued.
 */
#include "tools/PictureOutput.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>

namespace qetm2v {

namespace {

// Pictures queued ahead of the writer: enough to ride over an uneven write.
constexpr std::size_t kQueueDepth = 3;

// Pieces one writev takes at most.
constexpr std::size_t kMaxPieces = IOV_MAX;

std::size_t PlaneBytes(const PlaneView& p) {
    return static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
}

// With one row at most, there is no next row for the stride to matter to.
bool Contiguous(const PlaneView& p) { return p.stride == p.width || p.height <= 1; }

}  // namespace

std::shared_ptr<const void> Holding(ComPtr<IUnknown> object) {
    if (!object) return {};
    // The shared_ptr<const void> hides the type; destroying the ComPtr inside it releases the
    // reference.
    return std::make_shared<const ComPtr<IUnknown>>(std::move(object));
}

// Waits for the queued pictures to go out, as a std::thread destroyed while joinable ends the
// program. A failure is lost here, so callers that need to know call Finish themselves.
PictureOutput::~PictureOutput() {
    std::string ignored;
    Finish(&ignored);
}

bool PictureOutput::Open(const std::string& path, std::string* error) {
    if (path == "-") {
        // What was printed through the stream goes first.
        std::cout.flush();
        // ownsFd_ stays false, so Finish leaves standard output open.
        fd_ = STDOUT_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            *error = std::strerror(errno);
            return false;
        }
        ownsFd_ = true;
    }
    // Started last, because the writer reads fd_ without taking the lock.
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool PictureOutput::Write(std::string head, const PlaneView* planes, int count, std::shared_ptr<const void> keep) {
    // Copies the plane descriptions, not their bytes; keep has to hold those until the job is
    // done.
    Job job{std::move(head), std::vector<PlaneView>(planes, planes + count), std::move(keep)};
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueueDepth || failed_; });
    // Without a running thread, before Open or after Finish, a job is refused, since nothing would
    // take it out again.
    if (failed_ || !thread_.joinable()) return false;
    queue_.push_back(std::move(job));
    // One condition variable serves both sides, the writer waiting for jobs and callers waiting
    // for room, so all waiters are woken and recheck.
    changed_.notify_all();
    return true;
}

bool PictureOutput::Finish(std::string* error) {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock, so that the writer cannot miss it between testing its condition
            // and going to sleep.
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    if (ownsFd_) {
        // The thread has ended, so no lock is needed. close can report a late write error, but an
        // earlier failure keeps its own errno.
        if (::close(fd_) != 0 && !failed_) {
            failed_ = true;
            failure_ = errno;
        }
        ownsFd_ = false;
    }
    const bool opened = fd_ >= 0;
    // A second Finish, such as the destructor's, finds nothing open and returns false.
    fd_ = -1;
    if (failed_) *error = std::strerror(failure_);
    return opened && !failed_;
}

void PictureOutput::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // Reached empty only when closing_ is set; jobs still queued at closing are written
            // first.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Written without the lock, so callers can go on queuing meanwhile.
        const bool ok = WriteJob(job);
        // Saved at once, as releasing the picture or taking the lock may change errno.
        const int why = errno;
        // The picture goes back to its decoder's pool from here.
        job.keep.reset();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ok && !failed_) {
            failed_ = true;
            failure_ = why;
        }
        changed_.notify_all();
        if (failed_) {
            // Releases the pictures the dropped jobs were holding.
            queue_.clear();
            return;
        }
    }
}

bool PictureOutput::WriteJob(const Job& job) {
    // Straight from the picture, copying nothing here: a plane at once when
    // its rows follow each other, else row by row.
    iov_.clear();
    if (!job.head.empty()) iov_.push_back({const_cast<char*>(job.head.data()), job.head.size()});
    for (const PlaneView& p : job.planes) {
        if (Contiguous(p)) {
            if (PlaneBytes(p) > 0) iov_.push_back({const_cast<BYTE*>(p.data), PlaneBytes(p)});
            continue;
        }
        for (LONG row = 0; row < p.height && p.width > 0; ++row)
            iov_.push_back({const_cast<BYTE*>(p.data + static_cast<std::ptrdiff_t>(row) * p.stride),
                            static_cast<std::size_t>(p.width)});
    }
    return WriteAll();
}

bool PictureOutput::WriteAll() {
    std::size_t first = 0;
    while (first < iov_.size()) {
        // writev refuses more than IOV_MAX pieces. With a limit of 1024, padded planes of 1080,
        // 540 and 540 rows take at least three calls.
        const auto count = static_cast<int>(std::min<std::size_t>(iov_.size() - first, kMaxPieces));
        const ssize_t n = ::writev(fd_, iov_.data() + first, count);
        if (n < 0) {
            // Interrupted before a byte went out, so the same pieces are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // A write may stop short, even inside a piece. With pieces of 10 and 100 bytes and n = 60,
        // the first is passed over and the second goes on from its byte 50 with 50 left.
        auto done = static_cast<std::size_t>(n);
        while (first < iov_.size() && done >= iov_[first].iov_len) done -= iov_[first++].iov_len;
        if (first < iov_.size()) {
            iov_[first].iov_base = static_cast<char*>(iov_[first].iov_base) + done;
            iov_[first].iov_len -= done;
        }
    }
    return true;
}

}  // namespace qetm2v
