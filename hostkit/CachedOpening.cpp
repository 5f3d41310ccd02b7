/*
 * Ties the cache to one opening of one file. The constructor works out the file's key, Offer gives
 * the reader a stored document, and Settle asks the reader what became of it and then touches,
 * drops or stores the entry. offered_ carries the state from one to the other, and both calls need
 * the same mode and stream, or they address different entries.
 */
#include "hostkit/CachedOpening.h"

#include "QETm2vFile3/Parameters.h"
#include "hostkit/BstrText.h"
#include "hostkit/ErrorDescription.h"
#include "hostkit/MediaFileKey.h"
#include "hostkit/ReaderParams.h"

namespace QETHostKit {

namespace {

std::string SettingsRefusal(Im2vFile3* reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    // Empty also stands for a missing interface, so Settle takes that as no refusal.
    if (FAILED(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void())) || !inspect) return {};
    ComBstr reason;
    if (FAILED(inspect->get_SettingsRefusal(reason.put()))) return {};
    return Utf8(reason.get());
}

LONG IndexSource(Im2vFile3* reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    LONG source = QET_INDEX_NONE;
    if (SUCCEEDED(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void())) && inspect)
        inspect->get_IndexSource(&source);
    return source;
}

}  // namespace

CachedOpening::CachedOpening(std::optional<IndexCache> cache, const std::string& path) : cache_(std::move(cache)) {
    if (cache_) fileKey_ = ReadMediaFileKey(path);
    // From here on a cache implies a file key, which DocumentKey dereferences without a check.
    if (!fileKey_) cache_.reset();
}

std::string CachedOpening::DocumentKey(std::string_view mode, long stream) const {
    // With the format number in the key, documents of another format are simply not found.
    return "settings-document " + std::to_string(qetparam::kSettingsFormat) + " pulldown " + std::string(mode) +
           " stream " + std::to_string(stream) + " " + *fileKey_;
}

void CachedOpening::Offer(Im2vFile3* reader, std::string_view mode, long stream) {
    if (!cache_) return;
    const std::optional<std::string> document = cache_->Load(DocumentKey(mode, stream));
    if (!document) return;
    // A reader that will not take it scans, as it would without a cache.
    if (FAILED(SetTextParam(reader, qetparam::kSettingsXml.Wide(), *document))) {
        // Clears the thread's error object, so that a later failure is not described by this one.
        TakeErrorDescription();
        return;
    }
    offered_ = true;
}

void CachedOpening::Settle(Im2vFile3* reader, std::string_view mode, long stream) {
    if (!cache_) return;
    const std::string key = DocumentKey(mode, stream);
    const LONG source = IndexSource(reader);
    if (offered_) {
        if (source == QET_INDEX_RESTORED && SettingsRefusal(reader).empty()) {
            restored_ = true;
            cache_->Touch(key);
            return;
        }
        // No return here: a reader that scanned or attached instead supplies the replacement
        // below.
        cache_->Drop(key);
    }
    if (source != QET_INDEX_SCANNED && source != QET_INDEX_ATTACHED) return;
    std::string document;
    if (FAILED(GetTextParam(reader, qetparam::kSettingsXml.Wide(), &document))) {
        TakeErrorDescription();
        return;
    }
    if (!document.empty()) cache_->Store(key, document);
}

}  // namespace QETHostKit
