#pragma once
// The frame both DAV fetch benchmarks (bench/caldav_fetch, bench/vcard_fetch) run in: their
// arguments, the clock over the listing and the multiget, and the report of a failure.
//
//   PROGRAM URL [USER PASSWORD [MAX-THREADS ITEMS-IN-THREAD]]
//
// Without MAX-THREADS and ITEMS-IN-THREAD the multiget runs as the synchronisation runs it: at
// most 10 workers of 50 resources each.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <sys/resource.h>

namespace qb::bench {

struct FetchArgs {
  std::string URL;
  std::optional<std::pair<std::string, std::string>> Credentials;  // user, password
  uint16_t MaxThreads = 10;
  uint16_t ItemsInThread = 50;
};

// The arguments; none (and the usage line on stderr) when they do not fit Usage. The user and
// password may be left out only where credentialsOptional.
inline std::optional<FetchArgs> ParseFetchArgs(int argc, char** argv, const char* Usage, bool CredentialsOptional) {
  if (!((CredentialsOptional && argc == 2) || argc == 4 || argc == 6)) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], Usage);
    return std::nullopt;
  }
  FetchArgs args{.URL = argv[1], .Credentials = std::nullopt};
  if (argc >= 4) args.Credentials.emplace(argv[2], argv[3]);
  if (argc == 6) {
    args.MaxThreads = static_cast<uint16_t>(std::atoi(argv[4]));
    args.ItemsInThread = static_cast<uint16_t>(std::atoi(argv[5]));
  }
  return args;
}

// The moments of one fetch, marked by the benchmark as it goes, and the processor time the
// client spent on it (all its threads, user and system), which does not count the server's.
class FetchClock {
 public:
  void Start() {
    start_ = Clock::now();
    startCPU_ = CPUSeconds();
  }
  void Listed() { listed_ = Clock::now(); }
  void Fetched() {
    fetched_ = Clock::now();
    cpu_ = CPUSeconds() - startCPU_;
  }
  // "listing X s multiget Y s total Z s cpu C s (M ms per resource)".
  std::string Times(int Resources) const {
    char text[192];
    std::snprintf(text, sizeof text, "listing %.3f s multiget %.3f s total %.3f s cpu %.3f s (%.3f ms per resource)",
                  Seconds(listed_ - start_), Seconds(fetched_ - listed_), Seconds(fetched_ - start_), cpu_,
                  Resources > 0 ? cpu_ * 1000 / Resources : 0.0);
    return text;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
  static double CPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  Clock::time_point start_, listed_, fetched_;
  double startCPU_ = 0, cpu_ = 0;
};

// Runs one fetch; its exit status, or 1 with the message on stderr when it raised.
inline int RunFetch(const std::function<int(FetchClock&)>& Fetch) {
  try {
    FetchClock clock;
    return Fetch(clock);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
}

}  // namespace qb::bench
