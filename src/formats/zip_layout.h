// The fixed numbers of the Zip format (PKWARE's APPNOTE) that both the
// Zip reader and the Zip writer use: record signatures and sizes, the
// extra fields arxtra reads or writes, and the general-purpose flags it
// looks at.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zip_layout {

constexpr uint32_t local_signature = 0x04034B50;
constexpr uint32_t central_signature = 0x02014B50;
constexpr uint32_t end_signature = 0x06054B50;
constexpr uint32_t zip64_end_signature = 0x06064B50;
constexpr uint32_t zip64_locator_signature = 0x07064B50;

constexpr size_t local_header_size = 30;
constexpr size_t central_record_size = 46;
constexpr size_t end_record_size = 22;
constexpr size_t zip64_locator_size = 20;

constexpr uint16_t zip64_extra_id = 0x0001;
constexpr uint16_t timestamp_extra_id = 0x5455;  // "UT"
constexpr uint16_t riscos_extra_id = 0x4341;     // "AC"

constexpr uint16_t flag_encrypted = 1 << 0;
constexpr uint16_t flag_descriptor = 1 << 3;
constexpr uint16_t flag_utf8 = 1 << 11;

}  // namespace zip_layout
