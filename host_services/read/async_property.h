// What a read reports to the control that asked for it: progress and completion of an
// asynchronous read under a property name, as a user control receives them.
#pragma once

#include <string>

#include "host_services/values/variant.h"

namespace hs {

// Async read status codes delivered with progress notifications.
constexpr long vbAsyncStatusCodeError = 0;
constexpr long vbAsyncStatusCodeFindingResource = 1;
constexpr long vbAsyncStatusCodeConnecting = 2;
constexpr long vbAsyncStatusCodeBeginDownloadData = 4;
constexpr long vbAsyncStatusCodeDownloadingData = 5;
constexpr long vbAsyncStatusCodeEndDownloadData = 6;
constexpr long vbAsyncTypeByteArray = 2;

struct AsyncProperty {
    std::string PropertyName;
    std::string Target;
    long AsyncType = vbAsyncTypeByteArray;
    Variant Value;  // completion: the data as a byte array (lower bound 0)
    long BytesRead = 0;
    long BytesMax = 0;
    long StatusCode = 0;
    std::string Status;
};

}  // namespace hs
