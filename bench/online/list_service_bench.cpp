// The list service under the load of a whole fleet: one `ironcog --list-service` process held to
// one core holds 10,000 servers (registered from 200 loopback addresses, each proven by its
// challenge answered from its own UDP port) while they keep beating, and players' browsers
// from 2,000 addresses ask for the default page of this version over keep-alive connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "online/list_protocol.h"
#include "engine/os/udp_socket.h"
#include "support/game_processes.h"
#include "support/report.h"

// The stages depend on one another: start the service, wait until it accepts a connection, open
// the fleet's sockets, register every server, answer challenges until the last entry is listed,
// and only then time the players. A single thread beats for the fleet from the end of registration
// until the timing is over. Player threads run beside it and report through atomic counters.
// Registrants, players and listing checks come from separate loopback subnets, so what the service
// counts per address for one group does not touch another.
IRONCOG_BENCH_ABOUT(
    "List service",
    "One list service process (`ironcog --list-service`, pinned to one core with taskset) holding 10,000 "
    "registered servers, each proven by a challenge its own UDP port answered, while they beat every 8 s "
    "(1,250 heartbeats a second from 200 addresses). Players' browsers from 2,000 loopback addresses ask "
    "`GET /servers?version=...` (the default page of 100 servers) over keep-alive connections from the "
    "other cores. `list_requests_per_second` is the service's answered list requests a second (goal: "
    "5,000 or more on its one core); `reply_bytes` one reply's body; `service_rss_kb` the process's memory "
    "with the 10,000 entries; `service_cpu_share` the core's share the service used.");

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRegistrantAddresses = 200;
constexpr int kServersPerAddress = 50;  // 10,000 in all
constexpr int kPlayerAddresses = 2000;
constexpr double kBeatSeconds = 8;
// Shared by the whole fleet: the answer to a challenge must carry the same token as the
// announcement.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// The last byte runs from 1 to 250, so it is never 0 or 255: host 249 ends in .0.250, host 250 in
// .1.1 and host 1999 in .7.250. The result is in network byte order, ready for a socket address.
in_addr_t loopback(int subnet, int host) {  // 127.<subnet>.<host / 250>.<host % 250 + 1>
  return htonl((127u << 24) | (unsigned(subnet) << 16) | (unsigned(host / 250) << 8) | unsigned(host % 250 + 1));
}

// One keep-alive HTTP/1.1 connection from a chosen loopback source address.
class Connection {
 public:
  // Binding before connecting fixes the source address the service sees; the port stays 0, so the
  // system picks one. A refused connection only leaves `ok_` false, which lets a caller use a
  // temporary object as a probe.
  Connection(in_addr_t from, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = from;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Connection() { ::close(fd_); }
  // The object owns its descriptor, and a copy would close it a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The reply's status, with its body's length in `body_bytes`; 0 when the connection failed.
  int request(const std::string& method, const std::string& path, const std::string& body, std::size_t* body_bytes,
              std::string* reply = nullptr) {
    if (!ok_) return 0;
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty()) text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    // MSG_NOSIGNAL turns a connection closed by the service into an error here instead of a signal
    // that ends the benchmark. A failure is final for this object: `ok_` stays false and later
    // requests return 0 at once.
    if (::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size())) return ok_ = false, 0;
    // Requests are not pipelined and each reply is read to its end, so nothing of a later reply
    // can be lost here.
    buffer_.clear();
    std::size_t header_end = std::string::npos, length = 0;
    while (true) {
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return ok_ = false, 0;
      buffer_.append(chunk, std::size_t(n));
      if (header_end == std::string::npos) {
        // The blank line may be split between two reads, so the search covers all that has
        // arrived, not just the newest chunk.
        header_end = buffer_.find("\r\n\r\n");
        if (header_end == std::string::npos) continue;
        const auto at = buffer_.find("Content-Length: ");
        // The header name with its colon and space is 16 characters. A missing header gives npos,
        // which is not below `header_end`, so the length becomes 0; the same text inside a body is
        // ignored too.
        length = at < header_end ? std::stoul(buffer_.substr(at + 16)) : 0;
      }
      // With the headers ending at 100 and a body of 500, the reply is complete at 604 bytes.
      if (buffer_.size() >= header_end + 4 + length) break;
    }
    if (body_bytes) *body_bytes = length;
    if (reply) *reply = buffer_.substr(header_end + 4, length);
    // The status follows the nine characters of "HTTP/1.1 ".
    return std::stoi(buffer_.substr(9, 3));
  }
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string buffer_;
};

