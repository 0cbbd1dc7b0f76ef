// SPDX-License-Identifier: MIT
// validatequodlet: checks that the words in output_a .. output_z and output_default in the
// current directory sit in the right file, and prints the verdict. Takes no arguments; the exit
// status is 0 whatever the verdict, which is in the report's text, and whatever becomes of the
// output.
#include "report.h"
#include "run.h"
#include "system.h"

int main() {
  validatequodlet::os::set_up_process();
  // Asked once, at the start: a person at a terminal sees a misplaced word's controls and
  // malformed UTF-8 spelled out; a pipe or a file gets the word as read.
  namespace os = validatequodlet::os;
  const auto word_echo = os::is_terminal(os::standard_output)
                             ? validatequodlet::WordEcho::controls_visible
                             : validatequodlet::WordEcho::as_read;
  validatequodlet::Report report(validatequodlet::Output::to(os::standard_output), word_echo);
  validatequodlet::run_validation(report);
  return 0;
}
