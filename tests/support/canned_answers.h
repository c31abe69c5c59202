#pragma once

// The reader's answers to ISO 15693 exchanges that the tests hand to a fake reader or expect
// from a stand-in. A tag's answer reads
//   80 (result code: a frame came back), length byte (bytes after it), the tag's response
//   flags (01: error, then the error code), its data, the frame's CRC (low byte first), and
//   the reader's status byte (bit 0 collision, bit 1 CRC error).
// 87 with length 00 means no tag answered in time.
//
// The tag that stands in everywhere has the UID E004010012345678 (78563412000104E0 on the air).

// No tag answered.
inline constexpr const char* kNoTag = "8700";

// Inventory, one slot: flags 00, DSFID 00, the UID, CRC B943, status 00.
inline constexpr const char* kInventoryFound = "800D000078563412000104E0B94300";
// The same answer with the reader's collision bit set.
inline constexpr const char* kInventoryCollision = "800D000078563412000104E0B94301";

// Read single block 0: flags 00, the block 0A0B0C0D, CRC 3A48, status 00.
inline constexpr const char* kRead0A0B0C0D = "8008000A0B0C0D3A4800";
// Read single block 0 of a blank tag: 00000000, CRC 77CF, status 00.
inline constexpr const char* kReadZeros = "8008000000000077CF00";

// Write single block done: flags 00, no data, CRC 78F0, status 00.
inline constexpr const char* kWriteDone = "80040078F000";
// Write refused: error flag 01, error code 12 (block locked), CRC 0C25, status 00.
inline constexpr const char* kBlockLocked = "800501120C2500";
// Read or write refused: error flag 01, error code 10 (no such block), CRC 1E06, status 00.
inline constexpr const char* kNoSuchBlock = "800501101E0600";
