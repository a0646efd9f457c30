#pragma once
// Every text the manager shows that names the device exists twice: once for
// an access point and once for a bridge. The device type the general page
// reports picks one; until a configuration has been read (type -1) and for a
// plain access point (type 0) the access point wording holds.

#include <string_view>

namespace airmast {

enum class Wording { AccessPoint, Bridge };

// -1 none yet, 0 "Normal AP", 1 "Master Bridge", 2 "Slave Bridge".
constexpr Wording wording_for_device_type(int device_type) {
  return device_type < 1 ? Wording::AccessPoint : Wording::Bridge;
}

enum class Text {
  Caption,  // message box caption and window title
  DeviceName,
  ConnectingTitle,
  RestartingTitle,
  RestartingMessage,
  SearchingTitle,
  SearchingMessage,
  NoResponseCheckAddress,
  NoResponseRetry,
  Disconnected,
  FailedReset,
  SucceedReset,
  AskDisconnect,
  AskDefaults,
  AskReset,
  AskExit,
};

std::string_view text(Text which, Wording wording);

// Texts that read the same for both kinds of device.
namespace texts {
inline constexpr std::string_view kConnectingSuffix = " Connecting...\nPlease wait a minute.";
inline constexpr std::string_view kCompletedConnection = "Completed Connection.";
inline constexpr std::string_view kCompletedSearching = "Completed Searching.";
inline constexpr std::string_view kAlreadyConnected = "Already Connected from Another PC (%s)";
inline constexpr std::string_view kInvalidPassword = "Invalid Password";
inline constexpr std::string_view kFailedChangePassword = "Failed Change Password";
inline constexpr std::string_view kSucceedChangePassword = "Succeed Change Password";
inline constexpr std::string_view kFailedDefaults = "Failed Default Value Setting";
inline constexpr std::string_view kSucceedDefaults = "Succeed Default Value Setting";
inline constexpr std::string_view kFirmwareCompleted = "Firmware upgrade completed";
inline constexpr std::string_view kFirmwareCompletedCaption = "Firmware upgrade success";
inline constexpr std::string_view kFirmwareStopFail = "Firmware upgrade stop fail";
inline constexpr std::string_view kSucceedLocalConfig = "succeed New Configuration Changes";
inline constexpr std::string_view kFailedApply = "Failed Apply Changes";
inline constexpr std::string_view kSucceedApply = "Succeed Apply Changes";
inline constexpr std::string_view kVersion = "Version 2.7";
inline constexpr std::string_view kSocketInitFailed = "Windows 소켓 초기화에 실패하였습니다.";
}  // namespace texts

}  // namespace airmast