std::string announcement(int port, int i) {
  online::Announcement a{{"Server" + std::to_string(i), "Hills", i % 9, 8, 300, online::game_version()},
                         std::uint16_t(port), kToken, std::nullopt};
  return online::announcement_json(a);
}

std::vector<int> allowed_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Asks for the cores this process may use, not those the machine has, so the core given to
  // taskset is a permitted one.
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

void BM_ListRequests(benchmark::State& state) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // The fleet alone keeps 10,000 UDP sockets and 200 connections open. A process may raise its
  // soft limit up to the hard one without privileges.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const std::vector<int> cores = allowed_cores();
  const int service_core = cores.back();
  const auto dir = std::filesystem::temp_directory_path() / ("ironcog_list_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const int http_port = bench::free_udp_port();  // free for TCP too, as good as any
  bench::GameProcess service("/usr/bin/taskset",
                             {"-c", std::to_string(service_core), IRONCOG_BINARY, "--list-service", "--http-port",
                              std::to_string(http_port)},
                             dir / "list");
  // Wait for it to listen.
  for (int i = 0; i < 200 && !Connection(loopback(1, 0), http_port).ok(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));

  // The fleet: 10,000 UDP game ports on 200 addresses, each registered from its own address.
  std::vector<engine::os::UdpSocket> ports(kRegistrantAddresses * kServersPerAddress);
  std::vector<std::unique_ptr<Connection>> registrants;
  for (int a = 0; a < kRegistrantAddresses; ++a) {
    registrants.push_back(std::make_unique<Connection>(loopback(1, a), http_port));
    for (int s = 0; s < kServersPerAddress; ++s) {
      // Address 3's server 7 is at index 157; `beat_all` finds the address again as 157 / 50 = 3.
      engine::os::UdpSocket& socket = ports[std::size_t(a * kServersPerAddress + s)];
      if (!socket.open({engine::os::Ipv4Address{ntohl(loopback(1, a))}, 0})) {
        state.SkipWithError(("cannot open the fleet's sockets: " + socket.error()).c_str());
        return;
      }
    }
  }
  auto beat_all = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const int a = i / kServersPerAddress;
      // A connection that has failed is replaced before its next beat; the beat that failed is not
      // sent again.
      if (!registrants[std::size_t(a)]->ok()) registrants[std::size_t(a)] = std::make_unique<Connection>(loopback(1, a), http_port);
      registrants[std::size_t(a)]->request("POST", "/servers", announcement(ports[std::size_t(i)].local().port, i), nullptr);
    }
  };
  // Registered address by address in turns, so that no address outruns its rate limit.
  for (int s = 0; s < kServersPerAddress; ++s)
    for (int a = 0; a < kRegistrantAddresses; ++a) beat_all(a * kServersPerAddress + s, a * kServersPerAddress + s + 1);
  // Every game port answers its challenge until the whole fleet is listed (the 10,000th entry
  // is on the page at offset 9,999).
  auto answer_challenges = [&](std::size_t from, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      auto& socket = ports[(from + k) % ports.size()];
      // Empties the socket, skipping datagrams that are not challenges. The answer leaves from the
      // same socket, so it comes from the announced port.
      while (auto d = socket.receive())
        if (auto nonce = online::parse_challenge(d->data)) socket.send_to(d->sender, online::answer_datagram(*nonce, kToken));
    }
  };
  // The fleet keeps beating from now on, as servers do, while it is proven and while the players ask.
  std::atomic<bool> stop{false};
  std::thread beats([&] {
    const auto start = Clock::now();
    for (std::size_t i = 0; !stop; ++i) {
      // Due times count from the start, not from the last beat, so delays do not add up: beat
      // 1,250 is due at 8 * 1250 / 10000 = 1 s. A late thread does not sleep until it has caught
      // up.
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(kBeatSeconds * double(i) / double(ports.size())));
      std::this_thread::sleep_until(due);
      const int n = int(i % ports.size());
      beat_all(n, n + 1);
      // The window of eight ports moves on by one each beat, so a port is looked at on eight beats
      // in a row and a challenge that comes just after its beat is still answered.
      answer_challenges(i, 8);
    }
  });

  bool all_listed = false;
  for (auto deadline = Clock::now() + std::chrono::seconds(60); !all_listed && Clock::now() < deadline;) {
    answer_challenges(0, ports.size());
    Connection count(loopback(3, 0), http_port);
    std::size_t page_bytes = 0;
    // The page holds an entry only once 10,000 are listed; a body of three bytes or fewer counts
    // as an empty page.
    all_listed = count.request("GET", "/servers?limit=1&offset=9999", "", &page_bytes) == 200 && page_bytes > 3;
    if (!all_listed) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!all_listed) {
    stop = true;
    // The thread must be joined before returning: it uses this function's locals, and destroying a
    // joinable thread ends the program.
    beats.join();
    std::string metrics;
    Connection(loopback(3, 1), http_port).request("GET", "/metrics", "", nullptr, &metrics);
    state.SkipWithError(("the fleet was not listed within 60 s: " + metrics).c_str());
    return;
  }
  const std::size_t listed = ports.size();

  // Two threads for each core but one, and at least four: 8 cores give 14.
  const int clients = std::max(2, int(cores.size()) - 1) * 2;
  const std::string path = "/servers?version=" + std::string(online::game_version());
  std::atomic<std::uint64_t> answered{0}, refused{0}, reply_bytes{0};
  const auto before = service.sample();
  const auto start = Clock::now();
  for (auto _ : state) {
    std::vector<std::thread> players;
    for (int c = 0; c < clients; ++c) {
      players.emplace_back([&, c] {
        // Each player address asks a few times (as a browser does every 6 s) and makes way.
        for (int round = 0; Clock::now() - start < std::chrono::seconds(5); ++round) {
          // With 14 threads, thread 3 uses address 31 in round 2. The addresses start over after
          // 2,000.
          Connection player(loopback(2, (c + round * clients) % kPlayerAddresses), http_port);
          for (int k = 0; k < 10; ++k) {
            std::size_t bytes = 0;
            // A failed connection returns 0 and so counts as refused, as do its remaining requests
            // in this round.
            const int status = player.request("GET", path, "", &bytes);
            if (status == 200) {
              ++answered;
              // Holds the size of the latest good reply, not a total.
              reply_bytes = bytes;
            } else {
              ++refused;
            }
          }
        }
      });
    }
    for (auto& p : players) p.join();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto after = service.sample();
  // The beats stop only after the second sample, so the service carries the fleet's load for the
  // whole measured time.
  stop = true;
  beats.join();
  state.counters["servers_listed"] = double(listed);
  state.counters["list_requests_per_second"] = double(answered) / seconds;
  state.counters["refused_or_failed"] = double(refused);
  state.counters["reply_bytes"] = double(reply_bytes);
  if (before && after) {
    state.counters["service_rss_kb"] = after->resident_kb;
    state.counters["service_cpu_share"] = (after->cpu_seconds - before->cpu_seconds) / seconds;
  }
  state.SetLabel("service on core " + std::to_string(service_core) + ", " + std::to_string(clients) + " player threads");
  service.kill();
  std::filesystem::remove_all(dir);
}

// One iteration only: the players' five seconds count from a start taken before the loop, so a
// second pass would find them used up. Real time is used because the work is done in other threads
// and in the service's process.
BENCHMARK(BM_ListRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
