// SPDX-License-Identifier: MIT
// Times commands side by side on a noisy machine: one run of each in turn, round after round,
// so that a burst of load falls on all of them alike, then prints each one's median wall time,
// its ratio to the first command's, and the time it adds to the first: the median of the
// differences round by round. With --bytes, that time is also given per GiB of input. With
// --times, every round's wall times go to FILE too (a line of names, then a line of seconds a
// round), so that a script can pair any two commands round by round.
//   interleave [--bytes N] [--times FILE] ROUNDS NAME=COMMAND [NAME=COMMAND ...]
// A command is split at spaces (no quoting); its standard output goes to /dev/null.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<double> seconds;
};

double run_once(const Command& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = validatequodlet::testing::spawn(command.words, {}, {"/dev/null"}, {});
  if (child < 0) {
    std::fprintf(stderr, "cannot run %s\n", command.words.front().c_str());
    std::exit(1);
  }
  int status;
  waitpid(child, &status, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int first_argument = 1;
  double gib = 0;               // of input, when given
  const char* times = nullptr;  // the file for every round's times, when given
  for (; first_argument + 1 < argc; first_argument += 2) {
    const std::string option = argv[first_argument];
    if (option == "--bytes") {
      gib = std::atof(argv[first_argument + 1]) / (1 << 30);
    } else if (option == "--times") {
      times = argv[first_argument + 1];
    } else {
      break;
    }
  }
  if (argc < first_argument + 2) {
    std::fprintf(stderr,
                 "usage: %s [--bytes N] [--times FILE] ROUNDS NAME=COMMAND [NAME=COMMAND ...]\n",
                 argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[first_argument]);
  std::vector<Command> commands;
  for (int i = first_argument + 1; i < argc; ++i) {
    const std::string spec = argv[i];
    const std::size_t equals = spec.find('=');
    Command command{spec.substr(0, equals), {}, {}};
    std::istringstream words(spec.substr(equals + 1));
    for (std::string word; words >> word;) command.words.push_back(word);
    commands.push_back(std::move(command));
  }
  for (Command& command : commands) run_once(command);  // warm-up
  for (int round = 0; round < rounds; ++round) {
    for (Command& command : commands) command.seconds.push_back(run_once(command));
  }
  if (times != nullptr) {
    std::FILE* out = std::fopen(times, "w");
    if (out == nullptr) {
      std::perror(times);
      return 1;
    }
    // Names hold spaces ("bare read"): tab-separated.
    for (const Command& command : commands) {
      std::fprintf(out, "%s%c", command.name.c_str(), &command == &commands.back() ? '\n' : '\t');
    }
    for (int round = 0; round < rounds; ++round) {
      for (const Command& command : commands) {
        std::fprintf(out, "%.6f%c", command.seconds[round],
                     &command == &commands.back() ? '\n' : '\t');
      }
    }
    std::fclose(out);
  }
  const Command& base = commands.front();
  const double first = median(base.seconds);
  for (const Command& command : commands) {
    const double m = median(command.seconds);
    std::printf("  %-10s median %9.2f ms  %6.2fx %s", command.name.c_str(), m * 1000, m / first,
                base.name.c_str());
    if (&command != &base) {
      std::vector<double> added;
      for (int round = 0; round < rounds; ++round) {
        added.push_back(command.seconds[round] - base.seconds[round]);
      }
      const double added_ms = median(added) * 1000;
      std::printf("  adds %8.2f ms", added_ms);
      if (gib > 0) std::printf(" (%.1f ms per GiB)", added_ms / gib);
    }
    std::printf("\n");
  }
  return 0;
}
