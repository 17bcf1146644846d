#pragma once

// Fixed vocabulary shared by the demonstration configuration, the data set
// and the fake Headscale server. All hosts lie under domains reserved for
// examples.

#include <string_view>

namespace tdw::demo {

inline constexpr std::string_view kCustomerServerId = "kunden";
inline constexpr std::string_view kLabServerId = "labor";
inline constexpr std::string_view kCustomerServerName = "Kunden-Netz";
inline constexpr std::string_view kLabServerName = "Labor";

// The customer network's server and its MagicDNS suffix.
inline constexpr std::string_view kCustomerUrl = "https://headscale.kunden.example.com";
inline constexpr std::string_view kCustomerDomain = "kunden.example.com";
// The laboratory's server, in the laboratory's domain.
inline constexpr std::string_view kLabUrl = "https://headscale.labor.example.net";
inline constexpr std::string_view kLabDomain = "labor.example.net";

inline constexpr std::string_view kHeadscaleVersion = "v0.29.3";

} // namespace tdw::demo
