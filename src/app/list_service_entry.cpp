#include "app/list_service_entry.h"

#include "online/list_service_main.h"

namespace app {

int run_list_service(const Options& options) {
  online::ListServiceOptions list;
  list.http_address = options.http_address;
  list.http_port = options.http_port;
  for (const std::string& proxy : options.trusted_proxies)
    if (auto address = engine::os::Ipv4Address::parse(proxy)) list.settings.trusted_proxies.push_back(*address);
  return online::run_list_service(list);
}

}  // namespace app
