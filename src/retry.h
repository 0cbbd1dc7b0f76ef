// SPDX-License-Identifier: MIT
// A system call that a signal interrupts before it has done anything fails with EINTR; the
// program simply makes it again, wherever it opens, reads, writes or waits.
#pragma once

#include <cerrno>

namespace validatequodlet {

// `call()` made until it does not fail with EINTR; its last result, errno as that call left it.
template <typename Call>
auto retry_if_interrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace validatequodlet
