// The library's small queries: version, Windows version class, processors, free memory.
#include <sched.h>
#include <sys/sysinfo.h>

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "runtime/core/lib_core.h"
#include "runtime/core/lib_init.h"
#include "runtime/core/log.h"

const char* Lib_GetVersion() { return kLibVersion; }

// Linux has no Windows version; we report the class of a current Windows (NT 6 or later), so
// every rule that branches on it (the main window's resize height) takes today's branch.
int Lib_GetWindowsVersion() { return 6; }

namespace {

int CoresPerPackage() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return 1;
    unsigned highest = a;
    char vendor[13] = {};
    std::memcpy(vendor + 0, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    if (std::strcmp(vendor, "GenuineIntel") == 0 && highest >= 4) {
        __cpuid_count(4, 0, a, b, c, d);
        return static_cast<int>(((a >> 26) & 63) + 1);
    }
    if (std::strcmp(vendor, "AuthenticAMD") == 0) {
        unsigned ext = __get_cpuid_max(0x80000000u, nullptr);
        if (ext >= 0x80000008u) {
            __cpuid(0x80000008u, a, b, c, d);
            return static_cast<int>((c & 255) + 1);
        }
    }
#endif
    return 1;
}

}  // namespace

void Lib_CountCpus() {
    ZV.cpu.logicalCount = 1;
    ZV.cpu.coresPerPackage = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int highest = -1;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set)) highest = i;
        if (highest >= 0) ZV.cpu.logicalCount = static_cast<std::int16_t>(highest + 1);
    }
    ZV.cpu.coresPerPackage = static_cast<std::int16_t>(CoresPerPackage());
    Log_Print("CPUコア数 %d", ZV.cpu.logicalCount);
    Log_Print("CPU物理数 %d", ZV.cpu.coresPerPackage);
}

std::uint32_t Lib_ClampMemory(std::uint64_t bytes) {
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

std::uint32_t Lib_GetAvailablePhysicalMemory() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return Lib_ClampMemory(static_cast<std::uint64_t>(info.freeram) * info.mem_unit);
}
