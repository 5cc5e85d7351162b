// How many system colours there are: GetSysColor knows the indices 0 to kSysColorCount - 1,
// and an OLE colour names one as 0x80000000 plus its index.
#pragma once

namespace plat {

constexpr int kSysColorCount = 31;

}  // namespace plat
