/*
 * Builds the text that keeps the indexes of one file apart, from the pulldown mode and the
 * container stream.
 */
#include "indexer/IndexVariant.h"

#include <cstdio>

namespace NM2VIndexer {

std::u16string IndexVariant(QETSyntax::PulldownMode pulldown, const QETDemux::VideoSelection& selection) {
    std::u16string variant;
    if (pulldown != QETSyntax::PulldownMode::Coded) variant = QETSyntax::PulldownModeName(pulldown);
    if (selection.IsContainer()) {
        char text[32];
        const std::string_view tag = QETDemux::ContainerKindTag(selection.kind);
        // The tag is a view printed by its length, so it needs no closing null; a stream id of 256
        // prints as 0100.
        const int n = std::snprintf(text, sizeof text, "%.*s_%04x", static_cast<int>(tag.size()), tag.data(),
                                    static_cast<unsigned>(selection.streamId));
        if (!variant.empty()) variant += u'_';
        for (int i = 0; i < n; ++i) variant += static_cast<char16_t>(text[i]);
    }
    return variant;
}

}  // namespace NM2VIndexer
