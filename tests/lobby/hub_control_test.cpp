// The lobby: the user name and server name, the host-settings panel, hosting and joining
// with their failures, and the way back to the main menu.
#include <gtest/gtest.h>

#include <regex>

#include "engine/core/game_object.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"
#include "lobby/update_input_field.h"
#include "lobby_fixture.h"

namespace lobby_test {
namespace {

// Drives the lobby scene through its widgets and its hub object, then reads back what reached the
// screen, the stored preferences and the connection object. A test sets the preferences that
// matter at opening first, calls lobby(), and then acts by clicks, typed dialogs or direct hub
// calls. The hub acts on delays, so the tests step the clock to just short of a deadline and then
// just past it. Host and join requests are recorded by connection(), which can also be told to
// refuse or fail, so the failure messages are tested without a real server.
constexpr const char* kPanel = "/Canvas/NewServer";

// The widget helpers look their object up by path on every call and dereference it unchecked, so
// they need an open lobby and an existing path.
class HubControlTest : public LobbyTest {
 protected:
  engine::Slider& slider(const std::string& name) {
    return *at(std::string(kPanel) + "/" + name)->get_component<engine::Slider>();
  }
  engine::Toggle& toggle(const std::string& name) {
    return *at(std::string(kPanel) + "/" + name)->get_component<engine::Toggle>();
  }
  engine::Dropdown& maps() { return *at(std::string(kPanel) + "/LevelSelect")->get_component<engine::Dropdown>(); }
  // Tells a hidden message box apart from one that is shown with an empty text.
  std::string message() { return shown("/Canvas/Message") ? text_of("/Canvas/Message/Text") : "<no message>"; }
};

TEST_F(HubControlTest, AFirstVisitGetsATankNameThatIsStoredAtOnce) {
  // Checked before the lobby opens, so the key found afterwards can only have been written by the
  // opening itself.
  EXPECT_FALSE(prefs().has_key("Username"));
  lobby::HubControl& hub = lobby();
  EXPECT_TRUE(std::regex_match(hub.Username, std::regex("Tank[0-9]{9}"))) << hub.Username;
  EXPECT_EQ(prefs().get_string("Username"), hub.Username);
  EXPECT_EQ(text_of("/Canvas/Username/TextU"), hub.Username);
  EXPECT_FALSE(shown("/Canvas/Connecting"));
  EXPECT_FALSE(shown("/Canvas/Message"));
}

TEST_F(HubControlTest, ATypedNameIsFilteredCutToTenAndStored) {
  prefs().set_string("Username", "Keeper");
  lobby();
  EXPECT_EQ(text_of("/Canvas/Username/TextU"), "Keeper");
  // Fourteen letters go in and the first ten, up to "j", are kept.
  type_into_dialog("/Canvas/Username/TextU", "Abcdefghijklmn");
  EXPECT_FALSE(shown("/Canvas/KeyboardShow"));
  EXPECT_EQ(prefs().get_string("Username"), "Abcdefghij");
  EXPECT_EQ(hub()->Username, "Abcdefghij");
  EXPECT_EQ(text_of("/Canvas/Username/TextU"), "Abcdefghij");
  // A name the filter reduces to nothing keeps the stored one.
  type_into_dialog("/Canvas/Username/TextU", "1234!5678");
  type_into_dialog("/Canvas/Username/TextU", "!!!");
  EXPECT_EQ(prefs().get_string("Username"), "Abcdefghij");
  EXPECT_EQ(hub()->Username, "Abcdefghij");
  // The dialog's own field must hold the kept name too, not the rejected "!!!".
  EXPECT_EQ(at("/Canvas/KeyboardShow/ViewInput")->get_component<engine::InputField>()->text(), "Abcdefghij");
}

TEST_F(HubControlTest, TheServerNameIsFilteredAndNeverEmpty) {
  lobby();
  const std::string name_path = std::string(kPanel) + "/NameInput/TextI";
  EXPECT_EQ(text_of(name_path), "KV Server");
  // The spaces become underscores and the result is cut to ten characters: "Friday_Night_Tanks"
  // gives "Friday_Nig".
  type_into_dialog(name_path, "Friday Night Tanks");
  EXPECT_EQ(text_of(name_path), "Friday_Nig");
  EXPECT_EQ(hub()->OldServerName, "Friday_Nig");
  type_into_dialog(name_path, "");
  EXPECT_EQ(text_of(name_path), "Friday_Nig");
  // Unlike an empty entry, which keeps the previous name, text that the filter empties brings back
  // the default name.
  type_into_dialog(name_path, "42!");
  EXPECT_EQ(text_of(name_path), "KV Server");
  // The typed address is kept as typed, and its field takes no spaces.
  type_into_dialog("/Canvas/back/UserBox/IP/TextP", "127.0.0.9");
  EXPECT_EQ(text_of("/Canvas/back/UserBox/IP/TextP"), "127.0.0.9");
  engine::GameObject* field = make("Address");
  auto* input = field->add_component<engine::InputField>();
  field->add_component<lobby::UpdateInputField>();
  input->set_text("127. 0.0 .1");
  field->get_component<lobby::UpdateInputField>()->UpdateField();
  EXPECT_EQ(input->text(), "127.0.0.1");
}

TEST_F(HubControlTest, EachMapCapsPlayersAndThePlayersCapBots) {
  lobby();
  ASSERT_TRUE(engine::click_widget(*at("/Canvas/back/Host")));
  frames(1);
  EXPECT_TRUE(shown(kPanel));
  // The order matters: the map sets the limit of the players slider, and the chosen number of
  // players sets the limit of the bots slider. Map 1 allows 9 players, and 9 players allow 4 bots.
  maps().set_value(1);
  EXPECT_EQ(slider("MaxPlayersSlider").max_value(), 9);
  slider("MaxPlayersSlider").set_value(9);
  EXPECT_EQ(slider("MaxBotsSlider").max_value(), 4);
  EXPECT_EQ(text_of(std::string(kPanel) + "/MaxPlayersValue"), "9");
  const std::pair<int, int> rows[] = {{0, 20}, {2, 14}, {3, 16}, {4, 25}, {5, 10}};
  for (const auto& [map, players] : rows) {
    maps().set_value(map);
    EXPECT_EQ(slider("MaxPlayersSlider").max_value(), players) << "map " << map;
  }
  const std::pair<int, int> bots[] = {{10, 8}, {14, 10}, {16, 11}, {20, 13}, {25, 15}};
  // The loop above leaves map 5 selected, whose limit of 10 players is too low for four of these
  // five rows. Map 4 allows 25, enough for them all.
  maps().set_value(4);
  for (const auto& [players, cap] : bots) {
    slider("MaxPlayersSlider").set_value(float(players));
    EXPECT_EQ(slider("MaxBotsSlider").max_value(), cap) << players << " players";
  }
  // 31 stands for a match without a time limit, and 1 needs the singular "Minute".
  slider("MatchLengthSlider").set_value(31);
  EXPECT_EQ(text_of(std::string(kPanel) + "/MatchLengthValue"), "Unlimited");
  slider("MatchLengthSlider").set_value(1);
  EXPECT_EQ(text_of(std::string(kPanel) + "/MatchLengthValue"), "1 Minute");
}

TEST_F(HubControlTest, TheModeTogglesStayOpposite) {
  lobby();
  EXPECT_TRUE(toggle("SingleToggle").is_on());
  EXPECT_FALSE(toggle("TeamToggle").is_on());
  toggle("TeamToggle").set_is_on(true);
  EXPECT_FALSE(toggle("SingleToggle").is_on());
  toggle("SingleToggle").set_is_on(true);
  EXPECT_FALSE(toggle("TeamToggle").is_on());
  // Switching the active mode off must switch the other one on, so that one mode stays chosen.
  toggle("SingleToggle").set_is_on(false);
  EXPECT_TRUE(toggle("TeamToggle").is_on());
  EXPECT_EQ(hub()->ToggleSkip, 0);
}

TEST_F(HubControlTest, HostingStoresTheSettingsAndStartsTheHostASecondLater) {
  lobby();
  run_for(1);
  // Map first, then players, then bots, as each choice limits the next: map 2 allows 14 players,
  // so 12 fits.
  maps().set_value(2);
  slider("MaxPlayersSlider").set_value(12);
  slider("MaxBotsSlider").set_value(5);
  slider("MatchLengthSlider").set_value(7);
  toggle("TeamToggle").set_is_on(true);
  toggle("PowerupsToggle").set_is_on(true);
  hub()->NoGraphics = false;  // a player's lobby, on a screen
  hub()->StartHost();
  frames(1);
  EXPECT_TRUE(shown("/Canvas/Connecting"));
  // With the frame before it this is still short of the one second delay; the next 0.2 s passes
  // it.
  run_for(0.9);
  EXPECT_TRUE(connection()->hosted.empty());
  run_for(0.2);
  ASSERT_EQ(connection()->hosted.size(), 1u);
  EXPECT_EQ(connection()->hosted[0].port, 28000);
  EXPECT_EQ(connection()->hosted[0].max_connections, 12);
  EXPECT_EQ(connection()->hosted[0].online_scene, "6-Mountains");
  EXPECT_EQ(prefs().get_int("MaxPlayers"), 12);
  EXPECT_EQ(prefs().get_int("MaxBots"), 5);
  // The number of bots is stored under two keys, and both must agree.
  EXPECT_EQ(prefs().get_int("AMaxBots"), 5);
  EXPECT_EQ(prefs().get_int("MatchLength"), 7);
  EXPECT_EQ(prefs().get_int("IsTeam"), 1);
  EXPECT_EQ(prefs().get_int("Powerups"), 1);
  EXPECT_EQ(prefs().get_string("ServerName"), "KV Server");
}

TEST_F(HubControlTest, HostingWithoutAConnectionManagerSaysSo) {
  lobby();
  engine::destroy(at("/NetworkManager"));
  // Lets a frame pass so that the manager is gone before hosting begins.
  frames(1);
  hub()->StartHost();
  run_for(1.1);
  EXPECT_EQ(message(), "Could not start the server: this game has no network connection manager.");
  run_for(1);
  EXPECT_FALSE(shown("/Canvas/Connecting"));
}

TEST_F(HubControlTest, AServerThatCannotStartSaysSo) {
  lobby();
  connection()->refuse_hosting = true;
  hub()->StartHost();
  run_for(1.1);
  EXPECT_EQ(message(), "Could not start the server: port 28000 is not free.");
  run_for(1);
  EXPECT_FALSE(shown("/Canvas/Connecting"));
}

TEST_F(HubControlTest, TheRandomMapIsOneOfTheFirstFour) {
  lobby();
  maps().set_value(5);
  // Each round runs past the one second delay, so its request is recorded before the next begins.
  // The draws are random: a fifth map, if equally likely, would slip through twenty rounds about
  // once in a hundred runs (0.8 to the power of 20).
  for (int i = 0; i < 20; ++i) {
    hub()->StartHost();
    run_for(1.1);
  }
  ASSERT_EQ(connection()->hosted.size(), 20u);
  for (const auto& request : connection()->hosted)
    EXPECT_TRUE(request.online_scene == "7-Snowy" || request.online_scene == "1-Hills" ||
                request.online_scene == "6-Mountains" || request.online_scene == "10-Desert")
        << request.online_scene;
}

TEST_F(HubControlTest, ADedicatedServerWithoutGraphicsHostsTwentyFiveAndSixAtOnce) {
  // Must be set before the lobby opens: nothing here calls StartHost, the lobby hosts by itself.
  prefs().set_int("Server", 1);
  lobby();
  EXPECT_TRUE(shown(kPanel));
  EXPECT_FALSE(shown(std::string(kPanel) + "/Quit"));
  run_for(1.1);
  ASSERT_EQ(connection()->hosted.size(), 1u);
  // More than the 20 players the slider allows for the panel's first map, so the slider's limit
  // does not apply here.
  EXPECT_EQ(connection()->hosted[0].max_connections, 25);
  EXPECT_EQ(connection()->hosted[0].online_scene, "7-Snowy");  // the drop-down's preset map
  EXPECT_EQ(prefs().get_int("MaxPlayers"), 25);
  EXPECT_EQ(prefs().get_int("MaxBots"), 6);
  EXPECT_EQ(prefs().get_int("AMaxBots"), 6);
}

TEST_F(HubControlTest, AClientThatGetsNoAnswerTimesOutAfterThreeSeconds) {
  lobby();
  run_for(1);
  hub()->StartClient("127.0.0.7");
  frames(1);
  EXPECT_EQ(connection()->joined, std::vector<std::string>{"127.0.0.7:28000"});
  EXPECT_TRUE(shown("/Canvas/Connecting"));
  // About 2.92 s after the call, still inside the three seconds; the next 0.2 s goes over.
  run_for(2.9);
  EXPECT_EQ(message(), "<no message>");
  run_for(0.2);
  EXPECT_EQ(message(), "Could not connect to server: Timed out");
  EXPECT_TRUE(log.has_info_containing("Could not connect to server: Timed Out"));
  // The lobby itself stops the client that timed out, and does so once.
  EXPECT_EQ(connection()->stops, 1);
  run_for(1);
  EXPECT_FALSE(shown("/Canvas/Connecting"));
  EXPECT_EQ(hub()->TStatus, "Off");
}

TEST_F(HubControlTest, AnErrorInTheAttemptShowsOnlyTheError) {
  lobby();
  run_for(1);
  // The typed address is used for "BOX".
  type_into_dialog("/Canvas/back/UserBox/IP/TextP", "127.0.0.8");
  ASSERT_TRUE(engine::click_widget(*at("/Canvas/back/Join")));
  frames(1);
  EXPECT_EQ(connection()->joined, std::vector<std::string>{"127.0.0.8:28000"});
  run_for(1);
  connection()->fail(6);
  EXPECT_EQ(message(), "Could not connect to server: 6");
  // The error came about 1 s into the attempt, so this runs to about 3.5 s, past the moment the
  // timeout would have replaced the message.
  run_for(2.5);
  EXPECT_EQ(message(), "Could not connect to server: 6");
  EXPECT_FALSE(log.has_info_containing("Timed Out"));
  // After a reported error the lobby does not stop the client, unlike after a timeout.
  EXPECT_EQ(connection()->stops, 0);
  EXPECT_FALSE(hub()->Error_Recieved);
  EXPECT_FALSE(shown("/Canvas/Connecting"));

  // Code 11: the name could not be looked up.
  hub()->CloseMessage();
  hub()->StartClient("nowhere.invalid");
  frames(1);
  // Code 11 has a sentence of its own, where code 6 is shown as a bare number.
  connection()->fail(11);
  EXPECT_EQ(message(), "Could not reach the server, check your internet connection and try again.");
}

TEST_F(HubControlTest, ARejectedNameIsToldOnceOnReturningToTheLobby) {
  prefs().set_int("Disconnect", 1);
  lobby();
  EXPECT_EQ(message(), "Sorry, that username is already in use on this server.");
  // Cleared as soon as it is shown, which is why the second opening below stays silent.
  EXPECT_EQ(prefs().get_int("Disconnect"), 0);
  ASSERT_TRUE(engine::click_widget(*at("/Canvas/Message/OK")));
  frames(1);
  EXPECT_FALSE(shown("/Canvas/Message"));
  lobby();
  EXPECT_EQ(message(), "<no message>");
}

TEST_F(HubControlTest, OnlineMatchesNeedAMatchMakingService) {
  lobby();
  hub()->StartOnline();
  // The failure is reported within the call itself, so no frame has to run first.
  EXPECT_TRUE(log.has_error_containing("Create match failed: "));
  EXPECT_TRUE(connection()->hosted.empty());
  EXPECT_FALSE(shown("/Canvas/Connecting"));
}

// The fade to black (TSpeed) and the loading page's 0.7 s, then the menu as soon as it has
// loaded: on the virtual clock a load takes no time.
TEST_F(HubControlTest, BackLeadsToTheMainMenuBehindTheLoadingBarWithoutDelay) {
  lobby();
  run_for(1);
  // Read now, because the hub goes away with the lobby scene.
  const float fade = hub()->TSpeed;
  ASSERT_TRUE(engine::click_widget(*at("/Canvas/back/Back")));
  run_for(0.35);
  EXPECT_TRUE(shown("/Canvas/Loading"));
  // The connection manager must already be gone while the loading page is up, before the menu's
  // scene takes over.
  EXPECT_FALSE(at("/NetworkManager"));
  // The 0.35 s already run counts toward the total. The upper bound below leaves three frames of
  // 1/60 s, 0.05 s, for the steps in between.
  const double took = 0.35 + testing_support::seconds_until_the_scene_switches(eng());
  EXPECT_GE(took, fade + 0.7);
  EXPECT_LE(took, fade + 0.7 + 3.0 / 60);
  EXPECT_EQ(eng().scene().build_index(), 1);
}

}  // namespace
}  // namespace lobby_test
