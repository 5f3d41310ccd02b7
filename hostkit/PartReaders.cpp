/*
 * Opens further readers that match one already open, and lists the numbered index entries of an
 * open reader. A recipe is filled from the first reader, its thread count may then be split among
 * the jobs, and each new reader is set up from it before its file is opened. The recipe also
 * carries the first reader's entry and picture counts, and a new reader whose counts differ is
 * turned away.
 */
#include "hostkit/PartReaders.h"

#include <algorithm>
#include <thread>

#include "hostkit/BstrText.h"
#include "hostkit/ReaderCreation.h"
#include "hostkit/ReaderParams.h"

namespace QETHostKit {

namespace {

// A count stays as the caller preset it when the reader lacks the interface. With -1 preset on
// both sides, two readers without numbers still compare equal in OpenFromRecipe.
void IndexCounts(Im2vFile3* reader, LONG* entries, LONGLONG* pictures) {
    ComPtr<IQETm2vIndexInspect> inspect;
    ComPtr<IQETm2vPictureAccess> access;
    if (SUCCEEDED(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void())) && inspect)
        inspect->get_EntryCount(entries);
    if (SUCCEEDED(reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void())) && access)
        access->get_PictureCount(pictures);
}

// The failure of a reader whose file is no longer the first reader's.
HRESULT FileChanged() {
    constexpr HRESULT kFileAccess = MakeHResult(0x80040303u);
    ComPtr<ICreateErrorInfo> create;
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(CreateErrorInfo(create.put())) && create) {
        create->SetDescription(const_cast<LPOLESTR>(u"The file changed since it was opened."));
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void())) && info) SetErrorInfo(0, info.get());
    }
    // The code goes back even when no error object could be made; the text is only an extra.
    return kFileAccess;
}

}  // namespace

HRESULT ReadRecipe(Im2vFile3* first, const std::string& path, std::string_view askedPulldown, ReaderRecipe* recipe) {
    *recipe = {};
    recipe->path = path;
    HRESULT hr = S_OK;
    if (askedPulldown.empty())
        hr = GetTextParam(first, qetparam::kPulldown.Wide(), &recipe->pulldown);
    else
        recipe->pulldown = askedPulldown;
    if (SUCCEEDED(hr)) hr = GetIntegerParam(first, qetparam::kVideoStream.Wide(), &recipe->videoStream);
    if (SUCCEEDED(hr)) hr = GetIntegerParam(first, qetparam::kDecoderThreads.Wide(), &recipe->decoderThreads);
    VARIANT_BOOL compressed = VARIANT_FALSE;
    if (SUCCEEDED(hr)) hr = first->get_CompressedVideo(&compressed);
    recipe->compressed = compressed != VARIANT_FALSE;
    if (FAILED(hr)) return hr;
    // Kept so that OpenFromRecipe can tell whether a later reader holds the same index.
    IndexCounts(first, &recipe->entryCount, &recipe->pictureCount);
    // A private index is the first reader's alone: the others restore it.
    ComPtr<IQETm2vIndexInspect> inspect;
    // Starts as shared, and a failed query is no error: settings then stays empty and
    // OpenFromRecipe restores no document.
    LONG sharing = QET_SHARE_SHARED, pid = 0, stalled = 0;
    if (SUCCEEDED(first->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void())) && inspect &&
        SUCCEEDED(inspect->get_Sharing(&sharing, &pid, &stalled)) && sharing == QET_SHARE_PRIVATE)
        hr = GetTextParam(first, qetparam::kSettingsXml.Wide(), &recipe->settings);
    return hr;
}

// A thread count set explicitly is kept; only 0 is replaced. hardware_concurrency may return 0
// when it cannot tell, hence the floor of one core. With 16 cores, 4 jobs get 4 threads each.
void ShareDecoderThreads(ReaderRecipe* recipe, std::size_t jobs) {
    if (recipe->decoderThreads == 0 && jobs > 1)
        recipe->decoderThreads = DecoderThreadsPerPart(jobs, std::max(1u, std::thread::hardware_concurrency()));
}

