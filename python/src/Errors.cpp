/*
 * Carries a failed HRESULT from the call that met it to a Python exception. TakeFailure gathers
 * code, message and cause as plain C++ data, and Raise has the Python factory build the exception
 * from it. LoadErrorClasses must run before any Raise, because it fetches that factory.
 */
#include "Errors.h"

#include "hostkit/ErrorDescription.h"
#include "hostkit/PathErrno.h"

namespace py = pybind11;

namespace qetpy {

namespace {

// Kept for the life of the process: it lives in qetm2v._errors, which
// outlives every call that could raise.
py::handle g_fromLibrary;

}  // namespace

Failure TakeFailure(HRESULT hr, const std::string& filename) {
    Failure f;
    f.hr = hr;
    f.filename = filename;
    f.message = QETHostKit::TakeErrorDescription();
    if (hr == kFileAccessError && !filename.empty()) {
        f.osErrno = QETHostKit::PathErrno(filename);
        // Asked only when errno has no answer, so at most one of osErrno and reason is set.
        if (f.osErrno == 0) f.reason = QETHostKit::PathKindProblem(filename);
    }
    return f;
}

void Raise(const Failure& failure) {
    const py::object filename = failure.filename.empty() ? py::object(py::none()) : py::str(failure.filename);
    const py::object reason = failure.reason.empty() ? py::object(py::none()) : py::str(failure.reason);
    py::object instance = g_fromLibrary(static_cast<unsigned long>(static_cast<unsigned>(failure.hr)), failure.message,
                                        filename, failure.osErrno, reason);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
    throw py::error_already_set();
}

void ThrowIfFailed(HRESULT hr, const std::string& filename) {
    if (FAILED(hr)) throw CallFailed{TakeFailure(hr, filename)};
}

void LoadErrorClasses() {
    py::module_ errors = py::module_::import("qetm2v._errors");
    // release() keeps the reference with no destructor that would drop it after the interpreter
    // has ended.
    g_fromLibrary = py::object(errors.attr("from_library")).release();
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const CallFailed& failed) {
            try {
                Raise(failed.failure);
            } catch (py::error_already_set& raised) {
                // Raise throws, but a translator reports by leaving the Python error set, so it is
                // put back here.
                raised.restore();
            }
        }
    });
}

}  // namespace qetpy
