// Which Driver owns a module's record. A module names itself by its record's
// address in every HostCallback call, from whatever thread drives it, so the
// lookup takes no lock and allocates nothing: a fixed open-addressed table
// whose slots are claimed with one compare-and-swap.
#pragma once

#include <cstdint>

#include "host/CallLog.h"

namespace host {

class Driver;

namespace detail {

// Live records the table holds at once.
inline constexpr std::int32_t kMaxLiveRecords = 4096;

// False when the table is full. [host thread]
bool RegisterRecord(void* record, Driver* driver);
void UnregisterRecord(void* record);
// Null for a record no live Driver owns. [any thread]
Driver* FindRecord(void* record);

// Called for every HostCallback call from a record no live Driver owns; null
// (the default) ignores them. [any thread]
using OrphanSink = void (*)(const HostCall& call);
void SetOrphanSink(OrphanSink sink);
void ReportOrphan(const HostCall& call);

}  // namespace detail
}  // namespace host
