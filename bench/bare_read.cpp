// SPDX-License-Identifier: MIT
// The floor the tool is measured against: reads each file named on the command line to its end
// with read() into a 1 MiB buffer, and does nothing with the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  static char buffer[1 << 20];
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
  }
  return 0;
}
