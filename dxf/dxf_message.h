// The DXF reader's and writer's messages (dxf::Error) as the windows show them, in Japanese. The
// messages stay English where they are made, for quernel-cli and the logs; a message of a shape
// not known here is shown as it is.
#pragma once

#include <string_view>

#include "common/text.h"

namespace quernel::dxf {

Text messageInJapanese(std::string_view message);

}  // namespace quernel::dxf
