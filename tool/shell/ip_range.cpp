#include "shell/ip_range.h"

#include "common/ipv4.h"

namespace {

constexpr const char* kFillParameters = "请填写适当的网络参数";
constexpr const char* kNotOneSubnet = "IP地址段，不属于同一个子网";
constexpr const char* kBadRange = "IP地址段不合法";
constexpr const char* kConfigured = "配置成功";
constexpr const char* kConfigFailed = "配置失败";
constexpr const char* kNoSuchDevice = "配置参数错误";
constexpr const char* kNoAddressLeft = "无可用IP地址";

}  // namespace

std::string CheckMaskAndGateway(const std::string& mask, const std::string& gateway) {
  return tessaly::IsIpv4Address(mask) && tessaly::IsIpv4Address(gateway) ? std::string() : kFillParameters;
}

std::string CheckRange(const std::string& start, const std::string& end, const std::string& mask,
                       const std::string& gateway) {
  const auto s = tessaly::ParseDottedIpv4(start);
  const auto e = tessaly::ParseDottedIpv4(end);
  if (!s || !e) return kFillParameters;
  if (std::string error = CheckMaskAndGateway(mask, gateway); !error.empty()) return error;
  if ((*s)[0] != (*e)[0] || (*s)[1] != (*e)[1] || (*s)[2] != (*e)[2]) return kNotOneSubnet;
  // A range runs upward: one whose last address lies below its first names no addresses.
  if ((*s)[3] >= (*e)[3] || (*s)[3] == 0 || (*e)[3] == 0 || (*s)[0] == 0) return kBadRange;
  return {};
}

std::vector<std::string> RangeAddresses(const std::string& start, const std::string& end) {
  const auto s = tessaly::ParseDottedIpv4(start);
  const auto e = tessaly::ParseDottedIpv4(end);
  std::vector<std::string> out;
  if (!s || !e) return out;
  const std::string prefix = std::to_string((*s)[0]) + "." + std::to_string((*s)[1]) + "." + std::to_string((*s)[2]) + ".";
  // The test follows the push, so last fields 10 to 12 give three addresses, and 20 to 10 gives
  // just the one ending in 20.
  for (int x = (*s)[3];; ++x) {
    out.push_back(prefix + std::to_string(x));
    if (x >= (*e)[3]) break;
  }
  return out;
}

std::vector<SRangeRow> RangeProposals(const IDeviceRows& pageRows, const std::vector<std::string>& free) {
  std::vector<SRangeRow> rows;
  size_t next = 0;
  for (int row = 0; row < pageRows.Count(); ++row) {
    if (!pageRows.Checked(row)) continue;
    SRangeRow proposal{pageRows.Text(row, 0), pageRows.Text(row, 1), {}};
    // With three ticked rows and two free addresses, the third keeps an empty address, which
    // ApplyRangeAddresses then marks as failed without sending.
    if (next < free.size()) proposal.address = free[next++];
    rows.push_back(std::move(proposal));
  }
  return rows;
}

void ApplyRangeAddresses(CDeviceConfigEngine& page, std::vector<SRangeRow>& rows, const std::string& mask,
                         const std::string& gateway) {
  for (SRangeRow& row : rows) {
    const SRawDeviceInfo* device = page.DeviceOfSerial(row.serial);
    if (!device) {
      row.address = kNoSuchDevice;
      continue;
    }
    // A row that got no free address keeps the device as it is.
    if (!tessaly::IsIpv4Address(row.address)) {
      row.address = kNoAddressLeft;
      continue;
    }
    const SNetParam param = CDeviceConfigEngine::NetParamFor(device->m_record, row.address, mask, gateway, false);
    row.address = page.Discovery().ModifyNetParam(device->m_strMac, param) != 0 ? kConfigured : kConfigFailed;
  }
  page.ClearDiscoveredDevices();
}
