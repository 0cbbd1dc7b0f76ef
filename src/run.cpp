// SPDX-License-Identifier: MIT
// The 27 turns: each file opened, its words checked through reads into rotating slots, closed.
#include "run.h"

#include <cstddef>
#include <optional>

#include "check_words.h"
#include "plan.h"
#include "system.h"

namespace validatequodlet {
namespace {

// Where reads land, as the CPU's read plan says (plan.cpp): slots of one read's size in turn,
// whose bytes are still in the L2 cache when they are scanned. In static storage, like the
// report's buffer, so that once the program runs no request for memory of its own can be
// refused, whatever limit it runs under; pages a plan leaves unused are never touched.
// Page-aligned: on some CPUs (AMD Zen here) the copy out of the page cache runs 4-5x slower
// into a buffer 16 bytes into a page, which is where a large heap block starts.
alignas(4096) unsigned char read_buffer[kReadBufferSize];

// The file's words checked, the file closed before the report says anything more of it; no
// outcome when it could not be opened.
std::optional<ScanOutcome> scan_file(const char* file_name, Rule rule, const Plan& plan,
                                     Report& report) {
  const os::InputFile file(file_name);
  if (!file.is_open()) return std::nullopt;
  auto read_some = [&file](std::span<unsigned char> into) { return file.read(into); };
  const std::span<unsigned char> slots =
      std::span(read_buffer).first(plan.reads.slots * plan.reads.read_size);
  return check_words(read_some, *plan.kernel, slots, plan.reads.read_size, file_name, rule, report);
}

// One turn: open the file, check its words, close it. True when the run goes on.
bool check_file(const char* file_name, Rule rule, const Plan& plan, Report& report) {
  const std::optional<ScanOutcome> outcome = scan_file(file_name, rule, plan, report);
  if (!outcome) {
    report.open_failure(file_name);
    return false;
  }
  if (*outcome == ScanOutcome::unreadable) report.read_failure(file_name);
  return *outcome == ScanOutcome::clean;
}

}  // namespace

void run_validation(Report& report) { run_validation(report, this_cpus_plan()); }

void run_validation(Report& report, const Plan& plan) {
  report.banner();
  if (report.output_gone()) return;  // nobody would receive the verdict: read nothing
  char lettered_name[] = "output_?";
  char& name_letter = lettered_name[sizeof lettered_name - 2];  // the "?", before the NUL
  for (unsigned char letter = 'a'; letter <= 'z'; ++letter) {
    name_letter = static_cast<char>(letter);
    if (!check_file(lettered_name, letter_rule(letter), plan, report)) return;
  }
  if (!check_file("output_default", no_letter_rule(), plan, report)) return;
  report.pass();
}

}  // namespace validatequodlet
