/*
 * Runs the lobby from start-up to a running match or back to the menu. Start-up finds the widgets
 * by path, fills them from stored preferences and, on a dedicated server, from its settings.
 * Hosting first copies the panel into the preferences and `host_request_`, then starts the
 * connection from that request; joining splits the address and races the connection against a
 * timeout. `LoadL` drives the overlays for all of these, with `Quitting` and `TStatus` shared
 * between it, `FinishLoad` and `Wait`. Widgets and objects are held as handles that may be empty,
 * so they are tested before use.
 */
#include "lobby/hub_control.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/math/random.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/graphics.h"
#include "engine/ui/image.h"
#include "foundation/prefs/keys.h"
#include "lobby/advertisement.h"
#include "lobby/live_component.h"
#include "lobby/match_connection.h"
#include "lobby/network_discovery_trigger.h"
#include "lobby/online_hosting.h"
#include "lobby/server_settings.h"

namespace lobby {

using engine::GameObject;
using engine::Handle;

namespace {

constexpr double kHostDelay = 1.0;      // seconds between the connecting overlay and the host
constexpr double kClientPatience = 3.0;  // seconds a client waits for its connection
const engine::Color kServerPanelGrey{0.5f, 0.5f, 0.5f, 1};

bool has_graphics(engine::Engine& eng) { return engine::graphics_device_type(eng) != engine::GraphicsDeviceType::Null; }

// Logs which object or widget is missing and returns an empty handle, so a scene lacking one
// widget loses that control instead of stopping the lobby. A null `base` is reported the same way.
template <class C>
Handle<C> component_at(GameObject* base, const char* path) {
  GameObject* o = base ? base->find_child(path) : nullptr;
  if (!o) {
    engine::log_error(std::string("HubControl: no object \"") + (base ? base->name() + "/" : "") + path + "\"");
    return {};
  }
  C* c = o->get_component<C>();
  if (!c) engine::log_error(std::string("HubControl: no widget on \"") + path + "\"");
  return c;
}

}  // namespace

// ---- start-up ---------------------------------------------------------------------------

// The connection manager lives across scenes: back from a match, the lobby keeps the one that
// came with it and lets go of its own copy.
GameObject* HubControl::connection_manager_object() {
  engine::Scene& scene = engine().scene();
  GameObject* chosen = nullptr;
  // Matches are gathered before anything is destroyed, so the walk over the scene's roots is
  // finished by then.
  std::vector<GameObject*> found;
  for (GameObject* root : scene.roots())
    if (root->name() == "NetworkManager") found.push_back(root);
  // The first match is a provisional choice that a kept one replaces. With a scene copy followed
  // by a kept manager, the choice moves from the copy to the kept one, and the copy is destroyed
  // below.
  for (GameObject* o : found)
    if (!chosen || scene.kept_across_scenes(*o)) chosen = o;
  for (GameObject* o : found)
    if (o != chosen) engine::destroy(o);
  return chosen;
}

// Fills the handles from fixed paths under the canvas. The paths are the contract with the scene:
// a renamed object is logged here and its handle stays empty.
void HubControl::bind() {
  GameObject* canvas = engine().scene().find_path("/Canvas");
  if (!canvas) engine::log_error("HubControl: no object \"Canvas\"");
  auto child = [&](const char* path) -> GameObject* {
    GameObject* o = canvas ? canvas->find_child(path) : nullptr;
    if (!o) engine::log_error(std::string("HubControl: no object \"Canvas/") + path + "\"");
    return o;
  };
  NS = child("NewServer");
  GameObject* ns = NS.get();
  server_name_ = component_at<engine::Text>(ns, "NameInput/TextI");
  level_select_ = component_at<engine::Dropdown>(ns, "LevelSelect");
  players_slider_ = component_at<engine::Slider>(ns, "MaxPlayersSlider");
  bots_slider_ = component_at<engine::Slider>(ns, "MaxBotsSlider");
  length_slider_ = component_at<engine::Slider>(ns, "MatchLengthSlider");
  team_toggle_ = component_at<engine::Toggle>(ns, "TeamToggle");
  single_toggle_ = component_at<engine::Toggle>(ns, "SingleToggle");
  powerups_toggle_ = component_at<engine::Toggle>(ns, "PowerupsToggle");
  players_value_ = component_at<engine::Text>(ns, "MaxPlayersValue");
  bots_value_ = component_at<engine::Text>(ns, "MaxBotsValue");
  length_value_ = component_at<engine::Text>(ns, "MatchLengthValue");
  server_panel_quit_ = ns ? ns->find_child("Quit") : nullptr;
  KS = child("KeyboardShow");
  view_input_ = component_at<engine::InputField>(KS.get(), "ViewInput");
  view_text_ = component_at<engine::Text>(KS.get(), "ViewInput/Text");
  MessageText = component_at<engine::Text>(child("Message"), "Text");
  if (GameObject* t = child("Transition")) Transition = t->get_component<engine::Image>();
  LoadingSlider = component_at<engine::Slider>(child("Loading"), "Progress");
  user_name_ = component_at<engine::Text>(child("Username"), "TextU");
  typed_address_ = component_at<engine::Text>(child("back"), "UserBox/IP/TextP");
  Message = child("Message");
  // Looked for in the whole scene first and under the canvas second; unlike the other panels, its
  // absence is not logged.
  Connecting = engine().scene().find("Connecting");
  if (!Connecting) Connecting = canvas ? canvas->find_child("Connecting") : nullptr;
  Loading = child("Loading");
  // This also removes surplus managers, so `NM` must not be read before `bind` has run.
  NM = connection_manager_object();
  if (!NM) engine::log_error("HubControl: no object \"NetworkManager\"");
}

void HubControl::on_start() {
  auto& store = engine().prefs();
  ServerOnly = store.get_int(keys::Server) == 1;
  NoGraphics = !has_graphics(engine());
  // Has to precede the rest of start-up, which works through the handles it fills. `ServerOnly`
  // and `NoGraphics` do not depend on it.
  bind();
  show(Connecting, false);
  show(Message, false);
  // Only a store without a name gets a generated one; a later visit reads back what was stored.
  if (!store.has_key(keys::Username)) store.set_string(keys::Username, first_visit_username(engine::Random::shared()));
  Username = store.get_string(keys::Username);
  if (user_name_) user_name_->set_text(Username);
  if (server_name_ && server_name_->text().empty()) server_name_->set_text(kDefaultServerName);
  // The baseline `TextUpdate` compares with and returns to when the entry is left empty.
  OldServerName = server_name_ ? server_name_->text() : "";
  SliderUpdate();
  // Plays the opening fade. `Quitting` is still at its initial true and this call does not clear
  // it, so `Wait` hides the loading screen, not the connecting overlay.
  LoadL(false, true);
  if (ServerOnly) {
    apply_server_settings();
    show(NS, true);
    show(server_panel_quit_, false);
    if (auto* image = NS ? NS->get_component<engine::Image>() : nullptr) image->set_color(kServerPanelGrey);
    // Comes after `apply_server_settings`, because hosting reads the map, length and toggles from
    // the widgets that call has just set.
    if (NoGraphics) StartHost();
  }
  if (MatchConnection* c = live_component_of<MatchConnection>(NM.get())) {
    switch (c->take_match_end()) {
      case MatchEnd::ServerLost: ShowMessage(kServerLostMessage); break;
      case MatchEnd::ServerStopped: ShowMessage(kServerStoppedMessage); break;
      case MatchEnd::ServerMisbehaved: ShowMessage(kServerMisbehavedMessage); break;
      case MatchEnd::None: break;
    }
  }
  // Checked after the match end, so when both apply this text replaces the other one. Clearing the
  // flag below keeps the message from returning at the next visit.
  if (store.get_int(keys::Disconnect) == 1) ShowMessage(kDuplicateNameMessage);
  store.set_int(keys::Disconnect, 0);
}

void HubControl::show(const Handle<GameObject>& o, bool shown) {
  if (o) o->set_active(shown);
}

// A dedicated server's panel shows what its operator chose on the command line.
void HubControl::apply_server_settings() {
  const ServerSettings& settings = server_settings(engine());
  GamePort = settings.port;
  if (settings.server_name && server_name_) {
    const std::string name = cleaned_name(*settings.server_name, CC);
    server_name_->set_text(name.empty() ? kDefaultServerName : name);
    OldServerName = server_name_->text();
  }
  // Values are set without notification, so `SliderUpdate` is called by hand between them. The
  // order matters: the map decides the players slider's maximum, and the players decide the bots
  // slider's. Setting bots first would put the value under a limit from the old player count.
  if (settings.map && level_select_) level_select_->set_value_without_notify(*settings.map);
  SliderUpdate();
  if (settings.max_players && players_slider_) players_slider_->set_value_without_notify(float(*settings.max_players));
  SliderUpdate();
  if (settings.bots && bots_slider_) bots_slider_->set_value_without_notify(float(*settings.bots));
  if (settings.match_length && length_slider_) length_slider_->set_value_without_notify(float(*settings.match_length));
  SliderUpdate();
  // The toggles show the mode the server will play: what the panel hosts with.
  if (team_toggle_) team_toggle_->set_is_on_without_notify(settings.teams);
  // The pair gets opposite values silently, so this does not set off the balancing in
  // `GamemodeUpdate`.
  if (single_toggle_) single_toggle_->set_is_on_without_notify(!settings.teams);
  if (powerups_toggle_) powerups_toggle_->set_is_on_without_notify(settings.powerups);
}

// ---- text entry --------------------------------------------------------------------------

std::string HubControl::view_text() const {
  // The input field is preferred and its plain text is the fallback; `set_view_text` makes the
  // same choice, so both work on the same widget.
  if (view_input_) return view_input_->text();
  return view_text_ ? view_text_->text() : "";
}

void HubControl::set_view_text(const std::string& text) {
  if (view_input_) view_input_->set_text_without_notify(text);
  else if (view_text_) view_text_->set_text(text);
}

// `Open` records which display text the shared panel edits. `Enter`, `ChangeUsername` and
// `TextUpdate` depend on it or on the panel's text, so it is set before the panel appears. A null
// target changes nothing.
void HubControl::OpenDialog(engine::Text* Update) {
  if (!Update) return;
  Open = Update;
  set_view_text(Update->text());
  show(KS, true);
  if (view_input_) view_input_->activate_input_field();
}

void HubControl::on_frame() {
  auto* input = engine().system<engine::Input>();
  // The panel must be showing, otherwise Return pressed elsewhere in the lobby would write the
  // last entry again: `Open` is not cleared when the panel closes.
  if (input && KS && KS->active_self() && input->get_key_down(engine::Key::Return)) Enter();
}

void HubControl::Enter() {
  if (!Open) {
    show(KS, false);
    return;
  }
  // The raw text reaches the display first. For the user name and server name the calls below then
  // replace it with the checked form, while a typed address stays exactly as entered.
  Open->set_text(view_text());
  show(KS, false);
  if (view_input_) view_input_->deactivate_input_field();
  if (Open == user_name_) ChangeUsername();
  else if (Open == server_name_) TextUpdate();
}

void HubControl::ChangeUsername() {
  // This can also be called while the panel edits something else, so `Open` decides. Without these
  // two checks a server name or an address would be stored as the player's name.
  if (Open && Open == server_name_) {
    TextUpdate();
    return;
  }
  if (Open && Open == typed_address_) return;
  auto& store = engine().prefs();
  const std::string name = cleaned_name(view_text(), CC);
  // When cleaning leaves nothing, the stored name comes back, so an empty name is never written to
  // the preferences here.
  if (name.empty()) {
    Username = store.get_string(keys::Username);
  } else {
    Username = name;
    store.set_string(keys::Username, name);
  }
  set_view_text(Username);
  // The display shows the name other players will see.
  if (user_name_) user_name_->set_text(Username);
}

void HubControl::TextUpdate() {
  if (!server_name_) return;
  // An empty display gets the default first, but an empty entry is then put back to the previous
  // name. With "Den" as `OldServerName` and nothing typed, the display goes from empty to the
  // default and ends as "Den".
  if (server_name_->text().empty()) server_name_->set_text(kDefaultServerName);
  const std::string typed = view_text();
  if (typed == OldServerName) return;
  if (typed.empty()) {
    server_name_->set_text(OldServerName);
    set_view_text(OldServerName);
    return;
  }
  const std::string name = cleaned_name(typed, CC);
  if (name.empty()) {
    server_name_->set_text(kDefaultServerName);
    return;
  }
  OldServerName = name;
  server_name_->set_text(name);
  set_view_text(name);
}

// ---- host settings -----------------------------------------------------------------------

void HubControl::SliderUpdate() {
  // Works down a chain: the map limits the players, and the current players limit the bots. The
  // labels are written last so that they show the values standing under the new limits, with
  // fractions cut off.
  const int map = level_select_ ? level_select_->value() : 0;
  // The table in `LevelPlayers` is used while the index lies inside it. A negative index, or one
  // equal to the table's size or beyond, goes to `max_players_for_map`.
  const int max_players = map >= 0 && map < int(LevelPlayers.size()) ? LevelPlayers[size_t(map)] : max_players_for_map(map);
  if (players_slider_) players_slider_->set_max_value(float(max_players));
  const float players = players_slider_ ? players_slider_->value() : 0;
  if (bots_slider_) bots_slider_->set_max_value(float(max_bots_for_players(players)));
  if (players_value_ && players_slider_) players_value_->set_text(std::to_string(int(players_slider_->value())));
  if (bots_value_ && bots_slider_) bots_value_->set_text(std::to_string(int(bots_slider_->value())));
  if (length_value_ && length_slider_) length_value_->set_text(match_length_label(length_slider_->value()));
}

void HubControl::GamemodeUpdate(bool Team) {
  // Swallows the notification caused by this method's own change to the other toggle. Without it,
  // that change would be handled as if the player had made it.
  if (ToggleSkip > 0) {
    --ToggleSkip;
    return;
  }
  engine::Toggle* changed = Team ? team_toggle_.get() : single_toggle_.get();
  engine::Toggle* other = Team ? single_toggle_.get() : team_toggle_.get();
  // Toggles that already differ need no change. Returning here also matters for `ToggleSkip`: set
  // without a change to follow, it would swallow the player's next click.
  if (!changed || !other || other->is_on() != changed->is_on()) return;
  // The other toggle's own notification is the one to skip.
  ToggleSkip = 1;
  // If Team is switched on while Single is on, both are equal, so Single is switched off. Its
  // notification finds `ToggleSkip` at 1, lowers it to 0 and stops there.
  other->set_is_on(!changed->is_on());
}

void HubControl::OpenServerPanel() { show(NS, true); }
void HubControl::CloseServerPanel() {
  // On a dedicated server this panel is the whole screen, so closing it is ignored.
  if (!ServerOnly) show(NS, false);
}

// ---- hosting and joining -----------------------------------------------------------------

MatchConnection* HubControl::connection() const {
  // Looked up on each call instead of stored, since the manager can be destroyed, as `Quit` does.
  // The result may be null and callers have to test it.
  MatchConnection* c = live_component_of<MatchConnection>(NM.get());
  if (!c) engine::log_error("HubControl: no connection manager on \"NetworkManager\"");
  return c;
}

void HubControl::StartHost() {
  // The overlay comes up first and the request is filled before the delayed `Con`, which takes
  // nothing but `host_request_`. The delay leaves the overlay a second on screen before hosting
  // starts.
  LoadL(true, true);
  prepare_host(server_name_ ? server_name_->text() : kDefaultServerName, std::nullopt);
  invoke("Con", kHostDelay);
}

// What a host plays, from the panel (or a dedicated server's options), stored for the match;
// `players` fixes the most players (an online match's four).
void HubControl::prepare_host(const std::string& server_name, std::optional<int> players) {
  int map = level_select_ ? level_select_->value() : 0;
  // Without the dropdown, the built-in level table supplies the number of choices.
  const int option_count = level_select_ ? int(level_select_->options.size()) : int(kLevelPlayers.size());
  HostCounts counts = host_counts(!NoGraphics, players_slider_ ? players_slider_->value() : 0,
                                  bots_slider_ ? bots_slider_->value() : 0);
  // What the operator of a dedicated server asked for wins over the defaults.
  // (with a screen the panel, which shows them, is the operator's to change).
  const ServerSettings& settings = server_settings(engine());
  if (ServerOnly && NoGraphics && settings.max_players) counts.players = *settings.max_players;
  if (ServerOnly && NoGraphics && settings.bots) counts.bots = *settings.bots;
  // Applied after the operator's counts, so a fixed player number wins over them. Bots are only
  // ever lowered here, to what that number of players allows.
  if (players) {
    counts.players = *players;
    counts.bots = std::min(counts.bots, max_bots_for_players(float(*players)));
  }
  const int match_length = length_slider_ ? int(length_slider_->value()) : 0;
  const bool team = team_toggle_ && team_toggle_->is_on();
  const bool powerups = powerups_toggle_ && powerups_toggle_->is_on();
  // Resolved once, as the call draws on the shared random source: a second call for the same match
  // could name another map.
  map = hosted_map_index(map, option_count, engine::Random::shared());
  // -1 stands for no WebSocket port. The null test on the scene name is needed because a string
  // cannot be built from a null pointer.
  host_request_ = {GamePort, settings.websocket_port.value_or(-1), counts.players, map_scene(map) ? map_scene(map) : ""};
  auto& store = engine().prefs();
  store.set_int(keys::MatchLength, match_length);
  store.set_int(keys::MaxBots, counts.bots);
  store.set_int(keys::MaxPlayers, counts.players);
  store.set_int(keys::AMaxBots, counts.bots);
  store.set_int(keys::IsTeam, team ? 1 : 0);
  store.set_string(keys::ServerName, server_name);
  store.set_int(keys::Powerups, powerups ? 1 : 0);
}

void HubControl::Con() {
  MatchConnection* c = connection();
  // On success the connecting overlay is left up. On failure the `LoadL` call below takes it down
  // and a message says whether the port or the manager was the trouble.
  if (c && c->start_host(host_request_)) return;
  LoadL(true, false);
  ShowMessage(c ? "Could not start the server: port " + std::to_string(host_request_.port) + " is not free."
                : kCannotHostMessage);
}

void HubControl::StartClient(std::string address) {
  LoadL(true, true);
  // "BOX" is the caller's way of asking for the address typed on screen.
  if (address == "BOX") address = typed_address_ ? typed_address_->text() : "";
  engine::log_info("Connecting to: " + address);
  // A listed server names its own port ("a.b.c.d:port"); any other address joins on GamePort
  // ("ws://a.b.c.d:port": over WebSocket, see NetworkManagerLink).
  int port = GamePort;
  if (const size_t colon = address.rfind(':'); colon != std::string::npos) {
    const std::string digits = address.substr(colon + 1);
    if (!digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos &&
        std::stoi(digits) >= 1 && std::stoi(digits) <= 65535) {
      port = std::stoi(digits);
      address.resize(colon);
    }
  }
  // A relayed match lets a player in once its list service has told the host.
  if (engine::GameObject* browser = engine().scene().find_path("/Canvas/Browser"))
    if (auto* trigger = browser->get_component<NetworkDiscoveryTrigger>()) trigger->ask_to_join(address, port);
  // Started before the manager is looked up, so when there is none the timeout still removes the
  // overlay and shows a message.
  start_routine(WaitToEnd());
  if (MatchConnection* c = connection()) {
    // The callback holds a handle instead of `this`, because an error may arrive after the lobby
    // has gone. It is registered before the client starts so that an early failure is heard.
    const Handle<HubControl> self(this);
    c->on_client_error([self](int code) {
      if (HubControl* hub = self.get()) hub->OnClientError(code);
    });
    c->start_client(address, port);
  }
}

engine::Routine HubControl::WaitToEnd() {
  co_await engine::wait_seconds(kClientPatience);
  // Looked up again after the wait, since the manager may have been destroyed in the meantime.
  MatchConnection* c = live_component_of<MatchConnection>(NM.get());
  const bool connected = c && c->client_connected();
  // An error during the wait has already shown its own message and removed the overlay, so the
  // timeout keeps quiet. Without the flag, "Timed out" would replace the real reason.
  if (!connected && !Error_Recieved) {
    ShowMessage(kTimedOutMessage);
    engine::log_info("Could not connect to server: Timed Out");
    if (c) c->stop_client();
    LoadL(true, false);
  }
  // Cleared for the next attempt, whichever way this one ended; left set, it would silence that
  // attempt's timeout.
  Error_Recieved = false;
}

void HubControl::OnClientError(int code) {
  // Tells the pending `WaitToEnd` that this attempt has been dealt with.
  Error_Recieved = true;
  LoadL(true, false);
  if (code == kNameLookupFailed) ShowMessage(kUnreachableMessage);
  else if (code == kVersionMismatch) ShowMessage(kOtherVersionMessage);
  else ShowMessage("Could not connect to server: " + std::to_string(code));
}

// A match named "room" for 4 players through the relay of the first list service the browser
// asks; once the relay has given the match its address, it is hosted here as any match.
void HubControl::StartOnline() {
  OnlineHosting* hosting = live_component_of<OnlineHosting>(NM.get());
  MatchConnection* c = connection();
  // A service set on the lobby wins over the browser's first one.
  const std::string service = OnlineService.empty() ? browser_list_service() : OnlineService;
  // These checks come before `LoadL`, so a game that cannot host online logs the reason and leaves
  // the screen as it was.
  if (!hosting || !c) {
    engine::log_error("Create match failed: this game has no online hosting on \"NetworkManager\"");
    return;
  }
  if (service.empty()) {
    engine::log_error("Create match failed: no list service is set");
    return;
  }
  LoadL(true, true);
  // Must be done before `create_match`, whose first callback hosts from `host_request_`. The fixed
  // player number replaces the slider's, and the bots are cut to match.
  prepare_host(kOnlineMatchName, kOnlineMatchPlayers);
  const Handle<HubControl> self(this);
  hosting->create_match(
      service, std::uint16_t(GamePort),
      [self] {
        // The reply may come after the lobby has closed. A missing lobby or manager then makes
        // this return false, reporting that no host was started.
        HubControl* hub = self.get();
        MatchConnection* connection = hub ? hub->connection() : nullptr;
        return connection && connection->start_host(hub->host_request_);
      },
      [self](bool success, const std::string& reason) {
        if (success) {
          engine::log_info("Create match succeeded");
          return;
        }
        engine::log_error("Create match failed: " + reason);
        // The failure is logged in any case, but shown on screen only while the lobby still
        // exists.
        if (HubControl* hub = self.get()) {
          hub->LoadL(true, false);
          hub->ShowMessage("Could not host online: " + reason);
        }
      });
}

std::string HubControl::browser_list_service() const {
  engine::GameObject* browser = engine().scene().find_path("/Canvas/Browser");
  const auto* trigger = browser ? browser->get_component<NetworkDiscoveryTrigger>() : nullptr;
  // An empty result covers a missing browser, a missing trigger and an empty list alike;
  // `StartOnline` treats it as no service set.
  return trigger && !trigger->ListServices.empty() ? trigger->ListServices.front() : std::string();
}

void HubControl::Quit() {
  // The manager survives scene changes, so leaving for the menu has to destroy it explicitly.
  if (NM) engine::destroy(NM.get());
  LoadL(false, false);
}

void HubControl::ShowMessage(std::string msg) {
  if (MessageText) MessageText->set_text(msg);
  show(Message, true);
}

void HubControl::CloseMessage() { show(Message, false); }

// ---- the lobby's transitions -------------------------------------------------------------

// Unlike the main menu's, these start whatever TStatus holds.
void HubControl::LoadL(bool connecting, bool hide) {
  // An attempt to connect clears the flag, so that `Wait` later hides the connecting overlay and
  // `FinishLoad` shows it. Calls without `connecting` leave the flag as it is, except on the way
  // to the menu.
  if (connecting) Quitting = false;
  // Equal arguments put a screen up: (true, true) the connecting overlay, (false, false) the way
  // to the menu. Unequal ones take a screen down through `Wait`: (true, false) after a failed
  // attempt, (false, true) at start-up.
  if (hide == connecting) {
    if (connecting) {  // the connecting overlay, at once
      TStatus = "FinishLoad";
      TActivate();
    } else {           // back to the main menu behind the loading bar
      Quitting = true;
      fade_to_black(TSpeed);
      TStatus = "FinishLoad";
      // Delayed by the length of the fade, so the loading screen is swapped in when the picture is
      // already black.
      InvokeRT("TActivate", TSpeed);
    }
    return;
  }
  // The opening fade, also after a failed attempt: Wait hides the overlay.
  opening_fade();
  start_routine(Wait());
}

void HubControl::FinishLoad() {
  // `LoadL` sets "FinishLoad", without the final D. A call made while that value still stands, or
  // after `Wait` has set "Off", does nothing.
  if (TStatus != "FinishLoadD") return;
  if (Quitting) {
    show(Loading, true);
    if (LoadingSlider) LoadingSlider->set_value(0);
    start_routine(Progress());
  } else {
    show(Connecting, true);
  }
  fade_to_clear(TSpeed);
}

engine::Routine HubControl::Wait() {
  fade_to_black(TSpeed);
  co_await engine::wait_seconds(0.3);
  // The screen is hidden between the two fades, under black. `Quitting` is read after the pause,
  // so the value at that moment decides which one goes.
  show(Quitting ? Loading : Connecting, false);
  fade_to_clear(TSpeed);
  co_await engine::wait_seconds(0.3);
  TStatus = "Off";
}

engine::Routine HubControl::Progress() { return progress_on_game_time(kMainMenuScene); }

// The text names matter as much as the members: `StartHost` invokes "Con" by name, so a rename has
// to be made in both places.
void HubControl::describe(engine::ClassBuilder<HubControl>& c) {
  describe_transition(c);
  c.field("Username", &HubControl::Username)
      .field("NM", &HubControl::NM)
      .field("Message", &HubControl::Message)
      .field("Connecting", &HubControl::Connecting)
      .field("Loading", &HubControl::Loading)
      .field("ServerOnly", &HubControl::ServerOnly)
      .field("NoGraphics", &HubControl::NoGraphics)
      .field("KS", &HubControl::KS)
      .field("MessageText", &HubControl::MessageText)
      .field("Error_Recieved", &HubControl::Error_Recieved)
      .field("LevelPlayers", &HubControl::LevelPlayers)
      .field("NS", &HubControl::NS)
      .field("OldServerName", &HubControl::OldServerName)
      .field("ToggleSkip", &HubControl::ToggleSkip)
      .field("Open", &HubControl::Open)
      .field("Quitting", &HubControl::Quitting)
      .field("GamePort", &HubControl::GamePort)
      .field("MatchPassword", &HubControl::MatchPassword)
      .field("OnlineService", &HubControl::OnlineService)
      .op("OpenDialog", &HubControl::OpenDialog)
      .op("Enter", &HubControl::Enter)
      .op("ChangeUsername", &HubControl::ChangeUsername)
      .op("TextUpdate", &HubControl::TextUpdate)
      .op("SliderUpdate", &HubControl::SliderUpdate)
      .op("GamemodeUpdate", &HubControl::GamemodeUpdate)
      .op("StartHost", &HubControl::StartHost)
      .op("StartClient", &HubControl::StartClient)
      .op("StartOnline", &HubControl::StartOnline)
      .op("Quit", &HubControl::Quit)
      .op("ShowMessage", &HubControl::ShowMessage)
      .op("CloseMessage", &HubControl::CloseMessage)
      .op("OpenServerPanel", &HubControl::OpenServerPanel)
      .op("CloseServerPanel", &HubControl::CloseServerPanel)
      .op("Con", &HubControl::Con)
      .op("FinishLoad", &HubControl::FinishLoad)
      .op("OnClientError", &HubControl::OnClientError)
      .routine("Wait", &HubControl::Wait)
      .routine("Progress", &HubControl::Progress)
      .routine("WaitToEnd", &HubControl::WaitToEnd);
}

}  // namespace lobby
