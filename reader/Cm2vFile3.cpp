/*
 * Creates and destroys the reader object, answers its interface queries and closes its file. The
 * public IUnknown members forward to outer_, which is either the host's aggregating object or
 * inner_; inner_ keeps the real count and deletes the reader when it falls to zero. CreateInstance
 * therefore queries InnerQueryInterface directly and drops the starting reference through inner_.
 * CloseFile resets what belongs to one open file, and the destructor runs it before clearing the
 * rest.
 */
#include "reader/Cm2vFile3.h"

#include <new>

#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "reader/Module.h"

namespace QETReader {

// outer_ is kept without AddRef: the outer object holds this one through inner_, and a counted
// reference back would keep both alive for good.
Cm2vFile3::Cm2vFile3(IUnknown* outer)
    : scanPause_(NM2VIndexer::kDefaultScanPause),
      outer_(outer ? outer : &inner_),
      eventsPoint_(DIID__Im2vFile3Events, IID_Im2vFile3EventsSink, this),
      propertyNotifyPoint_(IID_IPropertyNotifySink, GUID_NULL, this) {
    inner_.self = this;
    QETReader::ModuleLock();
}

Cm2vFile3::~Cm2vFile3() {
    CloseFile();
    settingsDocument_.clear();
    eventsPoint_.Clear();
    propertyNotifyPoint_.Clear();
    // Last, so the library stays loaded while this object's code still runs.
    QETReader::ModuleUnlock();
}

HRESULT Cm2vFile3::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An outer object must ask for the non-delegating unknown first; another interface would count
    // its reference on the outer itself.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    Cm2vFile3* object = nullptr;
    try {
        object = new Cm2vFile3(outer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The object starts with one reference; the query adds the caller's, and
    // dropping the first destroys the object when the query failed.
    HRESULT hr = object->InnerQueryInterface(riid, ppv);
    object->inner_.Release();
    return hr;
}

// ---- IUnknown -------------------------------------------------------------

HRESULT Cm2vFile3::QueryInterface(REFIID riid, void** ppv) { return outer_->QueryInterface(riid, ppv); }

ULONG Cm2vFile3::AddRef() { return outer_->AddRef(); }

ULONG Cm2vFile3::Release() { return outer_->Release(); }

HRESULT Cm2vFile3::InnerQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    IUnknown* found = nullptr;
    if (riid == IID_IUnknown) {
        found = outer_ == &inner_ ? static_cast<IUnknown*>(static_cast<Im2vFile3*>(this)) : &inner_;
    } else if (riid == IID_Im2vFile3 || riid == IID_IQETVideoFileTemplate || riid == IID_IDispatch) {
        found = static_cast<Im2vFile3*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
        found = static_cast<IConnectionPointContainer*>(this);
    } else if (riid == IID_IProvideClassInfo2 || riid == IID_IProvideClassInfo) {
        found = static_cast<IProvideClassInfo2*>(this);
    } else if (riid == IID_IQETm2vIndexInspect) {
        found = static_cast<IQETm2vIndexInspect*>(this);
    } else if (riid == IID_IQETm2vPictureAccess) {
        found = static_cast<IQETm2vPictureAccess*>(this);
    } else if (riid == IID_IQETm2vContainerInspect) {
        found = static_cast<IQETm2vContainerInspect*>(this);
    } else if (riid == IID_IQETm2vDeliveryDamage) {
        found = static_cast<IQETm2vDeliveryDamage*>(this);
    } else if (riid == IID_IQETm2vStreamFacts) {
        found = static_cast<IQETm2vStreamFacts*>(this);
    } else if (riid == IID_IQETm2vPictureTimes) {
        found = static_cast<IQETm2vPictureTimes*>(this);
    }
    *ppv = found;
    if (!found) return E_NOINTERFACE;
    // AddRef goes through the pointer found: inner_ counts on this object, the other interfaces on
    // outer_, so a host's reference keeps the whole aggregate alive.
    found->AddRef();
    return S_OK;
}

HRESULT Cm2vFile3::InnerUnknown::QueryInterface(REFIID riid, void** ppv) {
    return self->InnerQueryInterface(riid, ppv);
}

ULONG Cm2vFile3::InnerUnknown::AddRef() { return ++self->refCount_; }

ULONG Cm2vFile3::InnerUnknown::Release() {
    ULONG left = --self->refCount_;
    // inner_ is a member of *self, so the delete ends this object too; after it only the local
    // left may be read.
    if (left == 0) delete self;
    return left;
}

// ---- state ----------------------------------------------------------------

HRESULT Cm2vFile3::get_Status(LONG* pVal) {
    ObjectLock lock(objectLock_);
    if (!pVal) return E_POINTER;
    *pVal = state_.opened;
    return S_OK;
}

// Succeeds with no file open as well. The settings document and the additional parameters stay,
// ready for the next opening.
HRESULT Cm2vFile3::CloseFile() {
    ObjectLock lock(objectLock_);
    container_ = NM2VIndexer::ContainerHead();
    state_.currentTime = 0.0;
    state_.timeBase = 0.0;
    state_.opened = 0;
    // The pump gives back format, file reader, parser, decoder and pending
    // sample in that order; the indexer goes last, stopping its scan thread.
    if (pump_) pump_->ReleaseAll();
    pump_.reset();
    // timesPump_ works over the same index, so it too goes before indexer_.
    timesPump_.reset();
    timesNext_ = -1;
    indexer_.reset();
    return S_OK;
}

}  // namespace QETReader
