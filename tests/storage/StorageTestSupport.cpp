/*
 * Locates the objects in a test's scope directory and runs storage_peer as a partner that answers
 * commands.
 */
#include "StorageTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qet_storage_test {

std::string ScopedShmRoot::ScopeDir() const { return Root() + "/qetm2v-" + std::to_string(::geteuid()); }

// lstat makes a symlink count as present even when its target is missing.
bool ScopedShmRoot::ObjectExists(const std::string& fileName) const {
    struct stat st {};
    return ::lstat(ObjectPath(fileName).c_str(), &st) == 0;
}

Peer::Peer(const std::string& root, const std::string& mediaPath)
    : ChildProcess({qet_test::HelperProgram("storage_peer"), root, mediaPath}) {}

// Returns the oldest unread reply, so replies to earlier Sends must be read first.
std::string Peer::Ask(const std::string& command) {
    Send(command);
    return Reply().value_or("<no reply>");
}

}  // namespace qet_storage_test
