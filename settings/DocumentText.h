// A settings document as the import reads it: UTF-8.  Hosts hand documents
// over as UTF-16 strings; the reader keeps one UTF-8 copy (half the size of
// the host's for the ASCII a document is made of) and the import parses that
// copy as it is, without another one.
#pragma once

#include <string>
#include <string_view>

namespace NM2VSettings {

// The UTF-8 form of text; an unpaired surrogate becomes U+FFFD, so that a
// damaged path does not spoil the rest of the document.  Throws
// std::bad_alloc.
std::string DocumentUtf8(std::u16string_view text);

}  // namespace NM2VSettings
