// The lobby on "HUBControl": the multiplayer user name, texts edited through one shared
// entry panel, the host-settings panel "NewServer" (server name, map, players, bots, match
// length, team and power-up toggles) whose choices it stores for the match, hosting and
// joining through the connection manager on "NetworkManager" with the failures shown on
// screen, and the way back to the main menu. A dedicated server turns the lobby into its
// host-settings screen, and without graphics hosts at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "foundation/censor/censor.h"
#include "foundation/transition/fade_and_load.h"
#include "lobby/advertisement.h"
#include "lobby/lobby_rules.h"
#include "lobby/match_connection.h"

namespace lobby {


inline constexpr int kMainMenuScene = 1;
inline constexpr const char* kDuplicateNameMessage = "Sorry, that username is already in use on this server.";
inline constexpr const char* kTimedOutMessage = "Could not connect to server: Timed out";
inline constexpr const char* kCannotHostMessage = "Could not start the server: this game has no network connection manager.";
inline constexpr const char* kOtherVersionMessage = "This server runs a different version of the game";
inline constexpr const char* kUnreachableMessage =
    "Could not reach the server, check your internet connection and try again.";
// Shown when the lobby opens again after the server ended the match.
inline constexpr const char* kServerLostMessage = "Lost the connection to the server.";
inline constexpr const char* kServerStoppedMessage = "The server closed the match.";
inline constexpr const char* kOnlineMatchName = "room";
inline constexpr int kOnlineMatchPlayers = 4;
inline constexpr const char* kNoOpenMatchMessage = "No open match to join right now: every listed match is full.";
inline constexpr const char* kServerMisbehavedMessage = "Left the match: the server sent messages this game cannot read.";

class HubControl final : public foundation::FadeAndLoad<engine::Behaviour> {
 public:
  HubControl() : FadeAndLoad(foundation::kMenuTransitions) {}

  std::string Username = "Untitled";
  engine::Handle<engine::GameObject> NM;  // "NetworkManager"
  engine::Handle<engine::GameObject> Message, Connecting, Loading;
  bool ServerOnly = false;
  bool NoGraphics = true;  // no graphics device: the lobby of a dedicated server without a screen
  foundation::Censor CC;
  engine::Handle<engine::GameObject> KS;  // the text-entry panel "KeyboardShow"
  engine::Handle<engine::Text> MessageText;
  bool Error_Recieved = false;            // an error arrived during the current attempt
  std::vector<int> LevelPlayers{kLevelPlayers.begin(), kLevelPlayers.end()};
  engine::Handle<engine::GameObject> NS;  // the host-settings panel "NewServer"
  std::string OldServerName;
  int ToggleSkip = 0;
  engine::Handle<engine::Text> Open;      // the display text being edited
  bool Quitting = true;                   // the pending transition leads back to the menu
  // The port matches are hosted and joined on (a setting; a dedicated server's --port).
  int GamePort = kGamePort;
  // The match password of online matches (kept for the settings; the relay's credentials are
  // the list service's, one set per match).
  std::string MatchPassword = "zav";
  // The list service online matches are created through; empty: the browser's first.
  std::string OnlineService;

  void on_start() override;
  void on_frame() override;

  // ---- controls --------------------------------------------------------------------
  void OpenDialog(engine::Text* Update);
  void Enter();
  void ChangeUsername();
  void TextUpdate();
  void SliderUpdate();
  void GamemodeUpdate(bool Team);
  void StartHost();
  void StartClient(std::string address);
  void StartOnline();
  void Quit();
  void ShowMessage(std::string msg);
  void CloseMessage();
  void OpenServerPanel();
  void CloseServerPanel();
  // ---- called by name ----------------------------------------------------------------
  void Con();
  void FinishLoad();
  void OnClientError(int code);
  engine::Routine Wait();
  engine::Routine Progress();
  engine::Routine WaitToEnd();

  static void describe(engine::ClassBuilder<HubControl>& c);

 private:
  void bind();
  engine::GameObject* connection_manager_object();
  void apply_server_settings();
  void prepare_host(const std::string& server_name, std::optional<int> players);
  std::string browser_list_service() const;
  void LoadL(bool connecting, bool hide);
  void show(const engine::Handle<engine::GameObject>& o, bool shown);
  MatchConnection* connection() const;
  std::string view_text() const;
  void set_view_text(const std::string& text);

  engine::Handle<engine::Text> server_name_, user_name_, typed_address_;
  engine::Handle<engine::Dropdown> level_select_;
  engine::Handle<engine::Slider> players_slider_, bots_slider_, length_slider_;
  engine::Handle<engine::Toggle> team_toggle_, single_toggle_, powerups_toggle_;
  engine::Handle<engine::Text> players_value_, bots_value_, length_value_;
  engine::Handle<engine::GameObject> server_panel_quit_;
  engine::Handle<engine::InputField> view_input_;
  HostRequest host_request_;  // what "Con" hosts
  engine::Handle<engine::Text> view_text_;
};

}  // namespace lobby
