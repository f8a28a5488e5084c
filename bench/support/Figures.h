// What the benchmark programs share: the scratch folder that tools/bench
// gives them, running a reference tool and timing it, and the counters that
// tools/bench turns into its table.
//
// A benchmark with a reference reports its own figure as the counter "ours"
// and each reference tool's figure for the same work, measured in the same
// run, as a counter "ref:<tool and arguments>"; its label is the figures'
// unit. A benchmark that cannot measure fails through SkipWithError, which
// makes tools/bench fail.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench_support {

// $BRINDEMAR_BINARY_DIR/scratch, made when missing; empty when the variable
// is not set (tools/bench sets it).
inline std::string ScratchDir() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  if (!dir || !*dir) return "";
  std::string path = std::string(dir) + "/scratch";
  ::mkdir(path.c_str(), 0755);
  return path;
}

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Keeps the process, and the tools it starts, on the CPU it runs on now, so
// that our figure and a reference tool's come from the same core.
inline void PinToThisCpu() {
  int cpu = ::sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

// One piece of work in a comparison; `work` returns false when it could not
// do what it was to do.
struct Contestant {
  std::string name;
  std::function<bool()> work;
  double best = 0;  // seconds, the best of the rounds
};

// Runs every contestant once a round, in turn, for `rounds` rounds, on one
// CPU, and keeps each one's best time, so that a machine that is busy for a
// while slows all of them alike. False when a contestant failed; `failed`
// names it.
inline bool RunRounds(std::vector<Contestant>& contestants, int rounds, std::string& failed) {
  PinToThisCpu();
  for (int round = 0; round < rounds; ++round) {
    for (Contestant& c : contestants) {
      auto t0 = std::chrono::steady_clock::now();
      bool ok = c.work();
      double s = Seconds(std::chrono::steady_clock::now() - t0);
      if (!ok) {
        failed = c.name;
        return false;
      }
      if (round == 0 || s < c.best) c.best = s;
    }
  }
  return true;
}

// The benchmark's iterations (these programs ask for one, with manual
// time): each runs the rounds, and its time is the best of the first
// contestant, ours. False when a contestant failed; `failed` names it.
inline bool TimeRounds(benchmark::State& state, std::vector<Contestant>& contestants, int rounds,
                       std::string& failed) {
  bool ok = true;
  for (auto _ : state) {
    ok = RunRounds(contestants, rounds, failed);
    state.SetIterationTime(contestants[0].best);
  }
  return ok;
}

// Runs `argv` with standard input from /dev/null and returns its exit
// status (-1 when it could not run); what it writes to standard output and
// standard error goes to `output` when given, else to /dev/null.
inline int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (output && ::pipe(pipeFds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    int out = output ? pipeFds[1] : null;
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (output) {
    ::close(pipeFds[1]);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) output->append(buf, size_t(n));
    ::close(pipeFds[0]);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void Report(benchmark::State& state, const char* unit, double ours) {
  state.SetLabel(unit);
  state.counters["ours"] = ours;
}

inline void ReportReference(benchmark::State& state, const std::string& tool, double figure) {
  state.counters["ref:" + tool] = figure;
}

}  // namespace bench_support
