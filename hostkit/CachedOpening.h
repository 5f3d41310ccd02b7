// One opening of a media file by a host, with the index cache: the file's
// pulldown facts and settings document taken from the cache when it holds
// them for this very file (MediaFileKey.h), and what the opening learnt put
// there when it did not.  Without a cache (none wanted, none usable, a file
// without a key) every question is answered from the file itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QETm2vFile3.h"
#include "hostkit/IndexCache.h"
#include "hostkit/PulldownScan.h"

namespace QETHostKit {

class CachedOpening {
public:
    CachedOpening(std::optional<IndexCache> cache, const std::string& path);

    // The file's pulldown facts: the cached ones, else ScanPulldown's (then
    // cached); learnt once.  False when the file cannot be read.
    bool PulldownFacts(QETHostKit::PulldownFacts* facts);
    // DefaultPulldown (PulldownChoice.h) of those facts.
    std::string_view DefaultPulldown();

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
    std::string path_;
    std::optional<std::string> fileKey_;
    std::optional<QETHostKit::PulldownFacts> facts_;
    bool offered_ = false;
    bool restored_ = false;
};

}  // namespace QETHostKit
