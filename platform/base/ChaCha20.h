// The ChaCha20 block function (20 rounds, a 32-bit block counter and a 96-bit nonce, as
// RFC 8439 defines it), for the random bytes of GUIDs: the kernel's getrandom gives a fresh key
// for every few kilobytes, and the keystream is made here, eight blocks at a time in vector
// registers, at a small part of what the kernel's one-block-at-a-time code costs for them.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes nBlocks blocks of 64 bytes of keystream at pbOut: the blocks of counters ulCounter,
// ulCounter + 1, ... (wrapping at 2^32) under the 32-byte key pbKey and the 12-byte nonce pbNonce.
void ChaCha20Blocks(const unsigned char* pbKey, const unsigned char* pbNonce, std::uint32_t ulCounter,
                    unsigned char* pbOut, std::size_t nBlocks) noexcept;
