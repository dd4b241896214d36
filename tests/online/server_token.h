// The token the tests' servers register with: any 32 hexadecimal digits will do.
#pragma once

#include <string>

namespace online {
inline const std::string kToken = "0123456789abcdef0123456789abcdef";
}
