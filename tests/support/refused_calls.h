#pragma once

// Makes system calls fail in the calling process and every program it starts, as an older kernel
// or a container's seccomp profile does: a seccomp filter, set for good (with no_new_privs).

#include <cstddef>
#include <cstdint>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <vector>

namespace ondara::test {

struct RefusedCall {
    long number; // SYS_...
    int error;   // the errno it fails with
    // Refused only when argument `argument` (its low 32 bits, little-endian) has one of `bits` set;
    // 0: always.
    unsigned argument = 0;
    std::uint32_t bits = 0;
};

// False when no filter can be set here.
inline bool RefuseCalls(const std::vector<RefusedCall>& calls) {
    std::vector<sock_filter> filter;
    for (const RefusedCall& call : calls) {
        const auto refusal = static_cast<std::uint32_t>(SECCOMP_RET_ERRNO | (call.error & SECCOMP_RET_DATA));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        // A jump's false branch skips the rest of this call's test.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call.number), 0,
                                  static_cast<std::uint8_t>(call.bits != 0 ? 3 : 1)));
        if (call.bits != 0) {
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                      static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                                                 call.argument * sizeof(std::uint64_t))));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.bits, 0, 1));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, refusal));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

} // namespace ondara::test
