// The main function of the benchmarks of the application's widgets: a
// QApplication on the offscreen platform around Google Benchmark's run. A
// benchmark measured at both 10,000 and 100,000 also gets its growth
// exponent between the two, log10(time at 100,000 / time at 10,000), from
// the medians when repetitions are asked for.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

class GrowthReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The size is the first argument; the family is the name with the others.
      const std::string& args = run.run_name.args;
      const std::size_t cut = args.find('/');
      const std::string size = args.substr(0, cut);
      if (size != "10000" && size != "100000") continue;
      const std::string rest = cut == std::string::npos ? std::string() : args.substr(cut);
      Times& times = families_[run.run_name.function_name + "/N" + rest];
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      auto& slot = median ? times.median : times.single;
      slot[size] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    for (const auto& [name, times] : families_) {
      const auto& t = times.median.size() == 2 ? times.median : times.single;
      if (t.size() != 2 || t.at("10000") <= 0) continue;
      std::printf("%s: exponent from 10,000 to 100,000 devices %.2f\n", name.c_str(),
                  std::log10(t.at("100000") / t.at("10000")));
    }
    ConsoleReporter::Finalize();
  }

 private:
  struct Times {
    std::map<std::string, double> single;
    std::map<std::string, double> median;
  };
  std::map<std::string, Times> families_;
};

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
