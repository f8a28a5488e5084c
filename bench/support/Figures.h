// What the benchmark programs share: the scratch folder that tools/bench
// gives them, running a reference tool, and the paired comparisons whose
// pairs tools/bench turns into its table. A benchmark that cannot measure
// fails through SkipWithError, which makes tools/bench fail, and writes no
// pair.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// One side of a comparison: what it is (the reference's name goes into the
// table) and its work, timed as a whole; `work` returns false when it
// could not do what it was to do. `prepare`, when given, runs before each
// round's work outside the timing (a fresh copy of a volume to write to).
struct Contestant {
  std::string name;
  std::function<bool()> work;
  std::function<bool()> prepare = nullptr;
};

// What is compared with what: whole processes (a program against a
// tool), both sides in this process, or our code in this process against a
// tool's whole process (marked so in the table).
enum class Kind { Process, InProcess, OursInProcess };

inline const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Process: return "process";
    case Kind::InProcess: return "in-process";
    case Kind::OursInProcess: return "ours in-process";
  }
  return "?";
}

// Rounds of a comparison: BRINDEMAR_BENCH_ROUNDS, at least five.
inline int Rounds() {
  const char* text = std::getenv("BRINDEMAR_BENCH_ROUNDS");
  const int n = text ? std::atoi(text) : 0;
  return n > 5 ? n : 5;
}

// The figure `name` (the benchmark's own name, so that --benchmark_filter
// finds it): ours and each reference take turns, the order swapped every
// round, for Rounds() rounds on one CPU; each round gives one pair of times
// (ours, the reference's) per reference. The pairs go to the figures file
// ($BRINDEMAR_BENCH_FIGURES) once every round succeeded; the benchmark's
// time is our median. False, with the benchmark failed and the side named,
// when a side failed or the figures cannot be written.
inline bool ComparePaired(benchmark::State& state, const std::string& name, Kind kind, const Contestant& ours,
                          const std::vector<Contestant>& references) {
  PinToThisCpu();
  const int rounds = Rounds();
  std::vector<double> mine;
  std::vector<std::vector<double>> theirs(references.size());
  auto time = [](const Contestant& c, double& seconds) {
    if (c.prepare && !c.prepare()) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = c.work();
    seconds = Seconds(std::chrono::steady_clock::now() - t0);
    return ok;
  };
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      double s = 0;
      auto runOurs = [&] {
        if (!time(ours, s)) return false;
        mine.push_back(s);
        return true;
      };
      if (round % 2 == 0 && !runOurs()) {
        state.SkipWithError((ours.name + " failed").c_str());
        return false;
      }
      for (size_t k = 0; k < references.size(); ++k) {
        const size_t r = round % 2 == 0 ? k : references.size() - 1 - k;
        if (!time(references[r], s)) {
          state.SkipWithError((references[r].name + " failed").c_str());
          return false;
        }
        theirs[r].push_back(s);
      }
      if (round % 2 == 1 && !runOurs()) {
        state.SkipWithError((ours.name + " failed").c_str());
        return false;
      }
    }
    std::vector<double> sorted = mine;
    std::sort(sorted.begin(), sorted.end());
    state.SetIterationTime(sorted[sorted.size() / 2]);
  }
  const char* path = std::getenv("BRINDEMAR_BENCH_FIGURES");
  FILE* out = path && *path ? std::fopen(path, "a") : nullptr;
  if (!out) {
    state.SkipWithError("no figures file (run through tools/bench)");
    return false;
  }
  for (size_t r = 0; r < references.size(); ++r)
    for (size_t i = 0; i < mine.size(); ++i)
      std::fprintf(out, "%s\ts\t%s\t%s\t%.9g\t%.9g\n", name.c_str(), references[r].name.c_str(), KindName(kind),
                   mine[i], theirs[r][i]);
  const bool written = std::fclose(out) == 0;
  if (!written) state.SkipWithError("cannot write the figures file");
  return written;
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

}  // namespace bench_support
