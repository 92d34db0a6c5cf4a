#include "platform/elevation.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ondara::platform {

std::int32_t IsElevated(std::int32_t* flag) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return kElevationFailed;
    const bool elevated =
        geteuid() == 0 || (data[CAP_TO_INDEX(CAP_NET_RAW)].effective & CAP_TO_MASK(CAP_NET_RAW)) != 0;
    if (flag != nullptr)
        *flag = elevated ? 1 : 0;
    return elevated ? 0 : 1;
}

} // namespace ondara::platform
