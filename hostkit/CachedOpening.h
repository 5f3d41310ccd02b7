// One opening of a media file by a host, with the index cache: the file's
// settings document taken from the cache when it holds one for this very file
// (MediaFileKey.h), and the one the opening's index makes put there when it
// did not.  The stream facts travel inside the document.  Without a cache
// (none wanted, none usable, a file without a key) the opening scans.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QETm2vFile3.h"
#include "hostkit/IndexCache.h"

namespace QETHostKit {

class CachedOpening {
public:
    CachedOpening(std::optional<IndexCache> cache, const std::string& path);

    // Before OpenFile: hands the reader the document cached for an opening in
    // this pulldown mode of this container stream (0: the first), if any.
    void Offer(Im2vFile3* reader, std::string_view mode, long stream);
    // After a successful OpenFile in that mode and stream: an offered
    // document that was used is marked as used, one that the reader refused
    // is dropped, and the document of an index the reader built or attached
    // to is stored.
    void Settle(Im2vFile3* reader, std::string_view mode, long stream);
    // Whether the open reader's index came from the cache.
    bool Restored() const { return restored_; }
    // Whether the reader refused the cached document it was offered.
    bool Refused() const { return offered_ && !restored_; }

private:
    std::string DocumentKey(std::string_view mode, long stream) const;

    std::optional<IndexCache> cache_;
    std::optional<std::string> fileKey_;
    bool offered_ = false;
    bool restored_ = false;
};

}  // namespace QETHostKit
