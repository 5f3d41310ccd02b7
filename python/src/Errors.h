// Failures of the library as Python exceptions: qetm2v.Error with the result
// code and the error object's message, of the class Python would use for the
// same failure (FileNotFoundError for a missing file, ValueError for a file
// that is no MPEG-1/2 video stream, ...); qetm2v._errors picks it.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "QETm2vFile3.h"

namespace qetpy {

constexpr HRESULT kFileAccessError = MakeHResult(0x80040303u);

// What a failed call left behind, taken on the thread that made the call
// (error objects are per thread), so it can be raised once the GIL is back.
struct Failure {
    HRESULT hr = S_OK;
    std::string message;
    std::string filename;  // the file concerned, when there is one
    int osErrno = 0;       // why the file could not be used, for OSError
    std::string reason;    // or a reason of ours, when errno has none
};

// Takes the calling thread's error object.  Call without the GIL if you like.
Failure TakeFailure(HRESULT hr, const std::string& filename = {});

// Raises the matching exception (needs the GIL).
[[noreturn]] void Raise(const Failure& failure);

// A failed call met with the GIL released (delivery that finds the file
// changed since it was opened): thrown there, raised as its exception once
// the GIL is back (the translator LoadErrorClasses registers).
struct CallFailed {
    Failure failure;
};
// Throws CallFailed when hr is a failure.
void ThrowIfFailed(HRESULT hr, const std::string& filename);

// Fetches the exception factory from qetm2v._errors and registers the
// translator of CallFailed; called once at import.
void LoadErrorClasses();

}  // namespace qetpy
