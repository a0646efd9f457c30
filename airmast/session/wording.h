#pragma once
// Every text the manager shows that names the device exists twice: once for
// an access point and once for a bridge. The device type the general page
// reports picks one; until a configuration has been read and for a plain
// access point the access point wording holds.

#include <cstddef>
#include <string_view>

namespace airmast {

enum class Wording { AccessPoint, Bridge };

// What the general page's type list says the device is, in the list's order;
// Unknown until a configuration has been read.
enum class DeviceType { Unknown = -1, NormalAp = 0, MasterBridge = 1, SlaveBridge = 2 };

// The type at row `list_index` of the general page's type list (-1: none).
constexpr DeviceType device_type_at(int list_index) {
  if (list_index < 0 || list_index > 2) return DeviceType::Unknown;
  return static_cast<DeviceType>(list_index);
}

// The row of the type list that names `type`; an unknown type reads as the
// first row.
constexpr std::size_t type_list_row(DeviceType type) {
  return type == DeviceType::Unknown ? 0 : static_cast<std::size_t>(type);
}

constexpr Wording wording_for_device_type(DeviceType type) {
  return type == DeviceType::MasterBridge || type == DeviceType::SlaveBridge ? Wording::Bridge : Wording::AccessPoint;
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
