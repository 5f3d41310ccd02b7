#include "hostkit/AvLogHook.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace QETHostKit {

namespace {

std::atomic<int> g_verbosity{AV_LOG_QUIET};
std::mutex g_printing;

// A context may push its lines down the scale (the decoder does, so that the
// default handler drops them); undo that to judge the line by what it says.
int OwnLevel(void* context, int level) {
    if (!context || level < AV_LOG_FATAL) return level;
    const AVClass* cls = *static_cast<const AVClass**>(context);
    if (!cls || cls->version < (50 << 16 | 15 << 8 | 2) || cls->log_level_offset_offset <= 0) return level;
    return level -
           *reinterpret_cast<const int*>(static_cast<const std::uint8_t*>(context) + cls->log_level_offset_offset);
}

extern "C" void OnAvLog(void* context, int level, const char* format, va_list args) {
    level = OwnLevel(context, level);
    if (level > g_verbosity.load(std::memory_order_relaxed)) return;
    // The prefix state carries over between the pieces of one line.
    static int prefix = 1;
    char line[1024];
    std::lock_guard<std::mutex> lock(g_printing);
    va_list copy;
    va_copy(copy, args);
    av_log_format_line(context, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::fputs(line, stderr);
}

}  // namespace

void RouteAvLog(int verbosity) {
    g_verbosity.store(verbosity, std::memory_order_relaxed);
    av_log_set_callback(OnAvLog);
}

}  // namespace QETHostKit
