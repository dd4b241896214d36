// The lobby's server browser: a vertical list of matches to join, filled from three
// sources. Online servers, named by host name, are looked up and pinged every 6 s to show
// their latency; below them the servers the list services list, asked for and pinged on the
// same cycle; LAN servers appear when their advertisement is heard and go about 3 s after the
// last one. Quick match joins the open listed match of this version nearest in latency. Every entry is a button made from an entry template; pressing it
// joins that server through the lobby. Only the reception of datagrams runs off the main
// thread (inside the listener); the list and its buttons live on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/math/color.h"
#include "engine/ui/text.h"
#include "foundation/censor/censor.h"
#include "lobby/advertisement.h"
#include "lobby/discovery_network.h"
#include "online/list_protocol.h"

namespace lobby {

// One entry of the list.
struct DiscoveredGame {
  engine::Handle<engine::GameObject> button;
  std::string address;  // dotted IPv4, or "none" for an online server not yet resolved
  int port = kGamePort;
  std::string data;     // the first advertisement heard (LAN) or "-" (online)
  float timeout = 0;    // layout ticks left: 30 after a LAN datagram; 1 and never counted down online
  int ping = -1;        // last echo time in milliseconds
  engine::Handle<engine::Text> tx;  // the button's caption
  std::string td;       // the caption as last set
  std::shared_ptr<PendingLookup> lookup;  // an online server's name look-up under way
  bool address_logged = false;
  // A server a list service lists: what it said, and which services list it now.
  std::optional<online::ListedServer> listed;
  std::vector<size_t> listed_by;
};
using GameEntry = std::shared_ptr<DiscoveredGame>;

// The caption tints of an entry.
inline const engine::Color kReachableTint{0x75 / 255.0f, 0xC9 / 255.0f, 0x8D / 255.0f, 1};  // #75C98DFF
inline const engine::Color kGreyTint{0.5f, 0.5f, 0.5f, 1};
inline const engine::Color kEndedTint{0, 1, 1, 1};

class NetworkDiscoveryTrigger final : public engine::Behaviour {
 public:
  engine::TemplateRef GameButton;              // the entry button: a child "Text" and an MConnectButton
  engine::Handle<engine::GameObject> Content;  // where the entries are placed
  std::vector<GameEntry> discoveredGames;      // every entry shown, in display order
  std::vector<GameEntry> ToDestroy;            // removed at the next layout tick
  // Host names of the online servers (a setting of the scene); resolved addresses in the
  // same order, "none" until resolved or when resolution fails.
  std::vector<std::string> OnlineServers;
  std::vector<std::string> OnlineServersIP;
  foundation::Censor CC;
  std::vector<GameEntry> Servers;              // the online entries, pinged
  // The list services asked for servers ("https://host[:port]"); empty: none.
  std::vector<std::string> ListServices;
  engine::Handle<engine::Text> StatusText;     // one quiet line about services that do not answer
  int ListenPort = kAdvertisementPort;  // changing it while the browser runs listens there
  std::string ListenGroup = kAdvertisementGroup;

  void on_start() override;
  void on_frame() override;
  void on_destroy() override;

  void UpdateButtons();
  void PingServers();
  engine::Routine GetPing(GameEntry entry);
  void OnReceivedBroadcast(std::string data, std::string fromAddress);
  void NatPunch();
  // Asks every list service for the servers of this version (with the pings, every 6 s).
  void RefreshList();
  // Joins the listed match of this version with room (one with players first) and the
  // lowest latency, or says that none is open.
  void QuickMatch();
  void AddListService(std::string url);
  // Before joining a listed relayed match: asks the services that list it to tell its host.
  void ask_to_join(const std::string& address, int port);
  // How many servers the list services list here (a read-out for scripts).
  int listed_count() const;
  void ignore_count(int) {}
  // Lists one more online server (the console's way to add one), pinged from then on.
  void AddOnlineServer(std::string host_name);
  int listen_port_setting() const { return ListenPort; }
  void set_listen_port(int port);
  // The port the browser listens on (0 when it could not listen).
  int listening_port() const { return listener_ ? listener_->port() : 0; }

  static void describe(engine::ClassBuilder<NetworkDiscoveryTrigger>& c);

 private:
  void setuplistenbroadcast();
  void add_online_entry(size_t index);
  GameEntry new_entry(const std::string& address, const std::string& connect_to);
  void follow_lookups();
  void look_up(DiscoveredGame& entry, const std::string& host_name);
  void set_caption(DiscoveredGame& entry, const std::string& caption);
  void tint(DiscoveredGame& entry, engine::Color colour);
  bool is_online_address(const std::string& address) const;
  void size_content();
  void add_source(std::string url);  // warns once of plain http:// beyond loopback
  void follow_list_fetches();
  void take_listing(size_t source, const std::vector<online::ListedServer>& servers);
  void forget_source(size_t source);
  void remove_entry(const GameEntry& entry);
  void show_listed(DiscoveredGame& entry);
  void update_status_line();
  bool is_dedicated_server() const;

  struct ListSource {
    std::string url;  // as set
    std::shared_ptr<PendingListFetch> pending;
    std::string etag;
    int failures = 0;  // in a row
  };
  std::vector<ListSource> sources_;

  std::unique_ptr<AdvertisementListener> listener_;
  bool started_ = false;
  // Each entry's template colours, to go back to after a grey or cyan tint.
  engine::Color normal_top_, normal_bottom_;
  bool have_normal_colours_ = false;
};

}  // namespace lobby
