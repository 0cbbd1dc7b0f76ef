// SPDX-License-Identifier: MIT
// Preloaded into the tool (LD_PRELOAD), makes every descriptor answer isatty() as a terminal,
// so that the tool echoes a word as it would to a person while its output goes to /dev/null:
// the time is then the tool's own work, free of the terminal layer's (bench/terminal_echo.sh).
extern "C" int isatty(int) { return 1; }
