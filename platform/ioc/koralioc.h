#pragma once
// KORALIOC: the device access library of the client programs. Every use is
// one short exchange: find the adapter's name, MacOpen, one or more
// MacIoctl calls, MacClose. Requests and their buffers go unchanged to the
// driver of the named adapter in the driver host, over the host's
// owner-only local socket (platform/ioc/ioc_socket.h); every wait on the
// host has a time limit ($KORAL_IOC_TIMEOUT_MS, else 5000 ms), so a host
// that does not answer is a failed call, never a hang.

#include <cstdint>

// Buffer sizes the callers give.
inline constexpr unsigned kMacMatchBytes = 128;
inline constexpr unsigned kMacNameBytes = 260;

// `match` (kMacMatchBytes) holds the wanted description text (may be
// empty); on a match it holds the adapter's name. Non-zero on a match.
unsigned char MacFindFirstMatch(char* match);

// `name`, `description` and `parameters` are kMacNameBytes each; name and
// description preset with what is wanted (or empty). On a match they hold
// the device name, the adapter's description and the path of its
// parameters key under HKEY_LOCAL_MACHINE. `flag` is always 0.
unsigned char MacFindFirstMatchEx(char* name, char* description, char* parameters, unsigned char flag);

// A handle to the named adapter, -1 when it is not there; `cookie` goes
// back to MacClose.
int MacOpen(const char* name, std::uint32_t* cookie);

// One request: the buffer is written and read in the same call. Non-zero
// when the driver succeeded; `done` gets the bytes written or read, or,
// when the driver failed the request, the bytes it said it needs.
unsigned char MacIoctl(int handle, std::uint32_t code, void* buffer, std::uint32_t length, std::uint32_t* done);

void MacClose(const char* name, std::uint32_t cookie, int handle);

// Why the last call of this thread failed: the driver's status when the
// driver failed the request, else one of the system's error codes
// (2 no host, 5 the host runs as another user, 6 closed handle, 31 the
// host broke the exchange, 87 bad argument, 1168 adapter not found, 1460
// time limit).
std::uint32_t MacGetLastError();
