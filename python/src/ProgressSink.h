// The reader's progress events during OpenFile, passed to a Python callable
// cb(percent); cb returning False cancels the opening, as does an exception
// in cb or Ctrl-C (the exception is raised once OpenFile has returned).  The
// sink lives on the opener's stack for the whole opening.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "QETm2vFile3.h"

namespace qetpy {

class ProgressSink final : public StackComObject<Im2vFile3EventsSink> {
public:
    // The GIL is held here and in the destructor.
    explicit ProgressSink(pybind11::object callback) : callback_(std::move(callback)) {}
    ~ProgressSink() = default;

    // Called by OpenFile on the opening thread, without the GIL.
    HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG id, LONG percent, SHORT* cancel) override;

    // The exception raised by the callback (or by a signal), if any; take it
    // with the GIL held.
    std::optional<pybind11::error_already_set>& Pending() { return pending_; }

private:
    pybind11::object callback_;
    std::optional<pybind11::error_already_set> pending_;
};

}  // namespace qetpy
