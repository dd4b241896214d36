// The lobby scene under test: the game's systems on the virtual clock (the front end's
// fixture), a network of our own for the server browser, and a connection manager on
// "NetworkManager" that records what the lobby asks and answers as each test says.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "frontend/frontend_fixture.h"
#include "lobby/discovery_network.h"
#include "lobby/hub_control.h"
#include "lobby/match_connection.h"
#include "lobby/network_discovery_trigger.h"

namespace lobby_test {

// Datagrams the test hands in, names it resolves (or not) and echoes it answers, each
// completing when the test says so.
class TestNetwork final : public lobby::DiscoveryNetwork {
 public:
  struct Lookup final : lobby::PendingLookup {
    bool finished = false;
    std::string result;
    bool done() const override { return finished; }
    std::string address() const override { return result; }
  };
  struct Echo final : lobby::PendingEcho {
    bool finished = false;
    int ms = -1;
    bool done() const override { return finished; }
    int time_ms() const override { return ms; }
  };
  class Listener final : public lobby::AdvertisementListener {
   public:
    explicit Listener(TestNetwork& n) : network_(n) {}
    std::optional<lobby::HeardAdvertisement> take() override;
    int port() const override { return network_.listened_port; }

   private:
    TestNetwork& network_;
  };

  struct ListFetch final : lobby::PendingListFetch {
    bool finished = false;
    int code = 0;
    std::string text, tag;
    bool done() const override { return finished; }
    int status() const override { return code; }
    std::string body() const override { return text; }
    std::string etag() const override { return tag; }
  };
  struct ListReply {
    int status = 200;  // 0: no answer
    std::string body;
    std::string etag;
  };

  std::unique_ptr<lobby::AdvertisementListener> listen(int port, const std::string& group, std::string& error) override;
  // Answers at once from `lists` by the service's address (the URL before "/servers"); a
  // service not listed never answers.
  std::shared_ptr<lobby::PendingListFetch> fetch_list(const std::string& url, const std::string& etag,
                                                       const engine::http::ClientTrust& trust) override;
  void ask_to_join(const std::string& service_url, const std::string& server,
                   const engine::http::ClientTrust&) override {
    joins_asked.push_back(service_url + " " + server);
  }
  std::shared_ptr<lobby::PendingLookup> look_up(const std::string& host_name) override;
  std::shared_ptr<lobby::PendingEcho> echo(const std::string& address) override;

  bool refuse_listening = false;
  int listened_port = 0;
  std::string listened_group;
  // Host name -> address ("" for a name that does not resolve); names not listed never answer.
  std::map<std::string, std::string> names;
  // Address -> echo time in ms (-1 fails at once); addresses not listed never answer.
  std::map<std::string, int> echo_times;
  std::vector<std::string> echoed;  // every address an echo went to
  std::vector<std::string> looked_up;
  std::optional<lobby::HeardAdvertisement> mailbox;
  std::map<std::string, ListReply> lists;
  std::vector<std::string> fetched;     // every URL asked
  std::vector<std::string> etags_sent;  // the If-None-Match of each
  std::vector<std::string> joins_asked;  // "service server" for each join told
};

class TestConnection final : public engine::Behaviour, public lobby::MatchConnection {
 public:
  bool start_host(const lobby::HostRequest& request) override {
    hosted.push_back(request);
    return !refuse_hosting;
  }
  void start_client(const std::string& address, int port) override {
    joined.push_back(address + ":" + std::to_string(port));
  }
  void stop_client() override { ++stops; }
  bool client_connected() const override { return connected; }
  void on_client_error(std::function<void(int)> handler) override { error_handler = std::move(handler); }
  void fail(int code) {
    if (error_handler) error_handler(code);
  }
  static void describe(engine::ClassBuilder<TestConnection>&) {}

  std::vector<lobby::HostRequest> hosted;
  std::vector<std::string> joined;
  int stops = 0;
  bool connected = false;
  bool refuse_hosting = false;
  std::function<void(int)> error_handler;
};

class LobbyTest : public frontend_test::FrontendTest {
 protected:
  LobbyTest();
  ~LobbyTest() override;

  // Loads the lobby with these online servers in its browser, puts the test connection
  // manager on "NetworkManager" and runs the lobby's first frame.
  lobby::HubControl& lobby(std::vector<std::string> online_servers = {});
  lobby::HubControl* hub();
  lobby::NetworkDiscoveryTrigger* browser();
  TestConnection* connection();
  // The captions of the browser's entries in display order.
  std::vector<std::string> captions();
  void type_into_dialog(const std::string& opened_path, const std::string& text);

  TestNetwork network;
  // The browser's list services (none unless a test names them).
  std::vector<std::string> list_services;
  // Where the browser listens when set (0: a port the system picks).
  std::optional<int> listen_port;
  // Runs after the lobby is loaded, before its first frame (to change its settings).
  std::function<void()> before_first_frame;
  // Keeps the scene's own link to the real connection manager instead of the test's.
  bool real_connection_manager = false;
};

}  // namespace lobby_test
