#include "dfu/dfu_calls.h"

#include <cstdint>
#include <initializer_list>

#if defined(__i386__)

// int32_t vantel3DfuCallThunk(const void* entry, const uint32_t* args, uint32_t count)
// Pushes `count` 32-bit arguments (the first at the lowest address, as both conventions
// want them), calls `entry` and returns its EAX. The stack pointer is kept in EBP, which
// every x86 convention makes the callee preserve, and restored from it after the call:
// whether the callee popped its arguments or not no longer matters. The outgoing block is
// aligned to 16 bytes, which no library can object to.
extern "C" int32_t Vantel3DfuCallThunk(const void* entry, const uint32_t* args,
                                       uint32_t count) __asm__("vantel3DfuCallThunk");

__asm__(
    "  .text\n"
    "  .p2align 4\n"
    "vantel3DfuCallThunk:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl 12(%ebp), %esi\n"  // args
    "  movl 16(%ebp), %ecx\n"  // count
    "  leal 0(,%ecx,4), %edx\n"
    "  subl %edx, %esp\n"
    "  andl $-16, %esp\n"
    "  movl %esp, %edi\n"
    "  cld\n"
    "  rep movsl\n"           // args[0..count) to the new stack top
    "  movl 8(%ebp), %eax\n"  // entry
    "  call *%eax\n"
    "  leal -12(%ebp), %esp\n"  // whatever the callee did to ESP
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

int32_t Call(const void* entry, std::initializer_list<uint32_t> args) {
  return Vantel3DfuCallThunk(entry, args.begin(), static_cast<uint32_t>(args.size()));
}

uint32_t Word(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename Function>
const void* Entry(Function function) {
  return reinterpret_cast<const void*>(function);
}

}  // namespace

namespace vantel3 {

// Each 16-bit argument takes a whole 32-bit slot, zero-extended, as in either convention.
int32_t CallDfuConnect(const DfuApi& api, uint16_t vendorId, uint16_t productId, uint16_t usage,
                       uint16_t usagePage, uint32_t* device) {
  return Call(Entry(api.hidDfuConnect), {vendorId, productId, usage, usagePage, Word(device)});
}

int32_t CallDfuDisconnect(const DfuApi& api) {
  return Call(Entry(api.hidDfuDisconnect), {});
}

int32_t CallDfuUpgrade(const DfuApi& api, const char* imagePath, int32_t flags) {
  return Call(Entry(api.hidDfuUpgrade), {Word(imagePath), static_cast<uint32_t>(flags)});
}

int32_t CallDfuGetProgress(const DfuApi& api) {
  return Call(Entry(api.hidDfuGetProgress), {});
}

int32_t CallDfuGetResult(const DfuApi& api) {
  return Call(Entry(api.hidDfuGetResult), {});
}

}  // namespace vantel3

#else

namespace vantel3 {

int32_t CallDfuConnect(const DfuApi& api, uint16_t vendorId, uint16_t productId, uint16_t usage,
                       uint16_t usagePage, uint32_t* device) {
  return api.hidDfuConnect(vendorId, productId, usage, usagePage, device);
}

int32_t CallDfuDisconnect(const DfuApi& api) {
  return api.hidDfuDisconnect();
}

int32_t CallDfuUpgrade(const DfuApi& api, const char* imagePath, int32_t flags) {
  return api.hidDfuUpgrade(imagePath, flags);
}

int32_t CallDfuGetProgress(const DfuApi& api) {
  return api.hidDfuGetProgress();
}

int32_t CallDfuGetResult(const DfuApi& api) {
  return api.hidDfuGetResult();
}

}  // namespace vantel3

#endif
