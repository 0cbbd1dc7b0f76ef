// SPDX-License-Identifier: MIT
// A terminal parser for the screen tests: feeds a file's bytes to libvterm's screen of the size
// given, as a UTF-8 terminal, and prints each row of the screen drawn, as UTF-8 text without
// its trailing blanks, a line to a row.
//
//   vterm_screen COLUMNS ROWS FILE
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::FILE* in = argc == 4 ? std::fopen(argv[3], "rb") : nullptr;
  if (in == nullptr) {
    std::fputs("usage: vterm_screen COLUMNS ROWS FILE (a file it can read)\n", stderr);
    return 2;
  }
  const int columns = std::atoi(argv[1]), rows = std::atoi(argv[2]);
  VTerm* terminal = vterm_new(rows, columns);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
    vterm_input_write(terminal, block, got);
  vterm_screen_flush_damage(screen);
  // A row's text is at most four bytes for each character a cell holds.
  std::string row(static_cast<std::size_t>(columns) * VTERM_MAX_CHARS_PER_CELL * 4, '\0');
  for (int at = 0; at < rows; ++at) {
    const VTermRect rect = {at, at + 1, 0, columns};
    const std::size_t length = vterm_screen_get_text(screen, row.data(), row.size(), rect);
    std::string text = row.substr(0, length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  vterm_free(terminal);
  std::fclose(in);
  return 0;
}