// Each step runs only while the ones before it succeeded, so the caller gets the first failure.
// The parameters all go in before OpenFile; empty settings, an empty pulldown and stream 0 are
// left unset.
HRESULT OpenFromRecipe(const ReaderRecipe& recipe, ComPtr<Im2vFile3>* reader) {
    HRESULT hr = CreateReader(reader);
    if (SUCCEEDED(hr) && !recipe.settings.empty())
        hr = SetTextParam(reader->get(), qetparam::kSettingsXml.Wide(), recipe.settings);
    if (SUCCEEDED(hr) && !recipe.pulldown.empty())
        hr = SetTextParam(reader->get(), qetparam::kPulldown.Wide(), recipe.pulldown);
    if (SUCCEEDED(hr) && recipe.videoStream > 0)
        hr = SetIntegerParam(reader->get(), qetparam::kVideoStream.Wide(), recipe.videoStream);
    if (SUCCEEDED(hr)) hr = SetIntegerParam(reader->get(), qetparam::kDecoderThreads.Wide(), recipe.decoderThreads);
    if (SUCCEEDED(hr)) hr = SetIntegerParam(reader->get(), qetparam::kScanPause.Wide(), 0);
    if (SUCCEEDED(hr)) hr = (*reader)->put_CompressedVideo(recipe.compressed ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr)) {
        const ComBstr name = MakeBstr(recipe.path);
        hr = name.get() ? (*reader)->OpenFile(name.get()) : E_OUTOFMEMORY;
    }
    // Preset to the same -1 as the recipe's fields, so that a count neither reader can give does
    // not pass for a changed file.
    if (SUCCEEDED(hr)) {
        LONG entries = -1;
        LONGLONG pictures = -1;
        IndexCounts(reader->get(), &entries, &pictures);
        if (entries != recipe.entryCount || pictures != recipe.pictureCount) hr = FileChanged();
    }
    // The caller never gets a reader that is only half set up or holds another index.
    if (FAILED(hr)) reader->reset();
    return hr;
}

HRESULT ReadPartEntries(Im2vFile3* reader, std::vector<PartEntry>* entries, std::int64_t* pictureCount) {
    entries->clear();
    *pictureCount = -1;
    ComPtr<IQETm2vIndexInspect> inspect;
    ComPtr<IQETm2vPictureAccess> access;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    if (SUCCEEDED(hr)) hr = reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
    // A query that succeeds but yields no pointer must still come out as a failure, hence
    // E_NOINTERFACE.
    if (FAILED(hr) || !inspect || !access) return FAILED(hr) ? hr : E_NOINTERFACE;
    LONG count = 0;
    LONGLONG pictures = -1;
    DOUBLE timeBase = 0;
    if (FAILED(hr = inspect->get_TimeBase(&timeBase)) || FAILED(hr = inspect->get_EntryCount(&count)) ||
        FAILED(hr = access->get_PictureCount(&pictures)))
        return hr;
    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK, as PictureParts::Start does.
    if (pictures < 0) return S_FALSE;
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0, number = -1;
        DOUBLE pts = 0;
        if (FAILED(hr = inspect->GetEntry(i, &offset, &pts)) || FAILED(hr = access->GetEntryPictureNumber(i, &number)))
            return hr;
        // Entries without a picture number cannot start a part and are dropped. Times count from
        // the time base: a pts of 5000 with a base of 4000 is stored as 1000.
        if (number >= 0) entries->push_back({number, offset, pts - timeBase});
    }
    // PlanPictureParts searches the entries by picture number with upper_bound, which needs them
    // ascending.
    std::sort(entries->begin(), entries->end(),
              [](const PartEntry& a, const PartEntry& b) { return a.picture < b.picture; });
    *pictureCount = pictures;
    return S_OK;
}

}  // namespace QETHostKit
