// Calls into the bound firmware-upgrade library. On 32-bit x86 a library's entry points may
// pop their own arguments (__stdcall) or leave that to the caller (__cdecl); every call here
// goes through a thunk that puts the stack pointer back afterwards, so either kind is safe.
// Elsewhere there is one calling convention and the calls are plain.
#pragma once

#include <cstdint>

#include "dfu/dfu_api.h"

namespace vantel3 {

int32_t CallDfuConnect(const DfuApi& api, uint16_t vendorId, uint16_t productId, uint16_t usage,
                       uint16_t usagePage, uint32_t* device);
int32_t CallDfuDisconnect(const DfuApi& api);
int32_t CallDfuUpgrade(const DfuApi& api, const char* imagePath, int32_t flags);
int32_t CallDfuGetProgress(const DfuApi& api);
int32_t CallDfuGetResult(const DfuApi& api);

}  // namespace vantel3
