// SPDX-License-Identifier: MIT
// The floor the tool is measured against: reads each file named on the command line to its end
// with read() and does nothing with the bytes. By default into one 1 MiB buffer; with options,
// reads of --read-size bytes into --slots page-aligned slots in turn, as the tool reads.
//   bare_read [--read-size BYTES] [--slots N] FILES...
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  std::size_t read_size = 1 << 20;
  std::size_t slots = 1;
  int first_file = 1;
  for (; first_file + 1 < argc; first_file += 2) {
    std::size_t* option = std::strcmp(argv[first_file], "--read-size") == 0 ? &read_size
                          : std::strcmp(argv[first_file], "--slots") == 0   ? &slots
                                                                            : nullptr;
    if (option == nullptr) break;
    *option = std::strtoull(argv[first_file + 1], nullptr, 10);
  }
  if (read_size == 0 || read_size % 4096 != 0 || slots == 0) {
    std::fprintf(stderr, "%s: the read size must be a multiple of 4096, the slots at least 1\n",
                 argv[0]);
    return 2;
  }
  // Anonymous memory is page-aligned and, like the tool's static slots, faulted in on first use.
  void* memory = ::mmap(nullptr, read_size * slots, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  unsigned char* const slot_memory = static_cast<unsigned char*>(memory);
  for (int i = first_file; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    std::size_t next_slot = 0;  // each file starts at the first slot, as in the tool
    for (;;) {
      const ssize_t got = ::read(fd, slot_memory + next_slot * read_size, read_size);
      next_slot = (next_slot + 1) % slots;
      if (got <= 0) break;
    }
    ::close(fd);
  }
  return 0;
}
