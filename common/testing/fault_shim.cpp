// SPDX-License-Identifier: GPL-2.0-or-later
// Faults in single calls, for a program under test loaded with
// LD_PRELOAD=fault_shim.so. Each variable reads "ERROR,FIRST,EVERY": call
// FIRST fails with ERROR, and then every EVERY-th call after it (0: no
// more). A call that fails does nothing else, as if the kernel had refused
// it; the program's own calls are counted, not those of the loader.
//   FAULT_READ=EINTR,1,2   every read(2) is interrupted once
//   FAULT_WRITE=EAGAIN,1,2 every write(2) finds the output not ready once
//   FAULT_READ=EIO,2,0     the second read fails
//   FAULT_MALLOC=ENOMEM,1,0  the first malloc fails (not under ASan, whose
//                            allocator cannot be stood in front of)
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

struct fault {
    const char* variable;
    int error = -1; // -1 until the variable was read, 0 when it is not set
    long first = 0;
    long every = 0;
    long calls = 0;
};

fault read_fault{"FAULT_READ"};
fault write_fault{"FAULT_WRITE"};
fault malloc_fault{"FAULT_MALLOC"};

bool strikes(fault& f)
{
    if (f.error < 0) {
        f.error = 0;
        const char* setting = std::getenv(f.variable);
        const char* comma = setting != nullptr ? std::strchr(setting, ',') : nullptr;
        if (comma == nullptr)
            return false;
        constexpr struct {
            const char* name;
            int error;
        } names[] = {{"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EIO", EIO}, {"ENOMEM", ENOMEM}};
        for (const auto& n : names)
            if (std::string_view(setting, static_cast<std::size_t>(comma - setting)) == n.name)
                f.error = n.error;
        char* rest;
        f.first = std::strtol(comma + 1, &rest, 10);
        f.every = *rest == ',' ? std::strtol(rest + 1, nullptr, 10) : 0;
    }
    long call = ++f.calls;
    return f.error != 0 && call >= f.first &&
           (call == f.first || (f.every > 0 && (call - f.first) % f.every == 0));
}

// The C library's own calls, found when first needed.
ssize_t (*real_read)(int, void*, std::size_t);
ssize_t (*real_write)(int, const void*, std::size_t);

template <typename function> function next(function& real, const char* name)
{
    if (real == nullptr)
        real = reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
    return real;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count)
{
    if (!strikes(read_fault))
        return next(real_read, "read")(fd, buffer, count);
    errno = read_fault.error;
    return -1;
}

extern "C" ssize_t write(int fd, const void* bytes, std::size_t count)
{
    if (!strikes(write_fault))
        return next(real_write, "write")(fd, bytes, count);
    errno = write_fault.error;
    return -1;
}

#ifndef __SANITIZE_ADDRESS__
extern "C" void* __libc_malloc(std::size_t size);

// dlsym may itself allocate, so the C library's own entry is called.
extern "C" void* malloc(std::size_t size)
{
    if (!strikes(malloc_fault))
        return __libc_malloc(size);
    errno = malloc_fault.error;
    return nullptr;
}
#endif
