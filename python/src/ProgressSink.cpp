#include "ProgressSink.h"

namespace py = pybind11;

namespace qetpy {

HRESULT ProgressSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_Im2vFile3EventsSink) {
        *ppv = static_cast<Im2vFile3EventsSink*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ProgressSink::ProcessVideoFile(LONG, LONG percent, SHORT* cancel) {
    py::gil_scoped_acquire locked;
    if (pending_) {
        if (cancel) *cancel = -1;
        return S_OK;
    }
    try {
        // Ctrl-C in the main thread stops the opening like a cancel would.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (callback_ && !callback_.is_none()) {
            py::object answer = callback_(percent);
            if (answer.is(py::bool_(false)) && cancel) *cancel = -1;
        }
    } catch (py::error_already_set& e) {
        pending_.emplace(std::move(e));
        if (cancel) *cancel = -1;
    }
    return S_OK;
}

}  // namespace qetpy
