#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>

namespace QETPlatform {

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    std::error_code ec;
    // The main program's link map has no name; the kernel knows its path.
    if (!map || !map->l_name || map->l_name[0] == '\0') {
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : self.string();
    }
    // Absolute, but not resolved through symbolic links: the name the library was loaded by.
    std::filesystem::path path = std::filesystem::absolute(map->l_name, ec);
    return ec ? std::string(map->l_name) : path.lexically_normal().string();
}

}  // namespace QETPlatform
