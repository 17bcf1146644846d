#include "model/web_url.h"

#include "model/device_display.h"

namespace tdw::app {

bool isWebUrl(std::string_view url) {
  const std::string lower = lowerText(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

std::optional<std::string> webLinkToOpen(const bindings::Device& device,
                                         const std::optional<bindings::ConnectOptions>& options) {
  if (options && options->url && !options->url->empty()) return *options->url;
  if (!device.meta.web_links.empty()) return device.meta.web_links.front().url;
  return std::nullopt;
}

std::string refusedWebUrlMessage(std::string_view url) {
  return "Nur http- und https-Adressen werden geöffnet: " + std::string(url);
}

} // namespace tdw::app
