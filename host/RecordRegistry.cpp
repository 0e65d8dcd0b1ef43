/*
 * Maps a module record's address to its Driver through a fixed table of atomic slots probed
 * linearly from a hashed home slot. RegisterRecord first reserves a place in the live count, then
 * claims a free or removed slot with a compare-and-swap to a claimed marker, stores the driver and
 * publishes the record last. Lookups walk from the home slot until they meet the record or an
 * empty slot; unregistering leaves a removed marker so later chains stay unbroken.
 */
#include "host/RecordRegistry.h"

#include <atomic>
#include <cstddef>

namespace host::detail {
namespace {

// Twice the live records, so probe chains stay short.
constexpr std::size_t kSlots = 2 * static_cast<std::size_t>(kMaxLiveRecords);
// kSlots is 8192 here, a power of two, so the mask acts as modulo.
static_assert((kSlots & (kSlots - 1)) == 0, "the probe wraps with a mask");

// Records are aligned addresses, so these never name one.
void* const kEmpty = nullptr;
void* const kRemoved = reinterpret_cast<void*>(std::uintptr_t{1});
void* const kClaimed = reinterpret_cast<void*>(std::uintptr_t{2});

struct Slot {
    std::atomic<void*> record{kEmpty};
    std::atomic<Driver*> driver{nullptr};
};

Slot g_slots[kSlots];
std::atomic<std::int32_t> g_live{0};
std::atomic<OrphanSink> g_orphanSink{nullptr};

std::size_t Home(void* record) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
    // Shifts off the low four bits, which aligned records share, then multiplies to spread the
    // rest before masking.
    return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull) & (kSlots - 1);
}

// A removed slot is never emptied again, so a lookup that meets an empty
// slot has passed every slot its record could be in.
Slot* Find(void* record) {
    const std::size_t home = Home(record);
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[(home + i) & (kSlots - 1)];
        void* held = slot.record.load(std::memory_order_acquire);
        if (held == record) return &slot;
        if (held == kEmpty) return nullptr;
    }
    return nullptr;
}

}  // namespace

bool RegisterRecord(void* record, Driver* driver) {
    // Counting first keeps at most 4096 records in 8192 slots, so the endless probe below always
    // finds a slot.
    if (g_live.fetch_add(1, std::memory_order_relaxed) >= kMaxLiveRecords) {
        g_live.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    const std::size_t home = Home(record);
    for (std::size_t i = 0;; ++i) {
        Slot& slot = g_slots[(home + i) & (kSlots - 1)];
        void* held = slot.record.load(std::memory_order_relaxed);
        if ((held == kEmpty || held == kRemoved) &&
            slot.record.compare_exchange_strong(held, kClaimed, std::memory_order_acquire)) {
            slot.driver.store(driver, std::memory_order_relaxed);
            // The release store orders the driver store before the record, so a reader that
            // acquires the record sees its driver.
            slot.record.store(record, std::memory_order_release);
            return true;
        }
    }
}

void UnregisterRecord(void* record) {
    Slot* slot = Find(record);
    if (slot == nullptr) return;
    slot->driver.store(nullptr, std::memory_order_relaxed);
    slot->record.store(kRemoved, std::memory_order_release);
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

Driver* FindRecord(void* record) {
    // A marker passed in could match a slot holding it, so it is refused.
    if (record == kEmpty || record == kRemoved || record == kClaimed) return nullptr;
    Slot* slot = Find(record);
    return slot != nullptr ? slot->driver.load(std::memory_order_relaxed) : nullptr;
}

void SetOrphanSink(OrphanSink sink) { g_orphanSink.store(sink, std::memory_order_release); }

void ReportOrphan(const HostCall& call) {
    const OrphanSink sink = g_orphanSink.load(std::memory_order_acquire);
    if (sink != nullptr) sink(call);
}

}  // namespace host::detail
