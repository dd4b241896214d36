/*
 * Fills the server browser from three sources and keeps it current: fixed online hosts, servers
 * named by list services, and LAN advertisements. Look-ups, echoes and list fetches are started
 * first and polled later, by on_frame or by a GetPing routine. Online and listed entries sit both
 * in `Servers`, which is pinged, and in `discoveredGames`, which is laid out in rows; LAN entries
 * sit only in the latter and run out when no longer heard. Buttons are destroyed only in
 * UpdateButtons, which works through `ToDestroy`.
 */
#include "lobby/network_discovery_trigger.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/http/http_url.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"
#include "lobby/hub_control.h"
#include "lobby/latency_caption.h"
#include "lobby/mconnect_button.h"
#include "lobby/online_trust.h"

namespace lobby {

namespace {

constexpr double kLayoutTick = 0.1;
constexpr double kPingPeriod = 6.0;
// At 0.1 seconds a tick, a LAN entry lasts about 3 seconds after its last advertisement.
constexpr float kLanTimeout = 30;  // layout ticks
constexpr float kFirstRowY = -40;
constexpr float kRowStep = 60;
constexpr float kEntryScale = 0.95f;
constexpr double kEchoPatience = 1.0;    // seconds an echo has to answer
constexpr double kLookupPatience = 2.0;  // seconds a ping waits for its server's look-up
constexpr const char* kUnresolved = "none";
constexpr int kListedPerService = 100;  // servers asked of each list service
// Counted as failures in a row: any good answer, a 304 included, starts the count again.
constexpr int kFailuresBeforeForgetting = 3;  // cycles a silent service's entries are kept
// A page has no UDP, so it hears no LAN advertisement; the list's status line says so.
#ifdef __EMSCRIPTEN__
constexpr bool kHearsLan = false;
#else
constexpr bool kHearsLan = true;
#endif
constexpr const char* kNoLanInBrowser = "No LAN games in a browser: join by address";

std::string address_part(const std::string& from) { return from.substr(0, from.find(':')); }

}  // namespace

// ---- start and end ---------------------------------------------------------------------

bool NetworkDiscoveryTrigger::is_dedicated_server() const { return engine().prefs().get_int(keys::Server) == 1; }

void NetworkDiscoveryTrigger::on_start() {
  started_ = true;
  // A dedicated server browses nothing: no listener, no look-ups, no pings, no lists.
  if (is_dedicated_server()) return;
  if (kHearsLan) setuplistenbroadcast();
  else update_status_line();
  // Kept parallel to OnlineServers: the same index means the same host in both. The placeholder
  // stays until follow_lookups writes the address found.
  OnlineServersIP.assign(OnlineServers.size(), kUnresolved);
  for (size_t i = 0; i < OnlineServers.size(); ++i) add_online_entry(i);
  for (const std::string& url : ListServices) add_source(url);
  // One schedule pings every online entry and asks the list services again.
  if (!Servers.empty() || !sources_.empty()) invoke_repeating("PingServers", 0, kPingPeriod);
  invoke_repeating("UpdateButtons", kLayoutTick, kLayoutTick);
}

void NetworkDiscoveryTrigger::AddListService(std::string url) {
  if (url.empty()) return;
  ListServices.push_back(url);
  // Before the start it is enough to store the URL, since on_start makes a source of every stored
  // one.
  if (!started_ || is_dedicated_server()) return;
  add_source(std::move(url));
  if (!is_invoking("PingServers")) invoke_repeating("PingServers", 0, kPingPeriod);
  else RefreshList();  // asked at once, not at the next cycle
}

void NetworkDiscoveryTrigger::AddOnlineServer(std::string host_name) {
  if (host_name.empty()) return;
  OnlineServers.push_back(std::move(host_name));
  // Added before the entry is made, so that the new host has the same index in both lists.
  OnlineServersIP.push_back(kUnresolved);
  add_online_entry(OnlineServers.size() - 1);
  if (!is_invoking("PingServers")) invoke_repeating("PingServers", 0, kPingPeriod);
  else start_routine(GetPing(Servers.back()));  // pinged at once, not at the next cycle
}

void NetworkDiscoveryTrigger::setuplistenbroadcast() {
  std::string error;
  // When this fails, only the LAN entries are missing: on_frame still follows look-ups and list
  // fetches without a listener.
  listener_ = discovery_network(engine()).listen(ListenPort, ListenGroup, error);
  if (!listener_) {
    engine::log_error("failed to listen on port " + std::to_string(ListenPort));
    if (!error.empty()) engine::log_info(error);
  }
}

void NetworkDiscoveryTrigger::on_destroy() { listener_.reset(); }

// Setting the same port again keeps the open listener. Before the start only the number is stored,
// and on_start opens the listener with it.
void NetworkDiscoveryTrigger::set_listen_port(int port) {
  if (port == ListenPort) return;
  ListenPort = port;
  if (!started_ || !kHearsLan) return;
  // The old listener is let go before the new one is opened; if the new port cannot be opened,
  // there is no listener at all.
  listener_.reset();
  setuplistenbroadcast();
}

// ---- entries ---------------------------------------------------------------------------

GameEntry NetworkDiscoveryTrigger::new_entry(const std::string& address, const std::string& connect_to) {
  // The caller always gets an entry, never null, but `button` and `tx` stay empty when the
  // template, the button or its "Text" child is missing. Code that uses them must check. The
  // caller also puts the entry into the lists.
  auto entry = std::make_shared<DiscoveredGame>();
  entry->address = address;
  if (!GameButton) {
    engine::log_error("NetworkDiscoveryTrigger: no entry template");
    return entry;
  }
  engine::GameObject* button = game_object().scene()->instantiate(GameButton->prototype(), Content.get());
  if (!button) return entry;
  button->set_name("Entry " + connect_to);
  button->transform().set_local_scale(engine::Vec3(kEntryScale, kEntryScale, kEntryScale));
  // Placed in its row at once (the layout tick keeps it there).
  if (auto* rect = engine::RectTransform::of(*button)) {
    rect->set_size_delta({0, kRowStep});
    // The row number is the count of entries already listed, so the caller must add the entry only
    // afterwards. With two entries present the third goes to -40 - 60 * 2 = -160.
    rect->set_anchored_position({0, kFirstRowY - kRowStep * float(discoveredGames.size())});
  }
  entry->button = button;
  if (engine::GameObject* text = button->find_child("Text")) entry->tx = text->get_component<engine::Text>();
  if (auto* connect = button->get_component<MConnectButton>()) connect->ip = connect_to;
  // The template's colours are read from the first button that has an image, before anything tints
  // it; tint and the normal look of LAN entries rely on them later.
  if (auto* image = button->get_component<engine::Image>(); image && !have_normal_colours_) {
    normal_top_ = image->color();
    normal_bottom_ = image->gradient_color;
    have_normal_colours_ = true;
  }
  return entry;
}

void NetworkDiscoveryTrigger::add_online_entry(size_t index) {
  const std::string& host = OnlineServers[index];
  GameEntry entry = new_entry(kUnresolved, host);
  // This value is not counted down as long as the entry's address is among OnlineServersIP, which
  // UpdateButtons checks.
  entry->timeout = 1;
  entry->data = "-";
  set_caption(*entry, online_caption(host));
  look_up(*entry, host);
  Servers.push_back(entry);
  discoveredGames.push_back(entry);
  size_content();
}

// A name look-up runs in the background; the entry and OnlineServersIP take its result
// when it is done (follow_lookups), so a slow network never holds the lobby up.
void NetworkDiscoveryTrigger::look_up(DiscoveredGame& entry, const std::string& host_name) {
  // One look-up at a time for an entry: a call during a running one changes nothing, and
  // follow_lookups clears the finished one so that another can start.
  if (!entry.lookup) entry.lookup = discovery_network(engine()).look_up(host_name);
}

void NetworkDiscoveryTrigger::follow_lookups() {
  for (const GameEntry& entry : Servers) {
    if (!entry->lookup || !entry->lookup->done()) continue;
    std::string address = entry->lookup->address();
    // A failed look-up turns back into the placeholder, which makes GetPing start a new one in its
    // next run.
    if (address.empty()) address = kUnresolved;
    // Clearing this also ends the wait in GetPing, which goes on with the address set below.
    entry->lookup.reset();
    const auto* connect = entry->button ? entry->button->get_component<MConnectButton>() : nullptr;
    // For an online entry the button's `ip` holds the host name, not a number address, so it leads
    // back to the index in OnlineServers. A host that was added twice gets the address in both
    // places.
    const std::string host = connect ? connect->ip : std::string();
    for (size_t i = 0; i < OnlineServers.size(); ++i)
      if (OnlineServers[i] == host) OnlineServersIP[i] = address;
    // Told once per answer that differs from the last, not at every ping cycle.
    if (!entry->address_logged || entry->address != address) engine::log_info("Corvane address is: " + address);
    entry->address_logged = true;
    entry->address = address;
  }
}

void NetworkDiscoveryTrigger::set_caption(DiscoveredGame& entry, const std::string& caption) {
  if (entry.tx) entry.tx->set_text(caption);
  // `td` repeats the caption for entries without a text component; GetPing and show_listed read it
  // when `tx` is empty.
  entry.td = caption;
}

void NetworkDiscoveryTrigger::tint(DiscoveredGame& entry, engine::Color colour) {
  auto* image = entry.button ? entry.button->get_component<engine::Image>() : nullptr;
  if (!image) return;
  // Without the template's colours there is no gradient to imitate, so only the main colour
  // changes.
  if (!have_normal_colours_) {
    image->set_color(colour);
    return;
  }
  // The template's gradient, coloured: its top takes the colour, its bottom a darker one.
  const float shade = normal_top_.r + normal_top_.g + normal_top_.b > 0
                          ? (normal_bottom_.r + normal_bottom_.g + normal_bottom_.b) / (normal_top_.r + normal_top_.g + normal_top_.b)
                          : 1.0f;
  // The shade is the template's bottom brightness divided by its top brightness. With sums of 1.5
  // and 3.0 it is 0.5, so a colour of (0.8, 0.4, 0.2) gets a bottom of (0.4, 0.2, 0.1) with the
  // same alpha. A black top would mean dividing by zero, so the shade is then 1.
  image->set_color(colour);
  image->gradient_color = engine::Color(colour.r * shade, colour.g * shade, colour.b * shade, colour.a);
}

bool NetworkDiscoveryTrigger::is_online_address(const std::string& address) const {
  return std::find(OnlineServersIP.begin(), OnlineServersIP.end(), address) != OnlineServersIP.end();
}

// The list's container grows with the entries so that a scroll view can show them all.
void NetworkDiscoveryTrigger::size_content() {
  auto* rect = Content ? engine::RectTransform::of(*Content) : nullptr;
  if (!rect) return;
  engine::Vec2 size = rect->size_delta();
  // The first row's offset plus one step for each entry: three entries give 40 + 60 * 3 = 220.
  // Call this after each change to the number of entries.
  size.y = -kFirstRowY + kRowStep * float(discoveredGames.size());
  rect->set_size_delta(size);
}

// ---- LAN advertisements ------------------------------------------------------------------

void NetworkDiscoveryTrigger::on_frame() {
  // These two run before the listener check, because online entries and list services need them
  // even when no listener is open.
  follow_lookups();
  follow_list_fetches();
  if (!listener_) return;
  if (auto heard = listener_->take())
    OnReceivedBroadcast(std::move(heard->text), heard->sender + ":" + std::to_string(kGamePort));
}

void NetworkDiscoveryTrigger::OnReceivedBroadcast(std::string data, std::string fromAddress) {
  // on_frame adds the game port to the sender's address and it is cut off again here; LAN entries
  // are compared by address alone.
  const std::string ip = address_part(fromAddress);
  const EntryCaption caption = caption_for_advertisement(data, CC);
  auto show = [&](DiscoveredGame& entry) {
    // Each advertisement starts the countdown afresh, so an entry stays for as long as its server
    // keeps sending.
    entry.timeout = kLanTimeout;
    set_caption(entry, caption.text);
    switch (caption.look) {
      case EntryLook::Normal:
        if (have_normal_colours_) tint(entry, normal_top_);
        break;
      case EntryLook::Ended: tint(entry, kEndedTint); break;
      case EntryLook::Outdated: tint(entry, kGreyTint); break;
    }
  };
  bool matched = false;
  // The loop does not stop at the first match: an online entry whose host resolved to the same
  // address shows the advertisement too, and no second entry is made for that server.
  for (const GameEntry& entry : discoveredGames) {
    // A listed server is known by its address and port; a LAN text names no port.
    if (entry->address != ip || entry->listed) continue;
    show(*entry);
    matched = true;
  }
  if (matched) return;
  // For a LAN entry, the address shown as its key and the address its button joins are the same.
  GameEntry entry = new_entry(ip, ip);
  entry->data = data;
  show(*entry);
  discoveredGames.push_back(entry);
  size_content();
}

// ---- the layout tick -------------------------------------------------------------------

void NetworkDiscoveryTrigger::UpdateButtons() {
  // Entries marked since the last tick go first. Marking in one tick and erasing in the next keeps
  // the loop below from changing the list it walks through.
  for (const GameEntry& gone : ToDestroy) {
    if (gone->button) engine::destroy(gone->button.get());
    std::erase(discoveredGames, gone);
  }
  if (!ToDestroy.empty()) size_content();
  ToDestroy.clear();
  float y = kFirstRowY;
  for (const GameEntry& entry : discoveredGames) {
    // Only LAN entries run out. Listed ones leave through remove_entry, and online ones stay
    // because their address is in OnlineServersIP. A LAN entry set to 30 reaches 0 on the 30th
    // tick, is marked then and is gone on the 31st.
    if (!entry->listed && !is_online_address(entry->address)) {
      entry->timeout -= 1;
      if (entry->timeout < 1) ToDestroy.push_back(entry);
    }
    // Every row is set anew on each tick, which closes the gaps of removed entries and moves rows
    // below an inserted one.
    if (auto* rect = entry->button ? engine::RectTransform::of(*entry->button) : nullptr) rect->set_anchored_position({0, y});
    y -= kRowStep;
  }
}

// ---- latency -----------------------------------------------------------------------------

void NetworkDiscoveryTrigger::PingServers() {
  for (const GameEntry& entry : Servers) start_routine(GetPing(entry));
  RefreshList();
}

// The entry is taken by value: the routine outlives the call that starts it, and its shared
// pointer keeps the entry alive even if the list drops it during a wait. With both waits used up,
// a run takes about 3 seconds of the 6 between cycles.
engine::Routine NetworkDiscoveryTrigger::GetPing(GameEntry entry) {
  co_await engine::wait_seconds(0.01);
  // A look-up under way is waited for a little, as if it had been made right here: a server
  // whose name resolves is pinged in the first cycle.
  const double lookup_deadline = engine().clock().time() + kLookupPatience;
  while (entry->lookup && engine().clock().time() < lookup_deadline) co_await engine::next_frame();
  // Stays null while the address is unresolved; the loop below is then skipped and the entry
  // counts as not reached.
  std::shared_ptr<PendingEcho> echo;
  if (entry->address != kUnresolved) echo = discovery_network(engine()).echo(entry->address);
  if (entry->address == kUnresolved) {
    // Looked up again; the answer is used from the next cycle on.
    if (const auto* connect = entry->button ? entry->button->get_component<MConnectButton>() : nullptr)
      look_up(*entry, connect->ip);
  }
  // The echo has about a second to answer, however long the frames are.
  const double deadline = engine().clock().time() + kEchoPatience;
  bool reached = false;
  while (echo) {
    if (echo->done()) {
      // Being done is not enough: an answer first noticed after the deadline, for example after a
      // long frame, counts as not reached, and so does a time of -1.
      reached = engine().clock().time() < deadline && echo->time_ms() != -1;
      break;
    }
    if (engine().clock().time() >= deadline) break;
    co_await engine::wait_seconds(0.01);
  }
  // Written only on success, so after a failed ping the entry still holds its last good time,
  // which QuickMatch goes on ranking by.
  if (reached) entry->ping = echo->time_ms();
  // The new caption is built from the one now shown, so whatever a listing or an advertisement
  // wrote there is kept in front of the latency.
  set_caption(*entry, caption_after_ping(entry->tx ? entry->tx->text() : entry->td,
                                         reached ? std::optional<int>(entry->ping) : std::nullopt));
  tint(*entry, reached ? kReachableTint : kGreyTint);
}

void NetworkDiscoveryTrigger::NatPunch() { engine::log_info("Nat punch not implemented"); }

// ---- the list services -------------------------------------------------------------------

void NetworkDiscoveryTrigger::add_source(std::string url) {
  std::string error;
  if (const auto parsed = engine::http::parse_url(url, error))
    if (const std::string warning = engine::http::plain_http_warning(*parsed, online_trust(engine())); !warning.empty())
      engine::log_info("List service " + url + ": " + warning);
  // The position in `sources_` is the service's identity: the entries' `listed_by` holds these
  // indexes, so sources must not be erased or reordered. A URL that cannot be parsed is added as
  // well, and the warning above is only logged.
  sources_.push_back({std::move(url)});
}

void NetworkDiscoveryTrigger::RefreshList() {
  const std::string query = "/servers?version=" + std::string(online::game_version()) +
                            "&limit=" + std::to_string(kListedPerService);
  for (ListSource& source : sources_) {
    if (source.pending) continue;  // still answering the last cycle
    // Slashes at the end are dropped because the query begins with one; otherwise the path would
    // start with "//".
    std::string base = source.url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The tag of the last accepted listing goes along, so that the service can answer 304 when
    // nothing has changed.
    source.pending = discovery_network(engine()).fetch_list(base + query, source.etag, online_trust(engine()));
  }
}

void NetworkDiscoveryTrigger::follow_list_fetches() {
  bool changed = false;
  for (size_t i = 0; i < sources_.size(); ++i) {
    ListSource& source = sources_[i];
    if (!source.pending || !source.pending->done()) continue;
    const int status = source.pending->status();
    std::string error;
    std::optional<std::vector<online::ListedServer>> servers;
    // Only a 200 whose body parses fills `servers`. A 200 with an unreadable body leaves it empty
    // and is counted as a failure below, with the parser's message in the log.
    if (status == 200) servers = online::parse_listing(source.pending->body(), error);
    // The tag and the error are copied out before the fetch is released; the release is what lets
    // RefreshList ask this service again.
    const std::string etag = source.pending->etag();
    const std::string unanswered = source.pending->error();
    source.pending.reset();
    const int failures_before = source.failures;
    if (servers) {
      source.etag = etag;
      source.failures = 0;
      take_listing(i, *servers);
    } else if (status == 304) {
      // Not modified: the entries from the earlier listing stay as they are.
      source.failures = 0;
    } else {
      ++source.failures;
      // Only the first failure in a row is logged, not one for every cycle.
      if (failures_before == 0)
        engine::log_info("List service " + source.url +
                         (status ? " answered " + std::to_string(status) + (error.empty() ? "" : ": " + error)
                                 : ": " + (unanswered.empty() ? std::string("no answer") : unanswered)));
      // A service that stays silent no longer vouches for its servers.
      if (source.failures == kFailuresBeforeForgetting) forget_source(i);
    }
    // True only when a service falls silent or answers again: failures going from 0 to 1 or from 3
    // to 0 change the status line, from 1 to 2 they do not.
    if ((failures_before == 0) != (source.failures == 0)) changed = true;
  }
  if (changed) update_status_line();
}

void NetworkDiscoveryTrigger::take_listing(size_t source, const std::vector<online::ListedServer>& servers) {
  // Address and port together identify a listed server, so two servers on one machine get separate
  // entries. The same text is what the entry's button joins.
  auto key = [](const online::ListedServer& s) { return s.address + ":" + std::to_string(s.port); };
  std::vector<GameEntry> seen;
  for (const online::ListedServer& s : servers) {
    GameEntry entry;
    for (const GameEntry& e : Servers)
      if (e->listed && key(*e->listed) == key(s)) entry = e;
    if (!entry) {
      // The button first appears in the bottom row; the next layout tick moves it to the place
      // chosen below.
      entry = new_entry(s.address, key(s));
      entry->port = s.port;
      entry->timeout = 1;
      entry->data = "-";
      // Below the fixed online entries and the other listed ones, above the LAN's.
      auto after = std::find_if(discoveredGames.begin(), discoveredGames.end(), [&](const GameEntry& e) {
        return std::find(Servers.begin(), Servers.end(), e) == Servers.end();
      });
      discoveredGames.insert(after, entry);
      Servers.push_back(entry);
      // Must be set before show_listed, which reads it without checking.
      entry->listed = s;
      show_listed(*entry);
      size_content();
      start_routine(GetPing(entry));  // its latency at once, not a cycle later
    }
    // A known server takes over the new figures, such as its player count, while keeping its
    // button, latency and place.
    entry->listed = s;
    if (std::find(entry->listed_by.begin(), entry->listed_by.end(), source) == entry->listed_by.end())
      entry->listed_by.push_back(source);
    show_listed(*entry);
    seen.push_back(entry);
  }
  // A copy is walked because remove_entry erases from `Servers`.
  const std::vector<GameEntry> all = Servers;
  for (const GameEntry& e : all) {
    if (!e->listed || std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
    // Missing from this answer only withdraws this service's word. If services 0 and 1 both listed
    // a server and 0 drops it, {1} is left and the entry stays; it goes once nobody lists it.
    std::erase(e->listed_by, source);
    if (e->listed_by.empty()) remove_entry(e);
  }
}

void NetworkDiscoveryTrigger::forget_source(size_t source) {
  // Like an empty listing from this service: servers that another service also lists remain. A
  // copy is walked here too, for the same reason.
  const std::vector<GameEntry> all = Servers;
  for (const GameEntry& e : all) {
    if (!e->listed) continue;
    std::erase(e->listed_by, source);
    if (e->listed_by.empty()) remove_entry(e);
  }
}

// The entry stops being pinged and offered to QuickMatch at once, while its button goes at the
// next layout tick. Pass a reference from outside `Servers`, as both callers do with their copies:
// erasing moves that list's elements, and the reference would then name another entry.
void NetworkDiscoveryTrigger::remove_entry(const GameEntry& entry) {
  std::erase(Servers, entry);
  if (std::find(ToDestroy.begin(), ToDestroy.end(), entry) == ToDestroy.end()) ToDestroy.push_back(entry);
}

// "Online: Night_Owls, Map: Hills, Players: 1/9, Time Remaining: 4:7" (", Team match" and the
// like for a match beyond the free-for-all), and the latency last measured.
void NetworkDiscoveryTrigger::show_listed(DiscoveredGame& entry) {
  const online::ListedServer& s = *entry.listed;
  // Minutes and seconds without padding: 247 seconds give "4:7". A negative time means no limit.
  const std::string time = s.time_left < 0 ? "Unlimited"
                                           : std::to_string(s.time_left / 60) + ":" + std::to_string(s.time_left % 60);
  const std::string mode = mode_caption({s.team, s.powerups});
  std::string caption = CC.CensorText("Online: " + s.name + ", Map: " + s.map + ", Players: " + std::to_string(s.players) +
                                          "/" + std::to_string(s.max_players) + ", Time Remaining: " + time +
                                          (mode.empty() ? "" : ", " + mode),
                                      true);
  // The ping result is carried over from the text now shown, since the caption is rebuilt from the
  // listing and would otherwise lose it until the next ping.
  const std::string shown = entry.tx ? entry.tx->text() : entry.td;
  if (shown.find(", Latency: ") != std::string::npos && entry.ping >= 0) caption += ", Latency: " + std::to_string(entry.ping);
  else if (shown.find("Cannot Reach!") != std::string::npos) caption += ": Cannot Reach!";
  if (caption != shown) set_caption(entry, caption);
}

void NetworkDiscoveryTrigger::update_status_line() {
  std::vector<std::string> silent;
  for (const ListSource& source : sources_) {
    if (source.failures == 0) continue;
    std::string error;
    const auto url = engine::http::parse_url(source.url, error);
    // The host is enough to tell services apart for a player; a URL that does not parse is shown
    // whole.
    silent.push_back(url ? url->host : source.url);
  }
  std::string line;
  if (silent.size() == 1) line = "List service " + silent[0] + " does not answer";
  if (silent.size() > 1) {
    line = "List services ";
    for (size_t i = 0; i < silent.size(); ++i) line += (i ? ", " : "") + silent[i];
    line += " do not answer";
  }
  // The browser note comes first and stays even when all services answer; a silent service is
  // added after "; ".
  if (!kHearsLan) line = line.empty() ? kNoLanInBrowser : std::string(kNoLanInBrowser) + "; " + line;
  // An empty line is set too, which clears an earlier message once the services answer again.
  if (StatusText) StatusText->set_text(line);
}

void NetworkDiscoveryTrigger::ask_to_join(const std::string& address, int port) {
  for (const GameEntry& e : Servers) {
    // Only a listed server marked as relayed, with exactly this address and port, leads to a
    // request; for other addresses the call does nothing.
    if (!e->listed || !e->listed->relayed || e->listed->address != address || e->listed->port != port) continue;
    // Each service that lists the server is asked, not just the first.
    for (size_t source : e->listed_by)
      if (source < sources_.size())
        discovery_network(engine()).ask_to_join(sources_[source].url, address + ":" + std::to_string(port),
                                                online_trust(engine()));
  }
}

int NetworkDiscoveryTrigger::listed_count() const {
  return int(std::count_if(Servers.begin(), Servers.end(), [](const GameEntry& e) { return e->listed.has_value(); }));
}

void NetworkDiscoveryTrigger::QuickMatch() {
  GameEntry best;
  // Open matches of this version; one with players beats an empty one, then the lowest latency
  // (a measured one before one not yet measured).
  auto rank = [](const DiscoveredGame& e) {
    // Tuples compare from left to right and the smallest wins. A match with players and a ping of
    // 80 gives (0, 0, 80) and beats an empty one with a ping of 10, (1, 0, 10). `listed` is read
    // unchecked, so rank only entries that passed the filter below.
    return std::make_tuple(e.listed->players > 0 ? 0 : 1, e.ping >= 0 ? 0 : 1, e.ping);
  };
  for (const GameEntry& e : Servers) {
    if (!e->listed || e->listed->version != online::game_version() || e->listed->players >= e->listed->max_players)
      continue;
    // Strictly less, so of two equal matches the one earlier in `Servers` is kept.
    if (!best || rank(*e) < rank(*best)) best = e;
  }
  // Looked up before the result is examined, because both outcomes need the hub: to join, or to
  // tell the player that no match is open.
  engine::GameObject* hub_object = engine().scene().find("HUBControl");
  HubControl* hub = hub_object ? hub_object->get_component<HubControl>() : nullptr;
  if (!hub) {
    engine::log_error("NetworkDiscoveryTrigger: no HubControl on \"HUBControl\"");
    return;
  }
  if (!best) {
    engine::log_info("Quick match: no open match");
    hub->ShowMessage(kNoOpenMatchMessage);
    return;
  }
  engine::log_info("Quick match: " + best->listed->name + " at " + best->listed->address + ":" +
                   std::to_string(best->listed->port));
  // The same "address:port" form that the buttons of listed entries pass on when pressed.
  hub->StartClient(best->listed->address + ":" + std::to_string(best->listed->port));
}

void NetworkDiscoveryTrigger::describe(engine::ClassBuilder<NetworkDiscoveryTrigger>& c) {
  // PingServers and UpdateButtons are registered under the same names that invoke_repeating is
  // given, so rename them together. ListenPort goes through its setter, so that a change after the
  // start reopens the listener.
  c.field("GameButton", &NetworkDiscoveryTrigger::GameButton)
      .field("Content", &NetworkDiscoveryTrigger::Content)
      .field("OnlineServers", &NetworkDiscoveryTrigger::OnlineServers)
      .field("OnlineServersIP", &NetworkDiscoveryTrigger::OnlineServersIP)
      .property("ListenPort", &NetworkDiscoveryTrigger::listen_port_setting, &NetworkDiscoveryTrigger::set_listen_port)
      .field("ListenGroup", &NetworkDiscoveryTrigger::ListenGroup)
      .op("UpdateButtons", &NetworkDiscoveryTrigger::UpdateButtons)
      .op("PingServers", &NetworkDiscoveryTrigger::PingServers)
      .op("OnReceivedBroadcast", &NetworkDiscoveryTrigger::OnReceivedBroadcast)
      .field("ListServices", &NetworkDiscoveryTrigger::ListServices)
      .field("StatusText", &NetworkDiscoveryTrigger::StatusText)
      .property("ListedCount", &NetworkDiscoveryTrigger::listed_count, &NetworkDiscoveryTrigger::ignore_count)
      .op("NatPunch", &NetworkDiscoveryTrigger::NatPunch)
      .op("RefreshList", &NetworkDiscoveryTrigger::RefreshList)
      .op("QuickMatch", &NetworkDiscoveryTrigger::QuickMatch)
      .op("AddListService", &NetworkDiscoveryTrigger::AddListService)
      .op("AddOnlineServer", &NetworkDiscoveryTrigger::AddOnlineServer);
}

}  // namespace lobby
