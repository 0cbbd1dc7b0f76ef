// SPDX-License-Identifier: MIT
// validatequodlet: checks that the words in output_a .. output_z and output_default in the
// current directory sit in the right file, and prints the verdict. Takes no arguments; the exit
// status is 0 whatever the verdict, which is in the report's text. Every signal but SIGPIPE and
// SIGXFSZ keeps the action it was started with: hang-up and interrupt end the run as they end
// any command.
#include <unistd.h>  // STDOUT_FILENO, isatty

#include <csignal>

#include "report.h"
#include "run.h"

int main() {
  // A reader that goes away (a pipe into head) or a file-size limit on standard output must not
  // kill the run: the write fails instead, and the run ends quietly there.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Asked once, at the start: a person at a terminal sees a misplaced word's controls and
  // malformed UTF-8 spelled out; a pipe or a file gets the word as read.
  const auto word_echo = ::isatty(STDOUT_FILENO) ? validatequodlet::WordEcho::controls_visible
                                                 : validatequodlet::WordEcho::as_read;
  validatequodlet::Report report(validatequodlet::Output::to(STDOUT_FILENO), word_echo);
  validatequodlet::run_validation(report);
  return 0;
}
