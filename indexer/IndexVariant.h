// The variant that tells one index of a file from the others in the names of
// its shared objects: the pulldown mode it times pictures in ("film") and
// the container stream it serves ("ts_0100"), joined by "_"; empty for the
// plain index of an elementary stream in the coded mode.
#pragma once

#include <string>

#include "demux/ContainerKind.h"
#include "syntax/Pulldown.h"

namespace NM2VIndexer {

std::u16string IndexVariant(QETSyntax::PulldownMode pulldown, const QETDemux::VideoSelection& selection);

}  // namespace NM2VIndexer
