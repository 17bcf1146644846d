// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "refresh_path.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core.h"
#include "ffi/factories.h"
#include "http/client.h"
#include "keychain/memory.h"
#include "tailnet_answers.h"
#include "tidewell/core.h"

namespace tdw::app::bench {
// The Headscale servers' answers, handed over as the HTTP client would: a
// body staged for the next request is handed over as it is (a real client
// hands over the body it has read); without one, a copy of the answer.
class CannedApi final : public http::Client {
 public:
  void answer(const std::string& url, std::string body) { answers_[url].body = std::move(body); }

  // A copy of every answer, for the next request of its address.
  void stage() {
    std::lock_guard lock(mutex_);
    for (auto& [url, answer] : answers_) answer.staged = answer.body;
  }

  boost::asio::awaitable<http::Response> send(http::Request request) override {
    auto it = answers_.find(request.url);
    if (it == answers_.end()) co_return http::Response{404, "404 page not found"};
    std::lock_guard lock(mutex_);
    Answer& answer = it->second;
    co_return http::Response{200, answer.staged ? *std::exchange(answer.staged, std::nullopt) : answer.body};
  }
  std::size_t idle_connections_for_test() const override { return 0; }

 private:
  struct Answer {
    std::string body;
    std::optional<std::string> staged;
  };
  std::map<std::string, Answer> answers_; // addresses written before the first request only
  std::mutex mutex_;                      // over the staged bodies
};

namespace {

class NullNotifier final : public Notifier {
 public:
  void post(const std::string&, const std::string&, const std::string&) override {}
};

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path make_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tdw-refresh-path-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

// A `tailscale` that answers status, preferences and version from files.
std::string fake_tailscale(const std::filesystem::path& dir, const tdw::bench::TailnetAnswers& answers) {
  write_file(dir / "status.json", answers.status);
  write_file(dir / "prefs.json", answers.prefs);
  const auto program = dir / "tailscale";
  write_file(program, "#!/bin/sh\n"
                      "case \"$1\" in\n"
                      "  status) exec cat '" + (dir / "status.json").string() + "' ;;\n"
                      "  debug) exec cat '" + (dir / "prefs.json").string() + "' ;;\n"
                      "  version) echo 1.80.3 ;;\n"
                      "esac\n");
  ::chmod(program.c_str(), 0700);
  return program.string();
}

} // namespace

RefreshPath::RefreshPath(int servers, int per_server) : dir_(make_folder()) {
  const tdw::bench::TailnetAnswers answers = tdw::bench::tailnet_answers(servers, per_server, per_server / 20);
  auto api = std::make_shared<CannedApi>();
  api_ = api;
  for (std::size_t s = 0; s < answers.server_urls.size(); ++s) {
    api->answer(answers.server_urls[s] + "/api/v1/node", answers.nodes[s]);
    api->answer(answers.server_urls[s] + "/version", R"({"version":"v0.26.1"})");
  }

  std::shared_ptr<tdw::Core> engine =
      tdw::Core::create((dir_ / "config").string(), (dir_ / "cache").string(), std::nullopt,
                        tdw::Core::Seams{std::make_unique<keychain::MemoryStore>(), nullptr, api});
  tdw::Settings settings = engine->settings();
  settings.tailscale_path = fake_tailscale(dir_, answers);
  engine->save_settings(settings);
  for (std::size_t s = 0; s < answers.server_urls.size(); ++s) {
    tdw::ServerProfile profile;
    profile.name = "Server " + std::to_string(s);
    profile.url = answers.server_urls[s];
    engine->save_server(profile, "key-" + std::to_string(s));
  }

  // The bindings' core over the real C interface, with this engine behind it.
  ffi::set_core_factory_for_test([&engine](std::string, std::string, std::optional<std::string>) {
    return std::exchange(engine, nullptr);
  });
  std::unique_ptr<bindings::Core> core = bindings::Core::create("", "", std::nullopt);
  ffi::set_core_factory_for_test(nullptr);

  model_ = AppModel::create({std::move(core), std::nullopt, nullptr, std::make_shared<NullNotifier>()});
  // The first refresh also reads the version and the preferences, and
  // onboards; from the third on, a refresh finds the storage that the one
  // before the last left behind, as in a running application.
  for (int warm_up = 0; warm_up < 2; ++warm_up) refresh();
}

RefreshPath::~RefreshPath() {
  model_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void RefreshPath::stage() { api_->stage(); }

void RefreshPath::refresh() {
  bool done = false;
  model_->refresh(true, [&done] { done = true; });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // A large tailnet's snapshot is read over a few more turns before it shows.
  while (model_->applying()) QCoreApplication::processEvents();
  if (model_->lastError()) throw std::runtime_error("refresh failed: " + *model_->lastError());
}

} // namespace tdw::app::bench
