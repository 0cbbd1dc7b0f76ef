// SPDX-License-Identifier: MIT
// The report's texts, each piece written to the output where and with the flushes the report
// needs.
#include "report.h"

namespace validatequodlet {
namespace {

std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Out at once, in one write: a terminal shows it while the files are read, and a run whose
// output is already gone learns so before it opens any.
void Report::banner() {
  output_.put("\n\n\nTest:  validatequodlet\n\nValidating the testquodlet test. \n");
  output_.put("*********************************************************\n\nResults:\n\n");
  output_.flush();
}

void Report::open_failure(std::string_view file_name) {
  file_failure("Could not open file: ", file_name);
}

void Report::read_failure(std::string_view file_name) {
  file_failure("Could not read file: ", file_name);
}

void Report::file_failure(std::string_view what, std::string_view file_name) {
  output_.put(what);
  output_.put(file_name);
  output_.put("\n");
  output_.flush();
}

void Report::pass() {
  output_.put("Passed quodlet test\n");
  output_.flush();
  output_.put("\n*************     END OF RESULTS     *************\n\n");
}

void Report::begin_failure(std::string_view file_name) {
  output_.put("Test Failed\n");
  output_.flush();
  output_.put("In file: ");
  output_.put(file_name);
  output_.put(" string: ");
}

void Report::echo_word(std::span<const unsigned char> bytes) { output_.put(as_text(bytes)); }

void Report::end_failure(Rule rule, unsigned char first_byte) {
  if (is_letter_rule(rule)) {
    output_.put(" doesn't begin with a(n) ");
    output_.put(as_text({&rule.letter, 1}));
  } else {
    output_.put(" begins with a(n) ");
    output_.put(as_text({&first_byte, 1}));
  }
  output_.put(".\n");
  output_.flush();
}

}  // namespace validatequodlet
