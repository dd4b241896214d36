// Every key the game keeps in the preference store, named once. Readers and writers all
// over the game use these constants, never a literal.
#pragma once

#include <string>

namespace keys {

// Settings.
inline constexpr const char* Version = "Version";
inline constexpr const char* Quality = "Quality";
inline constexpr const char* Sensitivity = "Sensitivity";
inline constexpr const char* Volume = "Volume";
inline constexpr const char* Music = "Music";
inline constexpr const char* FrameTime = "FrameTime";  // 1: the frame-time read-out shows
// Running totals.
inline constexpr const char* Points = "Points";
inline constexpr const char* Bolts = "Bolts";
// Display and process.
inline constexpr const char* ResolutionH = "ResolutionH";
inline constexpr const char* ResolutionW = "ResolutionW";
inline constexpr const char* Server = "Server";
// Multiplayer.
inline constexpr const char* Username = "Username";
inline constexpr const char* Disconnect = "Disconnect";
inline constexpr const char* ServerName = "ServerName";
inline constexpr const char* MaxPlayers = "MaxPlayers";
inline constexpr const char* AMaxBots = "AMaxBots";
inline constexpr const char* MaxBots = "MaxBots";
inline constexpr const char* MatchLength = "MatchLength";
inline constexpr const char* IsTeam = "IsTeam";
inline constexpr const char* Powerups = "Powerups";
// Earlier builds' progress (read only by the old-form conversion).
inline constexpr const char* LevelProgress = "LevelProgress";
inline constexpr const char* OldLevelLetters = "abcdefghi";

// Suffixes of the per-level and per-group keys.
inline constexpr const char* PointsSuffix = "Points";
inline constexpr const char* TimeSuffix = "Time";
inline constexpr const char* CogsSuffix = "Cogs";
inline constexpr const char* UnlockSuffix = "Unlock";

// A level's code: its group number followed directly by its level number, in decimal
// ("11" is group 1 level 1, "110" group 1 level 10). Group 1 level 12 and group 11
// level 2 share "112", so no two levels may be numbered that way.
inline std::string level_code(int group, int level) { return std::to_string(group) + std::to_string(level); }
inline std::string level_points(const std::string& code) { return code + PointsSuffix; }
inline std::string level_time(const std::string& code) { return code + TimeSuffix; }
inline std::string level_cogs(const std::string& code) { return code + CogsSuffix; }
inline std::string group_unlock(int group) { return std::to_string(group) + UnlockSuffix; }

}  // namespace keys
