#include "Errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "hostkit/ErrorDescription.h"

namespace py = pybind11;

namespace qetpy {

namespace {

// Kept for the life of the process: the classes live in qetm2v._errors, which
// outlives every call that could raise.
py::handle g_error, g_fileError, g_cancelled;

// The reason the operating system gives for not opening the file, so that a
// missing file is also a FileNotFoundError.
int FileErrno(const std::string& filename) {
    if (filename.empty()) return 0;
    const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

}  // namespace

Failure TakeFailure(HRESULT hr, const std::string& filename) {
    Failure f;
    f.hr = hr;
    f.filename = filename;
    f.message = QETHostKit::TakeErrorDescription();
    if (hr == kFileAccessError) f.osErrno = FileErrno(filename);
    return f;
}

void Raise(const Failure& failure) {
    py::handle cls = g_error;
    if (failure.hr == kFileAccessError) cls = g_fileError;
    if (failure.hr == kOpenCancelled) cls = g_cancelled;
    const py::object filename = failure.filename.empty() ? py::object(py::none()) : py::str(failure.filename);
    py::object instance =
        cls(static_cast<unsigned long>(static_cast<unsigned>(failure.hr)), failure.message, filename, failure.osErrno);
    PyErr_SetObject(cls.ptr(), instance.ptr());
    throw py::error_already_set();
}

void LoadErrorClasses() {
    py::module_ errors = py::module_::import("qetm2v._errors");
    g_error = py::object(errors.attr("Error")).release();
    g_fileError = py::object(errors.attr("FileAccessError")).release();
    g_cancelled = py::object(errors.attr("Cancelled")).release();
}

}  // namespace qetpy
