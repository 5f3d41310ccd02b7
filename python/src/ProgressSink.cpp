#include "ProgressSink.h"

namespace py = pybind11;

namespace qetpy {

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
