// qm_sync_service: the synchronisation service and its web host, and the
// commands that administer its store.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "admin_commands.h"
#include "http_server.h"
#include "service_app.h"
#include "service_log.h"
#include "store.h"

namespace {

using namespace qm::service;

constexpr const char* kUsage = R"(usage:
  qm_sync_service [--data DIR] [serve] [options]     run the service
  qm_sync_service [--data DIR] COMMAND ...           administer the store

serve options:
  --listen ADDR:PORT      address to listen on (default 127.0.0.1:8080; port 0 picks one)
  --fault RULE            inject a fault (repeatable), e.g. drop@3, delay=500, http=503@2*1,
                          hdr=401, garbage, noresp, drop-reply@4, large=40000, maxmsg=2000
  --control               serve the /control requests (fault rules at run time)
  --auth any|basic|md5    credential schemes accepted (default any)
  --max-message BYTES     largest message taken and announced (default 1048576)
  --max-object BYTES      largest item taken (default 4194304)
  --session-timeout SEC   drop sessions quiet for this long (default 600)
  --max-session-bytes N   item bytes one session may stage (default 33554432)
  --quota-items N         items one account may hold (default 250000)
  --quota-bytes N         item bytes one account may hold (default 1073741824)
  --login-backoff MS      after 5 wrong logins of an account (20 from an
                          address) logins wait this long, doubled with each
                          further wrong one (default 1000; 0: never)
  --request-timeout SEC   a request must arrive within this time plus one second
                          per 16 KiB of it (default 10)
  --quiet | --verbose     less or more on the standard error

commands:
  account create NUMBER|auto PASSWORD     account list
  account disable NUMBER                  account enable NUMBER
  account password NUMBER PASSWORD        account reset NUMBER
  items list NUMBER DB                    items export NUMBER DB [FOLDER]
  items import NUMBER DB FILE...          sessions NUMBER
  reports
DB is cont (contacts), cal (calendar) or task (tasks). The store lives in
DIR, by default $XDG_DATA_HOME/qm_sync_service.
)";

HttpServer* g_server = nullptr;

void on_signal(int) {
  if (g_server) g_server->stop();
}

std::filesystem::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "qm_sync_service";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "qm_sync_service";
  }
  return "qm_sync_service_data";
}

bool parse_size(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = static_cast<uint32_t>(std::stoul(text));
  return value > 0;
}

bool parse_size64(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoull(text);
  return value > 0;
}

int serve(const std::filesystem::path& data_dir, const std::vector<std::string>& args) {
  ServiceOptions options;
  options.data_dir = data_dir;
  std::string faults;
  HttpServer::Options http;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--listen" && value(v)) {
      options.listen = v;
    } else if (a == "--fault" && value(v)) {
      faults += v + "\n";
    } else if (a == "--control") {
      options.control = true;
    } else if (a == "--auth" && value(v)) {
      if (v == "any") options.auth = AuthPolicy::kAny;
      else if (v == "basic") options.auth = AuthPolicy::kBasicOnly;
      else if (v == "md5") options.auth = AuthPolicy::kMd5Only;
      else return std::cerr << "--auth takes any, basic or md5\n", 2;
    } else if (a == "--max-message" && value(v)) {
      if (!parse_size(v, options.limits.max_message)) return std::cerr << "bad --max-message\n", 2;
    } else if (a == "--max-object" && value(v)) {
      if (!parse_size(v, options.limits.max_object)) return std::cerr << "bad --max-object\n", 2;
    } else if (a == "--session-timeout" && value(v)) {
      uint32_t seconds;
      if (!parse_size(v, seconds)) return std::cerr << "bad --session-timeout\n", 2;
      options.limits.session_timeout = std::chrono::seconds(seconds);
    } else if (a == "--max-session-bytes" && value(v)) {
      uint32_t bytes;
      if (!parse_size(v, bytes)) return std::cerr << "bad --max-session-bytes\n", 2;
      options.limits.max_session_bytes = bytes;
    } else if (a == "--quota-items" && value(v)) {
      uint32_t items;
      if (!parse_size(v, items)) return std::cerr << "bad --quota-items\n", 2;
      options.limits.max_account_items = items;
    } else if (a == "--quota-bytes" && value(v)) {
      uint64_t bytes;
      if (!parse_size64(v, bytes)) return std::cerr << "bad --quota-bytes\n", 2;
      options.limits.max_account_bytes = static_cast<int64_t>(bytes);
    } else if (a == "--login-backoff" && value(v)) {
      uint32_t ms = 0;
      if (v != "0" && !parse_size(v, ms)) return std::cerr << "bad --login-backoff\n", 2;
      options.limits.login_backoff = std::chrono::milliseconds(ms);
    } else if (a == "--request-timeout" && value(v)) {
      uint32_t seconds;
      if (!parse_size(v, seconds)) return std::cerr << "bad --request-timeout\n", 2;
      http.request_timeout = std::chrono::seconds(seconds);
    } else if (a == "--quiet") {
      set_log_level(LogLevel::kQuiet);
    } else if (a == "--verbose") {
      set_log_level(LogLevel::kDebug);
    } else {
      std::cerr << "unknown or incomplete option " << a << "\n" << kUsage;
      return 2;
    }
  }

  if (!parse_listen_address(options.listen, http.address, http.port)) {
    std::cerr << "--listen takes ADDR:PORT, e.g. 127.0.0.1:8080\n";
    return 2;
  }
  // A message may be somewhat larger than the limit we announce (headers,
  // a client's own rounding); the body limit leaves room for that.
  http.limits.max_body = options.limits.max_message + 64 * 1024;

  std::string error;
  std::unique_ptr<Store> store = Store::open(options.data_dir, error);
  if (!store) {
    std::cerr << error << "\n";
    return 1;
  }
  ServiceApp app(*store, options);
  if (!faults.empty() && !app.faults().parse(faults, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  HttpServer server;
  if (!server.listen(http, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::string address = (http.address.find(':') != std::string::npos ? "[" + http.address + "]" : http.address) +
                        ":" + std::to_string(server.port());
  app.set_listen_address(address);
  server.set_handler([&](const HttpRequest& request, const ConnectionInfo& connection) {
    return app.handle(request, connection);
  });
  server.set_housekeeping([&] { app.housekeeping(); }, std::chrono::seconds(1));

  g_server = &server;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::cout << "qm_sync_service listening on http://" << address << " (store " << options.data_dir.string() << ")"
            << std::endl;
  server.run();
  g_server = nullptr;
  log_line(LogLevel::kInfo, "stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::filesystem::path data_dir = default_data_dir();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data") {
      if (i + 1 >= args.size()) {
        std::cerr << "--data needs a folder\n";
        return 2;
      }
      data_dir = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      break;
    }
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && is_admin_command(args[0])) {
    std::string error;
    std::unique_ptr<Store> store = Store::open(data_dir, error, !is_read_only_admin_command(args));
    if (!store) {
      std::cerr << error << "\n";
      return 1;
    }
    return run_admin_command(*store, args, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "serve") args.erase(args.begin());
  return serve(data_dir, args);
}
