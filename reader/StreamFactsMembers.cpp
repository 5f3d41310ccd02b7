// IQETm2vStreamFacts: the open file's stream facts, as its index holds them.
// Every member takes the object lock; without facts each value is -1.
#include <initializer_list>
#include <utility>

#include "indexer/CIndexer.h"
#include "reader/Cm2vFile3.h"

namespace QETReader {

namespace {

using QETIndex::StreamFacts;
using Out = std::pair<LONGLONG*, std::int64_t StreamFacts::*>;

// Each out-parameter gets its count of the open file's facts, or -1 when
// there are none: S_OK, S_FALSE, or E_POINTER for a null one.  *facts
// receives the facts.
HRESULT Answer(const std::unique_ptr<NM2VIndexer::CIndexer>& indexer, LONG opened, std::initializer_list<Out> outs,
               StreamFacts* facts) {
    for (const Out& out : outs)
        if (!out.first) return E_POINTER;
    const bool known = opened != 0 && indexer && indexer->Facts(facts);
    for (const Out& out : outs) *out.first = known ? (*facts).*out.second : -1;
    return known ? S_OK : S_FALSE;
}

}  // namespace

HRESULT Cm2vFile3::GetCodedPictures(LONGLONG* pFrames, LONGLONG* pFields) {
    ObjectLock lock(objectLock_);
    StreamFacts f;
    return Answer(indexer_, state_.opened, {{pFrames, &StreamFacts::codedFrames}, {pFields, &StreamFacts::codedFields}},
                  &f);
}

HRESULT Cm2vFile3::GetShownPictures(LONGLONG* pPictures, LONGLONG* pRepeatFirstField, LONGLONG* pTopFieldFirst,
                                    LONGLONG* pProgressiveFrame) {
    ObjectLock lock(objectLock_);
    StreamFacts f;
    return Answer(indexer_, state_.opened,
                  {{pPictures, &StreamFacts::pictures},
                   {pRepeatFirstField, &StreamFacts::repeatFirstField},
                   {pTopFieldFirst, &StreamFacts::topFieldFirst},
                   {pProgressiveFrame, &StreamFacts::progressiveFrame}},
                  &f);
}

HRESULT Cm2vFile3::GetCadence(LONGLONG* pInCadence, DOUBLE* pShare) {
    ObjectLock lock(objectLock_);
    if (!pShare) return E_POINTER;
    StreamFacts f;
    const HRESULT hr = Answer(indexer_, state_.opened, {{pInCadence, &StreamFacts::inCadence}}, &f);
    if (hr != E_POINTER) *pShare = hr == S_OK ? f.FilmShare() : -1.0;
    return hr;
}

}  // namespace QETReader
