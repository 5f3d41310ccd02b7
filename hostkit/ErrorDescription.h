// The description of the error object a failed call of the reader left on the
// calling thread (error objects are per thread).
#pragma once

#include <string>

namespace QETHostKit {

// Takes the thread's error object, so the next failure starts clean, and
// returns its description; "" when there is none.
std::string TakeErrorDescription();

// "0xXXXXXXXX description" of a failure hr, the description taken as above.
std::string TakeFailureText(long hr);

}  // namespace QETHostKit
