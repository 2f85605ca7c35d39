// One device of the main window's array.
#pragma once

#include <string>

struct tagAddDevInfo {
  tagAddDevInfo() = default;
  tagAddDevInfo(std::string ip, std::string user, std::string password, int port, int source)
      : m_strIp(std::move(ip)), m_strUser(std::move(user)), m_strPassword(std::move(password)),
        m_nPort(port), m_nSource(source) {}
  // Copies and assignments carry every field, the session handle included: a record that moves
  // inside the array keeps its own session, and no session lands on another device.

  std::string m_strIp;
  std::string m_strUser;
  std::string m_strPassword;
  int m_nPort = 2001;
  int m_nSource = 0;  // 0 discovered, 1 typed, edited or imported
  int m_nLoginHandle = -1;
};

inline constexpr int kSourceDiscovered = 0;
inline constexpr int kSourceEntered = 1;
